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

#include <rbplugin/testkit/fuzz.h>
#include <rbplugin/testkit/session.h>

namespace {

sim::PluginSession gSession(sim::host());
sim::BytesFuzzer* gFuzzer = nullptr;

[[noreturn]] void refuse(const std::string& line) {
  fprintf(stderr, "fuzzer of %s in %s: %s\n", RB_FUZZ_METHOD, RB_PLUGIN_PATH, line.c_str());
  exit(2);
}

}  // namespace

// The plug-in is loaded before the first input, so that its coverage counts from the first.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!gSession.load(RB_PLUGIN_PATH)) refuse(gSession.error());
  // Calls are not made on records with faults: plugin-host --check shows them.
  for (const sim::Finding& f : gSession.start())
    if (f.fault) refuse("start-up: " + f.line + " (plugin-host --check shows every fault)");
  std::string why;
  std::optional<sim::Method> method = gSession.find(RB_FUZZ_METHOD, &why);
  if (!method) refuse(why);
  gFuzzer = new sim::BytesFuzzer(gSession, *method);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  std::string call;
  std::string fault = gFuzzer->call(data, size, call);
  if (fault.empty()) return 0;
  fprintf(stderr, "fault: %s\nfailing call: %s\n", fault.c_str(), call.c_str());
  abort();
}
