// What the simulated host's entries share: words to pointers, and entry names as template arguments.
#pragma once

#include <stddef.h>
#include <string.h>

#include <rbplugin/name_argument.h>
#include <rbplugin/testkit/host.h>

namespace sim {

template <typename T = void>
inline T* at(Word address) {
  return reinterpret_cast<T*>(uintptr_t(address));
}
inline Word wordOf(const void* p) { return Word(uintptr_t(p)); }

// An entry name usable as a template argument, so one template serves a family of entries.
using rb::Name;

}  // namespace sim
