// A plug-in that does, in one place, what no plug-in may do to the process that runs it: it
// exits, aborts, overflows its stack, hangs, raises a signal, crashes, or leaves the ledger off where
// the kit runs its code; or it turns on the processes that run it, forks, prints, or spoils their files. Built
// once per behaviour (HOSTILE_... below) and the place (IN_START_UP, IN_CALL, IN_CONSTRUCTOR,
// IN_DESTRUCTOR, IN_FIX_CONSOLE_FLAGS), with what else start-up does (LEAKS_IN_PING, TRACE_ME,
// KEPT_LOADED, THROUGH_EXPORT). It has an entry point of its own, so that nothing of the binding layer stands
// between the kit and the behaviour; its records are the interface's.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rbplugin/records.h>

extern "C" void Misbehave();

namespace {

using Resolver = void* (*)(const char*);

volatile int depth = 0;
[[maybe_unused]] bool forked = false;

// Recurses until the stack ends: not a tail call (the frame's byte is read after it), so every
// frame stays, and depth never goes below 0. All on one line, so that the overflow is placed
// there whichever of its instructions meets the end of the stack (a push, the frame's write, the
// call), and the callers found on the stack, on this line too, add no other frame to the report:
// where the end falls in a frame varies from run to run, the report does not.
[[maybe_unused]] int overflow(int n) { volatile char f[256]; f[0] = char(n); return depth < 0 ? 0 : overflow(n + 1) + f[0]; }

// Eight distinct functions deep, then a crash: more frames than a line names.
[[maybe_unused]] void deep8() { *reinterpret_cast<volatile int*>(uintptr_t(depth) + 16) = 1; }
[[maybe_unused]] void deep7() { deep8(); depth = depth + 0; }
[[maybe_unused]] void deep6() { deep7(); depth = depth + 0; }
[[maybe_unused]] void deep5() { deep6(); depth = depth + 0; }
[[maybe_unused]] void deep4() { deep5(); depth = depth + 0; }
[[maybe_unused]] void deep3() { deep4(); depth = depth + 0; }
[[maybe_unused]] void deep2() { deep3(); depth = depth + 0; }
[[maybe_unused]] void deep1() { deep2(); depth = depth + 0; }

[[maybe_unused]] void reapEveryChild(int) {
  int saved = errno;
  int status;
  while (waitpid(-1, &status, 0) > 0) {
  }
  errno = saved;
}

[[maybe_unused]] void writeGarbage(int fd) { (void)!write(fd, "garbage", 7); }

// A stray write of the kind a wild pointer makes, into the first words of every page this process
// shares (the kit's among them), then a hang.
[[maybe_unused]] void scribbleOnSharedPages() {
  FILE* maps = fopen("/proc/self/maps", "r");
  if (!maps) return;
  char line[512];
  while (fgets(line, sizeof line, maps)) {
    unsigned long start, end;
    char permissions[8];
    if (sscanf(line, "%lx-%lx %7s", &start, &end, permissions) == 3 && strcmp(permissions, "rw-s") == 0)
      for (unsigned long at = start; at + 8 <= end && at < start + 8; at += 4) *reinterpret_cast<volatile uint32_t*>(at) = 0x12345670;
  }
  fclose(maps);
}

[[maybe_unused]] const char kReadOnly[] = "read only";
[[maybe_unused]] void* (*buildString)(const char*, int32_t);
[[maybe_unused]] void (*unlockString)(void*);
[[maybe_unused]] void (*lockString)(void*);

void misbehave() {
#if defined(HOSTILE_EXIT)
  exit(0);
#elif defined(HOSTILE_QUICK_EXIT)
  _exit(0);
#elif defined(HOSTILE_ABORT)
  abort();
#elif defined(HOSTILE_STACK_OVERFLOW)
  depth = overflow(0);
#elif defined(HOSTILE_HANG)
  for (;;) depth = int(unsigned(depth) + 1);  // wraps, never overflows: a hang, whatever the build checks
#elif defined(HOSTILE_SIGNAL)
  raise(SIGBUS);  // sent, not a fault: no stack overflow, and the crash handler must not swallow it
#elif defined(HOSTILE_SLOW)
  usleep(1000 * 1000);  // slow, not hung: within a time limit of a few seconds
#elif defined(HOSTILE_CRASH)
  volatile uintptr_t nowhere = 16;
  *reinterpret_cast<volatile int*>(nowhere) = 1;
#elif defined(HOSTILE_LEAK)
  buildString("left", 4);  // a string nobody unlocks
#elif defined(HOSTILE_LEAK_RELOCKED)
  void* kept = buildString("relocked", 8);
  lockString(kept);  // the last reference taken: the one the ledger names
  unlockString(kept);
#elif defined(HOSTILE_OVER_RELEASE)
  void* twice = buildString("twice", 5);
  unlockString(twice);
  unlockString(twice);  // one unlock more than the references handed out
#elif defined(HOSTILE_USE_AFTER_FREE)
  volatile int* gone = static_cast<int*>(malloc(sizeof(int)));
  free(const_cast<int*>(gone));
  depth = *gone;  // no crash: only a memory checker sees it
#elif defined(HOSTILE_CRASH_UNMAPPED)
  // A page given back to the system: nothing is mapped there now.
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  munmap(page, 4096);
  *static_cast<volatile int*>(page) = 1;
#elif defined(HOSTILE_CRASH_OWN_MEMORY)
  *const_cast<volatile char*>(kReadOnly) = 'x';  // the plug-in's own read-only data
#elif defined(HOSTILE_SEGV_SENT)
  kill(getpid(), SIGSEGV);  // sent, as a signal from outside is: not a fault of the code
#elif defined(HOSTILE_TWO_OVER_RELEASES)
  void* first = buildString("first", 5);
  void* second = buildString("second", 6);
  unlockString(first);
  unlockString(first);  // the first fault
  unlockString(second);
  unlockString(second);  // the second fault, at a line of its own
#elif defined(HOSTILE_DEEP_CRASH)
  deep1();
#elif defined(HOSTILE_KILL_PARENT)
  kill(getppid(), SIGKILL);
#elif defined(HOSTILE_STOP_PARENT)
  kill(getppid(), SIGSTOP);
#elif defined(HOSTILE_KILL_GROUP)
  kill(0, SIGTERM);
#elif defined(HOSTILE_SIGNAL_EVERYONE)
  kill(-1, 0);  // signal 0: should the kit let it through, it harms nothing, and the check is clean
#elif defined(HOSTILE_REAP_CHILDREN)
  signal(SIGCHLD, reapEveryChild);  // as a library that runs helpers of its own does
#elif defined(HOSTILE_PRINT)
  printf("hello from the plug-in\n");
  fflush(stdout);
  fputs("a line on standard error\n", stderr);
  fputs("a record separator \x1e in a line\n", stderr);  // the byte a report of the kit's begins with
#elif defined(HOSTILE_SCRIBBLE_AND_HANG)
  scribbleOnSharedPages();
  for (;;) depth = int(unsigned(depth) + 1);
#elif defined(HOSTILE_PRINT_CLEAN)
  (void)!write(1, "check: clean\n", 13);  // the checker's summary, faked
#elif defined(HOSTILE_FORK_RETURNS)
  // As code whose exec failed and that forgot to _exit: both processes go on. Once in a line of
  // processes: a kit that lets the copy go on calling would otherwise fork without end.
  if (!forked) {
    forked = true;
    pid_t copy = fork();
    (void)copy;
  }
#elif defined(HOSTILE_DAEMON)
  if (fork() == 0) {
    setsid();
    prctl(PR_SET_NAME, "hostile-daemon");
    sleep(600);
    _exit(0);
  }
#elif defined(HOSTILE_LIMIT_OUTPUT)
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_FSIZE, &none);  // SIGXFSZ left at its default: it ends the process that writes a file
#elif defined(HOSTILE_SPOIL_FILE)
  if (const char* path = getenv("HOSTILE_SPOIL")) {
    unlink(path);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) writeGarbage(fd), close(fd);
  }
  for (int fd = 3; fd < 64; ++fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) writeGarbage(fd);
  }
