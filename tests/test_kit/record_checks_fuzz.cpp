// The fuzz target of the record checks (scripts/fuzz-records, libFuzzer with the sanitizers):
// each input is laid out as a plug-in's memory, four pages of which the first is its code, with
// some pages then unmapped or made unreadable, and a list of registrations that point into it or
// anywhere. The checks must say what is wrong without reading what they may not: a sanitizer
// report or a crash is the finding.
//
// The input: byte 0, the pages to protect (bits 0 to 3) and to unmap (bits 4 to 7); byte 1, the
// count of registrations (up to 8), each 5 bytes (the entry, then an address); then the memory.
// A word of the memory or an address whose top byte is 0xEE points into the memory, at its low
// 14 bits, so that records can point at each other.
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>

#include "testkit/loading/loaded_memory.h"
#include "testkit/calls/record_checks.h"
#include <rbplugin/testkit/host.h>

namespace {

constexpr size_t kPage = 4096, kPages = 4, kSize = kPage * kPages;
const char* const kEntries[] = {"PluginRegisterClass", "PluginRegisterClassExtension", "PluginRegisterMethod",
                                "PluginRegisterModule"};

uint32_t word(const uint8_t* p) {
  uint32_t w;
  memcpy(&w, p, 4);
  return w;
}

uint32_t relocated(uint32_t w, uintptr_t base) { return w >> 24 == 0xEE ? uint32_t(base + (w & (kSize - 1))) : w; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint8_t protect = data[0] & 0x0F, unmap = data[0] >> 4;
  size_t count = data[1] % 9;
  if (size < 2 + count * 5) return 0;
  const uint8_t* registrations = data + 2;
  const uint8_t* bytes = registrations + count * 5;
  size_t length = size - (bytes - data);

  auto* memory = static_cast<uint8_t*>(mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (memory == MAP_FAILED) return 0;
  uintptr_t base = uintptr_t(memory);
  memcpy(memory, bytes, length < kSize ? length : kSize);
  for (size_t at = 0; at + 4 <= kSize; at += 4) {
    uint32_t w = relocated(word(memory + at), base);
    memcpy(memory + at, &w, 4);
  }

  sim::Host& host = sim::host();
  host.reset();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* r = registrations + i * 5;
    uintptr_t address = relocated(word(r + 1), base);
    host.registrations.emplace_back(kEntries[r[0] % 4], reinterpret_cast<const void*>(address));
  }
  for (size_t page = 0; page < kPages; ++page) {
    if (unmap & (1u << page)) munmap(memory + page * kPage, kPage);
    else if (protect & (1u << page)) mprotect(memory + page * kPage, kPage, PROT_NONE);
  }

  sim::LoadedMemory loaded;
  loaded.segments.push_back({base, base + kPage, true});
  loaded.segments.push_back({base + kPage, base + kSize, false});
  sim::checkStartUp(host, loaded);
  sim::checkRegistrationsSince(host, loaded, count / 2);

  host.registrations.clear();
  host.reset();
  munmap(memory, kSize);
  return 0;
}
