// The interface's numbers: the library's header against the literal table, and the string helpers
// seen through raw string words and literal codes, so that the simulated host is not the only witness.
// The word positions of records and host objects are pinned by the headers' own static_asserts;
// the raw words here (and in raw_records_test.cpp) show a wrong one that the asserts agree with.
#include <string.h>

#include "tests/library/interface_numbers.h"
#include "tests/library/library_fixtures.h"

namespace {

struct Number {
  const char* name;
  double header, literal;
};
const Number kNumbers[] = {
    {"kEncodingMacRoman", kEncodingMacRoman, iface::kMacRoman},
    {"kEncodingUTF16", kEncodingUTF16, iface::kUTF16},
    {"kEncodingWindowsLatin1", kEncodingWindowsLatin1, iface::kWindowsLatin1},
    {"kEncodingASCII", kEncodingASCII, iface::kASCII},
    {"kEncodingUTF8", kEncodingUTF8, iface::kUTF8},
    {"kEncodingUTF32", kEncodingUTF32, iface::kUTF32},
    {"kConsoleRequestA", kConsoleRequestA, iface::kRequestA},
    {"kConsoleRequestB", kConsoleRequestB, iface::kRequestB},
    {"kConsoleFlagA", kConsoleFlagA, iface::kFlagA},
    {"kConsoleFlagB", kConsoleFlagB, iface::kFlagB},
    {"kConsoleFlagsMinVersion", kConsoleFlagsMinVersion, iface::kFlagsMinVersion},
    {"kPluginInterfaceVersion", kPluginInterfaceVersion, iface::kInterfaceVersion},
    {"kArrayTypeInt64", kArrayTypeInt64, iface::hostArray::kInt64},
    {"kArrayTypeInteger", kArrayTypeInteger, iface::hostArray::kInteger},
    {"kArrayTypeBoolean", kArrayTypeBoolean, iface::hostArray::kBoolean},
    {"kArrayTypeSingle", kArrayTypeSingle, iface::hostArray::kSingle},
    {"kArrayTypeDouble", kArrayTypeDouble, iface::hostArray::kDouble},
    {"kArrayTypeString", kArrayTypeString, iface::hostArray::kString},
    {"kArrayTypeObject", kArrayTypeObject, iface::hostArray::kObject},
};

// A host string as raw words, made here and not by the simulated host.
struct RawString {
  uint32_t words[8] = {0xAAAA0000, 0, 0xAAAA0002, 0, 0, 0xAAAA0005, 0xAAAA0006, 0xAAAA0007};
  RawString(const void* buffer, int32_t length, uint32_t encoding) {
    words[iface::hostString::kBuffer] = word(buffer);
    words[iface::hostString::kLength] = uint32_t(length);
    words[iface::hostString::kEncoding] = encoding;
  }
  REALstringStruct* handle() { return reinterpret_cast<REALstringStruct*>(words); }
};
// Its buffer: a lead byte that is not text, then the text and a NUL.
std::string bufferOf(const std::string& text) { return "\x01" + text + std::string(1, '\0'); }

// The label the host was asked to give the last string it built.
uint64_t lastLabel(const sim::Host& host) {
  uint64_t label = ~0ull;
  for (auto& c : host.calls())
    if (c.name == "REALSetStringEncoding") label = c.args.at(1);
  return label;
}

}  // namespace

TEST(InterfaceNumbers, TheLibrarysHeaderHoldsTheInterfacesNumbers) {
  for (auto& n : kNumbers) EXPECT_EQ(n.header, n.literal) << n.name;
}

class LiteralCodesTest : public StartedLibraryTest {};

