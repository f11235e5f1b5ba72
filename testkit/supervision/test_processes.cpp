// The test kit's run under supervision. Each test forks a child that runs it and then the rest of
// the run; the process it forked from leaves as soon as the test is done, so that the run is
// never more than a few processes deep. The first process of the run is the subreaper of every
// process after it: it waits for them all and ends as the last one, the run's, ended, unless that
// one had failed tests (which it says on the run's channel as the run ends) and ended with status
// 0 all the same, or ended before the run's end: then with status 1.
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdint.h>
#include <time.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "testkit/supervision/supervisor.h"

#include "testkit/supervision/shared_page.h"
#include "testkit/supervision/supervision_state.h"

namespace sim {
namespace {

}  // namespace

struct RunPage {
  volatile pid_t runner;   // the process running the tests now; the run's last one, at its end
  volatile pid_t watcher;  // the process watching the runner's test
  volatile pid_t first;    // the process that began the run, and ends it
};

namespace {

// What a process of the run says on the run's channel: the last one, as the run ends, its pid and
// whether a test failed; a copy the plug-in forked that came back into the kit, the step it was
// forked in (it may come back after the process that watched its test has left).
struct RunEnd {
  int32_t pid, failed;
  char forkedIn[64];
};
constexpr int32_t kCopyCameBack = -1;  // in `failed`
SupervisionState::TestRun& run() { return supervisionState().run; }

// The test running when a process of the run ended between tests may have lost its supervisor
// with it (a thread the plug-in left running crashed the process that watched the test): it
// gets the time limit, one second more, to end, and is ended after that. Without a time limit,
// it gets all the time it takes.
int32_t unsupervisedAllowanceMs() {
  double limit = timeLimit();
  return limit > 0 ? int32_t(lround(limit * 1000)) + 1000 : 0;
}

int64_t monotonicMs() { return int64_t(monotonicSeconds() * 1000); }

// RBPLUGIN_IN_PROCESS=1: each test runs in the test program's own process, for a debugger.
bool testsInProcess() {
  const char* value = getenv("RBPLUGIN_IN_PROCESS");
  return value && strcmp(value, "1") == 0;
}

// The run's first process ended by a signal (an interrupt, a test driver's time-out): the
// processes running and watching the test, each in a session of its own, end with it.
void endTheRunWith(int signal) {
  for (pid_t pid : {run().page->runner, run().page->watcher}) {
    if (pid <= 0 || pid == getpid()) continue;
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
  }
  endEveryProcessLeft();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

[[noreturn]] void endWithTheRun() {
  for (int ending : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action {}, previous;
    action.sa_handler = &endTheRunWith;
    sigemptyset(&action.sa_mask);
    sigaction(ending, nullptr, &previous);
    if (previous.sa_handler == SIG_DFL && !(previous.sa_flags & SA_SIGINFO)) sigaction(ending, &action, nullptr);
  }
  // SIGCHLD blocked stays pending, so that the wait below wakes on every ending.
  sigset_t childEnded;
  sigemptyset(&childEnded);
  sigaddset(&childEnded, SIGCHLD);
  sigprocmask(SIG_BLOCK, &childEnded, nullptr);
  int runnerStatus = 0;
  bool runnerEnded = false, lost = false, endedHere = false;
  pid_t unsupervised = 0;  // the runner when the run lost a process, while it runs
  int64_t endBy = 0;
  for (;;) {
    int status;
    pid_t ended = waitpid(-1, &status, WNOHANG);
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) break;  // no process of the run is left
    if (ended == 0) {
      if (unsupervised != 0 && run().page->runner != unsupervised) unsupervised = 0;  // its next test is watched
      int64_t left = unsupervised != 0 ? endBy - monotonicMs() : -1;
      if (unsupervised != 0 && left <= 0) {
        fprintf(stderr, "the test that was running did not end within %.0f s after it, with no process left to "
                        "watch it: ended\n", unsupervisedAllowanceMs() / 1000.0);
        kill(unsupervised, SIGKILL);
        unsupervised = 0;
        endedHere = true;
        continue;
      }
      timespec wait{time_t(left < 0 ? 3600 : left / 1000), long(left < 0 ? 0 : (left % 1000) * 1000000)};
      sigtimedwait(&childEnded, nullptr, &wait);
      continue;
    }
    if (ended == run().page->runner) {
      runnerStatus = status;
      runnerEnded = true;
      endEveryProcessLeft();  // what the run left running ends with it
    } else if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) {
      // Only a process between its tests ends so: a thread the plug-in left running, say.
      fprintf(stderr, "a process of the test run ended between tests with %s\n",
              WIFSIGNALED(status) ? signalName(WTERMSIG(status)).c_str()
                                  : ("exit status " + std::to_string(WEXITSTATUS(status))).c_str());
      lost = true;
      if (unsupervised == 0 && unsupervisedAllowanceMs() > 0) {
        unsupervised = run().page->runner;
        endBy = monotonicMs() + unsupervisedAllowanceMs();
      }
    }
  }
  if (!runnerEnded) {
    fprintf(stderr, "the test run's last process was not seen to end\n");
    _exit(1);
  }
  if (WIFSIGNALED(runnerStatus) && !endedHere) {
    signal(WTERMSIG(runnerStatus), SIG_DFL);
    raise(WTERMSIG(runnerStatus));
  }
  int status = WIFEXITED(runnerStatus) ? WEXITSTATUS(runnerStatus) : 1;
  bool claimed = false, failed = false;
  for (RunEnd end; read(run().channel[0], &end, sizeof end) == sizeof end;) {
    if (end.failed == kCopyCameBack) {
      end.forkedIn[sizeof end.forkedIn - 1] = '\0';
      fprintf(stderr, "the plug-in forked in %s, and the copy returned into the kit's call\n", end.forkedIn);
      lost = true;
    } else if (end.pid == run().page->runner) {
      claimed = true;
      failed = end.failed != 0;
    }
  }
  if (!claimed && !endedHere) {
    fprintf(stderr, "the test run's last process ended, with exit status %d, before the run's end\n", status);
    _exit(1);
  }
  if (failed && status == 0) {
    fprintf(stderr, "the test run's last process ended with exit status 0 after a failed test\n");
    _exit(1);
  }
  _exit(lost ? 1 : status);
}

}  // namespace

