// What a plug-in reported and registered, shown as the host received it.
#pragma once

#include <rbplugin/testkit/host.h>

// Every registered record, with its methods, properties and flags, and what the plug-in's own
// FixConsoleFlags makes of its console requests at the host's version.
void showRegistrations(const sim::Host& host, void* library);
