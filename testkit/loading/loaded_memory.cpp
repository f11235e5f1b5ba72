// The plug-in's segments, read from the loader's list of loaded objects.
#include "testkit/loading/loaded_memory.h"

#include <dlfcn.h>
#include <link.h>
#include <string.h>
#include <unistd.h>

#include "testkit/simulated_host/readable_now.h"

namespace sim {
namespace {

// Walks the loaded objects with dl_iterate_phdr and gathers the address ranges of their readable
// load segments, either for one dlopen handle or for whichever objects hold given addresses. The
// callbacks reach their inputs and the result through a struct passed as the void pointer. The
// resulting ranges then answer whether a pointer lies inside, lies in code, or starts a terminated
// text.
struct Search {
  const link_map* library;
  LoadedMemory* memory;
};

LoadedMemory segmentsOf(const dl_phdr_info* info) {
  LoadedMemory memory;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type == PT_LOAD && (p.p_flags & PF_R))
      memory.segments.push_back(
          {info->dlpi_addr + p.p_vaddr, info->dlpi_addr + p.p_vaddr + p.p_memsz, (p.p_flags & PF_X) != 0});
  }
  return memory;
}

int collect(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  // Both must match, since objects can share a load address of 0; the nonzero return below ends
  // the walk.
  if (info->dlpi_addr != search->library->l_addr || strcmp(info->dlpi_name, search->library->l_name) != 0) return 0;
  *search->memory = segmentsOf(info);
  return 1;
}

struct Holders {
  const std::vector<const void*>* addresses;
  LoadedMemory* memory;
};

int collectHolders(dl_phdr_info* info, size_t, void* data) {
  auto* holders = static_cast<Holders*>(data);
  LoadedMemory object = segmentsOf(info);
  // The break adds an object once, however many of the addresses it holds.
  for (const void* address : *holders->addresses)
    if (object.contains(address, 1)) {
      holders->memory->segments.insert(holders->memory->segments.end(), object.segments.begin(), object.segments.end());
      break;
    }
  return 0;
}

}  // namespace

// Comparing size with what is left of the segment avoids overflow in at + size; a range spanning
// two segments is refused.
bool LoadedMemory::contains(const void* p, uint64_t size) const {
  uintptr_t at = uintptr_t(p);
  for (const Segment& s : segments)
    if (at >= s.start && at < s.end && size <= s.end - at) return true;
  return false;
}

bool LoadedMemory::inCode(const void* p) const {
  uintptr_t at = uintptr_t(p);
  for (const Segment& s : segments)
    if (s.executable && at >= s.start && at < s.end) return true;
  return false;
}

long LoadedMemory::textLength(const char* p) const {
  uintptr_t at = uintptr_t(p);
  uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  for (const Segment& s : segments)
    if (at >= s.start && at < s.end) {
      // A page at a time, each found readable before it is searched.
      for (uintptr_t from = at; from < s.end;) {
        // With 4096-byte pages, 0x1ff0 gives 0x2000: 16 bytes first, then whole pages. At the top
        // of the address space the sum wraps to 0, hence the test against from.
        uintptr_t to = from / page * page + page;
        if (to > s.end || to < from) to = s.end;
        if (!readableNow(reinterpret_cast<const void*>(from), 1)) return kUnreadable;
        if (const void* nul = memchr(reinterpret_cast<const void*>(from), 0, to - from))
          return long(static_cast<const char*>(nul) - p);
        from = to;
      }
      return kNotInside;
    }
  return kNotInside;
}

LoadedMemory loadedMemoryOf(void* handle) {
  LoadedMemory memory;
  link_map* library = nullptr;
  // On failure the result has no segments, so contains() and inCode() answer false.
  if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &library) != 0 || library == nullptr) return memory;
  Search search{library, &memory};
  dl_iterate_phdr(&collect, &search);
  return memory;
}

LoadedMemory loadedMemoryHolding(const std::vector<const void*>& addresses) {
  LoadedMemory memory;
  Holders holders{&addresses, &memory};
  dl_iterate_phdr(&collectHolders, &holders);
  return memory;
}

}  // namespace sim
