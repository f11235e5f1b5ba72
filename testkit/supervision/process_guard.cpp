// One seccomp program, generated from a table of rules and the ancestors read from /proc when it
// is installed. The kernel hands a 32-bit task's arguments zero-extended, so each is compared by
// its low word. A rule whose test names ancestors jumps to the shared list of their ids, which
// ends the caller or lets the call through: it is the last rule of its system call.
#include "testkit/supervision/process_guard.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/net.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#if !defined(__i386__)
#error "the filter is written for i386 system call numbers and arguments"
#endif

namespace sim {
namespace {

constexpr uint32_t kKill = SECCOMP_RET_KILL_PROCESS;
constexpr uint32_t kNoSys = SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA);  // the caller falls back
constexpr uint32_t kAllow = SECCOMP_RET_ALLOW;
constexpr uint32_t kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC;

enum class Test : uint8_t {
  kAlways,           // the call itself
  kAnyBit,           // (argument & value) != 0
  kNoBit,            // (argument & value) == 0
  kEquals,           // argument == value
  kNamesAncestor,    // the argument is the pid or a thread id of an ancestor
  kSignalsAncestor,  // as kill reads it: an ancestor, every process (-1), or an ancestor's group
};

// A system call by its i386 number and by its x86_64 one (-1: none), for a 32-bit process can
// switch to 64-bit mode, and a 64-bit program it runs makes its calls so.
struct Rule {
  int call, call64;
  Test test;
  uint8_t arg = 0;
  uint32_t value = 0;
  uint32_t action = kKill;
};

constexpr Rule kAncestorRules[] = {
    {__NR_kill, 62, Test::kSignalsAncestor, 0},
    {__NR_rt_sigqueueinfo, 129, Test::kSignalsAncestor, 0},
    {__NR_tkill, 200, Test::kNamesAncestor, 0},
    {__NR_tgkill, 234, Test::kNamesAncestor, 0},
    {__NR_rt_tgsigqueueinfo, 297, Test::kNamesAncestor, 0},
    {__NR_ptrace, 101, Test::kNamesAncestor, 1},
    {__NR_process_vm_readv, 310, Test::kNamesAncestor, 0},
    {__NR_process_vm_writev, 311, Test::kNamesAncestor, 0},
    {__NR_pidfd_open, 434, Test::kNamesAncestor, 0},
    {__NR_prlimit64, 302, Test::kNamesAncestor, 0},  // RLIMIT_CPU of 1 second ends a process
    // Its target is a descriptor, of a pidfd or of a /proc/<pid> directory, which no filter can read.
    {__NR_pidfd_send_signal, 424, Test::kAlways},
};

// Tried before the ancestors' rules, so that what they forbid outright is not let through there.
constexpr Rule kSandboxRules[] = {
    {__NR_fork, 57, Test::kAlways},
    {__NR_vfork, 58, Test::kAlways},
    {__NR_clone, 56, Test::kNoBit, 0, CLONE_THREAD},  // a thread, which pthread_create makes, is no new process
    {__NR_clone3, 435, Test::kAlways, 0, 0, kNoSys},   // its flags are behind a pointer; glibc then uses clone
    {__NR_execve, 59, Test::kAlways},
    {__NR_execveat, 322, Test::kAlways},
    {__NR_ptrace, 101, Test::kAlways},
    {__NR_process_vm_readv, 310, Test::kAlways},
    {__NR_process_vm_writev, 311, Test::kAlways},
    {__NR_socket, 41, Test::kAlways},
    {__NR_socketpair, 53, Test::kAlways},
    {__NR_socketcall, -1, Test::kEquals, 0, SYS_SOCKET},
    {__NR_socketcall, -1, Test::kEquals, 0, SYS_SOCKETPAIR},
    {__NR_open, 2, Test::kAnyBit, 1, kWriting},  // /proc/self/mem among them
    {__NR_openat, 257, Test::kAnyBit, 2, kWriting},
    {__NR_open_by_handle_at, 304, Test::kAnyBit, 2, kWriting},
    {__NR_creat, 85, Test::kAlways},
    {__NR_openat2, 437, Test::kAlways, 0, 0, kNoSys},  // its flags are behind a pointer
    {__NR_io_uring_setup, 425, Test::kAlways},         // its operations open files and sockets unfiltered
};

// The values the filter refuses, as the low words of the arguments that name them.
struct Targets {
  std::vector<uint32_t> ids;     // ancestors' pids and thread ids
  std::vector<uint32_t> groups;  // -1, and ancestors' groups and sessions negated; 0 while the caller shares one
};

struct ProcessIds {
  pid_t parent = 0, group = 0, session = 0;
};

bool readIds(pid_t pid, ProcessIds& ids) {
  char path[40], text[512];
  snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  const char* afterName = strrchr(text, ')');  // the name itself may hold ") "
  return afterName && sscanf(afterName + 1, " %*c %d %d %d", &ids.parent, &ids.group, &ids.session) == 3;
}

// The threads of a process now: a thread id names its whole process to kill and ptrace. So many
// ids and no more keep the program short; the pids themselves are always listed.
void addThreads(pid_t pid, std::vector<uint32_t>& ids) {
  char path[40];
  snprintf(path, sizeof path, "/proc/%d/task", int(pid));
  DIR* tasks = opendir(path);
  if (!tasks) return;
  constexpr size_t kMostThreads = 256;
  for (dirent* entry; ids.size() < kMostThreads && (entry = readdir(tasks));)
    if (int tid = atoi(entry->d_name); tid > 0) ids.push_back(uint32_t(tid));
  closedir(tasks);
}

void sortUnique(std::vector<uint32_t>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

bool readTargets(Targets& targets, std::string& problem) {
  ProcessIds self;
  if (!readIds(getpid(), self)) {
    problem = std::string("cannot read this process's ids from /proc: ") + strerror(errno);
    return false;
  }
  targets.groups.push_back(uint32_t(-1));
  constexpr int kMostAncestors = 32;
  pid_t ancestor = self.parent;
  for (int depth = 0; depth < kMostAncestors && ancestor > 1; ++depth) {
    ProcessIds ids;
    targets.ids.push_back(uint32_t(ancestor));
    addThreads(ancestor, targets.ids);
    if (!readIds(ancestor, ids)) break;  // gone already; its pid is still refused
    // kill(0) reaches the caller's own group: an ancestor's, unless the caller left it.
    if (ids.group == self.group) targets.groups.push_back(0);
    for (pid_t group : {ids.group, ids.session})  // 0 when it lies outside this pid namespace
      if (group > 1) targets.groups.push_back(uint32_t(-group));
    ancestor = ids.parent;
  }
  sortUnique(targets.ids);
  sortUnique(targets.groups);
  return true;
}

// The program under construction, with forward jumps to blocks placed after the rules.
class Program {
 public:
  void load(uint32_t offset) { add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
  void loadArg(uint8_t arg) { load(offsetof(seccomp_data, args) + arg * sizeof(uint64_t)); }  // little endian: the low word
  void answer(uint32_t action) { add(BPF_STMT(BPF_RET | BPF_K, action)); }
  void jumpIf(uint16_t test, uint32_t value, uint8_t ifTrue, uint8_t ifFalse) {
    add(BPF_JUMP(BPF_JMP | test | BPF_K, value, ifTrue, ifFalse));
  }
  // The caller ends when the accumulator holds one of the values.
  void refuse(const std::vector<uint32_t>& values) {
    for (uint32_t value : values) {
      jumpIf(BPF_JEQ, value, 0, 1);
      answer(kKill);
    }
  }
  size_t jumpLater() {
    add(BPF_STMT(BPF_JMP | BPF_JA, 0));
    return code_.size() - 1;
  }
  void landHere(const std::vector<size_t>& jumps) {
    for (size_t at : jumps) code_[at].k = uint32_t(code_.size() - at - 1);
  }
  std::vector<sock_filter>& code() { return code_; }

 private:
  void add(sock_filter instruction) { code_.push_back(instruction); }
  std::vector<sock_filter> code_;
};

void addRule(Program& program, const Rule& rule, bool in64BitMode, std::vector<size_t>& toIds, std::vector<size_t>& toGroups) {
  int call = in64BitMode ? rule.call64 : rule.call;
  if (call < 0) return;
  program.load(offsetof(seccomp_data, nr));
  bool named = rule.test == Test::kNamesAncestor || rule.test == Test::kSignalsAncestor;
  uint8_t bodySize = rule.test == Test::kAlways ? 1 : named ? 2 : 3;
  program.jumpIf(BPF_JEQ, uint32_t(call), 0, bodySize);
  if (rule.test != Test::kAlways) program.loadArg(rule.arg);
  switch (rule.test) {
    case Test::kAlways: break;
    case Test::kAnyBit: program.jumpIf(BPF_JSET, rule.value, 0, 1); break;
    case Test::kNoBit: program.jumpIf(BPF_JSET, rule.value, 1, 0); break;
    case Test::kEquals: program.jumpIf(BPF_JEQ, rule.value, 0, 1); break;
    case Test::kNamesAncestor: toIds.push_back(program.jumpLater()); return;
    case Test::kSignalsAncestor: toGroups.push_back(program.jumpLater()); return;
  }
  program.answer(rule.action);
}

std::vector<sock_filter> compile(Guard guard, const Targets& targets) {
  Program program;
  std::vector<size_t> toIds, toGroups;
  program.load(offsetof(seccomp_data, arch));
  program.jumpIf(BPF_JEQ, AUDIT_ARCH_I386, 1, 0);
  std::vector<size_t> to64BitMode = {program.jumpLater()};
  for (bool in64BitMode : {false, true}) {
    if (in64BitMode) {
      program.landHere(to64BitMode);
      program.jumpIf(BPF_JEQ, AUDIT_ARCH_X86_64, 1, 0);
      program.answer(kKill);  // no other architecture runs here
      program.load(offsetof(seccomp_data, nr));
      program.jumpIf(BPF_JSET, 0x40000000, 0, 1);  // the x32 calls, numbered apart
      program.answer(kKill);
    }
    if (guard == Guard::kSandbox)
      for (const Rule& rule : kSandboxRules) addRule(program, rule, in64BitMode, toIds, toGroups);
    for (const Rule& rule : kAncestorRules) addRule(program, rule, in64BitMode, toIds, toGroups);
    program.answer(kAllow);
  }
  program.landHere(toGroups);
  program.refuse(targets.groups);  // then on to the ids, which kill names as well
  program.landHere(toIds);
  program.refuse(targets.ids);
  program.answer(kAllow);
  return std::move(program.code());
}

// seccomp() filters every thread at once and says whether the kernel can end a process. Where it
// is missing (before Linux 3.17, or under valgrind, which does not know it) prctl filters this
// thread alone, and a kernel that knows no such action ends the thread: right after fork, the only one.
std::string install(std::vector<sock_filter>& code) {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)  // what lets a process without privileges filter
    return std::string("cannot set no_new_privs: ") + strerror(errno);
  sock_fprog program = {uint16_t(code.size()), code.data()};
  uint32_t action = kKill;
  if (syscall(__NR_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0) {
    long answer = syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program);
    if (answer > 0) return "thread " + std::to_string(answer) + " cannot take the filter";
    if (answer < 0) return std::string("the kernel refused the filter: ") + strerror(errno);
    return "";
  }
  if (errno == EOPNOTSUPP || errno == EINVAL) return "the kernel cannot end a process from a seccomp filter";
  if (errno != ENOSYS) return std::string("cannot ask the kernel for seccomp: ") + strerror(errno);
  std::vector<uint32_t> threads;
  addThreads(getpid(), threads);
  if (threads.size() > 1) return "the process has " + std::to_string(threads.size()) + " threads, which prctl cannot all filter";
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0) return "";
  return errno == EINVAL ? "the kernel has no seccomp filters" : std::string("the kernel refused the filter: ") + strerror(errno);
}

}  // namespace

std::string guardAncestors(Guard guard) {
  Targets targets;
  std::string problem;
  if (!readTargets(targets, problem)) return problem;
  std::vector<sock_filter> code = compile(guard, targets);
  if (code.size() > BPF_MAXINSNS) return "the filter is too long: " + std::to_string(code.size()) + " instructions";
  return install(code);
}

}  // namespace sim
