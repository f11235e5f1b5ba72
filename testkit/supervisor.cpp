// The child does the work and keeps a page it shares with its parent up to date: the step it is
// in, that step's deadline, the faults found so far, and whether its work is done. The parent
// reads that page to know where a child that died was, and to kill one that overran. A socket the
// child holds open tells the parent at once that the work is done or that the child is gone.
#include <rbplugin/testkit/supervisor.h>

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <math.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <new>

namespace sim {
namespace {

struct SharedPage {
  char where[160];  // the step running, or the last one that ran; empty before the first
  volatile sig_atomic_t inStep;
  volatile sig_atomic_t finished;
  volatile sig_atomic_t faults;
  volatile sig_atomic_t stackOverflow;  // the crash handler saw a fault at the stack's edge
  volatile int32_t deadline;            // milliseconds on the clock below; 0 while none runs
  volatile int32_t limitMs;             // the running step's time limit
};

SharedPage* gPage = nullptr;  // the page shared with this process's supervisor
int gDone = -1;               // the socket this process writes to when its work is done
bool gSupervised = false;
constexpr double kLongestLimit = 86400;
double gTimeLimit = defaultTimeLimit();
constexpr int32_t kPollMs = 250;  // how soon the parent sees a step begin

// Milliseconds on a clock that wraps every 49.7 days: compared only by their difference.
int32_t nowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int32_t(uint32_t(uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec / 1000000)));
}
int32_t later(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }  // a - b, wrapping

// A process forked inside the supervised work (a death test's child) is not the supervised one:
// its steps must not set the supervisor's deadline, nor its exit close the socket for it.
void forgetSupervision() {
  gSupervised = false;
  gPage = nullptr;
  if (gDone >= 0) close(gDone);
  gDone = -1;
}

// A fault within a few pages of the stack pointer is the stack running into its guard page.
void onFault(int signal, siginfo_t* info, void* context) {
  auto* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
#if defined(__i386__)
  uintptr_t stack = uintptr_t(registers[REG_ESP]);
#else
  uintptr_t stack = uintptr_t(registers[REG_RSP]);
#endif
  uintptr_t address = uintptr_t(info->si_addr);
  if (info->si_code > 0 && gPage && address + 65536 >= stack && address < stack + 65536) gPage->stackOverflow = 1;
  // The handler is reset to the default: a fault strikes again on return and ends the process;
  // a signal sent by kill or raise is sent again.
  if (info->si_code <= 0) raise(signal);
}

void watchForStackOverflow() {
  static char alternate[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate;
  stack.ss_size = sizeof alternate;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = &onFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
  sigaction(SIGBUS, &action, nullptr);
}


std::string seconds(int32_t ms) {
  char text[32];
  snprintf(text, sizeof text, "%g s", ms / 1000.0);
  return text;
}

// How a child that did not finish its work ended, in one line.
std::string describe(const SharedPage& page, int status, bool timedOut) {
  std::string where(page.where, strnlen(page.where, sizeof page.where));
  std::string in = where == "loading" || where == "unloading" ? "while " + where : "in " + where;
  if (timedOut) return "the plug-in did not finish " + where + " within " + seconds(page.limitMs);
  std::string outside = where.empty() ? " before the plug-in was loaded" : " outside the kit's calls of the plug-in (after " + where + ")";
  if (WIFSIGNALED(status)) {
    std::string how = signalName(WTERMSIG(status)) + (page.stackOverflow ? ", a stack overflow" : "");
    return page.inStep ? "the plug-in crashed " + in + ": " + how : "the process crashed" + outside + ": " + how;
  }
  std::string code = std::to_string(WEXITSTATUS(status));
  return page.inStep ? "the plug-in ended the process " + in + ", with exit status " + code
                     : "the process ended" + outside + ", with exit status " + code;
}

// How the parent's wait ended.
enum class Waited { kExited, kFinished, kTimedOut, kLost };

// Waits for the child, killing it when its step overruns.
// `done` is the parent's end of the socket pair.
Waited waitFor(pid_t child, SharedPage& page, int done, WaitFor until, int& status) {
  auto reap = [&] {
    while (waitpid(child, &status, 0) < 0)
      if (errno != EINTR) return false;
    return true;
  };
  for (;;) {
    if (page.finished) return until == WaitFor::kFinish ? Waited::kFinished : reap() ? Waited::kExited : Waited::kLost;
    // Looked at, not reaped: a child that finished its work just before it ended is, waited for
    // until it finished, the run's subreaper's to reap, which learns how the run ended from it.
    siginfo_t ended{};
    int looked = waitid(P_PID, child, &ended, WEXITED | WNOHANG | WNOWAIT);
    if (looked < 0 && errno != EINTR) return Waited::kLost;
    if (looked == 0 && ended.si_pid == child) {
      if (page.finished && until == WaitFor::kFinish) return Waited::kFinished;
      return reap() ? Waited::kExited : Waited::kLost;
    }
    int32_t deadline = page.deadline, now = nowMs();
    if (deadline != 0 && later(now, deadline) >= 0) {
      kill(child, SIGKILL);
      return reap() ? Waited::kTimedOut : Waited::kLost;
    }
    // Once the socket has closed without a word the child is gone, or going (or its plug-in closed
    // every descriptor): look again soon, and no more at the socket.
    int32_t interval = done < 0 ? 1 : kPollMs;
    int32_t wait = deadline != 0 && later(deadline, now) < interval ? later(deadline, now) : interval;
    pollfd p{done, POLLIN, 0};
    if (::poll(&p, 1, wait) > 0 && !page.finished && (p.revents & (POLLHUP | POLLERR))) done = -1;
  }
}

}  // namespace

