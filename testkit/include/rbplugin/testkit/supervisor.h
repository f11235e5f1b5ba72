// Supervision: the plug-in runs in a child process, where nothing it does (a crash of any kind, a
// stack overflow, exit or abort, a hang) can take the kit down or lie to it. The parent waits and
// reports how the child ended, in one line that says where: "loading", "start-up",
// "FixConsoleFlags", or the method's name.
#pragma once

#include <string>

namespace sim {

// How a supervised child ended.
struct ChildEnding {
  bool finished = false;  // it said its work was done (finishSupervisedWork) before it ended
  int status = 0;         // when finished and it exited: its exit status
  int signal = 0;         // when finished and a signal ended it: that signal
  std::string line;       // when not finished: what happened and where, such as
                          // "the plug-in crashed in Greet: SIGSEGV (Segmentation fault)"
  int faults = 0;         // what the child counted with countFault before it ended
};

// What the parent waits for: the child's end, or only for its work to be done (it may go on).
enum class WaitFor { kExit, kFinish };

// Forks a supervised child. In the child, answers true: it does the work, then calls
// finishSupervisedWork. In the parent, waits for the child, killing it when a step overruns its
// time limit, and answers false with `ending` filled in (with kFinish, a child that finished is
// left running, its status not known, and SIGCHLD left at its default: the caller leaves).
bool superviseChild(ChildEnding& ending, WaitFor waitFor = WaitFor::kExit);

// In a supervised child: the supervised work is done, and how the process ends from here on is
// the kit's, not the plug-in's. Every way the kit itself ends the child passes through here.
void finishSupervisedWork();

// True in a supervised child until it calls finishSupervisedWork (and never in a process it
// forks: a death test's child is not the one supervised).
bool supervised();

// In a supervised child: one more fault found, so that the parent's report counts it even when
// the child does not live to print its summary.
void countFault();

// A signal as the kit's lines name it: "SIGSEGV (Segmentation fault)".
std::string signalName(int signal);

// The time in seconds a step may take: RBPLUGIN_TIME_LIMIT from the environment, else 5.
double defaultTimeLimit();
// For the steps this process runs from now on; 0 means no limit. At most a day.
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
};

// The test kit's supervision of one test. The test runs in a child, which then goes on to run
// the tests after it (each again in a child of its own), so that the run behaves as one process.
// Answers true in that child. Answers false, with the line, in the process whose child ended
// inside this test: that process fails the test and runs the tests after it. Does not return in
// a process whose child ran this test to its end: that process leaves, and the first process of
// the run waits for the whole run and ends as its last process ended.
bool superviseTest(std::string& line);

}  // namespace sim
