// Every exported wrapper of the binding layer, declared from the family tables (rbplugin/*.inc).
// A wrapper's place: grep its name in rbplugin/*.inc; the line there is its whole definition.
#pragma once

#include <rbplugin/records.h>
#include <rbplugin/contract.h>

// The host calls it once, first: keeps the resolver, reports interface version 9, reads the
// host version into rbversion_rbversion, then runs PluginEntry.
extern "C" RB_EXPORT void REALPluginMain(REALResolver resolver);
// The plug-in's own start-up routine: it registers the plug-in's records.
extern "C" RB_EXPORT void PluginEntry();
// The host's version, read at start-up before PluginEntry runs (0.0 when the host does not tell):
// compare it with a version number, such as kConsoleFlagsMinVersion.
RB_EXPORT extern double rbversion_rbversion;
// The resolver the host handed to REALPluginMain; HCallResolver asks it for any entry by name.
RB_EXPORT extern REALResolver gResolver;
// Asks the resolver for an entry by name, every call (no cell): its address or null.
RB_EXPORT void* HCallResolver(const char* name);

#define RB_WRAPPER(Operation, Result, Params, EntryName, Unresolved) RB_EXPORT Result Operation Params;
#define RB_LOW_BYTE(Operation, Params, Words, EntryName) RB_EXPORT RBBooleanResult Operation Params;
#define RB_LOW_BYTE_WIDENED(Operation, Params, Words, EntryName) RB_EXPORT RBBooleanResult Operation Params;
#define RB_WIDENED(Operation, Result, Params, Words, EntryName, Unresolved) RB_EXPORT Result Operation Params;
#define RB_BY_HAND(Operation, Result, Params, EntryName) RB_EXPORT Result Operation Params;
#define RB_ARRAY_INSERT(Value) RB_EXPORT void REALInsertArrayValue(REALarrayStruct*, long, Value);
#define RB_ARRAY_GET(Value, WithoutProvider, Store, InPlace) RB_EXPORT void REALGetArrayValue(REALarrayStruct*, long, Value*);
#define RB_ARRAY_SET(Value, WithoutProvider, ValueWords, InPlace) RB_EXPORT void REALSetArrayValue(REALarrayStruct*, long, Value);
#include <rbplugin/wrapper_tables.h>
#undef RB_WRAPPER
#undef RB_LOW_BYTE
#undef RB_LOW_BYTE_WIDENED
#undef RB_WIDENED
#undef RB_BY_HAND
#undef RB_ARRAY_INSERT
#undef RB_ARRAY_GET
#undef RB_ARRAY_SET

// Value types the array families do not have. Without these a float would be promoted to the
// double setter, which writes 8 bytes into a vector of 4-byte elements, and a host procedure
// would take the double's halves for value and index. Deleted, such a call does not compile (and
// adds no export).
void REALSetArrayValue(REALarrayStruct*, long, float) = delete;
void REALSetArrayValue(REALarrayStruct*, long, unsigned char) = delete;
void REALSetArrayValue(REALarrayStruct*, long, bool) = delete;
void REALInsertArrayValue(REALarrayStruct*, long, unsigned char) = delete;
void REALInsertArrayValue(REALarrayStruct*, long, bool) = delete;
void REALGetArrayValue(REALarrayStruct*, long, bool*) = delete;
