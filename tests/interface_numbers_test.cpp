// The interface's numbers: the library's header against the literal table, and the library seen
// through raw words and literal codes, so that the simulated host is not the only witness.
#include <math.h>
#include <string.h>

#include "graphics_extension/rotated_text.h"
#include "tests/interface_numbers.h"
#include "tests/plugin_fixture.h"

namespace {

// One row of the table: a value as the library's header gives it and the same value written out
// literally. Both are doubles because a double holds a 32-bit code, an offset or a version number
// without rounding, so one exact comparison serves them alike.
struct Number {
  const char* name;
  double header, literal;
};
// The literal side counts record positions in 32-bit words while sizeof and offsetof count bytes,
// hence the factor 4: a field in word 3 must lie at byte 12. A field moved or resized in the
// header then shows up as a differing row.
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
    {"sizeof(REALclassDefinition)", sizeof(REALclassDefinition), 4 * iface::classRecord::kWords},
    {"REALclassDefinition::interfaceVersion", offsetof(REALclassDefinition, interfaceVersion), 4 * iface::classRecord::kInterfaceVersion},
    {"REALclassDefinition::className", offsetof(REALclassDefinition, className), 4 * iface::classRecord::kClassName},
    {"REALclassDefinition::instanceDataSize", offsetof(REALclassDefinition, instanceDataSize), 4 * iface::classRecord::kInstanceDataSize},
    {"REALclassDefinition::propertyEntries", offsetof(REALclassDefinition, propertyEntries), 4 * iface::classRecord::kPropertyEntries},
    {"REALclassDefinition::propertyCount", offsetof(REALclassDefinition, propertyCount), 4 * iface::classRecord::kPropertyCount},
    {"REALclassDefinition::methodEntries", offsetof(REALclassDefinition, methodEntries), 4 * iface::classRecord::kMethodEntries},
    {"REALclassDefinition::methodCount", offsetof(REALclassDefinition, methodCount), 4 * iface::classRecord::kMethodCount},
    {"REALclassDefinition::classFlags", offsetof(REALclassDefinition, classFlags), 4 * iface::classRecord::kClassFlags},
    {"REALclassDefinition::secondPropertyEntries", offsetof(REALclassDefinition, secondPropertyEntries), 4 * iface::classRecord::kSecondPropertyEntries},
    {"REALclassDefinition::secondPropertyCount", offsetof(REALclassDefinition, secondPropertyCount), 4 * iface::classRecord::kSecondPropertyCount},
    {"REALclassDefinition::secondMethodEntries", offsetof(REALclassDefinition, secondMethodEntries), 4 * iface::classRecord::kSecondMethodEntries},
    {"REALclassDefinition::secondMethodCount", offsetof(REALclassDefinition, secondMethodCount), 4 * iface::classRecord::kSecondMethodCount},
    {"sizeof(REALmethodDefinition)", sizeof(REALmethodDefinition), 4 * iface::methodRecord::kWords},
    {"REALmethodDefinition::function", offsetof(REALmethodDefinition, function), 4 * iface::methodRecord::kFunction},
    {"REALmethodDefinition::declaration", offsetof(REALmethodDefinition, declaration), 4 * iface::methodRecord::kDeclaration},
    {"REALmethodDefinition::flags", offsetof(REALmethodDefinition, flags), 4 * iface::methodRecord::kFlags},
    {"sizeof(REALpropertyDefinition)", sizeof(REALpropertyDefinition), 4 * iface::propertyEntry::kWords},
    {"REALpropertyDefinition::flags", offsetof(REALpropertyDefinition, flags), 4 * iface::propertyEntry::kFlags},
    {"REALcontrol::instanceDataSize", offsetof(REALcontrol, instanceDataSize), 4 * iface::controlRecord::kInstanceDataSize},
    {"host string buffer", offsetof(rb::HostStringFields, buffer), 4 * iface::hostString::kBuffer},
    {"host string length", offsetof(rb::HostStringFields, length), 4 * iface::hostString::kLength},
    {"host string encoding", offsetof(rb::HostStringFields, encoding), 4 * iface::hostString::kEncoding},
    {"host array elements", offsetof(rb::HostArrayFields, elements), 4 * iface::hostArray::kElements},
};