constexpr char kCallSite = 'S';  // then file, NUL, line, NUL, the call

bool superviseTest(std::string& line, CallSite& site) {
  site = CallSite();
  if (testsInProcess()) return true;
  if (run().page == nullptr) {
    run().page = mapSharedPage<RunPage>();
    if (run().page == nullptr) {
      line = std::string("cannot share a page with the test run's processes: ") + strerror(errno);
      return false;
    }
    run().page->first = getpid();
    run().first = true;
    if (pipe2(run().channel, O_CLOEXEC) != 0 || fcntl(run().channel[0], F_SETFL, O_NONBLOCK) != 0) {
      line = std::string("cannot open the test run's channel: ") + strerror(errno);
      return false;
    }
    // The processes a leaving process leaves behind become this one's children.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  }
  // A run whose first process is gone (killed by what ran the tests) has nobody to give its
  // verdict to: it goes no further.
  // (Looked for in /proc: the guard forbids even a signal 0 to the processes above this one.)
  if (!run().first) {
    char path[32];
    snprintf(path, sizeof path, "/proc/%d", int(run().page->first));
    if (access(path, F_OK) != 0) _exit(1);
  }
  ChildEnding ending;
  Supervision how;
  how.waitFor = WaitFor::kFinish;
  how.limitBetweenSteps = false;  // between steps runs the author's own test code
  how.onReport = [&](char kind, std::string_view text) {
    if (kind != kCallSite) return;
    size_t first = text.find('\0'), second = text.find('\0', first + 1);
    if (second == std::string_view::npos) return;
    site.file = text.substr(0, first);
    site.line = atoi(std::string(text.substr(first + 1, second - first - 1)).c_str());
    site.call = text.substr(second + 1);
  };
  pid_t watcher = getpid();
  if (superviseChild(ending, how)) {
    run().first = false;
    run().page->watcher = watcher;
    run().page->runner = getpid();
    return true;
  }
  if (!ending.finished) {
    run().page->runner = getpid();
    line = ending.fault;
    return false;
  }
  // A copy the plug-in forked that came back into the kit says so on the run's channel too, where
  // the run's first process reads it: the line this process may have seen is that one's to show.
  if (run().first) endWithTheRun();
  _exit(0);
}

void noteCallSite(const char* file, int line, const std::string& call) {
  if (!supervised()) return;
  std::string text = std::string(file) + '\0' + std::to_string(line) + '\0' + call;
  sendToSupervisor(kCallSite, text);
}

void claimRunEnd(bool failed) {
  if (run().channel[1] < 0) return;
  RunEnd end{int32_t(getpid()), failed ? 1 : 0, {}};
  (void)!write(run().channel[1], &end, sizeof end);
}

void claimCopyReturned(const char* forkedIn) {
  if (run().channel[1] < 0) return;
  RunEnd end{int32_t(getpid()), kCopyCameBack, {}};
  copyTruncated(end.forkedIn, forkedIn);
  (void)!write(run().channel[1], &end, sizeof end);
}

}  // namespace sim
