// Names of text encodings in call notation.
#include "testkit/calls/encoding_words.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include <rbplugin/contract.h>

namespace sim {
namespace {

// Translates encoding codes to words and back through one table, so a row added there reaches the
// list, the writer and the reader together. A code without a row is written in hex, which the
// reader turns back into the same code.
struct NamedEncoding {
  uint32_t code;
  const char* word;
};
// Words stay in lower case: the reader lowers its input before comparing.
constexpr NamedEncoding kNamed[] = {
    {kEncodingUTF8, "utf8"},   {kEncodingUTF16, "utf16"}, {kEncodingUTF32, "utf32"},
    {kEncodingASCII, "ascii"}, {kEncodingWindowsLatin1, "windows1252"}, {kEncodingMacRoman, "macroman"},
};

}  // namespace

const std::vector<uint32_t>& namedEncodings() {
  static const std::vector<uint32_t> codes = [] {
    std::vector<uint32_t> out;
    for (const NamedEncoding& e : kNamed) out.push_back(e.code);
    return out;
  }();
  return codes;
}

std::string encodingWord(uint32_t encoding) {
  for (const NamedEncoding& e : kNamed)
    if (e.code == encoding) return e.word;
  char text[16];
  snprintf(text, sizeof text, "&h%08X", encoding);
  return text;
}

bool encodingNamed(std::string_view word, uint32_t& encoding) {
  std::string lower(word);
  for (char& c : lower) c = char(tolower((unsigned char)c));
  for (const NamedEncoding& e : kNamed)
    if (lower == e.word) {
      encoding = e.code;
      return true;
    }
  // One to eight digits after the prefix, so the value fits 32 bits: &h100000000, 11 characters,
  // is refused.
  if (lower.size() < 3 || (lower.compare(0, 2, "&h") != 0 && lower.compare(0, 2, "0x") != 0) || lower.size() > 10)
    return false;
  char* end = nullptr;
  unsigned long code = strtoul(lower.c_str() + 2, &end, 16);
  // strtoul alone would accept a leading space or sign, as in &h-1; *end catches trailing
  // characters, as in &h12g.
  if (*end != 0 || !isxdigit((unsigned char)lower[2])) return false;
  encoding = uint32_t(code);
  return true;
}

}  // namespace sim
