// Host strings from bytes, texts and codes; conversion and encodings, with real host strings.
#include <string.h>

#include <functional>
#include <vector>

#include "tests/library/library_fixtures.h"

namespace {

struct Built {
  std::string text;
  uint32_t encoding;
  bool operator==(const Built&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Built& b) {
  out << '"';
  for (unsigned char c : b.text) out << (c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : "\\x" + std::to_string(c));
  return out << "\" labelled 0x" << std::hex << b.encoding;
}

class StringsTest : public StartedLibraryTest {
 protected:
  // What a helper built: the string's text and label; the string is released here.
  Built take(REALstringStruct* string) {
    if (string == nullptr) return {"(nil)", 0};
    EXPECT_EQ(host.locksOf(string), 1) << "a new string comes locked once for its caller";
    Built b{host.textOf(string), reinterpret_cast<sim::HostString*>(string)->encoding};
    REALUnlockString(string);
    return b;
  }
  const Built nil{"(nil)", 0};
};

}  // namespace

TEST_F(StringsTest, BuildUnicodeStringCopiesTheBytesAndLabelsThem) {
  const char bytes[] = {'a', 0, 'b', 0};
  EXPECT_EQ(take(REALBuildUnicodeString(bytes, 3, kEncodingUTF8)), (Built{std::string("a\0b", 3), kEncodingUTF8}));
  auto calls = host.calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "REALBuildString");
  EXPECT_EQ(calls[1].name, "REALSetStringEncoding");
}

TEST_F(StringsTest, BuildUnicodeStringRefusesWhatTheHostCannotTakeWithoutCallingIt) {
  const char bytes[] = "abc";
  EXPECT_EQ(REALBuildUnicodeString(nullptr, 3, kEncodingUTF8), nullptr);
  EXPECT_EQ(REALBuildUnicodeString(bytes, 0, kEncodingUTF8), nullptr);
  // The host's length is signed: 0x80000000 and above would arrive negative.
  EXPECT_EQ(REALBuildUnicodeString(bytes, 0x80000000ul, kEncodingUTF8), nullptr);
  EXPECT_EQ(REALBuildUnicodeString(bytes, 0xFFFFFFFFul, kEncodingUTF8), nullptr);
  EXPECT_TRUE(host.events().empty());
}

TEST_F(StringsTest, BuildUnicodeStringHandsTheLargestSignedLengthToTheHost) {
  host.setResult("REALBuildString", 0);  // the host answers nil without reading the bytes
  EXPECT_EQ(REALBuildUnicodeString("abc", 0x7FFFFFFFul, kEncodingUTF8), nullptr);
  auto calls = host.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "REALBuildString");
  EXPECT_EQ(calls[0].args.at(1), 0x7FFFFFFFu);
}

TEST_F(StringsTest, ANewStringKeepsTheHostsLabelWhenTheHostCannotRelabel) {
  host.hide("REALSetStringEncoding");
  Built b = take(REALBuildUnicodeString("abc", 3, kEncodingUTF8));
  EXPECT_EQ(b.text, "abc");
  EXPECT_NE(b.encoding, kEncodingUTF8);
}

TEST_F(StringsTest, FourCharacterCodesBecomeFourByteStrings) {
  EXPECT_EQ(take(REALBuildOSTypeString(0x41424344)), (Built{"ABCD", kEncodingASCII}));
  EXPECT_EQ(take(REALBuildOSTypeString(0x41C24344)), (Built{"A\xC2" "CD", kEncodingMacRoman}));
  EXPECT_EQ(take(REALBuildOSTypeString(0x80)), (Built{std::string("\0\0\0\x80", 4), kEncodingMacRoman}));
  EXPECT_EQ(take(REALBuildOSTypeString(0)), (Built{std::string(4, '\0'), kEncodingASCII}));
}

TEST_F(StringsTest, CString2RBmaxTakesAtMostMaxLengthBytes) {
  struct Case { long maxLength; Built expected; };
  const Case cases[] = {{3, {"abc", kEncodingUTF8}}, {6, {"abcdef", kEncodingUTF8}}, {10, {"abcdef", kEncodingUTF8}},
                        {0, {"abcdef", kEncodingUTF8}}, {-1, {"abcdef", kEncodingUTF8}}};
  for (auto c : cases) EXPECT_EQ(take(CString2RBmax("abcdef", kEncodingUTF8, c.maxLength)), c.expected) << c.maxLength;
  EXPECT_EQ(take(CString2RBmax("", kEncodingUTF8, 5)), nil);
  EXPECT_EQ(take(CString2RBmax(nullptr, kEncodingUTF8, 5)), nil);
}

TEST_F(StringsTest, CString2RBmaxReadsNothingAtOrBeyondMaxLength) {
  // Three bytes without a terminator, right before an inaccessible page.
  auto* text = static_cast<const char*>(sim::guarded("xyz", 3));
  EXPECT_EQ(take(CString2RBmax(text, kEncodingASCII, 3)), (Built{"xyz", kEncodingASCII}));
  EXPECT_EQ(take(CString2RBmax(text, kEncodingASCII, 2)), (Built{"xy", kEncodingASCII}));
}

