// Raw bytes copied into a new host MemoryBlock.
#pragma once

#include <rbplugin/contract.h>

// A new block of length bytes holding a copy of data, locked for the caller (who releases it
// with REALUnlockObject); nil for null data, a length of 0 or less, or a block the host cannot give.
RB_EXPORT REALmemoryBlockStruct* REALBuildMemoryblock(const void* data, long length);
