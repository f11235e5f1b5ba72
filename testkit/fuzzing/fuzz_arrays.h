// Fuzzed array arguments, made from the element type's own values: the edge arrays, random
// arrays, and smaller arrays to shrink a failing call with.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include <rbplugin/testkit/value.h>

namespace sim {

// The edge arrays of an element type, from its edge values (`elementEdges`) and a plain element:
// nil, empty, one plain element, one of each edge value, all the edge values together, and a
// large array last (which random draws leave out, as they do a string's megabyte).
std::vector<Argument> arrayEdges(TypeKind element, const std::vector<Argument>& elementEdges, const Value& plain);

// An array of `count` elements, each made by `make`.
Array randomArray(TypeKind element, uint32_t count, const std::function<Value()>& make);

// Simpler arrays, simplest first: empty, then halves, then without one element (for a short
// one), then one element made simpler by `simplerElement`.
std::vector<Array> simplerArrays(const Array& array, const std::function<std::vector<Value>(const Value&)>& simplerElement);

}  // namespace sim
