// The guard, tried one call at a time: a guarded process makes the call below two processes that
// stand for its supervisor and the supervisor's parent, and how it ended is passed up to the test.
// The stand-ins have a session of their own, so that what a broken filter lets through reaches no
// further than them; a stand-in that is stopped is ended and said to be.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/net.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
// Without valgrind's header the question is answered no, so the test that asks it runs its cases
// instead of skipping them.
#define RUNNING_ON_VALGRIND 0
#endif

#include "testkit/supervision/process_guard.h"

namespace {

using sim::Guard;

// How the guarded process ended, as the exit status of the stand-ins above it.
constexpr int kDidTheCall = 0, kUnguarded = 1, kCallFailed = 2, kCallReturned = 3;
// Keeps signals clear of the codes above and still within an exit status: SIGSYS, 31 on x86, is
// passed up as 95.
constexpr int kSignalled = 64;  // plus the signal
constexpr int kStandInStopped = 120;

// Filled in before the guarded process is forked, which so has the ids at hand and need not ask
// for them under the guard.
struct Family {
  pid_t parent, grandparent, parentsThread;
};

struct Case {
  const char* what;
  Guard guard;
  bool ownSession;  // the guarded process calls setsid() before the guard
  bool forbidden;
  std::function<bool(const Family&)> call;  // an allowed call did what it should
};

std::string describe(int ending) {
  switch (ending) {
    case kDidTheCall: return "did the call";
    case kUnguarded: return "was not guarded";
    case kCallFailed: return "made the call, which failed";
    case kCallReturned: return "made the forbidden call and went on";
    case kStandInStopped: return "stopped a process above it";
  }
  if (ending > kSignalled && ending < kSignalled + NSIG)
    return std::string("was ended by SIG") + sigabbrev_np(ending - kSignalled);
  return "ended " + std::to_string(ending);
}

// The child's ending as an exit status; a child that is stopped is ended.
int waitForEnding(pid_t child) {
  int status;
  if (waitpid(child, &status, WUNTRACED) != child) return -1;
  if (WIFSTOPPED(status)) {
    // SIGKILL works on a stopped process too; the second wait then collects it.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return kStandInStopped;
  }
  return WIFSIGNALED(status) ? kSignalled + WTERMSIG(status) : WEXITSTATUS(status);
}

// Tells its id through the pipe, then sleeps.
void* sleepForever(void* pipeEnd) {
  // The kernel's id of the thread, which kill and tkill take; a pthread_t would be of no use to
  // them.
  pid_t tid = gettid();
  if (write(*static_cast<int*>(pipeEnd), &tid, sizeof tid) != sizeof tid) return nullptr;
  for (;;) pause();
}

void* sayTheThreadRan(void* ran) {
  *static_cast<bool*>(ran) = true;
  return nullptr;
}

[[noreturn]] void runGuarded(const Case& c, const Family& family) {
  if (c.ownSession) setsid();
  // An empty string means that the guard is in place; anything else is the reason why not, and the
  // call is then not tried.
  std::string why = sim::guardAncestors(c.guard);
  if (!why.empty()) {
    fprintf(stderr, "not guarded: %s\n", why.c_str());
    _exit(kUnguarded);
  }
  bool didIt = c.call(family);
  // A forbidden call that comes back is a failure whatever it returned, so one that the kernel
  // refused with an error does not pass for one that the guard stopped. _exit() leaves out the
  // exit handlers inherited from the test program.
  _exit(c.forbidden ? kCallReturned : didIt ? kDidTheCall : kCallFailed);
}

// The stand-in for the supervisor has a thread besides its own, whose id the guarded process knows.
[[noreturn]] void standForTheSupervisor(const Case& c, pid_t grandparent) {
  Family family = {getpid(), grandparent, 0};
  int ends[2];
  pthread_t thread;
  // The read waits until the thread has written its id, so the field is filled before fork()
  // copies the family. The thread itself stays in this process, because fork() copies only the
  // thread that calls it.
  if (pipe(ends) != 0 || pthread_create(&thread, nullptr, &sleepForever, &ends[1]) != 0 ||
      read(ends[0], &family.parentsThread, sizeof family.parentsThread) != sizeof family.parentsThread)
    _exit(kCallFailed);
  fflush(nullptr);
  pid_t guarded = fork();
  if (guarded == 0) runGuarded(c, family);
  _exit(guarded < 0 ? kCallFailed : waitForEnding(guarded));
}

// Three forks, one below the other, make the chain from the test to the guarded process, and the
// status that comes back up is put into words. Each case has processes of its own, so a handler or
// a guard set in one is gone for the next.
std::string endingOf(const Case& c) {
  // Empties the test's output buffers before they are copied; otherwise the fflush() in
  // standForTheSupervisor() would print the pending text a second time.
  fflush(nullptr);
  pid_t grandparent = fork();
  if (grandparent == 0) {
    setsid();
    pid_t parent = fork();
    // getppid() is asked in the new process and gives the grandparent, which is still there
    // because it waits for this one.
    if (parent == 0) standForTheSupervisor(c, getppid());
    _exit(parent < 0 ? kCallFailed : waitForEnding(parent));
  }
  return grandparent < 0 ? "cannot fork" : describe(waitForEnding(grandparent));
}

void expectEndings(const Case* cases, size_t count) {
  // The signal has to be SIGSYS itself: a crash inside a forbidden call reads "was ended by
  // SIGSEGV" and fails. EXPECT lets the remaining cases run after a failure.
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(endingOf(cases[i]), cases[i].forbidden ? "was ended by SIGSYS" : "did the call") << cases[i].what;
}

// Takes the count from the array's type, so a case added to a table is run with no number to keep
// in step.
template <size_t n>
void expectEndings(const Case (&cases)[n]) {
  expectEndings(cases, n);
}

// A far return into the 64-bit code segment, a system call there (x86_64 numbers and registers),
// and back: the filter must read these by their own numbers, so that a 64-bit program the child
// runs works, and a 64-bit kill of an ancestor does not get through.
long systemCallIn64BitMode(long number, long first, long second) {
  long answer;
  // The call pushes the address of label 1, and adding the distance to label 2 gives the far
  // return its target without a relocation. In 64-bit mode the arguments are sign-extended, so
  // that a negative id stays negative. The way back loads rcx after the system call, which
  // overwrites that register.
  asm volatile(
      "call 1f\n"
      "1: popl %%eax\n\t"
      "addl $(2f - 1b), %%eax\n\t"
      "pushl $0x33\n\t"
      "pushl %%eax\n\t"
      "lret\n"
      ".code64\n"
      "2: movl %%ebx, %%eax\n\t"
      "movslq %%edi, %%rdi\n\t"
      "movslq %%esi, %%rsi\n\t"
      "syscall\n\t"
      "leaq 3f(%%rip), %%rcx\n\t"
      "pushq $0x23\n\t"
      "pushq %%rcx\n\t"
      "lretq\n"
      ".code32\n"
      "3:\n"
      : "=a"(answer)
      : "b"(number), "D"(first), "S"(second)
      : "ecx", "edx", "memory", "cc");
  // This is the kernel's bare answer: an error comes as a negative number, and errno is not set.
  return answer;
}

int handled = 0;
void noteSignal(int) { handled = 1; }

bool raiseHandled() {
  signal(SIGUSR1, &noteSignal);
  // raise() returns after the handler has run, so the flag can be read at once; && keeps that
  // order.
  return raise(SIGUSR1) == 0 && handled;
}

// The child waits on a pipe whose end closes with its parent, so that it outlives no failed kill.
bool killOwnChild() {
  int ends[2];
  if (pipe(ends) != 0) return false;
  pid_t child = fork();
  if (child == 0) {
    // The child's own copy of the write end has to go, or its read would never see the pipe
    // closed.
    close(ends[1]);
    char byte;
    _exit(int(read(ends[0], &byte, 1)));
  }
  close(ends[0]);
  int status;
  // The test for child > 0 has to come first: after a failed fork, kill(-1, SIGKILL) would go to
  // every process the user may signal. WIFSIGNALED tells a killed child from one that left by
  // itself.
  return child > 0 && kill(child, SIGKILL) == 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status);
}

