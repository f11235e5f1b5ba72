// The fixture on a plug-in that misbehaves, named by HOSTILE_PLUGIN in the environment: the first
// test calls its Run(), the second tests Greeter, which behaves. supervision_test.sh runs it on
// each misbehaviour and expects the first test to fail with the supervisor's line, and the
// second to pass after it in the same run.
#include <stdio.h>
#include <stdlib.h>

#include "simhost/plugin_test.h"

namespace {

class Hostile : public sim::PluginFixture {
 protected:
  std::string pluginPath() const override { return getenv("HOSTILE_PLUGIN") ? getenv("HOSTILE_PLUGIN") : ""; }
};

TEST_F(Hostile, RunsWhatThePluginDoes) { call("Run"); }

// What the test reported or printed before the plug-in ended its process is not lost with it.
TEST_F(Hostile, FailsThenRuns) {
  ADD_FAILURE() << "a failure reported before the plug-in ran";
  printf("a line the test printed before the plug-in ran\n");
  call("Run");
}

// Plug-in code that the test calls itself is not a step of the kit's: the line says so.
TEST_F(Hostile, CallsThePluginDirectly) {
  auto misbehave = reinterpret_cast<void (*)()>(plugin.symbol("Misbehave"));
  ASSERT_NE(misbehave, nullptr);
  misbehave();
}

class AfterIt : public sim::PluginFixture {
 protected:
  std::string pluginPath() const override { return std::string(TEST_PLUGINS_DIR) + "/Greeter.so"; }
};

TEST_F(AfterIt, TheNextTestRuns) { EXPECT_EQ(call("Add", {2, 3}), sim::Value(5)); }

}  // namespace
