/*
 * Copies the caller's bytes into a new host memory block, or returns null.
 */
#include <rbplugin/memory_block.h>

#include "helpers/text_bytes.h"
#include <rbplugin/wrappers.h>

REALmemoryBlockStruct* REALBuildMemoryblock(const void* data, long length) {
  if (data == nullptr || length <= 0) return nullptr;
  REALmemoryBlockStruct* block = REALNewMemoryBlock(int(length));
  if (block == nullptr) return nullptr;
  void* bytes = REALMemoryBlockGetPtr(block);
  if (bytes == nullptr) {
    // The caller never receives this handle, so its lock must be dropped here.
    REALUnlockObject(reinterpret_cast<REALobjectStruct*>(block));  // a block without data is no use
    return nullptr;
  }
  rb::copyBytes(bytes, data, size_t(length));
  return block;
}