TEST_F(StringsTest, UnicodeTextsBecomeStringsInTheirUnitsByteOrder) {
  const unsigned short utf16[] = {0x41, 0xE9, 0};
  const wchar_t utf32[] = {L'A', 0x1F600, 0};
  EXPECT_EQ(take(UnicodeCString2RB(utf16)), (Built{std::string("A\0\xE9\0", 4), kEncodingUTF16}));
  EXPECT_EQ(take(UnicodeCString2RB(utf32)), (Built{std::string("A\0\0\0\x00\xF6\x01\0", 8), kEncodingUTF32}));
  const unsigned short empty16[] = {0, 0x41, 0};
  const wchar_t empty32[] = {0, L'A', 0};
  EXPECT_EQ(take(UnicodeCString2RB(empty16)), nil);
  EXPECT_EQ(take(UnicodeCString2RB(empty32)), nil);
  EXPECT_EQ(take(UnicodeCString2RB(static_cast<const unsigned short*>(nullptr))), nil);
  EXPECT_EQ(take(UnicodeCString2RB(static_cast<const wchar_t*>(nullptr))), nil);
  EXPECT_EQ(host.callCount("REALBuildString"), 2);
}

TEST_F(StringsTest, ConvertStringFastHandsBackTheSameStringWhenItsBytesServe) {
  struct Case { uint32_t own, wanted; };
  const Case same[] = {{kEncodingASCII, kEncodingUTF8},          {kEncodingASCII, kEncodingMacRoman},
                       {kEncodingASCII, kEncodingWindowsLatin1}, {kEncodingUTF16, kEncodingUTF16},
                       {kEncodingUTF8, kEncodingUTF8},           {0x1234, 0x1234}};
  for (auto c : same) {
    REALstringStruct* s = host.newString("abc", c.own);
    host.clearEvents();
    EXPECT_EQ(REALConvertStringFast(s, c.wanted), s);
    EXPECT_EQ(host.locksOf(s), 1);
    EXPECT_EQ(host.callCount("REALConvertString"), 0);  // one lock, no copy
    EXPECT_EQ(host.callCount("REALLockString"), 1);
    EXPECT_EQ(reinterpret_cast<sim::HostString*>(s)->encoding, c.own);  // keeps its own label
    REALUnlockString(s);
  }
  host.clearEvents();
  EXPECT_EQ(REALConvertStringFast(nullptr, kEncodingUTF8), nullptr);
  EXPECT_TRUE(host.events().empty());
}

TEST_F(StringsTest, ConvertStringFastConvertsEverythingElseThroughTheHost) {
  // Plain ASCII bytes labelled UTF-8 still go to the host when ASCII is wanted.
  REALstringStruct* utf8 = host.newString("abc", kEncodingUTF8);
  EXPECT_EQ(take(REALConvertStringFast(utf8, kEncodingASCII)), (Built{"abc", kEncodingASCII}));
  EXPECT_EQ(host.callCount("REALConvertString"), 1);
  // Real conversions.
  REALstringStruct* utf16 = host.newString(std::string("c\0a\0f\0\xE9\0", 8), kEncodingUTF16);
  EXPECT_EQ(take(REALConvertStringFast(utf16, kEncodingUTF8)), (Built{"caf\xC3\xA9", kEncodingUTF8}));
  REALstringStruct* latin1 = host.newString("caf\xE9", kEncodingWindowsLatin1);
  EXPECT_EQ(take(REALConvertStringFast(latin1, kEncodingMacRoman)), (Built{"caf\x8E", kEncodingMacRoman}));
  // Text that the wanted encoding cannot hold gives nil.
  REALstringStruct* accented = host.newString("caf\xC3\xA9", kEncodingUTF8);
  EXPECT_EQ(take(REALConvertStringFast(accented, kEncodingASCII)), nil);
}

TEST_F(StringsTest, LowestEncodingLooksAtExactlyTheStringsBytes) {
  struct Case { std::string bytes; uint32_t own, expected; };
  const Case cases[] = {
      {"", kEncodingUTF8, kEncodingASCII},
      {"plain", kEncodingUTF8, kEncodingASCII},
      {std::string("a\0b", 3), kEncodingWindowsLatin1, kEncodingASCII},
      {"caf\xE9", kEncodingWindowsLatin1, kEncodingWindowsLatin1},
      {"\xE9", kEncodingMacRoman, kEncodingMacRoman},
      {std::string(1000, 'a') + "\xC3\xA9" + std::string(77, 'b'), kEncodingUTF8, kEncodingUTF8},
      {std::string(4096, 'a') + "\x80", kEncodingUTF8, kEncodingUTF8},
      {std::string(4096 + 63, 'a'), kEncodingUTF8, kEncodingASCII},
      {"caf\xE9", kEncodingUTF16, kEncodingUTF16},
      {"abc", kEncodingUTF32, kEncodingUTF32},
      {"abc", kEncodingASCII, kEncodingASCII},
  };
  for (auto& c : cases) {
    // Against a guard page: a read past the length would fault.
    REALstringStruct* s = host.newGuardedString(c.bytes, c.own);
    EXPECT_EQ(REALGetLowestStringEncoding(s), c.expected) << c.bytes.size() << " bytes labelled " << c.own;
  }
  EXPECT_EQ(REALGetLowestStringEncoding(nullptr), kEncodingASCII);
  EXPECT_TRUE(host.events().empty());  // no host call, no lock
}

