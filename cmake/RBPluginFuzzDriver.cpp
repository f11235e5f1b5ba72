// The program of a coverage-guided fuzzer made by rb_add_plugin_fuzzer: the instrumented plug-in
// (RB_PLUGIN_PATH) loaded into the simulated host and started, then one call of RB_FUZZ_METHOD
// for each input, its arguments decoded from the input's bytes. A fault the kit sees in a call
// (a reference left behind, a record registered wrong, a call refused) is printed with the call
// in call notation and ends the run by abort(), so that libFuzzer saves the input; a crash is the
// sanitizer's to report.
#include <stdio.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include <rbplugin/testkit/fuzz_settings.h>
#include <rbplugin/testkit/fuzz_bytes.h>
#include <rbplugin/testkit/fuzz_caller.h>
#include <rbplugin/testkit/loaded_memory.h>
#include <rbplugin/testkit/methods.h>
#include <rbplugin/testkit/plugin_library.h>
#include <rbplugin/testkit/record_checks.h>
#include <rbplugin/testkit/host.h>

namespace {

sim::PluginLibrary gPlugin;
std::optional<sim::Method> gMethod;
sim::FuzzSettings gSettings;
sim::FuzzCaller* gCaller = nullptr;

[[noreturn]] void refuse(const std::string& line) {
  fprintf(stderr, "fuzzer of %s in %s: %s\n", RB_FUZZ_METHOD, RB_PLUGIN_PATH, line.c_str());
  exit(2);
}

}  // namespace

// The plug-in is loaded before the first input, so that its coverage counts from the first.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sim::Host& host = sim::host();
  if (!gPlugin.load(RB_PLUGIN_PATH)) refuse(gPlugin.error());
  gPlugin.start();
  // Calls are not made on records with faults: plugin-host --check shows them.
  for (const sim::Finding& f : sim::checkStartUp(host, sim::loadedMemoryOf(gPlugin.handle())))
    if (f.fault) refuse("start-up: " + f.line + " (plugin-host --check shows every fault)");
  std::string why;
  gMethod = sim::findMethod(host, RB_FUZZ_METHOD, &why);
  if (!gMethod) refuse(why);
  gCaller = new sim::FuzzCaller(host, gSettings);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  std::vector<sim::FuzzArgument> arguments = sim::argumentsFromBytes(gMethod->declaration, data, size);
  std::string fault = gCaller->call(*gMethod, arguments);
  if (fault.empty()) return 0;
  std::string call = sim::callText(sim::host(), gMethod->declaration, arguments);
  fprintf(stderr, "fault: %s\nfailing call: %s\n", fault.c_str(), call.c_str());
  abort();
}
