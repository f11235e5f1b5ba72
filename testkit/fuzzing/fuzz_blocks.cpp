// MemoryBlocks for fuzzed calls.
#include "testkit/fuzzing/fuzz_blocks.h"

namespace sim {
namespace {

constexpr size_t kLargeBlock = 1 << 16;
// The bytes at the edges: none, the lowest but none, either side of the sign bit, all bits.
constexpr unsigned char kByteEdges[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};

MemoryBlock blockOf(std::vector<unsigned char> bytes) { return MemoryBlock{std::move(bytes)}; }

}  // namespace

std::vector<Argument> blockEdges() {
  std::vector<Argument> edges{{static_cast<REALobjectStruct*>(nullptr)}, {Value(), true}, {blockOf({})}};
  for (unsigned char b : kByteEdges) edges.push_back({blockOf({b})});
  edges.push_back({blockOf({std::begin(kByteEdges), std::end(kByteEdges)})});
  // Every byte value, again and again: a large block's bytes are not all alike.
  std::vector<unsigned char> large(kLargeBlock);
  for (size_t i = 0; i < large.size(); ++i) large[i] = (unsigned char)i;
  edges.push_back({blockOf(std::move(large))});
  return edges;
}

MemoryBlock randomBlock(const std::function<uint32_t(uint32_t)>& below) {
  uint32_t kind = below(8);
  size_t size = kind < 6 ? below(16) : kind == 6 ? 16 + below(284) : 300 + below(3700);
  std::vector<unsigned char> bytes(size);
  // Now and then a byte at an edge, otherwise any.
  for (unsigned char& b : bytes) b = below(4) ? (unsigned char)below(256) : kByteEdges[below(5)];
  return blockOf(std::move(bytes));
}

std::vector<MemoryBlock> simplerBlocks(const MemoryBlock& block,
                                       const std::function<std::vector<std::string>(const std::string&)>& simplerBytes) {
  std::vector<MemoryBlock> out;
  for (const std::string& s : simplerBytes({block.bytes.begin(), block.bytes.end()}))
    out.push_back(blockOf({s.begin(), s.end()}));
  return out;
}

}  // namespace sim