TEST_F(StringsTest, AHighByteAnywhereWithinTheLengthCounts) {
  // Every length that the short runs tell apart (1 to 3 bytes, up to 8, 16 and 32), the first
  // long runs, and a few past the block counts' edges.
  std::vector<size_t> lengths;
  for (size_t length = 1; length <= 70; ++length) lengths.push_back(length);
  for (size_t length : {100u, 128u, 129u, 256u, 257u, 300u}) lengths.push_back(length);
  for (size_t length : lengths) {
    std::string bytes(length, 0x7F);
    ASSERT_EQ(REALGetLowestStringEncoding(host.newGuardedString(bytes, kEncodingUTF8)), kEncodingASCII) << length;
    for (size_t at = 0; at < length; ++at) {
      bytes[at] = char(0x80);
      REALstringStruct* s = host.newGuardedString(bytes, kEncodingUTF8);
      ASSERT_EQ(REALGetLowestStringEncoding(s), kEncodingUTF8) << "length " << length << ", high byte at " << at;
      bytes[at] = 0x7F;
    }
  }
}

TEST_F(StringsTest, FourCharacterCodesReadBackFromStrings) {
  struct Case { std::string bytes; uint32_t expected; };
  const Case cases[] = {{"ABCD", 0x41424344}, {"ABCDEF", 0x41424344}, {"AB", 0x41422020},
                        {"ABC", 0x41424320},  {"", 0x20202020}};
  for (auto& c : cases) {
    REALstringStruct* s = host.newGuardedString(c.bytes, kEncodingASCII);
    EXPECT_EQ(REALstringToOSType(s), c.expected) << c.bytes;
  }
  EXPECT_EQ(REALstringToOSType(nullptr), 0x20202020u);
  // A UTF-8 text is read in MacRoman: e-acute is 0x8E there.
  REALstringStruct* accented = host.newString("\xC3\xA9t\xC3\xA9", kEncodingUTF8);
  EXPECT_EQ(REALstringToOSType(accented), 0x8E748E20u);
}

TEST_F(StringsTest, WithoutAConversionAFourCharacterCodeComesFromTheStringsOwnBytes) {
  host.hide("REALConvertString");
  REALstringStruct* s = host.newGuardedString("\xC3\xA9t", kEncodingUTF8);
  EXPECT_EQ(REALstringToOSType(s), 0xC3A97420u);
  EXPECT_EQ(host.callCount("REALUnlockString"), 0);
  EXPECT_EQ(REALstringToOSType(nullptr), 0x20202020u);
}

// Nil or null input: exactly the host calls each helper makes, with their arguments, and what it
// answers. Only the four-character code asks the host, for nil in MacRoman, once.
TEST_F(StringsTest, OnNilInputEachHelperMakesExactlyTheseHostCalls) {
  struct Case {
    const char* what;
    std::function<uint32_t()> call;
    uint32_t result;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"REALBuildUnicodeString", [] { return word(REALBuildUnicodeString(nullptr, 3, kEncodingUTF8)); }, 0, {}},
      {"CString2RBmax with a limit", [] { return word(CString2RBmax(nullptr, kEncodingUTF8, 5)); }, 0, {}},
      {"CString2RBmax without", [] { return word(CString2RBmax(nullptr, kEncodingUTF8, 0)); }, 0, {}},
      {"UnicodeCString2RB, 16-bit", [] { return word(UnicodeCString2RB(static_cast<const unsigned short*>(nullptr))); }, 0, {}},
      {"UnicodeCString2RB, wchar_t", [] { return word(UnicodeCString2RB(static_cast<const wchar_t*>(nullptr))); }, 0, {}},
      {"REALConvertStringFast", [] { return word(REALConvertStringFast(nullptr, kEncodingASCII)); }, 0, {}},
      {"REALGetLowestStringEncoding", [] { return uint32_t(REALGetLowestStringEncoding(nullptr)); }, kEncodingASCII, {}},
      {"REALstringToOSType", [] { return uint32_t(REALstringToOSType(nullptr)); }, 0x20202020u,
       {"REALConvertString(nil, 0x0) -> 0x0"}},
  };
  for (const Case& c : cases) {
    host.clearEvents();
    EXPECT_EQ(c.call(), c.result) << c.what;
    EXPECT_EQ(shownCalls(host), c.calls) << c.what;
  }
}
