// Console request bits of flags words, and what a new enough host gets for them.
#pragma once

#include <stdint.h>

#include "definitions/records.h"

enum : uint32_t {
  kConsoleRequestA = 0x40000,
  kConsoleRequestB = 0x80000,
  kConsoleFlagA = 4,
  kConsoleFlagB = 8,
};

// The first host version that knows the console flags.
inline constexpr double kConsoleFlagsMinVersion = 2010.029;
