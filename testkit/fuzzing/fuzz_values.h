// The arguments of fuzzed calls, made from the declared types: the edge values of each type first,
// then random values and their combinations. A call's arguments follow from (seed, method, index)
// alone, so that a process that did not make the call can make it again.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "testkit/calls/declaration.h"
#include <rbplugin/testkit/value.h>

namespace sim {

// The edge values of a parameter's type, in the order they are tried.
const std::vector<Argument>& edgeValues(const std::string& type);

// The arguments of call `index` of `declaration` in a run with `seed`. The first calls give each
// parameter in turn each of its edge values, the others a plain value; the calls after them draw.
std::vector<Argument> fuzzArguments(const Declaration& declaration, uint64_t seed, long index);

// Simpler arguments to try in place of `current` while shrinking a failing call, simplest first:
// shorter strings, integers nearer 0 (halving the way to 0 each time, so that taking the first
// that fails bisects toward the value nearest 0 that fails), doubles with fewer digits. Each
// differs in one argument.
std::vector<std::vector<Argument>> simplerArguments(const Declaration& declaration,
                                                        const std::vector<Argument>& current);

// Bisecting a failing argument: the simplest value of its kind to begin from ("", 0, 0.0), and
// a value halfway from one that passed (the simplest, at first) to one that failed, which takes
// the place of one or the other as it passes or fails. Nothing when there is none: the value is
// the simplest already, or of a kind that does not bisect, or the two are next to each other (for
// a long text, within a 64th of its length: see simplerArguments).
std::optional<Value> simplestOf(const Value& failing);
std::optional<Value> between(const Value& passing, const Value& failing);

}  // namespace sim