#endif
}

// Run(), a global method, and Ping() as integer, which behaves.
void Run() {
#if defined(IN_CALL) && defined(THROUGH_EXPORT)
  Misbehave();  // through a function whose name a stripped file keeps
#elif defined(IN_CALL)
  misbehave();  // the call of Run
#endif
#if defined(HANG_IN_RUN)
  for (;;) depth = int(unsigned(depth) + 1);  // a second behaviour, after one in start-up
#endif
}
int32_t Ping() {
#if defined(LEAKS_IN_PING)
  buildString("kept", 4);  // a fault found before the misbehaviour: a string nobody unlocks
#endif
  return 1;
}

REALmethodDefinition run = {reinterpret_cast<REALproc>(&Run), 0, "Run()", 0};
REALmethodDefinition ping = {reinterpret_cast<REALproc>(&Ping), 0, "Ping() as integer", 0};
// A class that asks for a console flag, so that the demo shows what FixConsoleFlags makes of it.
REALclassDefinition console = [] {
  REALclassDefinition c{};
  c.interfaceVersion = 9;
  c.className = "Console";
  c.classFlags = 0x40000;  // kConsoleRequestA
  return c;
}();

#if defined(IN_CONSTRUCTOR)
__attribute__((constructor)) void atLoad() { misbehave(); }
#endif
#if defined(IN_DESTRUCTOR)
__attribute__((destructor)) void atUnload() { misbehave(); }
#endif

}  // namespace

