// The --call options: each call runs in order on one object, shows the host calls it made and its
// result as its declared type (a returned string or object is the host's then), and is followed
// by a look at the reference ledger.
#pragma once

#include <functional>
#include <set>
#include <string>

#include <rbplugin/testkit/host.h>
#include "options.h"
#include "report.h"

// A new object of the class for the calls to run on, with the --set properties; `misfit` hears of
// each value that does not fit its property, which is then not set.
REALobjectStruct* newSelf(sim::Host& host, const std::string& className, const Options& options,
                          const std::function<void(const std::string& name, const std::string& error)>& misfit);

class CallRunner {
 public:
  CallRunner(sim::Host& host, const Options& options, Report& report)
      : host_(host), options_(options), report_(report) {}

  // A call that cannot be made, or whose result its declaration cannot hold, is one line: in a
  // check, a fault, and the check goes on; else the tool ends with it. A call that is not a
  // call at all ends the tool with status 2.
  void run(const std::string& callText);
  // Faults for references the ledger shows unreturned that were not reported yet, after `when`;
  // false when there was one.
  bool checkLedger(const std::string& when);
  // After the calls: each --set property must have been read by them, in a getter of its type.
  void checkPropertiesRead();

 private:
  void refuse(const std::string& line);
  REALobjectStruct* objectOf(const std::string& className, const std::string& method);

  sim::Host& host_;
  const Options& options_;
  Report& report_;
  REALobjectStruct* self_ = nullptr;  // the one object the class methods run on
  std::string className_;
  std::set<std::string> reported_;
  std::set<std::string> refusedProperties_;  // --set values that did not fit, and were not set
};