std::string signalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  std::string name = abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
  return name + " (" + strsignal(signal) + ")";
}

double defaultTimeLimit() {
  const char* text = getenv("RBPLUGIN_TIME_LIMIT");
  char* end = nullptr;
  double seconds = text ? strtod(text, &end) : 0;
  bool valid = text && end != text && *end == '\0' && seconds >= 0 && seconds <= kLongestLimit;
  return valid ? seconds : 5.0;
}

void setTimeLimit(double seconds) { gTimeLimit = seconds > 0 ? (seconds < kLongestLimit ? seconds : kLongestLimit) : 0; }
double timeLimit() { return gTimeLimit; }

double monotonicSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

bool supervised() { return gSupervised; }

void countFault() {
  if (gSupervised) gPage->faults = gPage->faults + 1;
}

void finishSupervisedWork() {
  if (!gSupervised) return;
  fflush(nullptr);
  gPage->finished = 1;
  char done = 1;
  (void)!send(gDone, &done, 1, MSG_NOSIGNAL);  // a supervisor that is gone is no reason to die
  munmap(gPage, sizeof(SharedPage));
  forgetSupervision();
}

bool superviseChild(ChildEnding& ending, WaitFor until) {
  static bool registered = pthread_atfork(nullptr, nullptr, &forgetSupervision) == 0;
  (void)registered;
  ending = ChildEnding();
  void* memory = mmap(nullptr, sizeof(SharedPage), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  int done[2];  // a socket pair rather than a pipe: the child's word must not kill it (SIGPIPE)
  if (memory == MAP_FAILED || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, done) != 0) {
    ending.line = std::string("cannot set up a process for the plug-in: ") + strerror(errno);
    if (memory != MAP_FAILED) munmap(memory, sizeof(SharedPage));
    return false;
  }
  auto* page = new (memory) SharedPage();
  fflush(nullptr);  // else what is buffered now would be written by both processes
  pid_t child = fork();
  if (child == 0) {
    close(done[0]);
    gPage = page;
    gDone = done[1];
    gSupervised = true;
    // A child that dies keeps nothing it had buffered: its lines go out as they are written.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    watchForStackOverflow();
    return true;
  }
  close(done[1]);
  // A process that ignores SIGCHLD has its children reaped unseen: not this one, while it waits.
  struct sigaction dflt {}, before;
  dflt.sa_handler = SIG_DFL;
  sigemptyset(&dflt.sa_mask);
  sigaction(SIGCHLD, &dflt, &before);
  bool ignored = (before.sa_handler == SIG_IGN && !(before.sa_flags & SA_SIGINFO)) || (before.sa_flags & SA_NOCLDWAIT);
  if (!ignored) sigaction(SIGCHLD, &before, nullptr);
  int status = 0;
  Waited waited = child > 0 ? waitFor(child, *page, done[0], until, status) : Waited::kLost;
  // A child that finished is left running, and this process leaves it to the run's subreaper: were
  // SIGCHLD ignored again meanwhile, the child's ending could be reaped unseen.
  if (ignored && waited != Waited::kFinished) sigaction(SIGCHLD, &before, nullptr);
  close(done[0]);
  if (child < 0) ending.line = std::string("cannot start a process for the plug-in: ") + strerror(errno);
  else if (waited == Waited::kLost) ending.line = std::string("cannot wait for the plug-in's process: ") + strerror(errno);
  else if (waited == Waited::kFinished) ending.finished = true;
  else if (page->finished && waited == Waited::kExited) {
    ending.finished = true;
    ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  } else {
    ending.line = describe(*page, status, waited == Waited::kTimedOut);
  }
  ending.faults = page->faults;
  munmap(memory, sizeof(SharedPage));
  return false;
}

Step::Step(const std::string& where) {
  if (!gSupervised) return;
  size_t n = where.size() < sizeof gPage->where - 1 ? where.size() : sizeof gPage->where - 1;
  memcpy(gPage->where, where.data(), n);
  gPage->where[n] = '\0';
  gPage->limitMs = gTimeLimit > 0 ? int32_t(lround(gTimeLimit * 1000)) : 0;
  gPage->inStep = 1;
  int32_t deadline = int32_t(uint32_t(nowMs()) + uint32_t(gPage->limitMs));
  gPage->deadline = gTimeLimit > 0 ? (deadline == 0 ? 1 : deadline) : 0;
}

Step::~Step() {
  if (!gSupervised) return;
  gPage->deadline = 0;
  gPage->inStep = 0;
}

}  // namespace sim
