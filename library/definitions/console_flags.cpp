#include <rbplugin/console_flags.h>

#include <rbplugin/wrappers.h>

namespace {

// Each request bit sits 16 places above the flag bit that answers it: in the word's third byte
// (the platform is little-endian), at the flag bit's place within that byte.
constexpr int kRequestByte = 2;
constexpr uint32_t kConsoleFlags = kConsoleFlagA | kConsoleFlagB;
static_assert(kConsoleRequestA >> 8 * kRequestByte == kConsoleFlagA);
static_assert(kConsoleRequestB >> 8 * kRequestByte == kConsoleFlagB);

// The host version is compared once per call, by the callers of these two.
bool hostKnowsConsoleFlags() { return rbversion_rbversion >= kConsoleFlagsMinVersion; }

// Only the byte with the request bits is read; without them the word is written back unchanged.
[[gnu::always_inline]] inline void addFlags(uint32_t& flags) {
  uint8_t requests;
  __builtin_memcpy(&requests, reinterpret_cast<const uint8_t*>(&flags) + kRequestByte, 1);
  flags |= requests & kConsoleFlags;
}

// An empty table (null, or a count of zero or less) is not read at all.
template <typename Entry>
void addFlagsInTable(Entry* entries, long count) {
  if (entries == nullptr) return;
  for (long i = 0; i < count; ++i) addFlags(entries[i].flags);
}

}  // namespace

void FixConsoleFlags(REALmethodDefinition* definition) {
  if (hostKnowsConsoleFlags()) addFlags(definition->flags);
}

void FixConsoleFlags(REALmethodDefinition* definitions, long count) {
  if (hostKnowsConsoleFlags()) addFlagsInTable(definitions, count);
}

void FixConsoleFlags(REALclassDefinition* definition) {
  if (!hostKnowsConsoleFlags()) return;
  addFlags(definition->classFlags);
  addFlagsInTable(definition->methodEntries, definition->methodCount);
  addFlagsInTable(definition->secondMethodEntries, definition->secondMethodCount);
  addFlagsInTable(definition->propertyEntries, definition->propertyCount);
  addFlagsInTable(definition->secondPropertyEntries, definition->secondPropertyCount);
}
