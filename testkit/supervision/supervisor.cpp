// The supervising side. The parent forks the child, then watches it on its own clock: the child's
// channel (its reports, and the word that its work is done), its end (waited for on that child
// alone, with SIGCHLD held back from any handler of the plug-in's), and the page of hints that
// tells where it is and that it is getting on. It kills a child that gets nowhere within the time
// limit. What the child reported counts only once the child has ended as the kit ends it.
#include "testkit/supervision/supervisor.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>


#include "testkit/supervision/child_stream.h"
#include "testkit/supervision/fault_location.h"
#include "testkit/supervision/process_guard.h"
#include "testkit/supervision/sanitizer_report.h"
#include "testkit/supervision/shared_page.h"
#include "testkit/supervision/supervision_state.h"

namespace sim {
namespace {

constexpr int kPollMs = 50;           // how soon the parent sees a step begin, or the child end
constexpr double kCopyGraceSeconds = 0.25;
constexpr double kWhereGraceSeconds = 1;  // for a child asked where it is to answer, on a busy machine
constexpr int kChannelFloor = 600;    // the child's channel lies above the descriptors code uses

// This process ended by a signal while it watches (an interrupt, a termination): the child and
// what it started in its group end with it, and what they left, which this process inherits.
void endWithWatched(int signal) {
  pid_t child = supervisionState().watched;
  if (child > 0) {
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
  }
  endEveryProcessLeft();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// The signals that end this process, taken while it watches where nobody else has.
class EndsWithWatched {
 public:
  explicit EndsWithWatched(pid_t child) {
    supervisionState().watched = child;
    struct sigaction action {};
    action.sa_handler = &endWithWatched;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignals; ++i) {
      sigaction(kEnding[i], nullptr, &previous_[i]);
      if (previous_[i].sa_handler == SIG_DFL && !(previous_[i].sa_flags & SA_SIGINFO)) sigaction(kEnding[i], &action, nullptr);
    }
  }
  ~EndsWithWatched() {
    for (size_t i = 0; i < kSignals; ++i) sigaction(kEnding[i], &previous_[i], nullptr);
    supervisionState().watched = 0;
  }
  EndsWithWatched(const EndsWithWatched&) = delete;
  EndsWithWatched& operator=(const EndsWithWatched&) = delete;

 private:
  static constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  static constexpr size_t kSignals = sizeof kEnding / sizeof kEnding[0];
  struct sigaction previous_[kSignals];
};

// Where the plug-in was, for the parent: sent before the process ends, or at its asking.
void sendWhere(const siginfo_t* info, void* context) {
  char report[512];
  bool stackOverflow = false;
  size_t length = whereReport(info, context, report, sizeof report, stackOverflow);
  StepPage* page = childState().page;
  if (stackOverflow && page) page->stackOverflow = 1;
  sendFromHandler(kWhere, report, length);
}

// A crash: the handler is reset to the default, so a fault strikes again on return and ends the
// process, and a signal sent by kill or raise (abort's among them) is sent again.
void onCrash(int signal, siginfo_t* info, void* context) {
  sendWhere(info, context);
  if (info->si_code <= 0) raise(signal);
}

void onWhereAsked(int, siginfo_t*, void* context) { sendWhere(nullptr, context); }

void watchForCrashes() {
  static char alternate[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate;
  stack.ss_size = sizeof alternate;
  sigaltstack(&stack, nullptr);
  noteMainStack();
  struct sigaction action {};
  action.sa_sigaction = &onCrash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signal, &action, nullptr);
  action.sa_sigaction = &onWhereAsked;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigaction(whereSignal(), &action, nullptr);
}

std::string seconds(double s) {
  char text[32];
  snprintf(text, sizeof text, "%g s", s);
  return text;
}

// How a child that did not finish its work ended, in one line; `located` is what describeWhere
// made of the child's last report of where it was.
std::string describe(const StepPage& page, const siginfo_t& ended, double timedOutAfter, bool inStep,
                     const std::string& located) {
  std::string where(page.where, strnlen(page.where, sizeof page.where));
  std::string in = where == "loading" || where == "unloading" ? "while " + where : "in " + where;
  std::string outside = where.empty() ? " before the plug-in was loaded" : " outside the kit's calls of the plug-in (after " + where + ")";
  if (timedOutAfter > 0)
    return inStep ? "the plug-in did not finish " + where + " within " + seconds(timedOutAfter) + located
                  : "the process got no further within " + seconds(timedOutAfter) + outside + located;
  if (ended.si_code == CLD_KILLED || ended.si_code == CLD_DUMPED) {
    std::string how = signalName(ended.si_status) +
                      (page.stackOverflow && located.find("stack overflow") == std::string::npos ? ", a stack overflow" : "") +
                      (ended.si_status == SIGSYS && page.guarded ? ", a system call the kit forbids" : "") + located;
    return inStep ? "the plug-in crashed " + in + ": " + how : "the process crashed" + outside + ": " + how;
  }
  std::string code = std::to_string(ended.si_status);
  return inStep ? "the plug-in ended the process " + in + ", with exit status " + code
                : "the process ended" + outside + ", with exit status " + code;
}

// An ending after the child said its work was done, with `status`, that is not that ending.
std::string endingAfterWork(const siginfo_t& ended, int status) {
  if (ended.si_code == CLD_EXITED && ended.si_status == status) return "";
  if (ended.si_code == CLD_EXITED) return "the plug-in ended the process at exit, with exit status " + std::to_string(ended.si_status);
  return "the plug-in crashed at exit: " + signalName(ended.si_status);
}

// The parent's watch over one child.
class Watch {
 public:
  Watch(pid_t child, ChildStream& stream, StepPage& page, const Supervision& how)
      : child_(child), stream_(stream), page_(page), how_(how), pluginFile_(loadedPluginFile()) {}

