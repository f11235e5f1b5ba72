// The fixture on a plug-in whose declarations are written in other forms than the kit's own
// (greeter.cpp built with HOST_FORMS): those the kit reads are called, the others are notes that
// fail no test, and a call of one of them fails the test with its note.
#include <gtest/gtest-spi.h>

#include "testkit/loading/loaded_memory.h"
#include "testkit/loading/plugin_library.h"
#include <rbplugin/testkit/plugin_test.h>
#include "testkit/calls/record_checks.h"

namespace {

using sim::Value;

const char kCount[] =
    "class 1 \"Greeter\", method 16 \"Count(ByRef n as int64) as int64\": the kit cannot call this method: "
    "parameter 1 \"ByRef n as int64\" has words before its name";
const char kPlus[] =
    "class 1 \"Greeter\", method 17 \"Plus(a as integer, b as integer = 1) as integer\": the kit cannot call this "
    "method: parameter 2 \"b as integer = 1\" has a default value";
const char kGrid[] =
    "class 1 \"Greeter\", method 18 \"Grid(cells(,) as double) as double\": the kit cannot call this method: "
    "parameter 1 \"cells(,) as double\" is an array of a size or of more than one dimension";
const char kPointer[] =
    "class 1 \"Greeter\", method 19 \"Pointer(p as Ptr) as boolean\": the kit cannot call this method: "
    "parameter 1 \"p as Ptr\" has the type Ptr, neither one of the kit's types nor a class it knows";

class HostFormsTest : public sim::PluginFixture {
  std::string pluginPath() const override { return std::string(TEST_PLUGINS_DIR) + "/greeter_host_forms.so"; }
};

TEST_F(HostFormsTest, EachFormTheKitDoesNotReadIsANoteAndNoFault) {
  std::vector<std::string> findings;
  for (const sim::Finding& f : sim::checkStartUp(host, sim::loadedMemoryOf(plugin.handle())))
    findings.push_back((f.fault ? "fault: " : "note: ") + f.line);
  EXPECT_EQ(findings, (std::vector<std::string>{std::string("note: ") + kCount, std::string("note: ") + kPlus,
                                                std::string("note: ") + kGrid, std::string("note: ") + kPointer}));
}

TEST_F(HostFormsTest, TheFormsTheKitReadsAreCalledAndACallOfAnotherFailsWithItsNote) {
  REALobjectStruct* greeter = instance("Greeter");
  EXPECT_EQ(callOn(greeter, "Sum", {2, 3}), Value(int32_t(5)));
  EXPECT_EQ(callOn(greeter, "Greeter.Mine"), Value(greeter)) << "the class named in another case";
  EXPECT_EQ(session.find("Mine")->declaration.result, "Greeter");
  const std::pair<const char*, const char*> uncallable[] = {
      {"Count", kCount}, {"Plus", kPlus}, {"Greeter.Grid", kGrid}, {"Pointer", kPointer}};
  for (auto [method, line] : uncallable) {
    EXPECT_NONFATAL_FAILURE(call(method, {1}), line);
    EXPECT_FALSE(session.find(method)) << method;
  }
  std::vector<std::string> callable;
  for (const sim::Method& m : session.methods()) callable.push_back(m.declaration.name);
  ASSERT_GE(callable.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(callable.end() - 5, callable.end()),
            (std::vector<std::string>{"Sum", "Mine", "Greetings", "TotalGreetings", "Difference"}))
      << "the methods the kit cannot call are not among those it gives";
}

}  // namespace
