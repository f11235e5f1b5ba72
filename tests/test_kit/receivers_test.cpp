// Calls on two classes (tests/plugins/sketch.cpp): the plug-in's own Sketch, and its extension of
// the host's Graphics, whose calls each run on a new Graphics object and are written with their
// class; what is drawn is recorded with the values it was drawn with.
#include <rbplugin/testkit/plugin_test.h>

#include "testkit/calls/call_notation.h"
#include "testkit/fuzzing/fuzz_values.h"

namespace {

class SketchTest : public sim::PluginFixture {
  std::string pluginPath() const override { return std::string(TEST_PLUGINS_DIR) + "/Sketch.so"; }
};

TEST_F(SketchTest, DrawnTextIsRecordedWithTheThreeValuesAsGiven) {
  REALobjectStruct* graphics = instance("Graphics");
  callOn(graphics, "Graphics.Underline", {"Hi", 3, -4});
  callOn(graphics, "Graphics.Underline", {sim::nil, INT32_MIN, 0});
  EXPECT_EQ(host.object(graphics).drawn,
            (std::vector<std::string>{"string Hi with 3, -4, 0", "line 3,-3 to 5,-3",
                                      "string (no string) with -2147483648, 0, 0", "line -2147483648,1 to -2147483648,1"}));
}

// An object argument of the declared class, not of the method's own: Frame draws on what it is
// given, and the host refuses to draw on anything but a Graphics object.
TEST_F(SketchTest, AnObjectArgumentIsOfItsParametersClassAndDrawingElsewhereIsAFault) {
  REALobjectStruct* graphics = instance("Graphics");
  EXPECT_EQ(callOn(instance("Sketch"), "Frame", {graphics, 2}), sim::Value(int32_t(4)));
  EXPECT_EQ(host.object(graphics).drawn.size(), 4u);
  sim::JudgedCall judged = session.call(*session.find("Frame"), {sim::Argument(sim::Value(), true), 2}, instance("Sketch"));
  EXPECT_EQ(judged.firstFault(), "") << "a new argument is a Graphics object";
  REALobjectStruct* sketch = instance("Sketch");
  judged = session.call(*session.find("Frame"), {sketch, 2}, instance("Sketch"));
  ASSERT_FALSE(judged.ledger.empty());
  EXPECT_EQ(judged.ledger.front().rfind("after Frame: RuntimeGraphicsDrawLine was given " + host.nameOf(sketch) +
                                            ", which is no Graphics object", 0),
            0u)
      << judged.ledger.front();
  host.takeFaults();
}

// The extension's method is called on a new object for each call, the class's own on one object
// for the run; the first is written with its class, as --check reads it back. The objects are
// counted in the child that calls: from the second on they are Sketch objects, which Underline
// cannot draw on.
TEST_F(SketchTest, AFuzzedExtensionMethodRunsOnANewObjectForEachCall) {
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"Graphics.Underline", true, "Graphics.Underline("},
      {"Frame", false, "Frame("},
      {"Sides", false, "Sides("},  // global, registered after the extension
  };
  for (auto& [name, asked, written] : cases) {
    sim::Method method = *session.find(name);
    int objects = 0;
    sim::FuzzSettings settings;
    settings.runs = 5;
    settings.selfFor = [&](const sim::Method& m) { return sim::newInstance(host, ++objects == 1 ? m.className : "Sketch"); };
    sim::FuzzReport report = sim::fuzz(session, {method}, settings);
    EXPECT_EQ(bool(report.finding), asked) << name << " asks for an object for each call";
    if (report.finding) {
      EXPECT_NE(report.finding->fault.find("which is no Graphics object"), std::string::npos) << report.finding->fault;
    }
    EXPECT_EQ(session.written(method, sim::fuzzArguments(method.declaration, 1, 0)).rfind(written, 0), 0u) << name;
  }
}

class SketchWithAFaultTest : public sim::PluginFixture {
  std::string pluginPath() const override { return std::string(TEST_PLUGINS_DIR) + "/sketch_underline_above_top.so"; }
};

// The failing call of an extension's method, as a statement to paste: call() makes its object.
TEST_F(SketchWithAFaultTest, TheFailingCallOfAnExtensionIsWrittenWithItsClass) {
  sim::FuzzSettings settings;
  settings.runs = 200;
  sim::FuzzReport report = sim::fuzz(session, {*session.find("Graphics.Underline")}, settings);
  ASSERT_TRUE(report.finding);
  EXPECT_EQ(report.finding->call, "Graphics.Underline(\"\", 0, -1)");
  EXPECT_EQ(report.finding->testCode, (std::vector<std::string>{"call(\"Graphics.Underline\", {\"\", 0, -1});"}));
}

class FuzzConditionsTest : public sim::PluginFixture {
  std::string pluginPath() const override { return std::string(TEST_PLUGINS_DIR) + "/fuzz_conditions.so"; }
};

// Graphics.Slant fails only on an object an earlier Slant(1) made italic. Without selfFor each
// call gets a new Graphics object, as the test code written for it does (call() makes one), so
// nothing carries over; on one object kept for the run the same calls fail.
TEST_F(FuzzConditionsTest, AFuzzedExtensionMethodKeepsNothingOnItsObjectFromCallToCall) {
  sim::Method slant = *session.find("Graphics.Slant");
  sim::FuzzSettings settings;
  settings.runs = 300;
  sim::FuzzReport fresh = sim::fuzz(session, {slant}, settings);
  EXPECT_FALSE(fresh.finding) << fresh.finding->fault;
  REALobjectStruct* kept = instance("Graphics");
  settings.selfFor = [&](const sim::Method&) { return kept; };
  sim::FuzzReport shared = sim::fuzz(session, {slant}, settings);
  ASSERT_TRUE(shared.finding);
  EXPECT_NE(shared.finding->fault.find("crashed in Slant"), std::string::npos) << shared.finding->fault;
  EXPECT_FALSE(shared.finding->alone);
}

TEST(ReceiverNotation, ACallThatNamesItsClassReadsBackWithIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"Graphics.Underline(\"a\", 1, 2)", "Graphics"},
      {"Underline(\"a\", 1, 2)", ""},
      {" Sketch.Frame(new, 1)", "Sketch"},
  };
  for (auto& [text, receiver] : cases) {
    sim::CallText call;
    std::string error;
    ASSERT_TRUE(sim::parseCall(text, call, error)) << text << ": " << error;
    EXPECT_EQ(call.receiver, receiver) << text;
  }
}

}  // namespace
