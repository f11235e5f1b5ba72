#include "fuzzing.h"

#include <stdio.h>

#include <map>

#include <rbplugin/testkit/fuzz.h>
#include <rbplugin/testkit/fuzz_bytes.h>
#include <rbplugin/testkit/methods.h>
#include <rbplugin/testkit/printable.h>
#include "calls.h"
#include "tool_output.h"

namespace {

sim::Method methodNamed(const sim::Host& host, const std::string& name) {
  std::string why;
  std::optional<sim::Method> method = sim::findMethod(host, name, &why);
  if (!method) fail("--method " + sim::printable(name) + ": " + why, 2);
  return *method;
}

}  // namespace

int fuzzMethods(sim::Host& host, const Options& options, Report& report) {
  std::vector<sim::Method> methods;
  for (auto& name : options.fuzzMethods) methods.push_back(methodNamed(host, name));
  if (options.fuzzMethods.empty()) methods = sim::registeredMethods(host);
  sim::FuzzSettings settings;
  settings.seed = options.fuzzSeed;
  settings.runs = options.fuzzRuns;
  // The objects the methods run on are made here, once: a --set value that does not fit ends the
  // tool before any call, and the calling children share them.
  std::map<std::string, REALobjectStruct*> selves;
  for (const sim::Method& m : methods)
    if (!m.global() && !selves.count(m.className))
      selves[m.className] = newSelf(host, m.className, options, [](const std::string&, const std::string& error) { fail(error, 2); });
  settings.selfFor = [&](const sim::Method& m) { return selves.at(m.className); };
  fprintf(toolOut(), "fuzzing %zu method(s), %ld call(s) each, seed %llu\n", methods.size(), options.fuzzRuns, options.fuzzSeed);
  fflush(toolOut());
  sim::FuzzReport run = sim::fuzz(host, methods, settings);
  if (!run.finding) {
    fprintf(toolOut(), "fuzz: %ld calls, no fault\n", run.calls);
    return 0;
  }
  const sim::FuzzFinding& f = *run.finding;
  report.fault(f.fault);
  if (!f.alone)
    report.note("call " + std::to_string(f.index) + " failed only after the calls before it; alone it does not");
  std::string sets;
  for (auto& [name, value] : options.properties) sets += "--set " + shellWord(name + "=" + value) + " ";
  fprintf(toolOut(), "reproduce: %s--call %s\n", sets.c_str(), shellWord(f.call).c_str());
  fprintf(toolOut(), "fuzz: %ld calls, a fault\n", run.calls);
  return 1;
}

std::string replayedCall(sim::Host& host, const Options& options) {
  sim::Method method = methodNamed(host, options.fuzzMethods.front());
  const std::vector<unsigned char>& bytes = options.replayBytes;
  std::vector<sim::FuzzArgument> arguments = sim::argumentsFromBytes(method.declaration, bytes.data(), bytes.size());
  std::string call = sim::callText(host, method.declaration, arguments);
  fprintf(toolOut(), "reproduce: --call %s\n", shellWord(call).c_str());
  return call;
}
