// Console request bits of flags words, and what a new enough host gets for them.
#pragma once

#include <stdint.h>

#include <rbplugin/records.h>

enum : uint32_t {
  kConsoleRequestA = 0x40000,
  kConsoleRequestB = 0x80000,
  kConsoleFlagA = 4,
  kConsoleFlagB = 8,
};

// The first host version that knows the console flags.
inline constexpr double kConsoleFlagsMinVersion = 2010.029;

// Each flags word with a request bit gains the matching flag bit, on hosts of version
// kConsoleFlagsMinVersion or later; request bits stay set. Records must not be null.
RB_EXPORT void FixConsoleFlags(REALmethodDefinition* definition);
// count consecutive method records; a null pointer or a count of zero or less does nothing.
RB_EXPORT void FixConsoleFlags(REALmethodDefinition* definitions, long count);
// The class's own flags, then its method tables, then its property tables.
RB_EXPORT void FixConsoleFlags(REALclassDefinition* definition);
