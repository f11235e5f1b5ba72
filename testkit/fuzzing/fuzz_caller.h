// One fuzzed call at a time, judged as every call is (session.h), and its first fault: a refused
// call, a record registered wrong, a reference left behind. Shared by the checker's fuzzing, the
// fixture's and the coverage-guided fuzzers' (rb_add_plugin_fuzzer).
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <rbplugin/testkit/fuzz.h>
#include <rbplugin/testkit/session.h>

namespace sim {

class FuzzCaller {
 public:
  // What the ledger shows now is not the calls': they are judged by the lines they add.
  FuzzCaller(PluginSession& session, const FuzzSettings& settings);

  // The call's fault in one line, or "" for none. What the call raised, its events and what the
  // host made for it that nothing holds are gone afterwards.
  std::string call(const Method& method, const std::vector<Argument>& arguments);

 private:
  REALobjectStruct* selfFor(const Method& method);

  PluginSession& session_;
  Host& host_;
  const FuzzSettings& settings_;
  std::map<std::string, REALobjectStruct*> self_;
  std::set<const void*> selves_;
};

}  // namespace sim
