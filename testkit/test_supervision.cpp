// The test kit's run under supervision. Each test forks a child that runs it and then the rest of
// the run; the process it forked from leaves as soon as the test is done, so that the run is
// never more than a few processes deep. The first process of the run is the subreaper of every
// process after it: it waits for them all and ends as the last one, the run's, ended.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <rbplugin/testkit/supervisor.h>

namespace sim {
namespace {

struct RunPage {
  volatile pid_t runner;  // the process running the tests now; the run's last one, at its end
};

RunPage* gRun = nullptr;  // shared by every process of the run
bool gFirst = false;      // this process began the run, and ends it

[[noreturn]] void endWithTheRun() {
  int runnerStatus = 0;
  bool runnerEnded = false, lost = false;
  for (;;) {
    int status;
    pid_t ended = waitpid(-1, &status, 0);
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0) break;  // no process of the run is left
    if (ended == gRun->runner) {
      runnerStatus = status;
      runnerEnded = true;
    } else if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0)) {
      // Only a process between its tests ends so: a thread the plug-in left running, say.
      fprintf(stderr, "a process of the test run ended between tests with %s\n",
              WIFSIGNALED(status) ? signalName(WTERMSIG(status)).c_str()
                                  : ("exit status " + std::to_string(WEXITSTATUS(status))).c_str());
      lost = true;
    }
  }
  if (!runnerEnded) {
    fprintf(stderr, "the test run's last process was not seen to end\n");
    _exit(1);
  }
  if (WIFSIGNALED(runnerStatus)) {
    signal(WTERMSIG(runnerStatus), SIG_DFL);
    raise(WTERMSIG(runnerStatus));
  }
  _exit(lost ? 1 : WEXITSTATUS(runnerStatus));
}

}  // namespace

bool superviseTest(std::string& line) {
  if (gRun == nullptr) {
    void* memory = mmap(nullptr, sizeof(RunPage), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      line = std::string("cannot share a page with the test run's processes: ") + strerror(errno);
      return false;
    }
    gRun = static_cast<RunPage*>(memory);
    gFirst = true;
    // The processes a leaving process leaves behind become this one's children.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  ChildEnding ending;
  if (superviseChild(ending, WaitFor::kFinish)) {
    gFirst = false;
    gRun->runner = getpid();
    return true;
  }
  if (!ending.finished) {
    gRun->runner = getpid();
    line = ending.line;
    return false;
  }
  if (gFirst) endWithTheRun();
  _exit(0);
}

}  // namespace sim
