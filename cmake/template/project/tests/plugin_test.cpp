// @NAME@'s tests, written with the test kit: one process runs them all; each test starts on a
// fresh simulated host with a freshly loaded plug-in, and fails if it leaves a reference
// unreturned.
#include <rbplugin/testkit/plugin_test.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using sim::Value;

class @NAME@Test : public sim::PluginFixture {};

TEST_F(@NAME@Test, MethodsAnswerWithTheirDeclaredTypes) {
  std::string accents;  // after an "x", 100 two-byte characters: the room ends inside one of them
  for (int i = 0; i < 100; ++i) accents += "é";
  const std::tuple<const char*, std::vector<Value>, Value> cases[] = {
      {"Greet", {"World"}, std::string("Hello, World!")},
      {"Greet", {"Zürich"}, std::string("Hello, Zürich!")},  // UTF-8 in, UTF-8 out
      {"Greet", {""}, std::string("Hello, !")},
      {"Greet", {std::string(300, 'x')}, "Hello, " + std::string(120, 'x') + "!"},  // the room, no more
      {"Greet", {"x" + accents}, "Hello, x" + accents.substr(0, 118) + "!"},
      {"Greet", {"é" + std::string(119, 'x')}, "Hello, é" + std::string(118, 'x') + "!"},  // fits whole
      {"@NAME@Clamp", {5, 0, 3}, 3},
      {"@NAME@Clamp", {-5, 0, 3}, 0},
      {"@NAME@Clamp", {2, 0, 3}, 2},
      {"@NAME@Clamp", {7, 7, 7}, 7},
      {"@NAME@Clamp", {-2147483647 - 1, -1, 2147483647}, -1},
  };
  for (auto& [method, arguments, expected] : cases)
    EXPECT_EQ(call(method, arguments), expected) << method << " → " << sim::showValue(host, expected);
}

TEST_F(@NAME@Test, ClampRaisesOutOfBoundsWhenLowIsAboveHigh) {
  EXPECT_EQ(call("@NAME@Clamp", {1, 3, 2}), Value(0));
  ASSERT_EQ(host.raised.size(), 1u);
  EXPECT_EQ(host.object(host.raised[0]).kind, "OutOfBoundsException");
}

TEST_F(@NAME@Test, RegistersTheClassAndTheGlobalMethod) {
  std::optional<sim::Method> greet = session.find("@NAME@.Greet");
  ASSERT_TRUE(greet);
  EXPECT_FALSE(greet->global());
  std::optional<sim::Method> clamp = session.find("@NAME@Clamp");
  ASSERT_TRUE(clamp);
  EXPECT_TRUE(clamp->global());
}

}  // namespace