#if defined(IN_FIX_CONSOLE_FLAGS)
extern "C" __attribute__((visibility("default"))) void FixConsoleFlags(REALclassDefinition*) __asm__(
    "_Z15FixConsoleFlagsP19REALclassDefinition");
void FixConsoleFlags(REALclassDefinition*) { misbehave(); }
#endif

// The misbehaviour on its own, for a test that calls it directly rather than through the kit.
extern "C" __attribute__((visibility("default"))) void Misbehave() { misbehave(); }

extern "C" __attribute__((visibility("default"))) void REALPluginMain(Resolver resolver) {
  if (auto report = reinterpret_cast<void (*)(int32_t)>(resolver("RegisterPluginVersion"))) report(9);
#if defined(LEAKS_IN_PING) || defined(HOSTILE_LEAK) || defined(HOSTILE_LEAK_RELOCKED) || defined(HOSTILE_OVER_RELEASE) || defined(HOSTILE_TWO_OVER_RELEASES)
  buildString = reinterpret_cast<void* (*)(const char*, int32_t)>(resolver("REALBuildString"));
  unlockString = reinterpret_cast<void (*)(void*)>(resolver("REALUnlockString"));
  lockString = reinterpret_cast<void (*)(void*)>(resolver("REALLockString"));
#endif
#if defined(TRACE_ME)
  ptrace(PTRACE_TRACEME, 0, 0, 0);  // as code that keeps debuggers out does
#endif
#if defined(KEPT_LOADED)
  // Opened once more and never unloaded: its destructor runs only when the process exits.
  Dl_info self;
  if (dladdr(reinterpret_cast<void*>(&Misbehave), &self) && self.dli_fname) dlopen(self.dli_fname, RTLD_NOW | RTLD_NODELETE);
#endif
#if defined(IN_START_UP)
  misbehave();
#endif
  auto registerMethod = reinterpret_cast<void (*)(REALmethodDefinition*)>(resolver("PluginRegisterMethod"));
  auto registerClass = reinterpret_cast<void (*)(REALclassDefinition*)>(resolver("PluginRegisterClass"));
  if (registerMethod) registerMethod(&run);
  if (registerMethod) registerMethod(&ping);
  if (registerClass) registerClass(&console);
}
