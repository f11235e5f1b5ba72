// plugin-host: loads a plug-in exactly as the host does (dlopen, then REALPluginMain with the
// simulated host's resolver), shows what it reported and registered, calls its methods, and with
// --check reports every fault it finds, one line each, exiting non-zero when there is one.
#include <stdio.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>

#include <rbplugin/debug_log.h>
#include <rbplugin/testkit/host.h>
#include "testkit/loading/plugin_library.h"
#include <rbplugin/testkit/session.h>
#include "testkit/supervision/supervisor.h"
#include "tool_output.h"
#include "calls.h"
#include "display.h"
#include "fuzzing.h"
#include "junit_report.h"
#include "linkage_names.h"
#include "options.h"
#include "report.h"
#include "static_checks.h"

namespace {

void showStart(const sim::Host& host, const Options& o) {
  fprintf(toolOut(), "plug-in: %s\n", o.plugin.c_str());
  if (host.interfaceVersion < 0) fprintf(toolOut(), "interface version reported: none\n");
  else fprintf(toolOut(), "interface version reported: %ld\n", host.interfaceVersion);
  if (host.knows("REALGetRBVersion")) fprintf(toolOut(), "host version given: %.3f\n", host.hostVersion);
  else fprintf(toolOut(), "host version given: none (the host lacks REALGetRBVersion)\n");
}

// The plug-in's own diagnostics: its DebugLog writes to this process's standard error.
void writeLogLines(sim::Host& host, const sim::PluginLibrary& plugin, const Options& o, Report& report) {
  const std::string debugLogSymbol = RB_SYMBOL_TAKING_POINTER(DebugLog, REALstringStruct);
  for (auto& line : o.logLines) {
    report.startCase("DebugLog " + line);
    auto debugLog = reinterpret_cast<void (*)(REALstringStruct*)>(plugin.symbol(debugLogSymbol.c_str()));
    if (debugLog == nullptr) return report.refuse("--log: the plug-in exports no DebugLog");
    REALstringStruct* text = host.newString(line, kEncodingUTF8);
    fprintf(toolOut(), "DebugLog(\"%s\") writes to standard error:\n", line.c_str());
    fflush(toolOut());
    sim::Step step("DebugLog");
    debugLog(text);
  }
}

// Everything that runs plug-in code, in the supervised child: the load, the start-up and its
// checks, the display, the calls and the log lines. Ends the process with the tool's status.
[[noreturn]] void runPlugin(const Options& o, Report& report) {
  sim::Host& host = sim::host();
  host.hostVersion = o.hostVersion;
  for (auto& name : o.without) host.hide(name);
  sim::PluginSession session(host);
  const sim::PluginLibrary& plugin = session.plugin();
  if (o.sandbox && !sim::guardProblem().empty()) fail("--sandbox: the kit cannot sandbox the plug-in here: " + sim::guardProblem(), 2);
  report.startCase("start-up");
  if (!session.load(o.plugin)) report.fatal(session.error());
  std::vector<sim::Finding> startUp = session.start();
  if (!o.check) showStart(host, o);
  bool recordsSound = true;  // a note made a fault by --strict leaves the records sound
  for (const sim::Finding& f : startUp) {
    f.fault ? report.fault(f.line) : report.note(f.line);
    recordsSound = recordsSound && !f.fault;
  }
  CallRunner calls(session, o, report);
  calls.checkLedger("after start-up");
  if (o.fuzz) {
    // Methods are not called on records with faults: what they point to may not be there.
    int status = report.faults() == 0 ? fuzzMethods(session, o, report) : report.finish();
    sim::finishSupervisedWork(status);
    exit(status);
  }
  if (o.check || report.faults() == 0) {
    // Broken records are neither shown nor called: what they point to may not be there.
    if (!o.check) showRegistrations(host, plugin.handle());
    std::vector<sim::CallText> callTexts = o.calls;
    if (!o.replayFile.empty() && recordsSound) callTexts.push_back(replayedCall(session, o));
    if (!recordsSound && (!o.calls.empty() || !o.replayFile.empty()))
      report.note("the calls are not made: the records have faults");
    for (auto& call : callTexts) {
      if (!recordsSound) continue;
      report.startCase("call " + call.shown);
      calls.run(call);
    }
    if (!o.properties.empty()) report.startCase("properties read");
    calls.checkPropertiesRead();
    writeLogLines(host, plugin, o, report);
  }
  report.startCase("unloading");
  session.unload();
  int status = report.finish();
  sim::finishSupervisedWork(status);
  exit(status);
}

// The checks up to the plug-in's run, which the supervised child makes; the exit status.
int check(const Options& o, Report& report) {
  // --check reads any file and says what it is not; the demo needs a plug-in to begin with.
  std::string problem = o.check ? sim::notAFile(o.plugin) : sim::notAPlugin(o.plugin);
  if (o.check) fprintf(toolOut(), "checking %s\n", o.plugin.c_str());
  if (o.check) report.startCase("file");
  if (!problem.empty()) {
    report.refuse(problem);
    return report.finish();
  }
  if (o.check) {
    if (!checkFile(o.plugin, report)) return report.finish();
  }
  // For a debugger: the plug-in's fault is this process's, and nothing of the kit's catches it.
  if (o.inProcess) runPlugin(o, report);
  // The plug-in runs in a child process; this one takes its reports, sees how it ended, and gives
  // the verdict. What the child's process leaves running is ended with it, as this process's heir.
  sim::setTimeLimit(o.timeLimit);
  sim::setSandboxed(o.sandbox);
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  sim::Supervision how;
  how.markPluginOutput = true;
  std::string failingCall;  // and its fault, from the fuzz run
  how.onReport = [&](char kind, std::string_view text) {
    if (kind == kReproduceReport) failingCall = text;
    else report.take(kind, text);
  };
  sim::ChildEnding ending;
  if (sim::superviseChild(ending, how)) runPlugin(o, report);
  sim::endEveryProcessLeft();
  if (!failingCall.empty()) showReproduceLine(o, report, failingCall);
  if (ending.finished && ending.status == 2) return 2;  // the child refused what it was asked
  if (!ending.finished) report.fault(ending.fault);
  int status = report.finish();
  return ending.finished && ending.status > status ? ending.status : status;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parseOptions(argc, argv);
  // In process, a crash ends this process: what it printed before must not be lost with it.
  if (o.inProcess) setvbuf(stdout, nullptr, _IOLBF, 0);
  Report report(o.check || o.fuzz, o.strict);
  // The JUnit file is this process's, written whole at the end: no descriptor of it is open while
  // the plug-in runs.
  Journal journal;
  if (!o.junit.empty()) {
    if (!canWriteBeside(o.junit)) fail("--junit " + o.junit + ": cannot write it: " + strerror(errno), 2);
    report.keepIn(&journal);
  }
  int status = check(o, report);
  if (!o.junit.empty()) {
    const char* slash = strrchr(o.plugin.c_str(), '/');
    if (!writeJunitFile(o.junit, "plugin-host --check " + std::string(slash ? slash + 1 : o.plugin.c_str()), journal.read()))
      fail("--junit " + o.junit + ": could not write it", 2);
  }
  return status;
}