// A host string as raw words, made here and not by the simulated host.
struct RawString {
  // The words that the constructor does not set keep recognisable non-zero patterns, so a helper
  // that took its buffer, length or encoding from the wrong word would get a conspicuous value
  // rather than a plausible zero.
  uint32_t words[8] = {0xAAAA0000, 0, 0xAAAA0002, 0, 0, 0xAAAA0005, 0xAAAA0006, 0xAAAA0007};
  // The buffer is pointed at, not copied, so it must outlive this object. A negative length keeps
  // its bit pattern: -1 is stored as 0xFFFFFFFF.
  RawString(const void* buffer, int32_t length, uint32_t encoding) {
    words[iface::hostString::kBuffer] = word(buffer);
    words[iface::hostString::kLength] = uint32_t(length);
    words[iface::hostString::kEncoding] = encoding;
  }
  // The handle is the address of this object's own words. It is good only while the object lives,
  // and the tests do not unlock it, since the host did not make it.
  REALstringStruct* handle() { return reinterpret_cast<REALstringStruct*>(words); }
};
// Its buffer: a lead byte that is not text, then the text and a NUL.
std::string bufferOf(const std::string& text) { return "\x01" + text + std::string(1, '\0'); }

// The label the host was asked to give the last string it built.
uint64_t lastLabel(const sim::Host& host) {
  // The answer when no label was given: 64 set bits, which no 32-bit encoding code equals. The
  // loop runs on past a match, so a later call replaces an earlier one.
  uint64_t label = ~0ull;
  for (auto& c : host.calls())
    if (c.name == "REALSetStringEncoding") label = c.args.at(1);
  return label;
}

}  // namespace

// The comparison is exact, and EXPECT lets the loop go on after a mismatch, so one run names every
// row that differs.
TEST(InterfaceNumbers, TheLibrarysHeaderHoldsTheInterfacesNumbers) {
  for (auto& n : kNumbers) EXPECT_EQ(n.header, n.literal) << n.name;
}

// Text whose bytes are all below 0x80 is reported as ASCII under the Mac, Latin-1, UTF-8 and ASCII
// labels. One byte above that keeps the label, and the UTF-16 and UTF-32 labels stay even for the
// same plain bytes.
TEST_F(StartedPluginTest, TheLowestEncodingOfRawStringWordsFollowsTheLiteralCodes) {
  struct Case { std::string text; uint32_t label, expected; };
  const Case cases[] = {
      {"plain", iface::kMacRoman, iface::kASCII},       {"plain", iface::kWindowsLatin1, iface::kASCII},
      {"plain", iface::kUTF8, iface::kASCII},           {"plain", iface::kASCII, iface::kASCII},
      {"plain", iface::kUTF16, iface::kUTF16},          {"plain", iface::kUTF32, iface::kUTF32},
      {"caf\xE9", iface::kWindowsLatin1, iface::kWindowsLatin1},
      {"caf\xC3\xA9", iface::kUTF8, iface::kUTF8},      {"\x8E", iface::kMacRoman, iface::kMacRoman},
  };
  for (auto& c : cases) {
    // A named variable, because the raw string points into it until the end of the round. The
    // length passed next leaves out the lead byte and the NUL: "caf\xE9" makes a buffer of 6 bytes
    // with length 4.
    std::string buffer = bufferOf(c.text);
    RawString string(buffer.data(), int32_t(c.text.size()), c.label);
    EXPECT_EQ(REALGetLowestStringEncoding(string.handle()), c.expected) << c.text << " labelled 0x" << std::hex << c.label;
  }
  // No recorded event means the answers came from the raw words themselves, without asking the
  // host.
  EXPECT_TRUE(host.events().empty());
}

