// The binding layer for host plug-ins, in one header.
//
// A plug-in defines PluginEntry(), which REALPluginMain runs at start-up, after reporting the
// interface version and reading the host version into rbversion_rbversion; PluginEntry registers
// the plug-in's definition records. Every host service is reached through a wrapper that asks
// the host for its entry on first use and keeps the answer; while the host lacks an entry a
// wrapper returns 0, false or null (-1 for REALRegisterBackgroundTask) and does nothing else.
// Handles the host hands out arrive locked; what a helper returns is locked once for its caller.
#pragma once

#include <rbplugin/contract.h>        // handles, resolver, text-encoding codes, host string fields
#include <rbplugin/records.h>         // class, method, property and control records
#include <rbplugin/method_records.h>  // method records made from the function (C++20)
#include <rbplugin/console_flags.h>   // console request bits and FixConsoleFlags
#include <rbplugin/registration.h>    // MyREALRegisterClass, MyREALRegisterControl
#include <rbplugin/wrappers.h>        // every wrapper, one table line each (rbplugin/*.inc)
#include <rbplugin/strings.h>         // host strings from bytes, texts and codes; encodings
#include <rbplugin/exceptions.h>      // RaiseException and the four named raises
#include <rbplugin/debug_log.h>       // DebugLog: a host string as a line on standard error
#include <rbplugin/memory_block.h>    // REALBuildMemoryblock
#include <rbplugin/arrays.h>          // rb::newArray and the element types of typed arrays
#include <rbplugin/version.h>         // RB_PLUGIN_KIT_VERSION and its parts

