// Faults that show once the plug-in has started: the interface version it reported, and every
// record it registered, checked against the plug-in's own memory before anything in it is read.
#pragma once

#include "simhost/simhost.h"
#include "tools/findings.h"
#include "tools/loaded_memory.h"

void checkStartUp(const sim::Host& host, const LoadedMemory& memory, Findings& findings);
