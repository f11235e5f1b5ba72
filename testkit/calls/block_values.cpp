// MemoryBlock values: made into host blocks, and read back through the entries a plug-in has.
#include "testkit/calls/block_values.h"

#include <ctype.h>

namespace sim {

// Carries a MemoryBlock's bytes over a call in both directions and words the result for display.
// An argument's bytes are copied straight into a new host object, while a returned block is read
// by calling the host's own size and pointer entries. The type word decides early whether bytes
// may go to a parameter at all.
bool isBlockType(const std::string& typeWord) {
  static const char kWord[] = "memoryblock";
  if (typeWord.size() != sizeof kWord - 1) return false;
  // The sizes already match, so i stays inside kWord; kWord must stay in lower case, since only
  // typeWord is folded.
  for (size_t i = 0; i < typeWord.size(); ++i)
    if (tolower((unsigned char)typeWord[i]) != kWord[i]) return false;
  return true;
}

bool blockFits(const std::string& typeWord, const Value& value, std::string& error) {
  // (to a parameter that takes no object at all, convert says why)
  if (!std::holds_alternative<MemoryBlock>(value) || typeNamed(typeWord) != TypeKind::Object || isBlockType(typeWord))
    return true;
  error = "cannot pass a MemoryBlock's bytes as " + typeWord;
  return false;
}

REALobjectStruct* lendBlock(Host& host, const MemoryBlock& block) {
  REALobjectStruct* made = host.newObject("MemoryBlock");
  host.object(made).bytes = block.bytes;
  return made;
}

bool blockOf(Host& host, const void* handle, MemoryBlock& out) {
  if (!host.knows("memoryBlockGetSize") || !host.knows("memoryBlockGetPtr")) return false;
  using Entry = Word (*)(Word);
  auto sizeOf = reinterpret_cast<Entry>(Host::entries().at("memoryBlockGetSize"));
  auto bytesOf = reinterpret_cast<Entry>(Host::entries().at("memoryBlockGetPtr"));
  size_t recorded = host.events().size();
  Word word = Word(uintptr_t(handle));
  int32_t size = int32_t(sizeOf(word));
  // The pointer is asked for only when there are bytes. A size of 0 leaves it null, and assigning
  // that empty range gives an empty block, which counts as success.
  const unsigned char* bytes = size > 0 ? reinterpret_cast<const unsigned char*>(uintptr_t(bytesOf(word))) : nullptr;
  // Done before the checks below, so that a failed read also leaves the record of calls as it was.
  host.forgetEventsFrom(recorded);
  if (size < 0 || (size > 0 && bytes == nullptr)) return false;
  out.bytes.assign(bytes, bytes + size);
  return true;
}

std::string shownBlock(const Host& host, const MemoryBlock& block, size_t shownBytes) {
  size_t size = block.bytes.size();
  std::string count = std::to_string(size) + (size == 1 ? " byte" : " bytes");
  if (size <= shownBytes) return showValue(host, block) + ", " + count;
  // More than shownBytes bytes exist here, so the end of the range is inside the block.
  std::string first(block.bytes.begin(), block.bytes.begin() + long(shownBytes));
  return "a MemoryBlock of " + count + ", cut to the first " + std::to_string(shownBytes) + ": " + showValue(host, first);
}

}  // namespace sim
