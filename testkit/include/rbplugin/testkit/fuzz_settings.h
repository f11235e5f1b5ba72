// What a fuzzing run is asked to do: how many calls of each method, from which seed, and the
// objects class methods run on. Read by the run (fuzz.h) and by each call it makes (fuzz_caller.h).
#pragma once

#include <stdint.h>

#include <functional>

#include <rbplugin/testkit/method_entry.h>

namespace sim {

constexpr uint64_t kDefaultFuzzSeed = 1;
constexpr long kDefaultFuzzRuns = 10000;

struct FuzzSettings {
  uint64_t seed = kDefaultFuzzSeed;
  long runs = kDefaultFuzzRuns;  // calls of each method
  double shrinkSeconds = 30;     // shrinking stops after this long with the smallest call so far
  // The object a class method runs on, made once in each process that calls methods of its class,
  // after the call's fresh arguments. By default a new instance.
  std::function<REALobjectStruct*(const Method&)> selfFor;
};

}  // namespace sim
