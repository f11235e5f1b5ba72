// Where a loaded plug-in lies in memory: its PT_LOAD segments as the loader mapped them, so that
// what its records point to can be checked before it is read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace sim {

struct LoadedMemory {
  struct Segment {
    uintptr_t start, end;  // [start, end)
    bool executable;
  };
  std::vector<Segment> segments;

  // The `size` bytes at p lie inside one segment.
  bool contains(const void* p, size_t size) const;
  // p lies in an executable segment.
  bool inCode(const void* p) const;
  // The length of the NUL-terminated text at p, or -1 when no NUL ends it inside p's segment.
  long textLength(const char* p) const;
};

// The segments of the library that dlopen answered `handle` for.
LoadedMemory loadedMemoryOf(void* handle);

// The segments of every loaded object (the program or a library) that holds one of `addresses`:
// the plug-ins that registered those records, however they were loaded.
LoadedMemory loadedMemoryHolding(const std::vector<const void*>& addresses);

}  // namespace sim