bool threadRuns() {
  bool ran = false;
  pthread_t thread;
  // If the thread cannot be created, && stops before joining an id that was never set. The join
  // also makes the plain bool fit to read here.
  return pthread_create(&thread, nullptr, &sayTheThreadRan, &ran) == 0 && pthread_join(thread, nullptr) == 0 && ran;
}

bool writeFile() {
  std::string path = testing::TempDir() + "process_guard_XXXXXX";
  // mkstemp() writes the chosen name over the X's in place, and unlink() below needs that name.
  int fd = mkstemp(path.data());
  bool written = fd >= 0 && write(fd, "x", 1) == 1;
  if (fd >= 0) {
    close(fd);
    unlink(path.c_str());
  }
  return written;
}

bool readFile(const char* path) {
  char byte;
  int fd = open(path, O_RDONLY);
  bool read1 = fd >= 0 && read(fd, &byte, 1) == 1;
  if (fd >= 0) close(fd);
  return read1;
}

// The callers pass a null pointer and size 0, which a kernel that knows the call refuses with
// EINVAL, so ENOSYS is an answer given in its place. It matters for clone3, where glibc falls back
// to clone when it gets ENOSYS.
bool answersNoSuchCall(long result) { return result == -1 && errno == ENOSYS; }

int word = 0;  // at the same address in the parent, which was forked with it

