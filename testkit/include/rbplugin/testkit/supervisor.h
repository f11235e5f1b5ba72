// Supervision: the plug-in runs in a child process, where nothing it does by accident (a crash of
// any kind, a stack overflow, exit or abort at any time, a hang, a signal to its supervisor, a
// handler of its own) takes the kit down or gives a false verdict. The parent decides: from how
// the child ended, which it waits for itself, and from the reports the child sent on its one
// channel, which count only when the child then ended as the kit ends it. Lines say where:
// "loading", "start-up", "FixConsoleFlags", the method's name, or "at exit".
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace sim {

// How a supervised child ended.
struct ChildEnding {
  bool finished = false;  // it reported its work done (finishSupervisedWork) and, waited for to its
                          // end, then ended as the kit ends it
  int status = 0;         // when finished: the status it reported
  std::string line;       // when not finished: what happened and where, such as
                          // "the plug-in crashed in Greet: SIGSEGV (Segmentation fault)"; when
                          // finished while only its work was waited for, a fault seen meanwhile
};

// What the parent waits for: the child's end, or only for its work to be done (it may go on).
enum class WaitFor { kExit, kFinish };

// A report the child sent with sendToSupervisor, as it arrives.
using ReportHandler = std::function<void(char kind, std::string_view text)>;

struct Supervision {
  WaitFor waitFor = WaitFor::kExit;
  ReportHandler onReport;         // none: reports are dropped
  bool markPluginOutput = false;  // the child's standard output and error pass through this
                                  // process, each line shown as the plug-in's: "| line"
  bool limitBetweenSteps = true;  // the time limit holds between steps too (where only the kit runs)
};

// Forks a supervised child, in a session of its own, guarded from signalling or tracing this
// process and the ones above it. In the child, answers true: it does the work, then calls
// finishSupervisedWork. In the parent, waits, killing the child (and its process group) when it
// makes no progress within the time limit, and answers false with `ending` filled in (with
// kFinish, a child that finished is left running, and the caller leaves).
bool superviseChild(ChildEnding& ending, const Supervision& how = {});

// In a supervised child: the work is done, and the kit ends the process with `status` from here
// on; an ending of any other kind (at exit, in a destructor) is the plug-in's, and a fault.
void finishSupervisedWork(int status = 0);

// In a supervised child: a report for the supervisor's ReportHandler. Kinds 'X' and 'K' are the
// kit's own. Nothing in a process that is not supervised.
void sendToSupervisor(char kind, std::string_view text);

// True in a supervised child until it calls finishSupervisedWork (and never in a process it
// forks: a death test's child is not the one supervised).
bool supervised();

// The children of this process from here on run sandboxed: beyond the guard every child has, no
// new processes, programs, sockets or files opened for writing. For untrusted plug-ins.
void setSandboxed(bool sandboxed);
// In a supervised child: why the guard could not be set up, or "" when it holds.
const std::string& guardProblem();

// Ends every process left of what this process started: its children, their process groups, and
// what a subreaper inherits from them. For the end of a tool's run; safe in a signal handler.
void endEveryProcessLeft();

// A signal as the kit's lines name it: "SIGSEGV (Segmentation fault)".
std::string signalName(int signal);

// The time in seconds a step may take: RBPLUGIN_TIME_LIMIT from the environment, else 5.
double defaultTimeLimit();
// For the children this process supervises from now on; 0 means no limit. At most a day. A
// child's own setting shortens its limit and never lengthens it: the parent keeps the clock.
void setTimeLimit(double seconds);
double timeLimit();

// Seconds on the system's clock that only goes forward: for deadlines and durations.
double monotonicSeconds();

// The plug-in code the process is running, for the time limit and for the report when the
// process ends inside it. Steps do not nest.
class Step {
 public:
  explicit Step(const std::string& where);
  ~Step();
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

 private:
  bool supervised_;
};

// The test kit's supervision of one test. The test runs in a child, which then goes on to run
// the tests after it (each again in a child of its own), so that the run behaves as one process.
// Answers true in that child. Answers false, with the line, in the process whose child ended
// inside this test: that process fails the test and runs the tests after it. Does not return in
// a process whose child ran this test to its end: that process leaves, and the first process of
// the run waits for the whole run and ends as its last process ended, or with status 1 when that
// process had failed tests or ended before its run did.
bool superviseTest(std::string& line);

// In the test run's last process, at the run's end: whether a test failed, for the first process.
void claimRunEnd(bool failed);

}  // namespace sim
