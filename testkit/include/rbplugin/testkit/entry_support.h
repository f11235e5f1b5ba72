// What the simulated host's entries share: words to pointers, and entry names as template arguments.
#pragma once

#include <stddef.h>
#include <string.h>

#include <rbplugin/testkit/host.h>

namespace sim {

template <typename T = void>
inline T* at(Word address) {
  return reinterpret_cast<T*>(uintptr_t(address));
}
inline Word wordOf(const void* p) { return Word(uintptr_t(p)); }

// An entry name usable as a template argument, so one template serves a family of entries.
template <size_t N>
struct Name {
  char text[N];
  constexpr Name(const char (&s)[N]) { for (size_t i = 0; i < N; ++i) text[i] = s[i]; }
  operator const char*() const { return text; }
};

}  // namespace sim