TEST_F(StartedPluginTest, NegativeLengthWordsReadNoByte) {
  host.hide("REALConvertString");  // the code is then read from the string's own bytes
  // Reading from this page would end the test process, so merely getting past the calls shows that
  // the buffer was left alone.
  auto* unreadable = static_cast<const char*>(unreadablePage());
  // -4 has the magnitude of a whole four-byte code, and INT32_MIN has no positive counterpart in
  // 32 bits, so code that negated the length or took its absolute value would go astray here.
  for (int32_t length : {-1, -4, INT32_MIN}) {
    RawString string(unreadable, length, iface::kUTF8);
    EXPECT_EQ(REALGetLowestStringEncoding(string.handle()), iface::kASCII) << length;
    // A negative length counts as empty text: ASCII for the encoding, and a four-character code
    // made up of four spaces (0x20 each).
    EXPECT_EQ(REALstringToOSType(string.handle()), 0x20202020u) << length;
  }
}

TEST_F(StartedPluginTest, HelpersLabelTheirStringsWithTheLiteralCodes) {
  const unsigned short utf16[] = {'A', 0};
  const wchar_t utf32[] = {L'A', 0};
  struct Case { const char* what; std::function<REALstringStruct*()> build; uint64_t label; };
  // The two OSType rows differ in one byte: 0x41424344 is "ABCD", all ASCII, while 0xC2 in the
  // other lies above 0x7F, so ASCII can no longer label it and Mac Roman is expected.
  const Case cases[] = {
      {"UnicodeCString2RB(16-bit units)", [&] { return UnicodeCString2RB(utf16); }, iface::kUTF16},
      {"UnicodeCString2RB(wchar_t units)", [&] { return UnicodeCString2RB(utf32); }, iface::kUTF32},
      {"REALBuildOSTypeString(ASCII bytes)", [] { return REALBuildOSTypeString(0x41424344); }, iface::kASCII},
      {"REALBuildOSTypeString(a high byte)", [] { return REALBuildOSTypeString(0x41C24344); }, iface::kMacRoman},
      {"CString2RBmax", [] { return CString2RBmax("a", iface::kWindowsLatin1, 0); }, iface::kWindowsLatin1},
  };
  for (auto& c : cases) {
    // Without this, a helper that set no label would be judged by the label of the row before it.
    host.clearEvents();
    REALstringStruct* string = c.build();
    EXPECT_EQ(lastLabel(host), c.label) << c.what;
    REALUnlockString(string);
  }
  // Cleared again, so that the label found can come only from the exception's message and not from
  // the last row's string.
  host.clearEvents();
  RaiseRuntimeException("message");
  EXPECT_EQ(lastLabel(host), iface::kASCII) << "an exception's message";
}

TEST_F(StartedPluginTest, ConversionsAskTheHostForTheLiteralCodes) {
  // Runs the call on an emptied record and gives the encoding asked for in the first
  // REALConvertString, or 64 set bits when no conversion was requested.
  auto convertedTo = [&](std::function<void()> call) {
    host.clearEvents();
    call();
    for (auto& c : host.calls())
      if (c.name == "REALConvertString") return c.args.at(1);
    return ~0ull;
  };
  // The byte 0xE9 is not ASCII, so the text cannot pass unconverted into UTF-8 or Mac Roman and
  // both calls below have to ask the host.
  REALstringStruct* latin1 = host.newString("caf\xE9", iface::kWindowsLatin1);
  // The log text goes to standard error. It is captured and dropped, since only the requested
  // encoding matters here.
  EXPECT_EQ(convertedTo([&] { ::testing::internal::CaptureStderr(); DebugLog(latin1);
                              ::testing::internal::GetCapturedStderr(); }), iface::kUTF8);
  EXPECT_EQ(convertedTo([&] { REALstringToOSType(latin1); }), iface::kMacRoman);

  // An ASCII string serves as it is where ASCII is a subset of the wanted encoding, and only there.
  REALstringStruct* ascii = host.newString("abc", iface::kASCII);
  struct Case { uint32_t wanted; bool same; };
  for (Case c : {Case{iface::kMacRoman, true}, Case{iface::kWindowsLatin1, true}, Case{iface::kUTF8, true},
                 Case{iface::kASCII, true}, Case{iface::kUTF16, false}, Case{iface::kUTF32, false}}) {
    // Handles are compared, not contents: the same handle means that no new string was made.
    // UTF-16 and UTF-32 need wider units than ASCII's single bytes, so there a different string
    // must come back.
    REALstringStruct* got = REALConvertStringFast(ascii, c.wanted);
    EXPECT_EQ(got == ascii, c.same) << "wanted 0x" << std::hex << c.wanted;
    // Unlocked even when it is the handle passed in: the result is the caller's to release in both
    // cases, and `ascii` must still be usable in the next round.
    REALUnlockString(got);
  }
}

