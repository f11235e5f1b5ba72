// A fuzz input's bytes as a method's arguments, by the declared types: the decoding the
// coverage-guided fuzzers (rb_add_plugin_fuzzer) call with and the checker's replay reads a saved
// input by, so that the two make the same call.
//
// Each parameter takes one choice byte. A choice below the count of its type's edge values
// (fuzz_values.h) is that edge value, so every edge is one byte away; a Boolean or an object
// other than a MemoryBlock is always an edge (the choice modulo their count). A higher choice
// reads a value from the bytes after it, little-endian: 4 for an integer, single or color, 8 for
// an int64 or double; a string takes a length byte (with its high bit set, that byte's low 7 bits
// and the next byte make a length up to 32767) and then that many bytes, and a MemoryBlock's
// bytes are read as a string's. Bytes past the end of the input read as 0; a string stops where
// the input does. A NaN is made plain (the quiet NaN of its sign), as its text reads back.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "testkit/calls/declaration.h"
#include "testkit/fuzzing/fuzz_values.h"

namespace sim {

std::vector<Argument> argumentsFromBytes(const Declaration& declaration, const uint8_t* data, size_t size);

}  // namespace sim
