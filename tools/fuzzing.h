// plugin-host --fuzz: the methods called with arguments made from their declarations.
#pragma once

#include "simhost/simhost.h"
#include "tools/findings.h"
#include "tools/options.h"

// After a clean start-up: fuzzes the methods, prints the finding (a fault line and the line that
// reproduces it) or how many calls found nothing; answers the exit status.
int fuzzMethods(sim::Host& host, const Options& options, Findings& findings);
