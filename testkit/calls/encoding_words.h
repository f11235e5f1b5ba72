// The words the call notation names text encodings by, before a string literal: utf16"Ω≈".
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The encodings the interface names, UTF-8 first: each has a word.
const std::vector<uint32_t>& namedEncodings();

// The word of a named encoding ("utf16", "windows1252"); for any other code, the code as a color
// is written ("&h0000FFFF"), which names it as well.
std::string encodingWord(uint32_t encoding);

// The code a word names, in any case: a named encoding's word, or a code in hex (&hFFFF, 0xFFFF).
// False for any other word.
bool encodingNamed(std::string_view word, uint32_t& encoding);

}  // namespace sim
