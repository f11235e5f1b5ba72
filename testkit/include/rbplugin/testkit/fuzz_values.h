// The arguments of fuzzed calls, made from the declared types: the edge values of each type first,
// then random values and their combinations. A call's arguments follow from (seed, method, index)
// alone, so that a process that did not make the call can make it again.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <rbplugin/testkit/declaration.h>
#include <rbplugin/testkit/value.h>

namespace sim {

// One argument: a value, or a fresh instance of the parameter's class (made where the call runs).
struct FuzzArgument {
  Value value;
  bool fresh = false;
  bool operator==(const FuzzArgument&) const = default;
};

// The edge values of a parameter's type, in the order they are tried.
const std::vector<FuzzArgument>& edgeValues(const std::string& type);

// The arguments of call `index` of `declaration` in a run with `seed`. The first calls give each
// parameter in turn each of its edge values, the others a plain value; the calls after them draw.
std::vector<FuzzArgument> fuzzArguments(const Declaration& declaration, uint64_t seed, long index);

// Simpler arguments to try in place of `current` while shrinking a failing call, simplest first:
// shorter strings, integers nearer 0, doubles with fewer digits. Each differs in one argument.
std::vector<std::vector<FuzzArgument>> simplerArguments(const Declaration& declaration,
                                                        const std::vector<FuzzArgument>& current);

// The call in call notation, each value as showValue writes it (to the bit), a fresh instance as
// new: Name("a\x00b", -1, nil, new).
std::string callText(const Host& host, const Declaration& declaration, const std::vector<FuzzArgument>& arguments);

}  // namespace sim
