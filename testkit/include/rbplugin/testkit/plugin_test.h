// A GoogleTest fixture for testing a plug-in in the simulated host, many tests in one process.
//
// The plug-in under test is the file named by the macro RB_PLUGIN_PATH, which
// rb_add_plugin_test(NAME PLUGIN SOURCES...) defines for the test binary (define it yourself
// when building a test another way, or override pluginPath()).
//
// Each test starts on a fresh host (Host::reset, when the fixture is made) with a freshly loaded
// and started plug-in (SetUp), and ends by checking the reference ledger (TearDown): a test that
// leaves a reference unreturned, or has the plug-in return one it never held, fails.
//
// Each test runs in a child process of its own, supervised: a test whose plug-in crashes, overflows
// its stack, exits, aborts or overruns the time limit (5 s per step by default; RBPLUGIN_TIME_LIMIT
// in the environment, or sim::setTimeLimit in the fixture's constructor, which runs in the
// process that keeps the clock; set in prepareHost, it can only shorten the limit) fails with one
// line that says where ("the plug-in crashed in Greet: SIGSEGV (Segmentation fault)"), and the
// tests after it run. With RBPLUGIN_IN_PROCESS=1 in the environment each test runs in the test
// program's own process instead, unsupervised, for a debugger:
//   RBPLUGIN_IN_PROCESS=1 gdb --args build/Tally_tests --gtest_filter='TallyTest.*'
// A fixture that overrides SetUp calls the fixture's own first, and returns when it failed:
//   void SetUp() override { sim::PluginFixture::SetUp(); if (HasFatalFailure()) return; ... }
// and one that overrides TearDown calls the fixture's own last.
//
// SetUp checks what the plug-in reported and registered as the checker (plugin-host) does, and fails
// with one line per fault, the checker's own ("fault: class 1 \"\": empty class name"); the test
// body then does not run. Notes (flag bits the interface does not name, a declaration in a form
// the kit does not read) fail nothing; a call of a method the kit cannot call fails with its note.
//
//   class GreeterTest : public sim::PluginFixture {};
//   TEST_F(GreeterTest, GreetsByName) {
//     EXPECT_EQ(call("Greet", {"Ann"}), sim::Value("Hello, Ann"));
//   }
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <rbplugin/testkit/fuzz.h>
#include <rbplugin/testkit/host.h>
#include <rbplugin/testkit/session.h>
#include <rbplugin/testkit/supervision.h>
#include <rbplugin/testkit/value.h>

namespace sim {

class PluginFixture : public ::testing::Test {
 protected:
  Host& host = Host::get();
  // The plug-in and its judged calls (session.h): session.find("Name"), session.methods(), and
  // session.call(...) for a call whose refusal a test looks at itself.
  PluginSession session{host};
  PluginLibrary& plugin = session.plugin();  // its symbols, for a test that calls one itself

  // The host is fresh before the test's own members are made, so that they may hold host objects.
  PluginFixture() { host.reset(); }

  // Runs on the fresh host before the plug-in starts: hide entries, set the host version.
  virtual void prepareHost() {}
  virtual std::string pluginPath() const {
#ifdef RB_PLUGIN_PATH
    return RB_PLUGIN_PATH;
#else
    return "";
#endif
  }

  void SetUp() override {
    if (!runsHere()) return;
    prepareHost();
    ASSERT_TRUE(session.load(pluginPath())) << session.error();
    std::vector<std::string> faults;
    for (const Finding& f : session.start())
      if (f.fault) faults.push_back("fault: " + f.line);
    // The last fault is fatal, so that no test runs on records that may point anywhere.
    for (size_t i = 0; i + 1 < faults.size(); ++i) ADD_FAILURE() << faults[i];
    if (!faults.empty()) FAIL() << faults.back();
  }

  void TearDown() override {
    if (ranElsewhere_) return;
    // Each reference left, once, with the call after which it first showed: at the test's line
    // that made that call, when the fixture made it.
    std::string lines;
    for (const std::string& l : session.ledgerNow()) {
      auto site = ledgerSites_.find(l);
      if (site == ledgerSites_.end()) lines += "\n  " + l;
      else ADD_FAILURE_AT(site->second.file.c_str(), site->second.line)
               << "the reference ledger is off after this test:\n  " << l << "\nin the call " << site->second.call;
    }
    if (!lines.empty()) ADD_FAILURE() << "the reference ledger is off after this test:" << lines;
    ledgerSites_.clear();
    session.unload();
    host.reset();
    finishSupervisedWork();
  }