namespace {

// Built on the fixture that has not started the plug-in yet, so a test can first choose the host's
// version or hide host functions and then call start().
class RawRecordTest : public PluginTest {
 protected:
  void startOnHostVersion(double version) {
    // Set before start(), so that the plug-in finds this version whether it asks while starting or
    // later.
    host.hostVersion = version;
    start();
  }
};

// Every word a distinct pattern without request bits, so that any stray write shows.
template <size_t N>
void fill(uint32_t (&words)[N], uint32_t base) {
  // The array's length comes from its type, so the loop cannot outrun it. With base 0x1000, word 3
  // becomes 0x1003.
  for (size_t i = 0; i < N; ++i) words[i] = base + uint32_t(i);
}

// A class record and its four tables as raw words, each flags word holding requests.
struct RawClass {
  // The members are arrays of 32-bit words and nothing else, so there is no padding between them;
  // the byte comparison and the printing below rely on that.
  uint32_t record[iface::classRecord::kWords];
  uint32_t methods[2][iface::methodRecord::kWords];
  uint32_t secondMethods[1][iface::methodRecord::kWords];
  uint32_t properties[3][iface::propertyEntry::kWords];
  uint32_t secondProperties[2][iface::propertyEntry::kWords];
  RawClass() {
    // The patterns go in first and the meaningful words are written over them afterwards. The
    // words left over must come through a call unchanged.
    fill(record, 0x1000);
    for (auto* table : {&methods[0][0], &methods[1][0], &secondMethods[0][0]}) {
      for (int i = 0; i < iface::methodRecord::kWords; ++i) table[i] = 0x2000 + uint32_t(i);
      // The extra bit 0x1 asks for nothing, so it shows whether the other flags survive when the
      // answer is added. Methods ask for B, the class record for A and properties for both, which
      // would expose mixed-up answers.
      table[iface::methodRecord::kFlags] = iface::kRequestB | 0x1;
    }
    for (auto* entry : {&properties[0][0], &properties[1][0], &properties[2][0], &secondProperties[0][0], &secondProperties[1][0]}) {
      for (int i = 0; i < iface::propertyEntry::kWords; ++i) entry[i] = 0x3000 + uint32_t(i);
      entry[iface::propertyEntry::kFlags] = iface::kRequestA | iface::kRequestB;
    }
    using namespace iface::classRecord;
    record[kClassFlags] = iface::kRequestA;
    // The record points at the tables inside this very object. A copy of the object still points
    // at the original's tables, so a copy is fit for comparing but not for handing to the library.
    record[kMethodEntries] = word(methods), record[kMethodCount] = 2;
    record[kSecondMethodEntries] = word(secondMethods), record[kSecondMethodCount] = 1;
    record[kPropertyEntries] = word(properties), record[kPropertyCount] = 3;
    record[kSecondPropertyEntries] = word(secondProperties), record[kSecondPropertyCount] = 2;
  }
  // What the record looks like with every request answered.
  RawClass answered() const {
    // Copying, rather than building a second RawClass, keeps the table addresses in the record
    // equal to the original's; a newly built one would hold its own addresses and could not
    // compare equal.
    RawClass out = *this;
    // The answer is added beside the request bit, which stays set.
    out.record[iface::classRecord::kClassFlags] |= iface::kFlagA;
    for (auto* table : {&out.methods[0][0], &out.methods[1][0], &out.secondMethods[0][0]})
      table[iface::methodRecord::kFlags] |= iface::kFlagB;
    for (auto* entry : {&out.properties[0][0], &out.properties[1][0], &out.properties[2][0],
                        &out.secondProperties[0][0], &out.secondProperties[1][0]})
      entry[iface::propertyEntry::kFlags] |= iface::kFlagA | iface::kFlagB;
    return out;
  }
  REALclassDefinition* definition() { return reinterpret_cast<REALclassDefinition*>(record); }
  bool operator==(const RawClass& other) const { return memcmp(this, &other, sizeof *this) == 0; }
};

std::ostream& operator<<(std::ostream& out, const RawClass& c) {
  const uint32_t* words = c.record;
  for (size_t i = 0; i < sizeof c / 4; ++i) out << (i ? " " : "") << std::hex << words[i];
  return out;
}

}  // namespace

