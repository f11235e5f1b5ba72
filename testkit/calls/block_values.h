// MemoryBlock values across a call: an argument made into a new host block lent to the method, and
// a returned block read as a plug-in reads one, through "memoryBlockGetSize" and
// "memoryBlockGetPtr" alone.
#pragma once

#include <string>

#include <rbplugin/testkit/host.h>
#include <rbplugin/testkit/value.h>

namespace sim {

// Whether a declaration's type word is MemoryBlock's (in any case).
bool isBlockType(const std::string& typeWord);

// Whether `value` may go to a parameter of `typeWord`: of the objects, a block's bytes go only to
// a MemoryBlock; false, with why, otherwise.
bool blockFits(const std::string& typeWord, const Value& value, std::string& error);

// A new host block holding `block`'s bytes; freed with the call's other values unless the plug-in
// keeps a reference to it.
REALobjectStruct* lendBlock(Host& host, const MemoryBlock& block);

// The size and bytes of the block `handle` as the host's two entries give them; false when the
// host lacks one, or gives no bytes for a block that has a size. The record of calls is left as
// it was.
bool blockOf(Host& host, const void* handle, MemoryBlock& out);

// A block as a result shows it: MemoryBlock("cba"), 3 bytes; past `shownBytes`, only those
// first bytes, saying so (what is cut does not read back).
std::string shownBlock(const Host& host, const MemoryBlock& block, size_t shownBytes = 64);

}  // namespace sim
