// A small plug-in for the tests of memory blocks: the class Blocks, whose methods read a block
// only as the interface lets a plug-in, its size and the address of its bytes, and make new
// blocks as results. Built clean, and with FAULT_TRAP_ON_MARKED_BLOCK: Checksum crashes on a
// block of two bytes or more whose first byte is 0xFF, which no empty or one-byte block reaches.
#include <stdint.h>
#include <string.h>

#include <rb_plugin.h>

namespace {

// The block's bytes and size; none for nil or an empty block.
const unsigned char* bytesOf(REALmemoryBlockStruct* block, long& size) {
  size = block ? REALMemoryBlockGetSize(block) : 0;
  return size > 0 ? static_cast<const unsigned char*>(REALMemoryBlockGetPtr(block)) : nullptr;
}

// Checksum(block as MemoryBlock) as integer: the sum of its bytes; -1 for nil.
long Checksum(REALobjectStruct*, REALmemoryBlockStruct* block) {
  if (block == nullptr) return -1;
  long size = 0;
  const unsigned char* bytes = bytesOf(block, size);
#ifdef FAULT_TRAP_ON_MARKED_BLOCK
  if (size > 1 && bytes[0] == 0xFF) *(volatile unsigned char*)nullptr = bytes[1];
#endif
  long sum = 0;
  for (long i = 0; i < size; ++i) sum += bytes[i];
  return sum;
}

// Reversed(block as MemoryBlock) as MemoryBlock: a new block of its bytes, last first; nil for nil.
REALmemoryBlockStruct* Reversed(REALobjectStruct*, REALmemoryBlockStruct* block) {
  if (block == nullptr) return nullptr;
  long size = 0;
  const unsigned char* bytes = bytesOf(block, size);
  REALmemoryBlockStruct* reversed = REALNewMemoryBlock(int(size));
  unsigned char* into = reversed && size > 0 ? static_cast<unsigned char*>(REALMemoryBlockGetPtr(reversed)) : nullptr;
  for (long i = 0; into && i < size; ++i) into[i] = bytes[size - 1 - i];
  return reversed;
}

// Filled(size as integer, value as integer) as MemoryBlock: `size` bytes of the value's low byte;
// nil for a size below 0 or past 64 KiB.
REALmemoryBlockStruct* Filled(REALobjectStruct*, long size, long value) {
  if (size < 0 || size > 1 << 16) return nullptr;
  REALmemoryBlockStruct* block = REALNewMemoryBlock(int(size));
  void* into = block && size > 0 ? REALMemoryBlockGetPtr(block) : nullptr;
  if (into) memset(into, int(value & 0xFF), size_t(size));
  return block;
}

auto& blockMethods = rb::methodTable<rb::method<&Checksum, "Checksum", "block">(),
                                     rb::method<&Reversed, "Reversed", "block">(),
                                     rb::method<&Filled, "Filled", "size", "value">()>;

REALclassDefinition blocksClass = {
    .interfaceVersion = kPluginInterfaceVersion,
    .className = "Blocks",
    .methodEntries = blockMethods,
    .methodCount = sizeof blockMethods / sizeof blockMethods[0],
};

}  // namespace

// Its class, registered on its own or with the other test classes' (every_value.cpp).
void registerBlocks() { REALRegisterClass(&blocksClass); }

#ifndef WITH_THE_OTHER_TEST_CLASSES
void PluginEntry() { registerBlocks(); }
#endif
