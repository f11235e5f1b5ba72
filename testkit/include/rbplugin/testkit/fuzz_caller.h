// One fuzzed call at a time, made as the checker makes a call, and what it did wrong: a refused
// call, a record registered wrong, a reference left behind. Shared by the checker's fuzzing, the
// fixture's and the coverage-guided fuzzers' (rb_add_plugin_fuzzer), so that all judge a call alike.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <rbplugin/testkit/fuzz_settings.h>
#include <rbplugin/testkit/fuzz_values.h>
#include <rbplugin/testkit/method_entry.h>
#include <rbplugin/testkit/host.h>

namespace sim {

class FuzzCaller {
 public:
  // What the ledger shows now is not the calls': they are judged by the lines they add.
  FuzzCaller(Host& host, const FuzzSettings& settings);

  // The call's fault in one line, or "" for none. What the call raised, its events and what the
  // host made for it that nothing holds are gone afterwards.
  std::string call(const Method& method, const std::vector<FuzzArgument>& arguments);

 private:
  REALobjectStruct* selfFor(const Method& method);
  std::string newLedgerLine(const std::string& name);

  Host& host_;
  const FuzzSettings& settings_;
  std::set<std::string> baseline_;
  std::map<std::string, REALobjectStruct*> self_;
  std::set<const void*> selves_;
};

}  // namespace sim
