// The test kit's fixture on a real plug-in (tests/plugins/greeter.cpp): methods called with typed
// arguments, results taken by their declared type, the ledger checked after every test, and a
// fresh host and plug-in for each test of this one process.
#include <dlfcn.h>
#include <link.h>
#include <stdint.h>
#include <stdlib.h>

#include <rbplugin/testkit/plugin_test.h>

#include "testkit/calls/declaration.h"
#include "testkit/loading/plugin_library.h"

namespace {

using sim::Value;

class GreeterTest : public sim::PluginFixture {};

TEST_F(GreeterTest, EachDeclaredTypeCrossesTheCallAndComesBackAsTheResult) {
  REALobjectStruct* greeter = instance("Greeter");
  const std::tuple<const char*, std::vector<Value>, Value> cases[] = {
      {"Add", {2, 3}, int32_t(5)},
      {"Add", {INT32_MAX, 1}, INT32_MIN},  // 32-bit words, as the platform passes integers
      {"Half", {5.0}, 2.5},
      {"Half", {3}, 1.5},  // an integer literal serves as a double
      {"Scale", {1.5f, 2.0f}, 3.0f},
      {"Scale", {0.1, 3}, 0.1f * 3.0f},  // arithmetic in singles, not doubles
      {"Negate", {true}, false},
      {"Negate", {false}, true},
      {"Twice", {int64_t(0x180000001)}, int64_t(0x300000002)},  // both halves, both ways
      {"Invert", {sim::Color{0x123456}}, sim::Color{0xEDCBA9}},
      {"Greet", {"Ann"}, std::string("Hello, Ann")},
      {"Greet", {""}, std::string("Hello, ")},
      {"Echo", {"as it came"}, std::string("as it came")},
      {"Greeter.Myself", {}, greeter},
      {"Same", {greeter}, true},  // an object goes as its handle
      {"Same", {instance("Greeter")}, false},
      {"Same", {nullptr}, false},
  };
  for (auto& [method, arguments, expected] : cases)
    EXPECT_EQ(callOn(greeter, method, arguments), expected) << method << " " << sim::showValue(host, expected);
}

TEST_F(GreeterTest, FindsMethodsOfTheSecondTableAndGlobalMethods) {
  std::vector<std::string> found;
  for (const sim::Method& m : session.methods())
    found.push_back((m.global() ? "global " : m.className + ".") + sim::toText(m.declaration));
  EXPECT_EQ(found, (std::vector<std::string>{
                       "Greeter.Greet(name as string) as string", "Greeter.Echo(text as string) as string",
                       "Greeter.Add(a as integer, b as integer) as integer", "Greeter.Half(x as double) as double",
                       "Greeter.Scale(x as single, by as single) as single", "Greeter.Negate(b as boolean) as boolean",
                       "Greeter.Twice(v as int64) as int64", "Greeter.Invert(c as color) as color",
                       "Greeter.Myself() as Greeter", "Greeter.Same(other as Greeter) as boolean",
                       "Greeter.Bold() as boolean", "Greeter.Nobody() as string", "Greeter.Say(text as string)",
                       "Greeter.Greetings() as integer", "global TotalGreetings() as integer",
                       "global Difference(a as integer, b as integer) as integer"}));
  // A global method takes no object: its first parameter is the first word.
  EXPECT_EQ(call("Difference", {7, 2}), Value(int32_t(5)));
  EXPECT_FALSE(session.find("Other.Greet"));
  EXPECT_FALSE(session.find("Nothing"));
  EXPECT_TRUE(session.find("TotalGreetings")->global());
}

TEST_F(GreeterTest, StateSetByOneCallIsSeenByTheNext) {
  call("Greet", {"Ann"});
  call("Greet", {"Bob"});
  EXPECT_EQ(call("Greetings"), Value(int32_t(2)));
  EXPECT_EQ(call("TotalGreetings"), Value(int32_t(2)));
}

TEST_F(GreeterTest, AReturnedStringIsTheHostsAndTheArgumentStringStaysBorrowed) {
  size_t before = host.calls().size();
  EXPECT_EQ(call("Greet", {"Ann"}), Value(std::string("Hello, Ann")));
  // The method built its result through the host, and handed its one reference over.
  EXPECT_GT(host.calls().size(), before);
  EXPECT_EQ(host.ledgerReport(), "");
}

TEST_F(GreeterTest, PropertiesTheMethodReadsAreKnownToTheHost) {
  REALobjectStruct* greeter = instance("Greeter");
  host.setProperty(greeter, "Bold", (unsigned char)1);
  EXPECT_EQ(callOn(greeter, "Bold"), Value(true));
  EXPECT_EQ(host.object(greeter).propertiesRead, (std::map<std::string, std::string>{{"Bold", "REALGetPropValueBool"}}));
}

TEST_F(GreeterTest, ACallThatCannotBeMadeSaysWhy) {
  const std::tuple<const char*, std::vector<Value>, const char*> cases[] = {
      {"Add", {1}, "Add takes 2 argument(s); got 1"},
      {"Add", {"1", 2}, "argument 1 (a as integer): cannot pass a string as an integer"},
      {"Negate", {1}, "argument 1 (b as boolean): cannot pass an integer as a boolean"},
      {"Greet", {int64_t(1)}, "argument 1 (name as string): cannot pass an int64 as a string"},
  };
  for (auto& [method, arguments, expected] : cases) {
    sim::JudgedCall judged = session.call(*session.find(method), {arguments.begin(), arguments.end()}, instance("Greeter"));
    EXPECT_FALSE(judged.made) << method;
    EXPECT_EQ(judged.refusal, expected);
  }
  EXPECT_EQ(host.callCount("REALBuildString") + host.callCount("REALLockString"), 0) << "nothing was called";
}

TEST_F(GreeterTest, ANilStringResultIsToldApartFromAnEmptyOne) {
  const std::tuple<const char*, std::vector<Value>, bool> cases[] = {
      {"Nobody", {}, true},
      {"Greet", {""}, false},   // "Hello, "
      {"Echo", {""}, false},    // an empty string is a string
      {"Myself", {}, false},
  };
  for (auto& [method, arguments, nil] : cases) {
    sim::JudgedCall judged = session.call(*session.find(method), {arguments.begin(), arguments.end()}, instance("Greeter"));
    EXPECT_TRUE(judged.made) << method << ": " << judged.refusal;
    EXPECT_EQ(judged.nilHandle, nil) << method;
  }
  EXPECT_EQ(call("Nobody"), Value(sim::nil)) << "a nil string is no text at all";
  EXPECT_NE(call("Nobody"), Value(std::string()));
  // A nil argument reaches the method as a null handle: Echo hands it back, nil.
  EXPECT_EQ(call("Echo", {sim::nil}), Value(sim::nil));
  // As the guide writes it: a result compared with sim::nil itself, either way round.
  EXPECT_EQ(call("Nobody"), sim::nil);
  EXPECT_NE(call("Echo", {""}), sim::nil);
  EXPECT_NE(sim::nil, call("Echo", {"a"}));
}

// Every test of this process gets its own load: entry cells empty, the plug-in's data as built.
class FreshLoadTest : public GreeterTest, public ::testing::WithParamInterface<int> {};

TEST_P(FreshLoadTest, EveryTestStartsWithEmptyCellsAndTheDataAsBuilt) {
  EXPECT_EQ(host.lookups("PluginRegisterClass"), 1);
  EXPECT_EQ(host.registrations.size(), 3u);
  EXPECT_EQ(call("Greetings"), Value(int32_t(0)));
  call("Greet", {"again"});
}
INSTANTIATE_TEST_SUITE_P(ThreeTimes, FreshLoadTest, ::testing::Range(0, 3));

TEST_F(GreeterTest, ALoadWhileTheFileIsLoadedAlreadyIsAnInstanceOfItsOwn) {
  sim::PluginLibrary second;
  ASSERT_TRUE(second.load(pluginPath())) << second.error();
  ASSERT_NE(second.symbol("gResolver"), plugin.symbol("gResolver"));
  EXPECT_EQ(*static_cast<REALResolver*>(second.symbol("gResolver")), nullptr) << "a copy not started yet";
  EXPECT_EQ(*static_cast<REALResolver*>(plugin.symbol("gResolver")), &sim::Host::resolve);
}

// The host as the plug-in sees it at start-up can be set before it starts.
class OlderHostTest : public GreeterTest {
  void prepareHost() override {
    host.hostVersion = 2009.5;
    host.hide("RegisterPluginVersion");
  }
};

TEST_F(OlderHostTest, PrepareHostRunsBeforeTheStart) {
  EXPECT_EQ(*static_cast<double*>(plugin.symbol("rbversion_rbversion")), 2009.5);
  EXPECT_EQ(host.interfaceVersion, -1);
}

// A plug-in built with a planted fault, tested with the same fixture.
class PlantedFaultTest : public GreeterTest {
 protected:
  std::string fault;
  std::string pluginPath() const override { return std::string(TEST_PLUGINS_DIR) + "/greeter_" + fault + ".so"; }
  void SetUp() override {}  // each test loads its own build
  void startWith(const std::string& which) {
    fault = which;
    GreeterTest::SetUp();
  }
  // Takes the ledger's report and leaves a fresh host, so that the fixture's own check passes.
  std::string ledgerThenReset() {
    std::string report = host.ledgerReport();
    host.reset();
    return report;
  }
};

TEST_F(PlantedFaultTest, TheLedgerCatchesALeakAndAReturnWithoutItsReference) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"leak", "Greet", "String#4 \"a string nobody unlocks\" still has 1 reference(s) outside the host\n"},
      {"unlocked_return", "Echo", "String#2 \"Ann\" returned by Echo without the reference its caller takes over\n"},
  };
  // The instance the call runs on is #1, its argument #2; Greet builds its greeting as #3.
  for (auto& [build, method, report] : cases) {
    startWith(build);
    call(method, {"Ann"});
    EXPECT_EQ(ledgerThenReset(), report) << build;
    plugin.unload();
  }
}

