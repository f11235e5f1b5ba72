// Memory a process shares with the processes it forks, and the fixed text fields kept in it.
#pragma once

#include <string.h>
#include <sys/mman.h>

#include <new>
#include <string_view>

namespace sim {

// A fresh T on a page of its own that every process forked from here on sees as this one does;
// null when none can be mapped.
template <typename T>
T* mapSharedPage() {
  void* memory = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : new (memory) T();
}

template <typename T>
void unmapSharedPage(T* page) {
  if (page) munmap(page, sizeof(T));
}

// `text` in a field of N bytes, cut to fit and always NUL-terminated: a reader in another process
// never runs past the field, whatever the writer was given. No allocation: safe in a fork handler.
template <size_t N>
void copyTruncated(char (&field)[N], std::string_view text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace sim
