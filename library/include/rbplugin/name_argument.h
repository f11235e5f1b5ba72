// A name given to a template as its argument, written as a string literal: a method's or
// parameter's name in a method record, an entry's name in the test kit.
#pragma once

#include <stddef.h>

namespace rb {

// A name given as a template argument: "Repeat".
template <size_t Size>
struct Name {
  char text[Size]{};
  // Takes the text with its terminating zero.
  consteval Name(const char (&name)[Size]) {
    for (size_t i = 0; i < Size; ++i) text[i] = name[i];
  }
  // The text, where a C string is wanted (as the kit's entries want their names).
  constexpr operator const char*() const { return text; }
};

}  // namespace rb
