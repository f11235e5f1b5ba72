// A fuzzed call judged: the outcome, the records it registered, the ledger after it.
#include <rbplugin/testkit/fuzz_caller.h>

#include <rbplugin/testkit/call.h>
#include <rbplugin/testkit/loaded_memory.h>
#include <rbplugin/testkit/record_checks.h>
#include <rbplugin/testkit/supervisor.h>

namespace sim {

// Lines already in the ledger at construction are not blamed on a call, so construct this before
// the first one.
FuzzCaller::FuzzCaller(Host& host, const FuzzSettings& settings) : host_(host), settings_(settings) {
  for (std::string& line : host.ledgerLines()) baseline_.insert(std::move(line));
}

std::string FuzzCaller::call(const Method& method, const std::vector<FuzzArgument>& arguments) {
  const Declaration& d = method.declaration;
  // Taken before fresh arguments and self are made, so that the cleanup at the end covers their
  // ids too.
  long first = host_.nextObjectId();
  std::vector<Value> values;
  for (size_t i = 0; i < arguments.size(); ++i)
    values.push_back(arguments[i].fresh ? Value(newInstance(host_, d.parameters[i].type)) : arguments[i].value);
  REALobjectStruct* self = method.global() ? nullptr : selfFor(method);
  size_t registered = host_.registrations.size();
  CallOutcome outcome;
  {
    Step step(d.name);
    outcome = callMethod(host_, method, self, values);
  }
  // The first fault wins: the call's outcome, then newly registered records, then the ledger.
  // Nothing returns early, so the cleanup runs after a failed call as well.
  std::string fault = outcome.ok ? "" : outcome.error;
  if (fault.empty() && host_.registrations.size() != registered) {
    LoadedMemory memory = loadedMemoryHolding({reinterpret_cast<const void*>(method.definition->function)});
    for (const Finding& f : checkRegistrationsSince(host_, memory, registered))
      if (f.fault && fault.empty()) fault = "after " + d.name + ": " + f.line;
  }
  if (fault.empty()) fault = newLedgerLine(d.name);
  host_.raised.clear();  // the host program caught what was raised
  host_.clearEvents();
  // selves_ goes along because a self made during this call has an id in the range, yet self_
  // keeps its pointer for later calls.
  host_.freeUnheldSince(first, selves_);
  return fault;
}

REALobjectStruct* FuzzCaller::selfFor(const Method& method) {
  // One self serves every call on its class, so state a method leaves in it carries over to the
  // next.
  auto [it, made] = self_.try_emplace(method.className, nullptr);
  if (made) {
    it->second = settings_.selfFor ? settings_.selfFor(method) : newInstance(host_, method.className);
    selves_.insert(it->second);
  }
  return it->second;
}

// Lines are compared as text and only the first new one is reported. The baseline is not updated,
// so a line that stays is reported again after the next call.
std::string FuzzCaller::newLedgerLine(const std::string& name) {
  for (const std::string& line : host_.ledgerLines())
    if (!baseline_.count(line)) return "after " + name + ": " + line;
  return "";
}

}  // namespace sim
