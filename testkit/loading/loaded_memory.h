// Where a loaded plug-in lies in memory: its PT_LOAD segments as the loader mapped them, so that
// what its records point to can be checked before it is read. The segments say what is the
// plug-in's; whether a page of them can be read is asked anew at each check (readable_now.h).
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

  // The `size` bytes at p lie inside one segment (a size is 64 bits wide, so that a count times
  // a stride cannot wrap). Says nothing of whether they can be read now.
  bool contains(const void* p, uint64_t size) const;
  // p lies in an executable segment.
  bool inCode(const void* p) const;
  // The length of the NUL-terminated text at p, or one of these when there is none to read.
  static constexpr long kNotInside = -1;   // no NUL ends it inside p's segment
  static constexpr long kUnreadable = -2;  // a page of it before its NUL cannot be read now
  long textLength(const char* p) const;
};

// The segments of the library that dlopen answered `handle` for.
LoadedMemory loadedMemoryOf(void* handle);

// The segments of every loaded object (the program or a library) that holds one of `addresses`:
// the plug-ins that registered those records, however they were loaded.
LoadedMemory loadedMemoryHolding(const std::vector<const void*>& addresses);

}  // namespace sim