TEST_F(RawRecordTest, FromTheLiteralVersionTheLiteralRequestBitsGainTheLiteralFlags) {
  // Exactly the minimum version, so the bound itself must already count as supported.
  startOnHostVersion(iface::kFlagsMinVersion);
  RawClass raw;
  // Worked out before the call, while the flags still hold bare requests.
  const RawClass expected = raw.answered();
  FixConsoleFlags(raw.definition());
  EXPECT_EQ(raw, expected);

  uint32_t methods[3][iface::methodRecord::kWords];
  uint32_t expectedMethods[3][iface::methodRecord::kWords];
  // The three rows are filled as one run of words. The 12 is written out by hand, so it has to
  // follow if the number of words in a method record changes.
  fill(reinterpret_cast<uint32_t(&)[12]>(methods), 0x4000);
  const uint32_t requests[3] = {iface::kRequestA, iface::kRequestB, iface::kRequestA | iface::kRequestB};
  const uint32_t answers[3] = {iface::kFlagA, iface::kFlagB, iface::kFlagA | iface::kFlagB};
  for (int i = 0; i < 3; ++i) methods[i][iface::methodRecord::kFlags] = requests[i];
  // Copied once the requests are in place and before the library sees the table; the expected
  // answers are then added to the copy, row by row.
  memcpy(expectedMethods, methods, sizeof methods);
  for (int i = 0; i < 3; ++i) expectedMethods[i][iface::methodRecord::kFlags] |= answers[i];
  FixConsoleFlags(reinterpret_cast<REALmethodDefinition*>(methods), 3);
  EXPECT_EQ(memcmp(methods, expectedMethods, sizeof methods), 0);
  // Called without a count, on row 0, which already has its answer: nothing more may change there
  // or in the rows after it.
  FixConsoleFlags(reinterpret_cast<REALmethodDefinition*>(methods[0]));
  EXPECT_EQ(memcmp(methods, expectedMethods, sizeof methods), 0) << "twice is once";
}

TEST_F(RawRecordTest, JustBelowTheLiteralVersionNoWordChanges) {
  // nextafter gives the largest double below the minimum, so a comparison that rounded or allowed
  // a tolerance would fail here.
  startOnHostVersion(nextafter(iface::kFlagsMinVersion, 0.0));
  RawClass raw;
  const RawClass before = raw;
  FixConsoleFlags(raw.definition());
  // The tables are also passed directly, as an array and as a single record, because the version
  // must hold back these forms of the call as well as the one that starts from the class record.
  FixConsoleFlags(reinterpret_cast<REALmethodDefinition*>(raw.methods), 2);
  FixConsoleFlags(reinterpret_cast<REALmethodDefinition*>(raw.secondMethods[0]));
  EXPECT_EQ(raw, before);
}