// Loaded without the fixture, whose start-up checks would stop the test.
TEST(MethodLookup, AnEntryWhoseDeclarationDoesNotParseIsNamedWithTheCheckersLine) {
  sim::Host& host = sim::host();
  host.reset();
  sim::PluginSession session(host);
  ASSERT_TRUE(session.load(std::string(TEST_PLUGINS_DIR) + "/greeter_bad_declaration.so")) << session.error();
  session.start();
  const std::string line =
      "class 1 \"Greeter\", method 1 \"Greet(name as strin\": declaration does not parse: column 20: ";
  std::string why;
  EXPECT_FALSE(session.find("Greet", &why));
  EXPECT_EQ(why.substr(0, line.size()), line);
  EXPECT_FALSE(session.find("Greeter.Greet", &why));
  EXPECT_EQ(why.substr(0, line.size()), line);
  EXPECT_FALSE(session.find("Nope", &why));
  EXPECT_EQ(why.substr(0, 72), "the plug-in registered no method Nope (entries that cannot be read: " + line.substr(0, 4));
  EXPECT_TRUE(session.find("Echo", &why)) << "the sound entries of the table are found";
  session.unload();
  host.reset();
}

// One line per fault, each object named as the record of calls names it.
TEST(Ledger, GivesOneLinePerFaultNamingStringsByTheirText) {
  sim::Host& host = sim::host();
  struct Case {
    const char* what;
    void (*make)(sim::Host&);
    const char* report;
  };
  const Case cases[] = {
      {"a reference never returned", [](sim::Host& h) { h.handOut(h.newString("Ann", kEncodingUTF8)); },
       "String#1 \"Ann\" still has 1 reference(s) outside the host\n"},
      {"one release too many",
       [](sim::Host& h) {
         REALstringStruct* s = h.handOut(h.newString("Ann", kEncodingUTF8));
         h.release(s);
         h.release(s);
       },
       "released more often than handed out: String#1 \"Ann\"\n"},
      {"an object released once too often",
       [](sim::Host& h) {
         REALobjectStruct* o = h.handOut(h.newObject("Greeter"));
         h.release(o);
         h.release(o);
       },
       "released more often than handed out: Greeter#1\n"},
      {"a reference an array element holds, given back by the plug-in",
       [](sim::Host& h) {
         REALarrayStruct* names = h.newArray(sim::ElementType::kString, 1);
         REALstringStruct* s = h.newString("Bob", kEncodingUTF8);
         h.setElement(names, 0, s);
         h.release(s);
       },
       "String#2 \"Bob\" still has -1 reference(s) outside the host\n"},
  };
  for (const Case& c : cases) {
    host.reset();
    c.make(host);
    EXPECT_EQ(host.ledgerReport(), c.report) << c.what;
  }
  host.reset();
}

