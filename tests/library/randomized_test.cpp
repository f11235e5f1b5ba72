// The string helpers against small models, over many random texts, lengths, limits and
// encodings. Every text lies right before an inaccessible page, so a read past a bound faults.
// The seed is fixed and printed; RB_TEST_SEED=N runs another.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>

#include "tests/library/library_fixtures.h"

namespace {

const uint32_t kEncodings[] = {kEncodingMacRoman, kEncodingUTF16, kEncodingWindowsLatin1,
                               kEncodingASCII,    kEncodingUTF8,  kEncodingUTF32};

class RandomizedTest : public StartedLibraryTest {
 protected:
  std::mt19937 random{seed()};
  static uint32_t seed() {
    const char* chosen = getenv("RB_TEST_SEED");
    uint32_t s = chosen ? uint32_t(strtoul(chosen, nullptr, 0)) : 20261222u;
    printf("random seed: %u (set RB_TEST_SEED to run another)\n", s);
    return s;
  }
  uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); }
  std::string bytes(size_t length, unsigned lowest, unsigned highest) {
    std::string out(length, '\0');
    for (char& c : out) c = char(lowest + below(highest - lowest + 1));
    return out;
  }
  uint32_t anEncoding() { return below(8) < 7 ? kEncodings[below(6)] : below(0x10000); }

  // What a helper built, compared with the model: text and label, or nil; then released.
  void expectBuilt(REALstringStruct* built, const std::string* text, uint32_t encoding, const std::string& what) {
    if (text == nullptr) {
      EXPECT_EQ(built, nullptr) << what;
      EXPECT_TRUE(host.calls().empty()) << what << ": nil must cost no host call";
      return;
    }
    ASSERT_NE(built, nullptr) << what;
    EXPECT_EQ(host.textOf(built), *text) << what;
    EXPECT_EQ(reinterpret_cast<sim::HostString*>(built)->encoding, encoding) << what;
    auto calls = host.calls();
    ASSERT_EQ(calls.size(), 2u) << what;
    EXPECT_EQ(calls[0].name, "REALBuildString");
    EXPECT_EQ(calls[0].args[1], text->size()) << what;
    EXPECT_EQ(calls[1].name, "REALSetStringEncoding");
    EXPECT_EQ(calls[1].args, (std::vector<uint64_t>{word(built), encoding})) << what;
    REALUnlockString(built);
  }
};

}  // namespace

TEST_F(RandomizedTest, CString2RBmaxMatchesItsModel) {
  for (int round = 0; round < 600; ++round) {
    host.clearEvents();
    std::string text = bytes(below(5) == 0 ? 0 : below(300), 1, 255);
    long maxLength = long(below(uint32_t(text.size()) + 6)) - 2;
    uint32_t encoding = anEncoding();
    bool limited = maxLength > 0 && size_t(maxLength) <= text.size();
    // With a limit inside the text, only the bytes before it are readable; else the whole text
    // and its terminator are.
    std::string placed = limited ? text.substr(0, size_t(maxLength)) : text + '\0';
    auto* at = static_cast<const char*>(sim::guarded(placed.data(), placed.size()));
    std::string expected = limited ? text.substr(0, size_t(maxLength)) : text;
    expectBuilt(CString2RBmax(at, encoding, maxLength), expected.empty() ? nullptr : &expected, encoding,
                "length " + std::to_string(text.size()) + ", maxLength " + std::to_string(maxLength));
  }
}

TEST_F(RandomizedTest, UnicodeTextsMatchTheirModels) {
  for (int round = 0; round < 400; ++round) {
    size_t units = below(4) == 0 ? 0 : below(120);
    host.clearEvents();
    std::vector<unsigned short> utf16(units + 1, 0);
    for (size_t i = 0; i < units; ++i) utf16[i] = (unsigned short)(1 + below(0xFFFF));
    auto* at16 = static_cast<const unsigned short*>(sim::guarded(utf16.data(), utf16.size() * 2));
    std::string expected16(reinterpret_cast<const char*>(utf16.data()), units * 2);
    expectBuilt(UnicodeCString2RB(at16), units ? &expected16 : nullptr, kEncodingUTF16, "UTF-16, " + std::to_string(units));

    host.clearEvents();
    std::vector<wchar_t> utf32(units + 1, 0);
    for (size_t i = 0; i < units; ++i) utf32[i] = wchar_t(1 + below(0x10FFFF));
    auto* at32 = static_cast<const wchar_t*>(sim::guarded(utf32.data(), utf32.size() * 4));
    std::string expected32(reinterpret_cast<const char*>(utf32.data()), units * 4);
    expectBuilt(UnicodeCString2RB(at32), units ? &expected32 : nullptr, kEncodingUTF32, "UTF-32, " + std::to_string(units));
  }
}

