// Measuring and copying text inside the library, so that it imports neither strlen nor memcpy
// (each import is a symbol the loader looks up at every start-up).
#pragma once

#include <stddef.h>

namespace rb {

// Bytes before the first NUL of text.
size_t measureText(const char* text);

// Copies length bytes from source to target; the two do not overlap.
void copyBytes(void* target, const void* source, size_t length);

}  // namespace rb