// A sanitizer's symbolizer and a debugger read the loaded plug-in by the name the loader knows it
// by, in processes of their own: a program started from here can open that name.
TEST(PluginLibrary, TheLoadedCopyIsNamedSoThatAnotherProgramCanReadIt) {
  sim::PluginLibrary library;
  ASSERT_TRUE(library.load(std::string(TEST_PLUGINS_DIR) + "/Greeter.so")) << library.error();
  link_map* map = nullptr;
  ASSERT_EQ(dlinfo(library.handle(), RTLD_DI_LINKMAP, &map), 0);
  std::string command = std::string("cmp -s '") + map->l_name + "' '" + TEST_PLUGINS_DIR + "/Greeter.so'";
  EXPECT_EQ(system(command.c_str()), 0) << map->l_name << " cannot be read as the plug-in by another program";
}

TEST(PluginLibrary, SaysWhyAFileIsNoPlugin) {
  const std::pair<std::string, std::string> cases[] = {
      {"/nonexistent/x.so", "/nonexistent/x.so: No such file or directory"},
      {TEST_PLUGINS_DIR, std::string(TEST_PLUGINS_DIR) + ": is a directory, not a plug-in"},
      {"/bin/sh", "/bin/sh: not a 32-bit x86 plug-in (an ELF32 i386 shared object)"},
      {std::string(TEST_PLUGINS_DIR) + "/not_a_plugin.so", std::string(TEST_PLUGINS_DIR) + "/not_a_plugin.so: has no REALPluginMain"},
  };
  for (auto& [path, error] : cases) {
    sim::PluginLibrary library;
    EXPECT_FALSE(library.load(path));
    EXPECT_FALSE(library.loaded());
    EXPECT_EQ(library.error(), error);
  }
}

