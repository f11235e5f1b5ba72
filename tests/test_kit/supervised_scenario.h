// A supervised child that plays a scenario against its supervisor, on a clock the child sets: the
// supervisor's clock reads the time from a page both share, and the child, having set it, waits
// until the supervisor has looked at it (and at the child's page of steps) before going on. So a
// test says what the supervisor sees at each time, and nothing waits for the time to pass.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <functional>

#include "testkit/supervision/supervisor.h"

namespace scenario {

struct SharedTime {
  volatile double now;
  volatile unsigned reads;    // of the clock, by the supervisor
  volatile int reached;       // the last point the child's scenario reached
};

inline SharedTime& shared() {
  static SharedTime* page = static_cast<SharedTime*>(
      mmap(nullptr, sizeof(SharedTime), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  return *page;
}

inline double sharedClock() {
  shared().reads = shared().reads + 1;
  return shared().now;
}

// Ends the child when the supervisor does not do what the scenario waits for: the test fails on
// this status instead of hanging.
constexpr int kSupervisorNeverLooked = 90, kNotEnded = 91;

// In the child: the supervisor's clock says `seconds` from now on, and the supervisor has looked
// at the clock twice since (so once after everything the child did before).
inline void seenAt(double seconds) {
  shared().now = seconds;
  unsigned from = shared().reads;
  for (int waited = 0; shared().reads - from < 2; ++waited) {
    if (waited > 20000) _exit(kSupervisorNeverLooked);
    usleep(1000);
  }
}

inline void reach(int point) { shared().reached = point; }

// In the child: waits to be ended by the supervisor, as a hang does.
inline void hang() {
  for (int i = 0; i < 20000; ++i) usleep(1000);
  _exit(kNotEnded);
}

struct Outcome {
  sim::ChildEnding ending;
  int reached = 0;
};

// Runs `play` in a supervised child, with the supervisor's time limit `limit`, on the shared clock
// starting at `start`; a child whose scenario returns finishes its work with status 0.
inline Outcome supervise(const std::function<void()>& play, double limit = 5, double start = 1000,
                         const sim::Supervision& how = {}) {
  shared().now = start;
  shared().reads = 0;
  shared().reached = 0;
  double limitBefore = sim::timeLimit();
  sim::setTimeLimit(limit);
  sim::setClock(&sharedClock);
  Outcome outcome;
  if (sim::superviseChild(outcome.ending, how)) {
    play();
    sim::finishSupervisedWork(0);
    _exit(0);
  }
  sim::setClock(nullptr);
  sim::setTimeLimit(limitBefore);
  outcome.reached = shared().reached;
  return outcome;
}

}  // namespace scenario
