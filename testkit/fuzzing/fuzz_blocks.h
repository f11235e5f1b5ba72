// Fuzzed MemoryBlock arguments: the edge blocks, random blocks, and simpler blocks to shrink a
// failing call with.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include <rbplugin/testkit/value.h>

namespace sim {

// nil and a new (empty) block, then blocks of 0 and 1 bytes, one of each byte's edges (0, 1,
// 0x7F, 0x80, 0xFF), all of them together, and a large block last (which random draws leave
// out, as they do a string's megabyte).
std::vector<Argument> blockEdges();

// A block of random bytes, mostly short; `below(n)` draws a number under n.
MemoryBlock randomBlock(const std::function<uint32_t(uint32_t)>& below);

// Simpler blocks, simplest first, from `simplerBytes` (a text's shrinking: shorter, pieces cut
// out, a byte made plain).
std::vector<MemoryBlock> simplerBlocks(const MemoryBlock& block,
                                       const std::function<std::vector<std::string>(const std::string&)>& simplerBytes);

}  // namespace sim