TEST_F(RandomizedTest, FourCharacterCodesRoundTrip) {
  const uint8_t interesting[] = {0, 0x20, 0x41, 0x7F, 0x80, 0xC3, 0xFF};
  for (int round = 0; round < 500; ++round) {
    uint32_t code = 0;
    for (int b = 0; b < 4; ++b) code = code << 8 | (below(2) ? interesting[below(7)] : below(256));
    host.clearEvents();
    REALstringStruct* s = REALBuildOSTypeString(code);
    const std::string expected{char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    uint32_t label = (code & 0x80808080u) ? kEncodingMacRoman : kEncodingASCII;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(host.textOf(s), expected);
    EXPECT_EQ(reinterpret_cast<sim::HostString*>(s)->encoding, label);
    EXPECT_EQ(REALstringToOSType(s), code) << std::hex << code;
    REALUnlockString(s);
  }
}

TEST_F(RandomizedTest, CodesReadFromShortStringsMatchTheModel) {
  for (int round = 0; round < 500; ++round) {
    std::string text = bytes(below(9), 0, 255);
    REALstringStruct* s = host.newGuardedString(text, kEncodingMacRoman);
    uint32_t expected = 0x20202020u;
    for (size_t j = 0; j < text.size() && j < 4; ++j)
      expected = (expected & ~(0xFFu << (24 - 8 * j))) | uint32_t(uint8_t(text[j])) << (24 - 8 * j);
    EXPECT_EQ(REALstringToOSType(s), expected) << text.size() << " bytes";
  }
}

TEST_F(RandomizedTest, ConvertStringFastMatchesItsModel) {
  for (int round = 0; round < 500; ++round) {
    uint32_t own = anEncoding(), wanted = kEncodings[below(6)];
    REALstringStruct* s = host.newString(bytes(below(40), 0x20, 0x7E), own);
    host.clearEvents();
    bool same = own == wanted || (own == kEncodingASCII && (wanted == kEncodingMacRoman ||
                                                             wanted == kEncodingWindowsLatin1 || wanted == kEncodingUTF8));
    REALstringStruct* result = REALConvertStringFast(s, wanted);
    auto calls = host.calls();
    ASSERT_EQ(calls.size(), 1u);
    if (same) {
      EXPECT_EQ(result, s);
      EXPECT_EQ(calls[0].name, "REALLockString");
      EXPECT_EQ(reinterpret_cast<sim::HostString*>(result)->encoding, own);
    } else {
      EXPECT_EQ(calls[0].name, "REALConvertString");
      EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{word(s), wanted}));
      if (result) {
        EXPECT_EQ(reinterpret_cast<sim::HostString*>(result)->encoding, wanted);
      }
    }
    if (result) REALUnlockString(result);
  }
}

TEST_F(RandomizedTest, LowestEncodingMatchesItsModel) {
  for (int round = 0; round < 400; ++round) {
    std::string text = bytes(below(6) == 0 ? below(4) : below(5000), 0, 0x7F);
    for (uint32_t high = below(3); high > 0 && !text.empty(); --high)
      text[below(uint32_t(text.size()))] = char(0x80 + below(0x80));
    uint32_t own = anEncoding();
    bool superset = own == kEncodingUTF8 || own == kEncodingMacRoman || own == kEncodingWindowsLatin1;
    bool hasHigh = std::any_of(text.begin(), text.end(), [](char c) { return uint8_t(c) >= 0x80; });
    uint32_t expected = superset && !hasHigh ? kEncodingASCII : own;
    REALstringStruct* s = host.newGuardedString(text, own);
    EXPECT_EQ(REALGetLowestStringEncoding(s), expected) << text.size() << " bytes labelled " << own;
  }
  EXPECT_TRUE(host.events().empty());
}