  // Calls a registered method ("Name" or "Class.Name"). A class method runs on `self`, or on a
  // new instance of its class when `self` is null: for a method of an extension of a host class,
  // call("Graphics.Underline", {...}), a new object of that class, as the fuzz run writes it. A call that cannot be made fails the test and
  // gives no value; a fault of a record the method registered fails it too. Each failure is
  // reported at the test's line that made the call, and names the call: Greet("Ann").
  Value call(const std::string& method, const std::vector<Value>& arguments = {}, REALobjectStruct* self = nullptr,
             const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (ranElsewhere_) return {};  // a fixture's own SetUp that goes on after the test failed
    std::string why;
    std::optional<Method> found = session.find(method, &why);
    if (!found) {
      ADD_FAILURE_AT(file, line) << why;
      return {};
    }
    if (!found->global() && self == nullptr) self = newInstance(host, found->className);
    std::vector<Argument> given(arguments.begin(), arguments.end());
    std::string shown = session.written(*found, given);
    // What the ledger shows before the call is the test's own; what it shows after, the call's.
    session.acceptLedger();
    noteCallSite(file, line, shown);
    JudgedCall judged = session.call(*found, given, self);
    noteCallSite(file, line, "");
    for (const std::string& l : judged.ledger) ledgerSites_[l] = CallSite{file, line, shown};
    if (!judged.made) ADD_FAILURE_AT(file, line) << judged.refusal << "\nin the call " << shown;
    for (const Finding& f : judged.records)
      if (f.fault) ADD_FAILURE_AT(file, line) << "fault: " << f.line << "\nin the call " << shown;
    return judged.result;
  }
  Value callOn(REALobjectStruct* self, const std::string& method, const std::vector<Value>& arguments = {},
               const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    return call(method, arguments, self, file, line);
  }

  // Calls the method `runs` times with arguments made from its declaration, edge values first
  // (fuzz.h), each call supervised and followed by a look at the ledger; fails the test with the
  // fault of the smallest failing call found and that call, written as the host language writes
  // it (the checker makes it again alone); for a fault that needs the calls before it, the
  // shortest sequence of calls found that shows it, as statements to paste into a test. The host
  // of the test is left as it was. Answers the calls made.
  long fuzz(const std::string& method, long runs = kDefaultFuzzRuns, uint64_t seed = kDefaultFuzzSeed) {
    if (ranElsewhere_) return 0;
    std::string why;
    std::optional<Method> found = session.find(method, &why);
    if (!found) {
      ADD_FAILURE() << why;
      return 0;
    }
    FuzzSettings settings;
    settings.runs = runs;
    settings.seed = seed;
    FuzzReport report = sim::fuzz(session, {*found}, settings);
    if (!report.finding) return report.calls;
    const FuzzFinding& f = *report.finding;
    std::string failing = "\nfailing call: " + f.call;
    if (f.calls.size() > 1) {
      failing = "\nfailing only after the calls before it; the shortest sequence, as test code:";
      for (const std::string& line : f.testCode) failing += "\n  " + line;
    }
    ADD_FAILURE() << "fuzz (seed " << seed << "): " << report.calls << " calls, then fault: " << f.fault
                  << (f.alone ? "" : " (only after the calls before it)") << failing;
    return report.calls;
  }

  REALobjectStruct* instance(const std::string& className) {
    return ranElsewhere_ ? nullptr : newInstance(host, className);
  }

 private:
  // True in the process that runs this test: a child, supervised (superviseTest). False in the
  // process whose child ended inside the test: the test fails with the line that says how.
  bool runsHere() {
    if (supervised()) return true;  // a second SetUp in one test goes on here
    // The run's last process says how the run went, for the first one to hold it to.
    static bool listening = [] {
      ::testing::UnitTest::GetInstance()->listeners().Append(new RunEndListener);
      return true;
    }();
    (void)listening;
    std::string line;
    CallSite site;
    if (superviseTest(line, site)) return true;
    ranElsewhere_ = true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // At the line of the call the plug-in ended its process in, when it was in one.
    if (!site.call.empty()) GTEST_FAIL_AT(site.file.c_str(), site.line) << line << "\nin the call " << site.call;
    else GTEST_FAIL_AT(test->file(), test->line()) << line;
    return false;
  }
  bool ranElsewhere_ = false;
  std::map<std::string, CallSite> ledgerSites_;  // a ledger line: the call after which it showed

  struct RunEndListener : ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override { claimRunEnd(unit.Failed()); }
  };
};

}  // namespace sim
