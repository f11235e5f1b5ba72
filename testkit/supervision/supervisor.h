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

#include <rbplugin/testkit/supervision.h>

namespace sim {

// How a supervised child ended: its work finished with a status, or a fault.
struct ChildEnding {
  bool finished = false;  // it reported its work done (finishSupervisedWork) and, waited for to its
                          // end, then ended as the kit ends it
  int status = 0;         // when finished: the status it reported
  std::string fault;      // when not: what happened and where, such as
                          // "the plug-in crashed in Greet: SIGSEGV (Segmentation fault)"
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

// In a supervised child: a report for the supervisor's ReportHandler. Kinds 'X' and 'K' are the
// kit's own. Nothing in a process that is not supervised.
void sendToSupervisor(char kind, std::string_view text);
// The same from a signal handler: no allocation, at most 512 bytes of text.
void sendFromHandler(char kind, const char* text, size_t length);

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

// Seconds on the system's clock that only goes forward: for deadlines and durations.
double monotonicSeconds();
// A clock of the caller's that monotonicSeconds reads instead (null: the system's again), so that
// a test sets the time a supervisor sees.
using SecondsClock = double (*)();
void setClock(SecondsClock clock);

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

}  // namespace sim
