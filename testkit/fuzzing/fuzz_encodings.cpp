// Strings in other encodings for fuzzed calls.
#include "testkit/fuzzing/fuzz_encodings.h"

#include "testkit/calls/encoding_words.h"

namespace sim {
namespace {

// The unit of a code point in UTF-16 (one unit, or a surrogate pair) or UTF-32, little-endian as
// the host's strings are.
std::string utf16Of(uint32_t code) {
  auto unit = [](uint32_t u) { return std::string{char(u & 0xFF), char(u >> 8)}; };
  if (code < 0x10000) return unit(code);
  code -= 0x10000;
  return unit(0xD800 + (code >> 10)) + unit(0xDC00 + (code & 0x3FF));
}
std::string utf32Of(uint32_t code) {
  return std::string{char(code & 0xFF), char((code >> 8) & 0xFF), char((code >> 16) & 0xFF), char(code >> 24)};
}

// Characters past ASCII from across the planes: Latin-1, Greek, CJK, the replacement character and
// one past the basic plane (a surrogate pair in UTF-16).
constexpr uint32_t kWideCharacters[] = {0xE9, 0xFF, 0x3A9, 0x2248, 0x4E2D, 0xFFFD, 0x1F600, 0x10FFFF};

// The character a seed byte stands for in the encoding: ASCII for itself; above, a wide character
// in UTF-16 and UTF-32, the byte itself in the single-byte encodings (bar ASCII, which has none).
std::string characterOf(unsigned char seed, uint32_t encoding) {
  uint32_t wide = seed < 0x80 ? seed : kWideCharacters[seed % (sizeof kWideCharacters / sizeof *kWideCharacters)];
  switch (encoding) {
    case kEncodingUTF16: return utf16Of(wide);
    case kEncodingUTF32: return utf32Of(wide);
    case kEncodingASCII: return std::string(1, char(seed & 0x7F));
    default: return std::string(1, char(seed));
  }
}

// A unit that no text in the encoding has, or "" for an encoding in which every byte is text.
std::string spoiledUnit(uint32_t encoding, uint32_t choice) {
  switch (encoding) {
    case kEncodingUTF16: return choice % 2 ? utf16Of(0xD800) : utf16Of(0xDC00);  // a lone surrogate
    case kEncodingUTF32: return choice % 2 ? utf32Of(0x110000) : utf32Of(0xD800);
    case kEncodingASCII: return std::string(1, char(0x80 | (choice & 0x7F)));
    case kEncodingWindowsLatin1: {
      static const char kUndefined[] = {'\x81', '\x8D', '\x8F', '\x90', '\x9D'};
      return std::string(1, kUndefined[choice % sizeof kUndefined]);
    }
  }
  return "";
}

// The encodings fuzzed here: all that have a word but UTF-8, whose strings are plain text.
std::vector<uint32_t> otherEncodings() {
  std::vector<uint32_t> out;
  for (uint32_t e : namedEncodings())
    if (e != kEncodingUTF8) out.push_back(e);
  return out;
}

}  // namespace

size_t unitOf(uint32_t encoding) {
  return encoding == kEncodingUTF16 ? 2 : encoding == kEncodingUTF32 ? 4 : 1;
}

std::string plainUnit(uint32_t encoding) { return characterOf('a', encoding); }

std::vector<Argument> encodedEdges() {
  std::vector<Argument> edges;
  for (uint32_t e : otherEncodings()) {
    std::string text;
    for (unsigned char seed : std::string("caf\xE9 \x80\x86\xFF", 8)) text += characterOf(seed, e);
    edges.push_back({EncodedString{text, e}});
    if (std::string spoiled = spoiledUnit(e, 1); !spoiled.empty())
      edges.push_back({EncodedString{plainUnit(e) + spoiled + plainUnit(e), e}});
  }
  // Half a unit: the last byte of a text cut short.
  edges.push_back({EncodedString{"a", kEncodingUTF16}});
  return edges;
}

EncodedString randomEncoded(const std::string& seeds, const std::function<uint32_t(uint32_t)>& below) {
  static const std::vector<uint32_t> encodings = otherEncodings();
  EncodedString out{"", encodings[below(uint32_t(encodings.size()))]};
  for (unsigned char seed : seeds) out.bytes += characterOf(seed, out.encoding);
  if (below(4) == 0) {
    size_t at = below(uint32_t(out.bytes.size() / unitOf(out.encoding) + 1)) * unitOf(out.encoding);
    out.bytes.insert(at, spoiledUnit(out.encoding, below(256)));
  }
  return out;
}

}  // namespace sim