  // Watches until the child ends (or, with kFinish, finishes its work); fills `ending`.
  void run(ChildEnding& ending) {
    double limit = timeLimit();
    double lastProgress = monotonicSeconds();
    uint32_t seen = 0;
    for (;;) {
      pollfd fds[1] = {{stream_.fd(), POLLIN, 0}};
      (void)::poll(fds, 1, kPollMs);
      readReports();
      if (done_ && how_.waitFor == WaitFor::kFinish) return finished(ending);
      siginfo_t ended{};
      int flags = WEXITED | WNOHANG | (how_.waitFor == WaitFor::kFinish ? WNOWAIT : 0);
      if (waitid(P_PID, child_, &ended, flags) < 0) {
        if (errno == EINTR) continue;
        ending.fault = std::string("cannot wait for the plug-in's process (did a handler of the plug-in's reap it?): ") + strerror(errno);
        return;
      }
      if (ended.si_pid == child_ && (ended.si_code == CLD_TRAPPED || ended.si_code == CLD_STOPPED)) {
        // The plug-in made this process its tracer: let the child go with the signal it stopped on.
        if (ptrace(PTRACE_DETACH, child_, nullptr, reinterpret_cast<void*>(intptr_t(ended.si_status))) != 0) kill(child_, SIGKILL);
        continue;
      }
      if (ended.si_pid == child_) return endedWith(ended, ending);
      keepOwnSupervisorInformed();
      // Progress on the page restarts the clock; a page whose check is off gets no credit.
      uint32_t sequence = page_.sequence, check = page_.check;
      bool valid = (sequence ^ page_.key) == check;
      double now = monotonicSeconds();
      if (valid && sequence != seen) {
        seen = sequence;
        lastProgress = now;
      }
      bool inStep = !valid || (seen & 1);
      double allowed = effectiveLimit(limit);
      if (allowed > 0 && (inStep || how_.limitBetweenSteps) && now - lastProgress >= allowed) {
        askWhere();
        kill(-child_, SIGKILL);
        kill(child_, SIGKILL);
        siginfo_t killed{};
        while (waitid(P_PID, child_, &killed, WEXITED) < 0 && errno == EINTR) {}
        readReports();
        ending.fault = describe(page_, killed, allowed, inStep, located());
        return;
      }
    }
  }

 private:
  // The child's own limit may shorten this process's, never lengthen it.
  double effectiveLimit(double limit) const {
    double own = page_.limitMs / 1000.0;
    return own > 0 && (limit == 0 || own < limit) ? own : limit;
  }

  // A supervisor that is itself supervised shows its own supervisor that it is getting on.
  static void keepOwnSupervisorInformed() {
    ChildState& s = childState();
    if (!s.supervised || !s.page) return;
    uint32_t next = s.page->sequence + 2;
    s.page->sequence = next;
    s.page->check = next ^ s.page->key;
  }

  void readReports() {
    stream_.read([&](char kind, std::string_view text) {
      if (kind == kWorkDone) {
        done_ = true;
        status_ = atoi(std::string(text).c_str());
      } else if (kind == kPluginFile) {
        pluginFile_ = text;
      } else if (kind == kWhere) {
        where_ = text;
      } else if (kind == kSanitizerReport) {
        sanitizerSummary_ = text;
      } else if (kind == kCopyReturned) {
        if (copyLine_.empty())
          copyLine_ = "the plug-in forked in " + std::string(text) + ", and the copy returned into the kit's call";
      } else if (how_.onReport) {
        how_.onReport(kind, text);
      }
    });
  }

