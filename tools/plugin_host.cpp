// plugin-host: loads a plug-in exactly as the host does (dlopen, then REALPluginMain with the
// simulated host's resolver), shows what it reported and registered, calls its methods, and with
// --check reports every fault it finds, one line each, exiting non-zero when there is one.
#include <stdio.h>

#include "simhost/loaded_memory.h"
#include "simhost/plugin_library.h"
#include "simhost/record_checks.h"
#include "simhost/simhost.h"
#include "tools/calls.h"
#include "tools/crash_guard.h"
#include "tools/display.h"
#include "tools/findings.h"
#include "tools/options.h"
#include "tools/static_checks.h"

namespace {

void showStart(const sim::Host& host, const Options& o) {
  printf("plug-in: %s\n", o.plugin.c_str());
  if (host.interfaceVersion < 0) printf("interface version reported: none\n");
  else printf("interface version reported: %ld\n", host.interfaceVersion);
  if (host.knows("REALGetRBVersion")) printf("host version given: %.3f\n", host.hostVersion);
  else printf("host version given: none (the host lacks REALGetRBVersion)\n");
}

// The plug-in's own diagnostics: its DebugLog writes to this process's standard error.
void writeLogLines(sim::Host& host, const sim::PluginLibrary& plugin, const Options& o, Findings& findings) {
  for (auto& line : o.logLines) {
    auto debugLog = reinterpret_cast<void (*)(REALstringStruct*)>(plugin.symbol("_Z8DebugLogP16REALstringStruct"));
    if (debugLog == nullptr) fail("the plug-in exports no DebugLog");
    REALstringStruct* text = host.newString(line, kEncodingUTF8);
    printf("DebugLog(\"%s\") writes to standard error:\n", line.c_str());
    fflush(stdout);
    std::string crash;
    if (!runGuarded([&] { debugLog(text); }, crash)) findings.fatal("the plug-in crashed in DebugLog: " + crash);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parseOptions(argc, argv);
  Findings findings(o.check, o.strict);
  // --check reads any file and says what it is not; the demo needs a plug-in to begin with.
  std::string problem = o.check ? sim::notAFile(o.plugin) : sim::notAPlugin(o.plugin);
  if (!problem.empty()) fail(problem);
  if (o.check) {
    printf("checking %s\n", o.plugin.c_str());
    if (!checkFile(o.plugin, findings)) return findings.finish();
  }

  sim::Host& host = sim::host();
  host.hostVersion = o.hostVersion;
  for (auto& name : o.without) host.hide(name);
  sim::PluginLibrary plugin;
  if (!plugin.load(o.plugin)) findings.fatal(plugin.error());
  std::string crash;
  if (!runGuarded([&] { plugin.start(); }, crash)) findings.fatal("the plug-in crashed in start-up: " + crash);

  if (!o.check) showStart(host, o);
  bool recordsSound = true;  // a note made a fault by --strict leaves the records sound
  for (const sim::Finding& f : sim::checkStartUp(host, sim::loadedMemoryOf(plugin.handle()))) {
    f.fault ? findings.fault(f.line) : findings.note(f.line);
    recordsSound = recordsSound && !f.fault;
  }
  CallRunner calls(host, o, findings);
  calls.checkLedger("after start-up");
  if (!o.check && findings.faults() > 0) return findings.finish();
  // Broken records are neither shown nor called: what they point to may not be there.
  if (!o.check) showRegistrations(host, plugin.handle());
  if (!recordsSound && !o.calls.empty()) findings.note("the calls are not made: the records have faults");
  for (auto& call : o.calls)
    if (recordsSound) calls.run(call);
  calls.checkPropertiesRead();
  writeLogLines(host, plugin, o, findings);
  return findings.finish();
}
