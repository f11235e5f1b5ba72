// Every way a supervised child ends, and the supervisor's line for each: an exit with any status
// before the first step, in a step or between steps; every signal that ends a process; an ending
// after the work is done; and the word that the work is done cut anywhere, which is no such word. (A hang: supervisor_clock_test.)
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "supervised_scenario.h"
#include "testkit/supervision/fault_location.h"
#include "testkit/supervision/supervision_state.h"

namespace {

enum class When { kBeforeAnyStep, kInStep, kBetweenSteps };

const char* const kWhen[] = {"before any step", "in a step", "between steps"};

// Runs `end` where `when` says, the step being "Greet".
template <class End>
scenario::Outcome endWhere(When when, End end) {
  return scenario::supervise([&] {
    if (when == When::kInStep) {
      sim::Step step("Greet");
      end();
    }
    if (when == When::kBetweenSteps) { sim::Step step("Greet"); }
    end();
  });
}

std::string ended(When when, const std::string& how) {
  switch (when) {
    case When::kBeforeAnyStep: return "the process " + how + " before the plug-in was loaded";
    case When::kInStep: return "the plug-in " + how + " in Greet";
    case When::kBetweenSteps: return "the process " + how + " outside the kit's calls of the plug-in (after Greet)";
  }
  return "";
}

void expectLineBeginning(const scenario::Outcome& outcome, const std::string& beginning) {
  EXPECT_FALSE(outcome.ending.finished);
  EXPECT_EQ(outcome.ending.fault.substr(0, beginning.size()), beginning) << outcome.ending.fault;
}

TEST(ChildEndings, AnExitWithAnyStatusAnywhereIsNamedWithItsStatus) {
  for (When when : {When::kBeforeAnyStep, When::kInStep, When::kBetweenSteps})
    for (int status : {0, 1, 3, 255}) {
      SCOPED_TRACE(std::string(kWhen[int(when)]) + ", exit status " + std::to_string(status));
      scenario::Outcome outcome = endWhere(when, [status] { _exit(status); });
      std::string how = when == When::kInStep ? "ended the process" : "ended";
      expectLineBeginning(outcome, ended(when, how) + ", with exit status " + std::to_string(status));
    }
}

// The signals whose default ends a process, but the one the kit asks where the child is with and
// those the C library keeps for its threads (between the standard and the real-time ones).
bool endsAProcess(int signal) {
  if (signal > SIGSYS && signal < SIGRTMIN) return false;
  switch (signal) {
    case SIGCHLD: case SIGCONT: case SIGURG: case SIGWINCH:             // ignored
    case SIGSTOP: case SIGTSTP: case SIGTTIN: case SIGTTOU: return false;  // stopped
  }
  return signal != sim::whereSignal();
}

TEST(ChildEndings, EverySignalThatEndsAProcessIsNamedWhereverItCame) {
  int named = 0;
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (!endsAProcess(signal)) continue;
    ++named;
    // Every signal in a step; a few of each kind elsewhere.
    bool everywhere = signal == SIGSEGV || signal == SIGTERM || signal == SIGKILL || signal == SIGRTMAX;
    for (When when : {When::kInStep, When::kBeforeAnyStep, When::kBetweenSteps}) {
      if (when != When::kInStep && !everywhere) continue;
      SCOPED_TRACE(std::string(kWhen[int(when)]) + ", " + sim::signalName(signal));
      scenario::Outcome outcome = endWhere(when, [signal] { raise(signal); });
      expectLineBeginning(outcome, ended(when, "crashed") + ": " + sim::signalName(signal));
    }
  }
  EXPECT_GT(named, 40);  // the standard signals and the real-time ones
}

TEST(ChildEndings, AfterItsWorkOnlyTheEndingItReportedIsNoFault) {
  const struct {
    const char* what;
    int reported;
    void (*end)();
    const char* fault;  // empty: finished, with the status reported
  } cases[] = {
      {"the status reported", 2, [] { _exit(2); }, ""},
      {"another status", 0, [] { _exit(3); }, "the plug-in ended the process at exit, with exit status 3"},
      {"status 0 after reporting another", 1, [] { _exit(0); }, "the plug-in ended the process at exit, with exit status 0"},
      {"a signal", 0, [] { raise(SIGSEGV); }, "the plug-in crashed at exit: SIGSEGV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scenario::Outcome outcome = scenario::supervise([&] {
      { sim::Step step("Greet"); }
      sim::finishSupervisedWork(c.reported);
      c.end();
    });
    if (*c.fault) expectLineBeginning(outcome, c.fault);
    else {
      EXPECT_TRUE(outcome.ending.finished) << outcome.ending.fault;
      EXPECT_EQ(outcome.ending.status, c.reported);
    }
  }
}

// The kit's word that the work is done, as finishSupervisedWork(0) writes it.
std::string workDone() {
  const sim::ChildState& s = sim::childState();
  std::string report(s.mark.bytes, sizeof s.mark.bytes);
  report += sim::kWorkDone;
  uint32_t length = 1;
  report.append(reinterpret_cast<const char*>(&length), sizeof length);
  return report + "0";
}

TEST(ChildEndings, TheWordThatTheWorkIsDoneCutAnywhereIsNoSuchWord) {
  // Its length, known once a child has made it.
  const size_t whole = sizeof(sim::ChildMark) + 1 + 4 + 1;
  for (size_t cut = 0; cut <= whole; ++cut) {
    SCOPED_TRACE("the first " + std::to_string(cut) + " bytes of " + std::to_string(whole));
    scenario::Outcome outcome = scenario::supervise([cut] {
      std::string report = workDone();
      if (report.size() != whole) _exit(99);
      (void)!send(sim::childState().channel, report.data(), cut, MSG_NOSIGNAL);
      _exit(0);
    });
    if (cut == whole) {
      EXPECT_TRUE(outcome.ending.finished) << outcome.ending.fault;
      EXPECT_EQ(outcome.ending.status, 0);
    } else {
      expectLineBeginning(outcome, "the process ended before the plug-in was loaded, with exit status 0");
    }
  }
}

}  // namespace
