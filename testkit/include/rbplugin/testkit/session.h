// One plug-in in the simulated host, and the one place where a call of one of its methods is made
// and judged: the checker's --call, the fixture's call(), the fuzz run's calls and the
// coverage-guided fuzzer's all go through PluginSession::call, so that all judge a call alike.
// What a caller does with a call's findings (end the run, count them, fail a test) is its own.
//
// A call follows the platform's C calling convention: the object first for a class method, then
// the parameters in order. A string goes as the host string's handle, an integer, color or
// boolean as a 32-bit word (a boolean's byte zero-extended), an int64 or double as 8 bytes, a
// single as 4. The result comes back in eax (a handle, integer or color; a boolean's low byte),
// edx:eax (int64) or st(0) (double, single).
//
// Ownership: the strings the host makes for arguments are the host's, borrowed by the method. A
// string or object the method returns arrives locked once for the host, which takes that
// reference over; a returned handle without that reference is a fault in the ledger.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <rbplugin/testkit/finding.h>
#include <rbplugin/testkit/host.h>
#include <rbplugin/testkit/method.h>
#include <rbplugin/testkit/value.h>

namespace sim {

class PluginLibrary;
struct RecordSurvey;

// What one call did.
struct JudgedCall {
  bool made = false;     // false: the call could not be made, and `refusal` says why in one line
  std::string refusal;
  Value result;          // typed by the declared result; monostate for none; nil for a nil string
  bool nilHandle = false;  // a string or object result that was nil
  // The findings of the records the method registered while it ran, checked as the start-up's
  // are, each line beginning "after Name: ".
  std::vector<Finding> records;
  // The ledger's lines that the call added, each beginning "after Name: ".
  std::vector<std::string> ledger;

  // The call's first fault, in the order a call's faults are judged: its refusal, a record's
  // fault, a reference left behind; "" for none.
  std::string firstFault() const;
};

class PluginSession {
 public:
  explicit PluginSession(Host& host);
  ~PluginSession();
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;

  Host& host() const { return host_; }
  PluginLibrary& plugin() const { return *plugin_; }

  // Loads the plug-in as the host does, in a private copy (the step "loading"); false, with the
  // reason in one line in error(), when it cannot be.
  bool load(const std::string& path);
  const std::string& error() const;
  // Runs REALPluginMain (the step "start-up") and checks what it reported and registered: the
  // interface version, then every record (finding.h). No method is called on records with faults.
  std::vector<Finding> start();
  // Unloads the plug-in (the step "unloading"): its destructors run.
  void unload();

  // The registered methods that are safe to call, in registration order.
  const std::vector<Method>& methods();
  // The first of them of that name; "Class.Name" picks the method of one class. When there is
  // none, `why` (if given) says so in one line: the fault or note of the entry whose declaration
  // begins with that name, or that no entry has it.
  std::optional<Method> find(std::string_view name, std::string* why = nullptr);

  // Calls `method` on `self` (ignored for a global method) with `arguments`, each converted to
  // its parameter's type first (nothing is called when one does not fit), inside the step named
  // for the method; then judges it.
  JudgedCall call(const Method& method, const std::vector<Argument>& arguments, REALobjectStruct* self);
  // The same call with each argument written in call notation (call_notation.h) and read as its
  // parameter's type; "new" is a new object of an object parameter's class. `ready` is asked once
  // the arguments are read, just before the call: for a class method, the object it runs on
  // (null leaves the call unmade, with no refusal).
  using Ready = std::function<REALobjectStruct*()>;
  JudgedCall call(const Method& method, const std::vector<std::string>& arguments, const Ready& ready);

  // The ledger's lines not seen before by this session, each beginning "`when`: "; from now on
  // they are seen.
  std::vector<std::string> newLedgerLines(const std::string& when);
  // What the ledger shows now is seen: calls are judged by the lines they add to it.
  void acceptLedger();
  // The ledger's lines now, each once, beginning with the call after which it first showed
  // ("after Greet: ..."); a line that showed outside the calls as it stands.
  std::vector<std::string> ledgerNow();
  // A call as the host language writes it, with these values: Greet("Ann").
  std::string written(const Method& method, const std::vector<Argument>& arguments) const;

 private:
  JudgedCall judge(const Method& method, const std::vector<Value>& values, REALobjectStruct* self);

  Host& host_;
  std::unique_ptr<PluginLibrary> plugin_;
  const RecordSurvey& survey();

  std::unique_ptr<RecordSurvey> survey_;
  size_t surveyedRegistrations_ = 0;  // how many registrations survey_ was made from
  std::map<std::string, std::string> seenLedger_;  // each line seen: "after Name", or "" outside the calls
};

// A new host object for a class method to run on: a Graphics object with the host's text style
// for "Graphics", otherwise a plain instance of the class.
REALobjectStruct* newInstance(Host& host, const std::string& className);

}  // namespace sim
