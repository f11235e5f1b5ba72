// The example's own tests, written with the test kit: one process runs them all; each test starts
// on a fresh simulated host with a freshly loaded plug-in, and fails if it leaves a reference
// unreturned.
#include <rbplugin/console_flags.h>  // the flag bits, and the version that answers them
#include <rbplugin/testkit/plugin_test.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using sim::Value;

class ThermometerTest : public sim::PluginFixture {
 protected:
  // The class record the plug-in registered, as the host received it.
  const REALclassDefinition* registeredClass() {
    for (auto& [entry, record] : host.registrations)
      if (entry == "PluginRegisterClass") return static_cast<const REALclassDefinition*>(record);
    return nullptr;
  }
  std::string messageOf(REALobjectStruct* exception) {
    auto& properties = host.object(exception).properties;
    auto message = properties.find("Message");
    if (message == properties.end()) return "(no Message)";
    return host.textOf(std::get<REALstringStruct*>(message->second));
  }
};

TEST_F(ThermometerTest, MethodsTakeAndReturnTheirDeclaredTypes) {
  const std::tuple<const char*, std::vector<Value>, Value> cases[] = {
      {"Label", {"Oslo"}, std::string("Thermometer at Oslo")},
      {"Label", {"Zürich"}, std::string("Thermometer at Zürich")},  // UTF-8 in, UTF-8 out
      {"Label", {""}, std::string("Thermometer at ")},
      {"Fahrenheit", {100.0}, 212.0},
      {"Fahrenheit", {-40}, -40.0},  // an integer serves as a double
      {"Fahrenheit", {37.5}, 99.5},
      {"Repeat", {"ab", 3}, std::string("ababab")},
      {"Repeat", {"ab", 0}, sim::nil},  // no text built: the host answers no string at all
      {"Repeat", {"x", 1000}, std::string(256, 'x')},  // the result's room, and no more
      {"Scale", {}, std::string("Celsius")},
      {"CelsiusOf", {212.0}, 100.0},
      {"CelsiusOf", {-40}, -40.0},
  };
  for (auto& [method, arguments, expected] : cases)
    EXPECT_EQ(call(method, arguments), expected) << method << " → " << sim::showValue(host, expected);
}

TEST_F(ThermometerTest, RegistersAClassWithTwoMethodTablesAndAGlobalMethod) {
  const REALclassDefinition* thermometer = registeredClass();
  ASSERT_NE(thermometer, nullptr);
  EXPECT_STREQ(thermometer->className, "Thermometer");
  EXPECT_EQ(thermometer->instanceDataSize, 16u) << "12 bytes, rounded up to a multiple of 16";
  std::optional<sim::Method> scale = session.find("Thermometer.Scale");
  ASSERT_TRUE(scale);
  EXPECT_EQ(scale->definition, thermometer->secondMethodEntries);
  std::optional<sim::Method> celsiusOf = session.find("CelsiusOf");
  ASSERT_TRUE(celsiusOf);
  EXPECT_TRUE(celsiusOf->global());
}

TEST_F(ThermometerTest, ANegativeCountRaisesOutOfBoundsWithAMessage) {
  EXPECT_EQ(call("Repeat", {"ab", -1}), Value(sim::nil));
  ASSERT_EQ(host.raised.size(), 1u);
  EXPECT_EQ(host.object(host.raised[0]).kind, "OutOfBoundsException");
  EXPECT_EQ(messageOf(host.raised[0]), "Repeat: times must not be negative");
}

TEST_F(ThermometerTest, LogWritesOneLineToStandardError) {
  testing::internal::CaptureStderr();
  call("Log", {"it is cold"});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "it is cold\n");
}

// Console flags are answered by host version: a new enough host gets flag A for request A on the
// class and on every method; an older one sees the request bits alone.
class ThermometerOnHostVersion : public ThermometerTest, public testing::WithParamInterface<double> {
 protected:
  void prepareHost() override { host.hostVersion = GetParam(); }
};

TEST_P(ThermometerOnHostVersion, AnswersConsoleRequestsOnlyFromVersion2010_029) {
  const uint32_t expected = GetParam() >= kConsoleFlagsMinVersion ? kConsoleRequestA | kConsoleFlagA : kConsoleRequestA;
  const REALclassDefinition* thermometer = registeredClass();
  ASSERT_NE(thermometer, nullptr);
  EXPECT_EQ(thermometer->classFlags, expected);
  for (const sim::Method& method : session.methods())
    EXPECT_EQ(method.definition->flags, expected) << method.declaration.name;
}

INSTANTIATE_TEST_SUITE_P(Versions, ThermometerOnHostVersion, testing::Values(0.0, 2010.028, 2010.029, 2012.021));

}  // namespace
