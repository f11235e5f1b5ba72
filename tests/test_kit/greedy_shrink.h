// A failing call shrunk greedily through the fuzzer's own candidates: the first simpler call that
// still fails, again and again, until none does.
#pragma once

#include <vector>

#include "testkit/fuzzing/fuzz_values.h"

template <typename Fails>
std::vector<sim::Argument> shrunkGreedily(const sim::Declaration& d, std::vector<sim::Argument> current, Fails fails) {
  for (bool smaller = true; smaller;) {
    smaller = false;
    for (auto& candidate : sim::simplerArguments(d, current))
      if (fails(candidate)) {
        current = candidate;
        smaller = true;
        break;
      }
  }
  return current;
}
