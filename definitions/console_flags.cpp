/*
 * Turns the console request bits of flags words into console flags, in place, for one method, a
 * table of methods, or a class with its four tables. Every path ends in fixFlags, which decides
 * word by word.
 */
#include "definitions/console_flags.h"

#include "host/binding.h"

namespace {

void fixFlags(uint32_t& flags) {
  // Without a request bit, or on a host older than kConsoleFlagsMinVersion, the word stays
  // untouched.
  if ((flags & (kConsoleRequestA | kConsoleRequestB)) == 0 || !(rbversion_rbversion >= kConsoleFlagsMinVersion))
    return;
  // The request bit stays set, so 0x40000 becomes 0x40004 and a second pass changes nothing.
  if (flags & kConsoleRequestA) flags |= kConsoleFlagA;
  if (flags & kConsoleRequestB) flags |= kConsoleFlagB;
}

// An empty table (null, or a count of zero or less) is not read at all.
template <typename Entry>
void fixTable(Entry* entries, long count) {
  if (entries == nullptr) return;
  for (long i = 0; i < count; ++i) fixFlags(entries[i].flags);
}

}  // namespace

void FixConsoleFlags(REALmethodDefinition* definition) { fixFlags(definition->flags); }

void FixConsoleFlags(REALmethodDefinition* definitions, long count) { fixTable(definitions, count); }

void FixConsoleFlags(REALclassDefinition* definition) {
  fixFlags(definition->classFlags);
  fixTable(definition->methodEntries, definition->methodCount);
  fixTable(definition->secondMethodEntries, definition->secondMethodCount);
  fixTable(definition->propertyEntries, definition->propertyCount);
  fixTable(definition->secondPropertyEntries, definition->secondPropertyCount);
}
