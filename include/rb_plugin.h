// The binding layer for host plug-ins, in one header.
//
// A plug-in defines PluginEntry(), which REALPluginMain runs at start-up, after reporting the
// interface version and reading the host version into rbversion_rbversion; PluginEntry registers
// the plug-in's definition records. Every host service is reached through a wrapper that asks
// the host for its entry on first use and keeps the answer; while the host lacks an entry a
// wrapper returns 0, false or null (-1 for REALRegisterBackgroundTask) and does nothing else.
// Handles the host hands out arrive locked; what a helper returns is locked once for its caller.
#pragma once

#include "host/contract.h"            // handles, resolver, text-encoding codes, host string fields
#include "definitions/records.h"      // class, method, property and control records
#include "definitions/method_records.h"  // method records made from the function (C++20)
#include "definitions/console_flags.h"  // console request bits and FixConsoleFlags
#include "definitions/rounding.h"     // MyREALRegisterClass, MyREALRegisterControl
#include "host/wrappers.h"            // every wrapper, one table line each (host/*.inc)
#include "helpers/strings.h"          // host strings from bytes, texts and codes; encodings
#include "helpers/exceptions.h"       // RaiseException and the four named raises
#include "helpers/debug_log.h"        // DebugLog: a host string as a line on standard error
#include "helpers/memory_block.h"     // REALBuildMemoryblock
#include "rb_plugin_version.h"       // RB_PLUGIN_KIT_VERSION and its parts

// The host's version, read at start-up before PluginEntry runs (0.0 when the host does not tell):
// compare it with a version number, such as kConsoleFlagsMinVersion.
RB_EXPORT extern double rbversion_rbversion;
// The resolver the host handed to REALPluginMain; HCallResolver asks it for any entry by name.
RB_EXPORT extern REALResolver gResolver;

// The plug-in's start-up routine, which the plug-in itself defines.
extern "C" RB_EXPORT void PluginEntry();
