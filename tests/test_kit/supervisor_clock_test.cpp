// The supervisor's time limit on a clock the test sets: a child is ended when it makes no
// progress for the limit, in a step or between steps, and not a moment before; 0 is no limit; the
// largest limit holds as given and one past it is the largest; a child's own limit only shortens
// the supervisor's; and none of this changes where a clock counting in 32 bits would wrap, or
// where the page's step count wraps.
#include <stdio.h>
#include <time.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "supervised_scenario.h"
#include "testkit/supervision/supervision_state.h"

namespace {

using scenario::hang;
using scenario::reach;
using scenario::seenAt;

constexpr double kLargest = 86400;
constexpr double kPast = 1e-6;  // a moment past the limit; a moment before it is a millisecond

std::string seconds(double s) {
  char text[32];
  snprintf(text, sizeof text, "%g s", s);
  return text;
}

std::string notFinished(const char* step, double limit) {
  return std::string("the plug-in did not finish ") + step + " within " + seconds(limit);
}
std::string gotNoFurther(const char* after, double limit) {
  return "the process got no further within " + seconds(limit) + " outside the kit's calls of the plug-in (after " +
         after + ")";
}

// In the child: no progress from `from`; seen a moment before `limit` has passed (point 1, the
// child still running), then a moment after, and waiting to be ended.
void stallFor(double from, double limit) {
  seenAt(from);
  seenAt(from + limit - 0.001);
  reach(1);
  seenAt(from + limit + kPast);
  hang();
}

struct Case {
  const char* what;
  double limit, start;
  std::function<void(double start)> play;
  std::string fault;  // the line's beginning; empty when the child is to finish
  int reached;        // the last point the child is to reach before it is ended (or finishes)
  sim::Supervision how = {};
};

void check(const Case& c) {
  SCOPED_TRACE(c.what);
  scenario::Outcome outcome = scenario::supervise([&] { c.play(c.start); }, c.limit, c.start, c.how);
  if (c.fault.empty()) {
    EXPECT_TRUE(outcome.ending.finished) << outcome.ending.fault;
    EXPECT_EQ(outcome.ending.status, 0);
  } else {
    EXPECT_FALSE(outcome.ending.finished);
    EXPECT_EQ(outcome.ending.fault.substr(0, c.fault.size()), c.fault) << outcome.ending.fault;
  }
  EXPECT_EQ(outcome.reached, c.reached) << "the point the child reached";
}

void hangInStep(double start, double limit) {
  sim::Step step("Hang");
  stallFor(start, limit);
}

TEST(SupervisorClock, AStepIsEndedAtItsLimitAndNotBeforeFromNoneToTheLargest) {
  Case cases[] = {
      {"a limit of a millisecond", 0.001, 1000, [](double s) { hangInStep(s, 0.001); }, notFinished("Hang", 0.001), 1},
      {"the default", 5, 1000, [](double s) { hangInStep(s, 5); }, notFinished("Hang", 5), 1},
      {"the largest", kLargest, 1000, [](double s) { hangInStep(s, kLargest); }, notFinished("Hang", kLargest), 1},
      {"one past the largest is the largest", kLargest + 1, 1000, [](double s) { hangInStep(s, kLargest); },
       notFinished("Hang", kLargest), 1},
      {"reaching the limit is enough", 5, 1000,
       [](double s) {
         sim::Step step("Hang");
         seenAt(s);
         seenAt(s + 5 - 0.001);
         reach(1);
         seenAt(s + 5);
         hang();
       },
       notFinished("Hang", 5), 1},
      {"0 is none: a step that takes years finishes", 0, 1000,
       [](double s) {
         sim::Step step("Hang");
         seenAt(s);
         seenAt(s + kLargest * 365 * 100);
         reach(1);
       },
       "", 1},
      {"below 0 is none too", -1, 1000,
       [](double s) {
         sim::Step step("Hang");
         seenAt(s);
         seenAt(s + kLargest * 2);
         reach(1);
       },
       "", 1},
  };
  for (const Case& c : cases) check(c);
}

TEST(SupervisorClock, AChildsOwnLimitShortensTheSupervisorsAndNeverLengthensOrLiftsIt) {
  auto ownLimit = [](double own, double expected) {
    return [own, expected](double s) {
      sim::setTimeLimit(own);
      hangInStep(s, expected);
    };
  };
  Case cases[] = {
      {"shorter", 5, 1000, ownLimit(1, 1), notFinished("Hang", 1), 1},
      {"longer", 5, 1000, ownLimit(10, 5), notFinished("Hang", 5), 1},
      {"none", 5, 1000, ownLimit(0, 5), notFinished("Hang", 5), 1},
      {"a limit where the supervisor has none", 0, 1000, ownLimit(2, 2), notFinished("Hang", 2), 1},
  };
  for (const Case& c : cases) check(c);
}

TEST(SupervisorClock, ADeadlineBetweenStepsHoldsWhereTheSupervisionSaysAndCountsFromTheLastStep) {
  auto afterGreet = [](double limit) {
    return [limit](double s) {
      { sim::Step step("Greet"); seenAt(s); }
      stallFor(s, limit);
    };
  };
  sim::Supervision stepsOnly;
  stepsOnly.limitBetweenSteps = false;
  Case cases[] = {
      {"between steps", 5, 1000, afterGreet(5), gotNoFurther("Greet", 5), 1},
      {"before the first step", 5, 1000, [](double s) { stallFor(s, 5); },
       "the process got no further within 5 s before the plug-in was loaded", 1},
      {"steps that each end in time, the whole far longer", 5, 1000,
       [](double s) {
         for (int i = 0; i < 4; ++i) {
           sim::Step step("Greet");
           seenAt(s + i * 4.5);
           seenAt(s + i * 4.5 + 4);
         }
         reach(1);
       },
       "", 1},
      {"between steps, where only steps are held to it", 5, 1000,
       [](double s) {
         { sim::Step step("Greet"); seenAt(s); }
         seenAt(s + 5 + kPast);
         seenAt(s + kLargest);
         reach(1);
       },
       "", 1, stepsOnly},
      {"in a step, where only steps are held to it", 5, 1000, [](double s) { hangInStep(s, 5); }, notFinished("Hang", 5),
       1, stepsOnly},
  };
  for (const Case& c : cases) check(c);
}

TEST(SupervisorClock, NothingChangesWhereA32BitClockOrTheStepCountWraps) {
  std::vector<Case> cases;
  // A deadline that straddles each wrap: of milliseconds, signed and not, and of seconds.
  for (double wrap : {2147483.648, 4294967.296, 2147483648.0, 4294967296.0})
    cases.push_back({"a deadline across a wrap", 5, wrap - 2.5, [](double s) { hangInStep(s, 5); }, notFinished("Hang", 5), 1});
  cases.push_back({"the clock at 0", 5, 0, [](double s) { hangInStep(s, 5); }, notFinished("Hang", 5), 1});
  // Steps whose count wraps from the last odd one to 0: each is progress, and the step after the
  // wrap is a step.
  cases.push_back({"the step count's wrap", 5, 1000,
                   [](double s) {
                     sim::StepPage& page = *sim::childState().page;
                     page.sequence = 0xFFFFFFFE;
                     page.check = 0xFFFFFFFE ^ page.key;
                     {
                       sim::Step step("Last");
                       seenAt(s);
                       seenAt(s + 4);
                     }
                     seenAt(s + 8);
                     sim::Step step("Hang");
                     stallFor(s + 8, 5);
                   },
                   notFinished("Hang", 5), 1});
  for (const Case& c : cases) check(c);
}

// A test's clock given back: the system's runs again, not the last one given.
TEST(SupervisorClock, ANullClockBringsBackTheSystemsClock) {
  sim::setClock([] { return 12345.0; });
  EXPECT_EQ(sim::monotonicSeconds(), 12345.0);
  sim::setClock(nullptr);
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  EXPECT_NEAR(sim::monotonicSeconds(), double(now.tv_sec) + double(now.tv_nsec) / 1e9, 1.0);
}

}  // namespace
