// plugin-host --fuzz: the methods called with arguments made from their declarations; --replay:
// a coverage-guided fuzzer's input made the call it was.
#pragma once

#include <string>

#include "testkit/calls/call_notation.h"
#include <rbplugin/testkit/session.h>
#include "options.h"
#include "report.h"

// The report of the failing calls a fuzz run found, for the parent: the fault, then each call of
// the shortest sequence that shows it (the failing one last), each after a NUL.
constexpr char kReproduceReport = 'P';

// After a clean start-up, in the supervised child: fuzzes the methods, reports the finding (a
// fault line, and the failing call as a kReproduceReport) or how many calls found nothing;
// answers the exit status.
int fuzzMethods(sim::PluginSession& session, const Options& options, Report& report);

// In the parent, once the child has ended: the failing calls made again by a fresh plugin-host
// --check; the reproduce line when that shows the fault, else a note that says so and the fuzz
// run that shows it. Calls too long for one line go to a file in the working directory, which the
// line names (--calls-from). `finding` is the kReproduceReport's text.
void showReproduceLine(const Options& options, Report& report, const std::string& finding);

// --replay: the call that the input in options.replayBytes decodes to for the --method, as --call
// reads it; prints it as the reproduce line. Ends the tool with status 2 when there is no such method.
sim::CallText replayedCall(sim::PluginSession& session, const Options& options);
