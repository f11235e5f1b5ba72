// Definition records and host arrays as raw words laid out by the interface's numbers, so that a
// wrong word position in the library's header shows even where the header's static_asserts agree.
#include <math.h>
#include <string.h>

#include "tests/library/interface_numbers.h"
#include "tests/library/library_fixtures.h"

namespace {

class RawRecordTest : public UnstartedLibraryTest {
 protected:
  void startOnHostVersion(double version) {
    host.hostVersion = version;
    start();
  }
};

// Every word a distinct pattern without request bits, so that any stray write shows.
template <size_t N>
void fill(uint32_t (&words)[N], uint32_t base) {
  for (size_t i = 0; i < N; ++i) words[i] = base + uint32_t(i);
}

// A class record and its four tables as raw words, each flags word holding requests.
struct RawClass {
  uint32_t record[iface::classRecord::kWords];
  uint32_t methods[2][iface::methodRecord::kWords];
  uint32_t secondMethods[1][iface::methodRecord::kWords];
  uint32_t properties[3][iface::propertyEntry::kWords];
  uint32_t secondProperties[2][iface::propertyEntry::kWords];
  RawClass() {
    fill(record, 0x1000);
    for (auto* table : {&methods[0][0], &methods[1][0], &secondMethods[0][0]}) {
      for (int i = 0; i < iface::methodRecord::kWords; ++i) table[i] = 0x2000 + uint32_t(i);
      table[iface::methodRecord::kFlags] = iface::kRequestB | 0x1;
    }
    for (auto* entry : {&properties[0][0], &properties[1][0], &properties[2][0], &secondProperties[0][0], &secondProperties[1][0]}) {
      for (int i = 0; i < iface::propertyEntry::kWords; ++i) entry[i] = 0x3000 + uint32_t(i);
      entry[iface::propertyEntry::kFlags] = iface::kRequestA | iface::kRequestB;
    }
    using namespace iface::classRecord;
    record[kClassFlags] = iface::kRequestA;
    record[kMethodEntries] = word(methods), record[kMethodCount] = 2;
    record[kSecondMethodEntries] = word(secondMethods), record[kSecondMethodCount] = 1;
    record[kPropertyEntries] = word(properties), record[kPropertyCount] = 3;
    record[kSecondPropertyEntries] = word(secondProperties), record[kSecondPropertyCount] = 2;
  }
  // What the record looks like with every request answered.
  RawClass answered() const {
    RawClass out = *this;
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
  startOnHostVersion(iface::kFlagsMinVersion);
  RawClass raw;
  const RawClass expected = raw.answered();
  FixConsoleFlags(raw.definition());
  EXPECT_EQ(raw, expected);

  uint32_t methods[3][iface::methodRecord::kWords];
  uint32_t expectedMethods[3][iface::methodRecord::kWords];
  fill(reinterpret_cast<uint32_t(&)[12]>(methods), 0x4000);
  const uint32_t requests[3] = {iface::kRequestA, iface::kRequestB, iface::kRequestA | iface::kRequestB};
  const uint32_t answers[3] = {iface::kFlagA, iface::kFlagB, iface::kFlagA | iface::kFlagB};
  for (int i = 0; i < 3; ++i) methods[i][iface::methodRecord::kFlags] = requests[i];
  memcpy(expectedMethods, methods, sizeof methods);
  for (int i = 0; i < 3; ++i) expectedMethods[i][iface::methodRecord::kFlags] |= answers[i];
  FixConsoleFlags(reinterpret_cast<REALmethodDefinition*>(methods), 3);
  EXPECT_EQ(memcmp(methods, expectedMethods, sizeof methods), 0);
  FixConsoleFlags(reinterpret_cast<REALmethodDefinition*>(methods[0]));
  EXPECT_EQ(memcmp(methods, expectedMethods, sizeof methods), 0) << "twice is once";
}

TEST_F(RawRecordTest, JustBelowTheLiteralVersionNoWordChanges) {
  startOnHostVersion(nextafter(iface::kFlagsMinVersion, 0.0));
  RawClass raw;
  const RawClass before = raw;
  FixConsoleFlags(raw.definition());
  FixConsoleFlags(reinterpret_cast<REALmethodDefinition*>(raw.methods), 2);
  FixConsoleFlags(reinterpret_cast<REALmethodDefinition*>(raw.secondMethods[0]));
  EXPECT_EQ(raw, before);
}

TEST_F(RawRecordTest, ANullMethodTableWithACountLeavesTheOtherTablesAdjusted) {
  startOnHostVersion(iface::kFlagsMinVersion);
  RawClass raw;
  raw.record[iface::classRecord::kMethodEntries] = 0;
  raw.record[iface::classRecord::kMethodCount] = 5;
  RawClass expected = raw.answered();
  memcpy(expected.methods, raw.methods, sizeof raw.methods);  // not reached from the record
  FixConsoleFlags(raw.definition());
  EXPECT_EQ(raw, expected);
}

// Registers words as a record whose instance size is word index: that word alone is rounded.
template <typename Record, size_t N>
void expectOnlyWordRounded(void (*registerRecord)(Record*), uint32_t (&words)[N], int index, uint32_t size,
                           uint32_t rounded) {
  fill(words, 0x5000);
  words[index] = size;
  uint32_t expected[N];
  memcpy(expected, words, sizeof words);
  expected[index] = rounded;
  registerRecord(reinterpret_cast<Record*>(words));
  EXPECT_EQ(memcmp(words, expected, sizeof words), 0) << "word " << index;
}

TEST_F(RawRecordTest, RegistrationRoundsOnlyTheInstanceSizeWord) {
  start();
  host.clearEvents();
  uint32_t classWords[iface::classRecord::kWords];
  expectOnlyWordRounded(&MyREALRegisterClass, classWords, iface::classRecord::kInstanceDataSize, 17, 32);
  // The control record is the host's beyond its instance size: a run of words, word 2 rounded.
  uint32_t controlWords[16];
  expectOnlyWordRounded(&MyREALRegisterControl, controlWords, iface::controlRecord::kInstanceDataSize, 33, 48);

  auto calls = host.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, std::vector<uint64_t>{word(classWords)});
  EXPECT_EQ(calls[1].args, std::vector<uint64_t>{word(controlWords)});
  EXPECT_EQ(host.registeredInstanceSizes, (std::vector<uint32_t>{32, 48})) << "rounded before registration";
}

TEST_F(RawRecordTest, TheFallbacksFindTheElementVectorInWordTwoOfRawArrayWords) {
  host.hide("RuntimeArrayDirectGetGetProc");
  host.hide("RuntimeArrayDirectGetSetProc");
  start();
  host.clearEvents();
  double elements[3] = {0.25, -8.5, 0};
  uint32_t array[4] = {0xBBBB0000, 0xBBBB0001, 0, 0xBBBB0003};
  array[iface::hostArray::kElements] = word(elements);
  auto* handle = reinterpret_cast<REALarrayStruct*>(array);
  double out = 0;
  REALGetArrayValue(handle, 1, &out);
  EXPECT_EQ(out, -8.5);
  REALSetArrayValue(handle, 2, 1e10);
  EXPECT_EQ(elements[2], 1e10);
  EXPECT_EQ(array[0], 0xBBBB0000u);
  EXPECT_EQ(array[3], 0xBBBB0003u);
  EXPECT_TRUE(host.calls().empty());
}