TEST_F(RawRecordTest, ANullMethodTableWithACountLeavesTheOtherTablesAdjusted) {
  startOnHostVersion(iface::kFlagsMinVersion);
  RawClass raw;
  raw.record[iface::classRecord::kMethodEntries] = 0;
  // The count claims five rows behind a null pointer, so going by the count alone would read
  // through null.
  raw.record[iface::classRecord::kMethodCount] = 5;
  // Taken after the two words are overwritten, so that the expected record holds the null and the
  // 5 as well.
  RawClass expected = raw.answered();
  memcpy(expected.methods, raw.methods, sizeof raw.methods);  // not reached from the record
  FixConsoleFlags(raw.definition());
  EXPECT_EQ(raw, expected);
}

TEST_F(RawRecordTest, RegistrationRoundsOnlyTheInstanceSizeWord) {
  start();
  host.clearEvents();
  uint32_t classWords[iface::classRecord::kWords], expectedClass[iface::classRecord::kWords];
  fill(classWords, 0x5000);
  classWords[iface::classRecord::kInstanceDataSize] = 17;
  memcpy(expectedClass, classWords, sizeof classWords);
  // The size goes up to the next multiple of 16: 17 becomes 32 here, and 33 becomes 48 for the
  // control below.
  expectedClass[iface::classRecord::kInstanceDataSize] = 32;
  // The rounding is done in the caller's own record, which is why the test's array is compared
  // afterwards.
  MyREALRegisterClass(reinterpret_cast<REALclassDefinition*>(classWords));
  EXPECT_EQ(memcmp(classWords, expectedClass, sizeof classWords), 0);

  // The control record is the host's beyond its instance size: a run of words, word 2 rounded.
  uint32_t controlWords[16], expectedControl[16];
  fill(controlWords, 0x6000);
  controlWords[iface::controlRecord::kInstanceDataSize] = 33;
  memcpy(expectedControl, controlWords, sizeof controlWords);
  expectedControl[iface::controlRecord::kInstanceDataSize] = 48;
  MyREALRegisterControl(reinterpret_cast<REALcontrol*>(controlWords));
  EXPECT_EQ(memcmp(controlWords, expectedControl, sizeof controlWords), 0);

  auto calls = host.calls();
  ASSERT_EQ(calls.size(), 2u);
  // Each registration reaches the host as one call carrying the address of the caller's record,
  // not of an adjusted copy.
  EXPECT_EQ(calls[0].args, std::vector<uint64_t>{word(classWords)});
  EXPECT_EQ(calls[1].args, std::vector<uint64_t>{word(controlWords)});
  EXPECT_EQ(host.registeredInstanceSizes, (std::vector<uint32_t>{32, 48})) << "rounded before registration";
}

TEST_F(RawRecordTest, TheFallbacksFindTheElementVectorInWordTwoOfRawArrayWords) {
  // Both accessors are hidden before start(), so the plug-in cannot pick them up while starting
  // and has to reach the elements through the array's own words.
  host.hide("RuntimeArrayDirectGetGetProc");
  host.hide("RuntimeArrayDirectGetSetProc");
  start();
  host.clearEvents();
  double elements[3] = {0.25, -8.5, 0};
  // Word 2 is a placeholder until the next line stores the vector's address there; the others are
  // patterns that would make a bad pointer if used by mistake.
  uint32_t array[4] = {0xBBBB0000, 0xBBBB0001, 0, 0xBBBB0003};
  array[iface::hostArray::kElements] = word(elements);
  auto* handle = reinterpret_cast<REALarrayStruct*>(array);
  double out = 0;
  // Indexes count from 0, so index 1 is -8.5. Its sign and fraction would be lost if the value
  // passed through an unsigned or integer type.
  REALGetArrayValue(handle, 1, &out);
  EXPECT_EQ(out, -8.5);
  // Index 2 is the last element, and 1e10 does not fit in 32 bits, so a store of the wrong width
  // would show.
  REALSetArrayValue(handle, 2, 1e10);
  EXPECT_EQ(elements[2], 1e10);
  EXPECT_EQ(array[0], 0xBBBB0000u);
  EXPECT_EQ(array[3], 0xBBBB0003u);
  // An empty call list shows that both accesses went straight to memory.
  EXPECT_TRUE(host.calls().empty());
}
