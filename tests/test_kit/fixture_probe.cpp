// One build of a test plug-in (the file named by PLUGIN in the environment) under the test kit,
// run by fixture_faults_test.sh: the fixture must fail with the checker's lines on a build whose
// records have faults and pass on a sound one, and a lookup must find the entries that are safe
// to call without reading what the records do not own.
#include <stdlib.h>

#include <rbplugin/testkit/plugin_test.h>

namespace {

std::string pluginFile() {
  const char* path = getenv("PLUGIN");
  return path ? path : "";
}

class ProbeFixture : public sim::PluginFixture {
  std::string pluginPath() const override { return pluginFile(); }
};

TEST_F(ProbeFixture, CallsAMethodOfEachKind) {
  EXPECT_EQ(call("Half", {3}), sim::Value(1.5));
  EXPECT_EQ(call("TotalGreetings"), sim::Value(int32_t(0)));
}

// Without the fixture's checks, on records that may point anywhere.
TEST(ProbeLookup, FindsTheSoundEntriesOfFaultyRecords) {
  sim::Host& host = sim::Host::get();
  host.reset();
  sim::PluginSession session(host);
  ASSERT_TRUE(session.load(pluginFile())) << session.error();
  session.start();
  std::string why;
  std::optional<sim::Method> half = session.find("Half", &why);
  ASSERT_TRUE(half) << why;
  sim::JudgedCall judged = session.call(*half, {3}, host.newObject("Greeter"));
  EXPECT_EQ(judged.result, sim::Value(1.5)) << judged.refusal;
  session.unload();
  host.reset();
}

}  // namespace