  // A copy the plug-in forked may come back into the kit just after the child ended: while some
  // process still holds the stream (an exec closes it), its word is waited for, a little.
  void awaitCopies() {
    double until = monotonicSeconds() + kCopyGraceSeconds;
    for (double now; stream_.fd() >= 0 && (now = monotonicSeconds()) < until;) {
      pollfd fds[1] = {{stream_.fd(), POLLIN, 0}};
      (void)::poll(fds, 1, int((until - now) * 1000) + 1);
      readReports();
    }
  }

  // A copy that came back while only the work was waited for is claimed on the test run's own
  // channel (claimCopyReturned), which outlives this process.
  void finished(ChildEnding& ending) {
    ending.finished = true;
    ending.status = status_;
  }

  void endedWith(const siginfo_t& ended, ChildEnding& ending) {
    // What it sent before it ended is all there once it has ended.
    readReports();
    if (how_.waitFor == WaitFor::kFinish) {
      // Looked at, not reaped: a child that ended without finishing is this process's to reap;
      // one that finished just before it ended is the run's subreaper's, which learns how the run
      // ended from it.
      if (done_) return finished(ending);
      siginfo_t reaped{};
      while (waitid(P_PID, child_, &reaped, WEXITED) < 0 && errno == EINTR) {}
    }
    if (done_) awaitCopies();
    kill(-child_, SIGKILL);  // what it started in its process group goes with it
    bool inStep = page_.sequence & 1;
    if (!done_) ending.fault = describe(page_, ended, 0, inStep, located());
    else if (!copyLine_.empty()) ending.fault = copyLine_;
    else if (!(ending.fault = endingAfterWork(ended, status_)).empty()) {}
    else finished(ending);
    // The sanitizer ended the process itself, and its report says why and where.
    if (!ending.finished && !sanitizerSummary_.empty()) ending.fault += "; the sanitizer's report: " + sanitizerSummary_;
  }

  std::string located() const { return where_.empty() ? "" : describeWhere(where_, pluginFile_); }

  // At a time-out: the child is asked where it is, and given a moment to say.
  void askWhere() {
    where_.clear();
    if (syscall(SYS_tgkill, child_, child_, whereSignal()) != 0) return;
    double until = monotonicSeconds() + kWhereGraceSeconds;
    for (double now; where_.empty() && stream_.fd() >= 0 && (now = monotonicSeconds()) < until;) {
      pollfd fds[1] = {{stream_.fd(), POLLIN, 0}};
      (void)::poll(fds, 1, int((until - now) * 1000) + 1);
      readReports();
    }
  }

  pid_t child_;
  ChildStream& stream_;
  StepPage& page_;
  const Supervision& how_;
  bool done_ = false;
  int status_ = 0;
  std::string copyLine_;
  std::string pluginFile_, where_;  // the child's last reports of its plug-in and where it was
  std::string sanitizerSummary_;
};

// In the child, straight after the fork: its descriptors, its session, its guard.
void becomeSupervised(StepPage* page, int channel, bool sharesOutput, WaitFor until, pid_t parent) {
  ChildState& s = childState();
  if (sharesOutput) {
    dup2(channel, STDOUT_FILENO);
    dup2(channel, STDERR_FILENO);
  }
  // The kit's own descriptor of the stream lies above those that code uses, and stays when the
  // plug-in closes or redirects its standard streams.
  int high = fcntl(channel, F_DUPFD_CLOEXEC, kChannelFloor);
  if (high >= 0) {
    close(channel);
    channel = high;
  }
  s.page = page;
  s.channel = channel;
  s.supervised = true;
  s.forkedCopy = false;
  // Its own session: a signal to "the process group" reaches the child and its own, not the kit.
  setsid();
  // A child whose parent waits for its end does not outlive that parent.
  if (until == WaitFor::kExit) {
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (getppid() != parent) _exit(1);
  }
  // Once guarded, a process stays guarded: a test run's later children, already under the
  // guard of the run's first, add none of their own; a nested supervisor's children add theirs.
  if (!s.guarded || until == WaitFor::kExit || supervisionState().sandboxed) {
    s.guardProblem = guardAncestors(supervisionState().sandboxed ? Guard::kSandbox : Guard::kAncestors);
    s.guarded = s.guarded || s.guardProblem.empty();
  }
  page->guarded = s.guarded;
  // A child that dies keeps nothing it had buffered: its lines go out as they are written.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  watchForCrashes();
  forwardSanitizerReports();
}

ChildMark newMark() {
  ChildMark mark;
  if (getrandom(mark.bytes, sizeof mark.bytes, 0) != ssize_t(sizeof mark.bytes)) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    uint64_t seed = uint64_t(t.tv_nsec) * 0x9E3779B97F4A7C15ull ^ uint64_t(getpid()) << 32;
    memcpy(mark.bytes, &seed, sizeof seed);
  }
  mark.bytes[0] = '\x1e';  // never a byte of text, for a reader of a raw stream
  return mark;
}

}  // namespace

