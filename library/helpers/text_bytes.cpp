#include "helpers/text_bytes.h"

namespace rb {

size_t measureText(const char* text) {
  const char* end = text;
  while (*end != 0) {
    ++end;
    asm("" : "+r"(end));  // keeps the compiler from turning the loop back into a call of strlen
  }
  return size_t(end - text);
}

void copyBytes(void* target, const void* source, size_t length) {
  // One string move: as fast as a call for the sizes a memory block is built from, and no import.
  asm volatile("rep movsb" : "+D"(target), "+S"(source), "+c"(length) : : "memory");
}

}  // namespace rb
