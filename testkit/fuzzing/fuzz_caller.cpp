// A fuzzed call: judged by the session, then what it left for the host program cleared away, so
// that thousands of calls run on a host as small as what is still held.
#include "testkit/fuzzing/fuzz_caller.h"

namespace sim {

FuzzCaller::FuzzCaller(PluginSession& session, const FuzzSettings& settings)
    : session_(session), host_(session.host()), settings_(settings) {
  session_.acceptLedger();
}

std::string FuzzCaller::call(const Method& method, const std::vector<Argument>& arguments) {
  long first = host_.nextObjectId();
  // The fresh arguments are made before the object the method runs on, as the settings promise.
  std::vector<Argument> made = arguments;
  for (size_t i = 0; i < made.size() && i < method.declaration.parameters.size(); ++i)
    if (made[i].fresh) made[i] = {newInstance(host_, method.declaration.parameters[i].type)};
  REALobjectStruct* self = method.global() ? nullptr : selfFor(method);
  std::string fault = session_.call(method, made, self).firstFault();
  host_.raised.clear();  // the host program caught what was raised
  host_.clearEvents();
  host_.freeUnheldSince(first, selves_);
  return fault;
}

REALobjectStruct* FuzzCaller::selfFor(const Method& method) {
  // Not kept: what the call leaves of it goes with the call's other objects.
  if (method.extension) return settings_.selfFor ? settings_.selfFor(method) : newInstance(host_, method.className);
  auto [it, made] = self_.try_emplace(method.className, nullptr);
  if (made) {
    it->second = settings_.selfFor ? settings_.selfFor(method) : newInstance(host_, method.className);
    selves_.insert(it->second);
  }
  return it->second;
}

}  // namespace sim
