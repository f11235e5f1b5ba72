// The fixture on a plug-in that misbehaves, named by HOSTILE_PLUGIN in the environment: the first
// test calls its Run(), the second tests Greeter, which behaves. supervision_test.sh runs it on
// each misbehaviour and expects the first test to fail with the supervisor's line, and the
// second to pass after it in the same run.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "testkit/loading/plugin_library.h"
#include <rbplugin/testkit/plugin_test.h>

namespace {

class HostilePlugin : public sim::PluginFixture {
 protected:
  std::string pluginPath() const override { return getenv("HOSTILE_PLUGIN") ? getenv("HOSTILE_PLUGIN") : ""; }
};

TEST_F(HostilePlugin, RunsWhatThePluginDoes) {
  call("Run");
  printf("the test went on after Run\n");  // never: the plug-in ended the process in Run
}

// What the test reported or printed before the plug-in ended its process is not lost with it.
TEST_F(HostilePlugin, FailsThenRuns) {
  ADD_FAILURE() << "a failure reported before the plug-in ran";
  printf("a line the test printed before the plug-in ran\n");
  call("Run");
}

// A failed test stays failed when the plug-in, kept loaded, ends the process with status 0 at its
// exit (its destructor runs then, after the test).
TEST_F(HostilePlugin, FailsWhileThePluginStaysLoaded) { ADD_FAILURE() << "a failure on purpose, with the plug-in loaded"; }

// A limit set in the child, after the fork, may shorten the parent's and never lengthen it.
class HostileWithALongLimit : public HostilePlugin {
 protected:
  void prepareHost() override { sim::setTimeLimit(3600); }
};

TEST_F(HostileWithALongLimit, RunsWhatThePluginDoes) { call("Run"); }

// A process that ends once its test is done, before the run's end: the run fails, whatever status
// it ended with.
class HostileEndingAfterItsTest : public HostilePlugin {
 protected:
  void TearDown() override {
    HostilePlugin::TearDown();
    _exit(0);
  }
};

TEST_F(HostileEndingAfterItsTest, Passes) {}

// Plug-in code that the test calls itself is not a step of the kit's: the line says so.
TEST_F(HostilePlugin, CallsThePluginDirectly) {
  auto misbehave = reinterpret_cast<void (*)()>(plugin.symbol("Misbehave"));
  ASSERT_NE(misbehave, nullptr);
  misbehave();
}

// Fuzzing from a test: a planted fault fails it with the fault and the call that fails.
// A call of CALL_METHOD with the one argument "Ann", for what a call leaves behind.
TEST_F(HostilePlugin, GreetsAnn) { call(getenv("CALL_METHOD") ? getenv("CALL_METHOD") : "", {"Ann"}); }

TEST_F(HostilePlugin, FuzzesAMethod) {
  EXPECT_EQ(fuzz(getenv("FUZZ_METHOD") ? getenv("FUZZ_METHOD") : "", 500), 500);
}

// A fixture's own SetUp goes on after the kit's SetUp failed: its calls fail nothing more.
class HostileSetUp : public HostilePlugin {
 protected:
  void SetUp() override {
    HostilePlugin::SetUp();
    call("Run");
  }
};

TEST_F(HostileSetUp, CallsInItsSetUp) {}

// A death test's child is not the supervised process: its step leaves no deadline behind.
TEST_F(HostilePlugin, DiesInADeathTestAndGoesOn) {
  EXPECT_DEATH(call("Run"), "");
  usleep(1500 * 1000);  // past the time limit the script sets
}

// Greeter, which behaves: the tests that must still run after a hostile one.
class SoundPlugin : public sim::PluginFixture {
 protected:
  std::string pluginPath() const override { return std::string(TEST_PLUGINS_DIR) + "/Greeter.so"; }
};

TEST_F(SoundPlugin, TheNextTestRuns) { EXPECT_EQ(call("Add", {2, 3}), sim::Value(5)); }

// Which process a test runs in: a child of the program's, or with RBPLUGIN_IN_PROCESS=1 its own.
const pid_t programPid = getpid();
TEST_F(SoundPlugin, SaysWhichProcessRunsIt) {
  printf("%s\n", getpid() == programPid ? "in the program's process" : "in a child");
}

// A test that has its process ignore SIGCHLD (whose children are then reaped unseen), and those
// after it, each run once, as in one process.
TEST_F(SoundPlugin, IgnoresItsChildren) {
  signal(SIGCHLD, SIG_IGN);
  EXPECT_EQ(call("Add", {2, 3}), sim::Value(5));
}
TEST_F(SoundPlugin, RunsOnceAfterIt) { printf("ran once after it\n"); }
// The same, asked for as a flag: children that end are reaped unseen.
TEST_F(SoundPlugin, WaitsForNoChild) {
  struct sigaction noWait {};
  noWait.sa_handler = SIG_DFL;
  noWait.sa_flags = SA_NOCLDWAIT;
  sigemptyset(&noWait.sa_mask);
  sigaction(SIGCHLD, &noWait, nullptr);
  EXPECT_EQ(call("Add", {2, 3}), sim::Value(5));
}

// A time limit longer than the clock can count is a day: the call runs.
TEST_F(SoundPlugin, TakesATimeLimitOfYears) {
  sim::setTimeLimit(1e9);
  EXPECT_EQ(call("Add", {2, 3}), sim::Value(5));
}

// A thread that the test leaves behind crashes the process between tests: the run fails.
// The test ends once the thread runs: a thread still starting may hold the loader's lock, which
// the next test's process would inherit held.
TEST_F(SoundPlugin, LeavesAThreadThatCrashes) {
  std::atomic<bool> running{false};
  std::thread([&running] {
    running = true;
    usleep(200 * 1000);
    raise(SIGSEGV);
  }).detach();
  while (!running) usleep(1000);
}
TEST_F(SoundPlugin, RunsWhileItCrashes) { usleep(600 * 1000); }
// A test after those, watched again, takes longer than a test without a watcher may.
TEST_F(SoundPlugin, TakesLongAfterIt) { usleep(2500 * 1000); }

// The crash takes the process that watched the next test with it: a call that hangs there is
// still ended.
class AfterTheThread : public HostilePlugin {};
TEST_F(AfterTheThread, HangsInThePlugin) { call("Run"); }

// After a test that asked for its children to be reaped unseen (SoundPlugin.WaitsForNoChild), the
// next test's child still ends where the kit sees how.
class AfterNoWait : public HostilePlugin {};
TEST_F(AfterNoWait, RunsWhatThePluginDoes) { call("Run"); }

}  // namespace