std::string signalName(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  std::string name = abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
  return name + " (" + strsignal(signal) + ")";
}

void setSandboxed(bool sandboxed) { supervisionState().sandboxed = sandboxed; }

bool superviseChild(ChildEnding& ending, const Supervision& how) {
  ending = ChildEnding();
  StepPage* page = mapSharedPage<StepPage>();
  int channel[2] = {-1, -1};
  // A socket rather than a pipe: the kit's report to a supervisor that is gone must not kill the
  // child (SIGPIPE), whatever the plug-in made of that signal.
  if (page == nullptr || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0 ||
      fcntl(channel[0], F_SETFL, O_NONBLOCK) != 0) {
    ending.fault = std::string("cannot set up a process for the plug-in: ") + strerror(errno);
    for (int fd : channel)
      if (fd >= 0) close(fd);
    unmapSharedPage(page);
    return false;
  }
  ChildMark mark = newMark();
  memcpy(&page->key, mark.bytes + 1, sizeof page->key);  // as unforeseeable as the mark
  page->check = page->key;
  pid_t parent = getpid();
  fflush(nullptr);  // else what is buffered now would be written by both processes
  // SIGCHLD is held back from this thread while it waits: a handler of the plug-in's (in a
  // process that has it loaded) must not reap the kit's child first.
  sigset_t childEnded, before;
  sigemptyset(&childEnded);
  sigaddset(&childEnded, SIGCHLD);
  pthread_sigmask(SIG_BLOCK, &childEnded, &before);
  pid_t child = fork();
  if (child == 0) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    close(channel[0]);
    childState().mark = mark;
    becomeSupervised(page, channel[1], how.markPluginOutput, how.waitFor, parent);
    return true;
  }
  close(channel[1]);
  // A process that ignores SIGCHLD has its children reaped unseen: not this one, while it waits.
  struct sigaction dflt {}, previous;
  dflt.sa_handler = SIG_DFL;
  sigemptyset(&dflt.sa_mask);
  sigaction(SIGCHLD, &dflt, &previous);
  bool ignored = (previous.sa_handler == SIG_IGN && !(previous.sa_flags & SA_SIGINFO)) || (previous.sa_flags & SA_NOCLDWAIT);
  if (!ignored) sigaction(SIGCHLD, &previous, nullptr);
  {
    ChildStream stream(channel[0], mark, how.markPluginOutput);
    if (child < 0) {
      ending.fault = std::string("cannot start a process for the plug-in: ") + strerror(errno);
    } else {
      EndsWithWatched endsWith(child);
      Watch(child, stream, *page, how).run(ending);
    }
  }
  // A child that finished is left running, and this process leaves it to the run's subreaper: were
  // SIGCHLD ignored again meanwhile, the child's ending could be reaped unseen.
  if (ignored && !(how.waitFor == WaitFor::kFinish && ending.finished)) sigaction(SIGCHLD, &previous, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  unmapSharedPage(page);
  return false;
}

void endEveryProcessLeft() {
  // The path and the list read by hand: a signal handler calls this, so nothing here may lock or
  // allocate.
  char path[64] = "/proc/self/task/", digits[16], list[8192];
  int count = 0;
  for (unsigned pid = unsigned(getpid()); pid > 0 || count == 0; pid /= 10) digits[count++] = char('0' + pid % 10);
  size_t at = strlen(path);
  while (count > 0) path[at++] = digits[--count];
  memcpy(path + at, "/children", sizeof "/children");
  // Round after round: what the children started comes to this process as they end.
  for (int round = 0; round < 1000; ++round) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    ssize_t n = fd >= 0 ? read(fd, list, sizeof list - 1) : -1;
    if (fd >= 0) close(fd);
    if (n <= 0) return;
    list[n] = '\0';
    pid_t children[1024];
    size_t found = 0;
    for (char* next = list; found < 1024;) {
      long pid = strtol(next, &next, 10);
      if (pid <= 0) break;
      children[found++] = pid_t(pid);
      kill(pid_t(-pid), SIGKILL);
      kill(pid_t(pid), SIGKILL);
    }
    for (size_t i = 0; i < found; ++i)
      while (waitpid(children[i], nullptr, 0) < 0 && errno == EINTR) {}
  }
}

}  // namespace sim
