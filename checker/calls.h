// The --call options: each call runs in order on one object (or, when it names its object's class,
// Graphics.Underline(...), on a new object of that class), shows the host calls it made and its
// result as its declared type (a returned string or object is the host's then), and is followed
// by a look at the reference ledger.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "testkit/calls/call_notation.h"
#include <rbplugin/testkit/session.h>
#include "options.h"
#include "report.h"

// A new object of the class for the calls to run on, with the --set properties; `misfit` hears of
// each value that does not fit its property, which is then not set.
REALobjectStruct* newSelf(sim::Host& host, const std::string& className, const Options& options,
                          const std::function<void(const std::string& name, const std::string& error)>& misfit);

class CallRunner {
 public:
  CallRunner(sim::PluginSession& session, const Options& options, Report& report)
      : session_(session), host_(session.host()), options_(options), report_(report) {}

  // A call that cannot be made, or whose result its declaration cannot hold, is a refusal
  // (report.h).
  void run(const sim::CallText& call);
  // Faults for references the ledger shows unreturned that were not reported yet, after `when`;
  // false when there was one.
  bool checkLedger(const std::string& when);
  // After the calls: each --set property must have been read by them, in a getter of its type.
  void checkPropertiesRead();

 private:
  bool reportLedger(const std::vector<std::string>& lines);
  REALobjectStruct* objectOf(const std::string& className, const std::string& method);
  REALobjectStruct* newReceiver(const std::string& className);

  sim::PluginSession& session_;
  sim::Host& host_;
  const Options& options_;
  Report& report_;
  REALobjectStruct* self_ = nullptr;  // the one object the class methods run on
  std::string className_;
  std::vector<REALobjectStruct*> receivers_;  // the new objects of the calls that named their class
  std::set<std::string> refusedProperties_;  // --set values that did not fit, and were not set
};