TEST(HostReset, GivesAFreshHost) {
  sim::Host& host = sim::host();
  host.reset();
  host.hide("REALLockString");
  host.hideAll();
  host.setEntry("REALUnlockString", nullptr);
  host.setResult("REALBuildString", 0);
  host.hostVersion = 1;
  host.interfaceVersion = 3;
  host.registrations.emplace_back("PluginRegisterClass", nullptr);
  REALstringStruct* s = host.handOut(host.newString("kept", kEncodingUTF8));
  host.newGuardedString("guarded", kEncodingUTF8);
  host.release(host.newGraphics());  // a fault: never handed out
  sim::Host::resolve("REALLockObject");
  ASSERT_NE(host.ledgerReport(), "");

  host.reset();
  EXPECT_EQ(host.ledgerReport(), "");
  EXPECT_EQ(host.find(s), nullptr);
  EXPECT_TRUE(host.knows("REALLockString"));
  EXPECT_TRUE(host.knows("REALUnlockString"));
  EXPECT_TRUE(host.knows("REALLockObject"));
  EXPECT_FALSE(host.programmed("REALBuildString"));
  EXPECT_EQ(host.hostVersion, 2012.021);
  EXPECT_EQ(host.interfaceVersion, -1);
  EXPECT_TRUE(host.registrations.empty());
  EXPECT_TRUE(host.events().empty());
  EXPECT_EQ(host.locksOf(host.newString("", kEncodingUTF8)), 0);
  EXPECT_EQ(host.object(host.newObject("X")).id, 2) << "numbering starts again";
  host.reset();
}

}  // namespace

