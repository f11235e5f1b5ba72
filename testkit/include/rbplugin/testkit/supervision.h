// Supervision as a test run sees it: each test of a fixture runs in a child process, supervised,
// so that nothing the plug-in does by accident (a crash, a stack overflow, exit or abort, a hang)
// takes the run down or gives a false verdict; the time limit each step of the plug-in may take.
#pragma once

#include <string>

namespace sim {

// In a supervised child: the work is done, and the kit ends the process with `status` from here
// on; an ending of any other kind (at exit, in a destructor) is the plug-in's, and a fault.
void finishSupervisedWork(int status = 0);

// True in a supervised child until it calls finishSupervisedWork (and never in a process it
// forks: a death test's child is not the one supervised).
bool supervised();

// The time in seconds a step may take: RBPLUGIN_TIME_LIMIT from the environment, else 5.
double defaultTimeLimit();
// For the children this process supervises from now on; 0 means no limit. At most a day. A
// child's own setting shortens its limit and never lengthens it: the parent keeps the clock.
void setTimeLimit(double seconds);
double timeLimit();

// The test kit's supervision of one test. The test runs in a child, which then goes on to run
// the tests after it (each again in a child of its own), so that the run behaves as one process.
// Answers true in that child. Answers false, with the line, in the process whose child ended
// inside this test: that process fails the test and runs the tests after it. Does not return in
// a process whose child ran this test to its end: that process leaves, and the first process of
// the run waits for the whole run and ends as its last process ended, or with status 1 when that
// process had failed tests or ended before its run did.
// `site`, then, is the call the test was making when its process ended, if it was making one.
// With RBPLUGIN_IN_PROCESS=1 in the environment it answers true at once: the test runs in this
// process, unsupervised (no child, no time limit, no signal handler of the kit's), so that a
// debugger stops at the plug-in's fault; fuzz() still makes each of its calls in a child.
struct CallSite {
  std::string file;
  int line = 0;
  std::string call;  // as the host language writes it: Greet("Ann"); empty for none
};
bool superviseTest(std::string& line, CallSite& site);

// In a test's process: the call the test makes now, and where in the test; an empty call for
// none. For the line a failure is reported at when the plug-in ends the process in that call.
void noteCallSite(const char* file, int line, const std::string& call);

// In the test run's last process, at the run's end: whether a test failed, for the first process.
void claimRunEnd(bool failed);

}  // namespace sim
