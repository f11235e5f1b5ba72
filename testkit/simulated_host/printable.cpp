// Escaping plug-in text for output.
#include "testkit/simulated_host/printable.h"

#include <stdio.h>

namespace sim {
namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes at text[at], or 0.
size_t sequenceAt(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return at + i < text.size() ? (unsigned char)text[at + i] : 0u; };
  unsigned lead = byte(0);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // The second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
  unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (lead < 0xC2 || lead > 0xF4 || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  if (lead == 0xC2 && byte(1) <= 0x9F) return 0;  // U+0080 to U+009F: the C1 controls
  // U+FFFE and U+FFFF: no character at all, and none that an XML report may hold.
  if (lead == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE) return 0;
  return length;
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    unsigned char c = (unsigned char)text[at];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
      ++at;
    } else if (size_t length = c >= 0x80 ? sequenceAt(text, at) : 0) {
      out.append(text.substr(at, length));
      at += length;
    } else {
      char escape[5];
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        default: snprintf(escape, sizeof escape, "\\x%02X", c); out += escape;
      }
      ++at;
    }
  }
  return out;
}

}  // namespace sim