TEST_F(LiteralCodesTest, TheLowestEncodingOfRawStringWordsFollowsTheLiteralCodes) {
  struct Case { std::string text; uint32_t label, expected; };
  const Case cases[] = {
      {"plain", iface::kMacRoman, iface::kASCII},       {"plain", iface::kWindowsLatin1, iface::kASCII},
      {"plain", iface::kUTF8, iface::kASCII},           {"plain", iface::kASCII, iface::kASCII},
      {"plain", iface::kUTF16, iface::kUTF16},          {"plain", iface::kUTF32, iface::kUTF32},
      {"caf\xE9", iface::kWindowsLatin1, iface::kWindowsLatin1},
      {"caf\xC3\xA9", iface::kUTF8, iface::kUTF8},      {"\x8E", iface::kMacRoman, iface::kMacRoman},
  };
  for (auto& c : cases) {
    std::string buffer = bufferOf(c.text);
    RawString string(buffer.data(), int32_t(c.text.size()), c.label);
    EXPECT_EQ(REALGetLowestStringEncoding(string.handle()), c.expected) << c.text << " labelled 0x" << std::hex << c.label;
  }
  EXPECT_TRUE(host.events().empty());
}

TEST_F(LiteralCodesTest, NegativeLengthWordsReadNoByte) {
  host.hide("REALConvertString");  // the code is then read from the string's own bytes
  auto* unreadable = static_cast<const char*>(unreadablePage());
  for (int32_t length : {-1, -4, INT32_MIN}) {
    RawString string(unreadable, length, iface::kUTF8);
    EXPECT_EQ(REALGetLowestStringEncoding(string.handle()), iface::kASCII) << length;
    EXPECT_EQ(REALstringToOSType(string.handle()), 0x20202020u) << length;
  }
}

TEST_F(LiteralCodesTest, HelpersLabelTheirStringsWithTheLiteralCodes) {
  const unsigned short utf16[] = {'A', 0};
  const wchar_t utf32[] = {L'A', 0};
  struct Case { const char* what; std::function<REALstringStruct*()> build; uint64_t label; };
  const Case cases[] = {
      {"UnicodeCString2RB(16-bit units)", [&] { return UnicodeCString2RB(utf16); }, iface::kUTF16},
      {"UnicodeCString2RB(wchar_t units)", [&] { return UnicodeCString2RB(utf32); }, iface::kUTF32},
      {"REALBuildOSTypeString(ASCII bytes)", [] { return REALBuildOSTypeString(0x41424344); }, iface::kASCII},
      {"REALBuildOSTypeString(a high byte)", [] { return REALBuildOSTypeString(0x41C24344); }, iface::kMacRoman},
      {"CString2RBmax", [] { return CString2RBmax("a", iface::kWindowsLatin1, 0); }, iface::kWindowsLatin1},
  };
  for (auto& c : cases) {
    host.clearEvents();
    REALstringStruct* string = c.build();
    EXPECT_EQ(lastLabel(host), c.label) << c.what;
    REALUnlockString(string);
  }
  host.clearEvents();
  RaiseRuntimeException("message");
  EXPECT_EQ(lastLabel(host), iface::kASCII) << "an exception's message";
}

TEST_F(LiteralCodesTest, ConversionsAskTheHostForTheLiteralCodes) {
  auto convertedTo = [&](std::function<void()> call) {
    host.clearEvents();
    call();
    for (auto& c : host.calls())
      if (c.name == "REALConvertString") return c.args.at(1);
    return ~0ull;
  };
  REALstringStruct* latin1 = host.newString("caf\xE9", iface::kWindowsLatin1);
  EXPECT_EQ(convertedTo([&] { ::testing::internal::CaptureStderr(); DebugLog(latin1);
                              ::testing::internal::GetCapturedStderr(); }), iface::kUTF8);
  EXPECT_EQ(convertedTo([&] { REALstringToOSType(latin1); }), iface::kMacRoman);

  // An ASCII string serves as it is where ASCII is a subset of the wanted encoding, and only there.
  REALstringStruct* ascii = host.newString("abc", iface::kASCII);
  struct Case { uint32_t wanted; bool same; };
  for (Case c : {Case{iface::kMacRoman, true}, Case{iface::kWindowsLatin1, true}, Case{iface::kUTF8, true},
                 Case{iface::kASCII, true}, Case{iface::kUTF16, false}, Case{iface::kUTF32, false}}) {
    REALstringStruct* got = REALConvertStringFast(ascii, c.wanted);
    EXPECT_EQ(got == ascii, c.same) << "wanted 0x" << std::hex << c.wanted;
    REALUnlockString(got);
  }
}