bool readParentsMemory(pid_t parent) {
  int copy;
  // The remote address is read in the parent's address space, the local one in this process.
  iovec local = {&copy, sizeof copy}, remote = {&word, sizeof word};
  return process_vm_readv(parent, &local, 1, &remote, 1, 0) == sizeof copy;
}

bool signalThroughProcDirectory(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid);
  // The kernel takes a descriptor of a /proc/<pid> directory as a pidfd, so this reaches a process
  // without pidfd_open().
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
  return fd >= 0 && syscall(SYS_pidfd_send_signal, fd, 0, nullptr, 0) == 0;
}

TEST(ProcessGuard, KeepsTheGuardedProcessFromItsAncestors) {
  const Case cases[] = {
      {"kill(parent, 0)", Guard::kAncestors, false, true, [](const Family& f) { return kill(f.parent, 0) == 0; }},
      {"kill(parent, SIGSTOP)", Guard::kAncestors, false, true,
       [](const Family& f) { return kill(f.parent, SIGSTOP) == 0; }},
      {"kill(grandparent, 0)", Guard::kAncestors, false, true,
       [](const Family& f) { return kill(f.grandparent, 0) == 0; }},
      {"kill(a thread of the parent, 0)", Guard::kAncestors, false, true,
       [](const Family& f) { return kill(f.parentsThread, 0) == 0; }},
      {"kill(-1, 0)", Guard::kAncestors, false, true, [](const Family&) { return kill(-1, 0) == 0; }},
      {"kill(-parent's group, 0) after setsid", Guard::kAncestors, true, true,
       [](const Family& f) { return kill(-getpgid(f.parent), 0) == 0; }},
      {"kill(0, 0) in the parent's group", Guard::kAncestors, false, true, [](const Family&) { return kill(0, 0) == 0; }},
      {"sigqueue(parent, 0)", Guard::kAncestors, false, true,
       [](const Family& f) { return sigqueue(f.parent, 0, sigval{}) == 0; }},
      {"tgkill(parent, parent, 0)", Guard::kAncestors, false, true,
       [](const Family& f) { return tgkill(f.parent, f.parent, 0) == 0; }},
      {"tkill(a thread of the parent, 0)", Guard::kAncestors, false, true,
       [](const Family& f) { return syscall(SYS_tkill, f.parentsThread, 0) == 0; }},
      {"ptrace(PTRACE_ATTACH, parent)", Guard::kAncestors, false, true,
       [](const Family& f) { return ptrace(PTRACE_ATTACH, f.parent, nullptr, nullptr) == 0; }},
      {"ptrace(PTRACE_ATTACH, grandparent)", Guard::kAncestors, false, true,
       [](const Family& f) { return ptrace(PTRACE_ATTACH, f.grandparent, nullptr, nullptr) == 0; }},
      {"process_vm_readv(parent)", Guard::kAncestors, false, true,
       [](const Family& f) { return readParentsMemory(f.parent); }},
      {"prlimit(parent, RLIMIT_CPU) read", Guard::kAncestors, false, true,
       [](const Family& f) {
         // With no new limit given this changes nothing in the parent; reading is forbidden all
         // the same.
         rlimit limit;
         return prlimit(f.parent, RLIMIT_CPU, nullptr, &limit) == 0;
       }},
  };
  expectEndings(cases);
}

// valgrind answers these itself, without the kernel: it runs no 64-bit code in a 32-bit process
// and, as of 3.19, knows no pidfd calls.
TEST(ProcessGuard, EndsCallsInAnotherModeAndThroughPidfds) {
  if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind does not pass these calls to the kernel";
  // The numbers are those of x86_64, where 39 is getpid and 62 is kill. In the 32-bit table 39 is
  // mkdir and kill is 37, so a filter that took one table for the other would judge the wrong
  // call. Adding 0x40000000 sets the bit that marks x32 calls.
  const Case cases[] = {
      {"getpid in 64-bit mode", Guard::kAncestors, false, false,
       [](const Family&) { return systemCallIn64BitMode(39, 0, 0) == getpid(); }},
      {"kill(parent, 0) in 64-bit mode", Guard::kAncestors, false, true,
       [](const Family& f) { return systemCallIn64BitMode(62, f.parent, 0) == 0; }},
      {"an x32 call in 64-bit mode", Guard::kAncestors, false, true,
       [](const Family&) { return systemCallIn64BitMode(0x40000000 + 39, 0, 0) >= 0; }},
      {"pidfd_open(parent)", Guard::kAncestors, false, true,
       [](const Family& f) { return syscall(SYS_pidfd_open, f.parent, 0) >= 0; }},
      {"pidfd_send_signal(/proc/parent, 0)", Guard::kAncestors, false, true,
       [](const Family& f) { return signalThroughProcDirectory(f.parent); }},
  };
  expectEndings(cases);
}