namespace {

// What a fuzz run and a coverage-guided fuzzer stop on: a call's first fault, in the order its
// faults are judged; a note is no fault.
TEST(JudgedCall, ItsFirstFaultIsItsRefusalThenARecordsFaultThenAReferenceLeft) {
  const sim::Finding note{false, "after Add: a note"}, fault{true, "after Add: a fault"};
  auto judged = [](bool made, std::vector<sim::Finding> records, std::vector<std::string> ledger) {
    sim::JudgedCall call;
    call.made = made;
    call.refusal = made ? "" : "Add takes 2 argument(s); got 1";
    call.records = std::move(records);
    call.ledger = std::move(ledger);
    return call;
  };
  const std::pair<sim::JudgedCall, std::string> cases[] = {
      {judged(false, {}, {}), "Add takes 2 argument(s); got 1"},
      {judged(true, {note, fault}, {"after Add: String#2 left"}), "after Add: a fault"},
      {judged(true, {note}, {"after Add: String#2 left"}), "after Add: String#2 left"},
      {judged(true, {note}, {}), ""},
  };
  for (auto& [call, first] : cases) EXPECT_EQ(call.firstFault(), first);
}

TEST_F(GreeterTest, ANewLineOfTheLedgerIsNamedForWhenItShowedAndOnlyOnce) {
  REALstringStruct* kept = host.newString("kept", kEncodingUTF8);
  host.object(kept).locks += 1;  // a reference held outside the host
  std::vector<std::string> lines = session.newLedgerLines("after start-up");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("after start-up: String#", 0), 0u) << lines[0];
  EXPECT_TRUE(session.newLedgerLines("after Greet").empty()) << "a line is new once";
  host.object(kept).locks -= 1;
}

// The object a fuzzed class method runs on is the run's for all its calls, not the call's.
TEST_F(GreeterTest, AFuzzedClassMethodRunsOnAnObjectThatOutlivesEachCall) {
  EXPECT_EQ(fuzz("Greeter.Myself", 20), 20);
}

// A fuzz run's objects are the ones its settings make: a handle of no host object, made by them,
// is what the fuzzed method runs on.
TEST_F(GreeterTest, AFuzzRunRunsClassMethodsOnTheObjectsItsSettingsMake) {
  sim::FuzzSettings settings;
  settings.runs = 3;
  settings.selfFor = [](const sim::Method&) { return reinterpret_cast<REALobjectStruct*>(uintptr_t(0x10)); };
  sim::FuzzReport report = sim::fuzz(session, {*session.find("Greeter.Myself")}, settings);
  ASSERT_TRUE(report.finding) << "Myself ran on an object of the host's";
  EXPECT_NE(report.finding->fault.find("0x10"), std::string::npos) << report.finding->fault;
}

// A coverage-guided fuzzer's failing call is written out with its fault.
class LeakyGreeterTest : public sim::PluginFixture {
  std::string pluginPath() const override { return std::string(TEST_PLUGINS_DIR) + "/greeter_leak.so"; }
};

TEST_F(LeakyGreeterTest, ABytesFuzzerSaysWhichCallFailed) {
  sim::BytesFuzzer fuzzer(session, *session.find("Greeter.Greet"));
  const uint8_t input[] = {0xFF, 2, 'h', 'i'};
  std::string call;
  std::string fault = fuzzer.call(input, sizeof input, call);
  EXPECT_NE(fault.find("still has 1 reference"), std::string::npos) << fault;
  EXPECT_EQ(call, "Greet(\"hi\")");
  host.reset();  // the leak is this test's to see, not the fixture's
}

}  // namespace
