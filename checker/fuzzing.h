// plugin-host --fuzz: the methods called with arguments made from their declarations; --replay:
// a coverage-guided fuzzer's input made the call it was.
#pragma once

#include <string>

#include <rbplugin/testkit/host.h>
#include "options.h"
#include "report.h"

// After a clean start-up: fuzzes the methods, prints the finding (a fault line and the line that
// reproduces it) or how many calls found nothing; answers the exit status.
int fuzzMethods(sim::Host& host, const Options& options, Report& report);

// --replay: the call that the input in options.replayBytes decodes to for the --method, as --call
// reads it; prints it as the reproduce line. Ends the tool with status 2 when there is no such method.
std::string replayedCall(sim::Host& host, const Options& options);