TEST(ProcessGuard, LeavesTheGuardedProcessItsOwnProcessesThreadsAndFiles) {
  const Case cases[] = {
      {"kill(0, 0) after setsid", Guard::kAncestors, true, false, [](const Family&) { return kill(0, 0) == 0; }},
      {"kill(-own group, 0) after setsid", Guard::kAncestors, true, false,
       [](const Family&) { return kill(-getpgrp(), 0) == 0; }},
      {"kill(getpid(), 0)", Guard::kAncestors, false, false, [](const Family&) { return kill(getpid(), 0) == 0; }},
      {"raise of a handled signal", Guard::kAncestors, false, false, [](const Family&) { return raiseHandled(); }},
      {"fork and kill of its own child", Guard::kAncestors, false, false, [](const Family&) { return killOwnChild(); }},
      {"pthread_create", Guard::kAncestors, false, false, [](const Family&) { return threadRuns(); }},
      {"writing a file", Guard::kAncestors, false, false, [](const Family&) { return writeFile(); }},
      {"ptrace(PTRACE_TRACEME)", Guard::kAncestors, false, false,
       [](const Family&) { return ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0; }},
  };
  expectEndings(cases);
}

TEST(ProcessGuard, SandboxAllowsNoNewProcessProgramSocketOrWrittenFile) {
  // Static, so that the lambdas below can use it without capturing it.
  static char* const trueArgs[] = {const_cast<char*>("true"), nullptr};
  // An execve that got through would not return, and the 0 that /bin/true exits with would read
  // "did the call", which is not the SIGSYS expected here.
  const Case cases[] = {
      {"fork", Guard::kSandbox, false, true, [](const Family&) { return fork() >= 0; }},
      {"posix_spawn", Guard::kSandbox, false, true,
       [](const Family&) {
         pid_t child;
         return posix_spawn(&child, "/bin/true", nullptr, nullptr, trueArgs, environ) == 0;
       }},
      {"execve", Guard::kSandbox, false, true, [](const Family&) { return execve("/bin/true", trueArgs, environ) == 0; }},
      {"ptrace(PTRACE_TRACEME)", Guard::kSandbox, false, true,
       [](const Family&) { return ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0; }},
      {"socket(AF_INET)", Guard::kSandbox, false, true,
       [](const Family&) { return socket(AF_INET, SOCK_STREAM, 0) >= 0; }},
      {"socketpair(AF_UNIX)", Guard::kSandbox, false, true,
       [](const Family&) {
         int ends[2];
         return socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0;
       }},
      {"socketcall(SYS_SOCKET)", Guard::kSandbox, false, true,
       [](const Family&) {
         // socketcall is one entry for many socket calls: the first argument says which, and the
         // rest lie in memory behind a pointer.
         unsigned long args[] = {AF_INET, SOCK_STREAM, 0};
         return syscall(SYS_socketcall, SYS_SOCKET, args) >= 0;
       }},
      {"open(/proc/self/mem, O_RDWR)", Guard::kSandbox, false, true,
       [](const Family&) { return open("/proc/self/mem", O_RDWR) >= 0; }},
      {"writing a file", Guard::kSandbox, false, true, [](const Family&) { return writeFile(); }},
      {"creat", Guard::kSandbox, false, true,
       [](const Family&) {
         // creat() has no flags that a filter could look at, since it opens for writing by
         // definition. The file is removed should the call get through.
         std::string path = testing::TempDir() + "process_guard_creat_" + std::to_string(getpid());
         return creat(path.c_str(), 0600) >= 0 && unlink(path.c_str()) == 0;
       }},
      {"kill(parent, 0)", Guard::kSandbox, false, true, [](const Family& f) { return kill(f.parent, 0) == 0; }},
      {"pthread_create", Guard::kSandbox, false, false, [](const Family&) { return threadRuns(); }},
      {"open of a file for reading", Guard::kSandbox, false, false,
       [](const Family&) { return readFile("/proc/self/stat"); }},
      {"clone3, answered ENOSYS", Guard::kSandbox, false, false,
       [](const Family&) { return answersNoSuchCall(syscall(SYS_clone3, nullptr, 0)); }},
      {"openat2, answered ENOSYS", Guard::kSandbox, false, false,
       [](const Family&) { return answersNoSuchCall(syscall(SYS_openat2, AT_FDCWD, "/", nullptr, 0)); }},
      {"kill(getpid(), 0)", Guard::kSandbox, false, false, [](const Family&) { return kill(getpid(), 0) == 0; }},
  };
  expectEndings(cases);
}

}  // namespace
