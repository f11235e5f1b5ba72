// Host arrays: plain wrappers, and insert, get and set through host procedures or the fallbacks.
#include <string.h>

#include <rbplugin/arrays.h>

#include <functional>
#include <map>

#include "tests/library/array_overloads.h"
#include "tests/library/pass_through_rows.h"

using sim::ElementType;

namespace {

template <typename T>
T elementAt(sim::Host& host, REALarrayStruct* array, size_t byteOffset) {
  T value;
  memcpy(&value, host.elements(array) + byteOffset, sizeof value);
  return value;
}

int marker;
const uint32_t kMarker = uint32_t(uintptr_t(&marker));
const std::vector<PassThroughRow> kPlainRows = {
    {"RuntimeUBound", [] { return uint32_t(REALGetArrayUBound(&marker)); }, {kMarker}},
    {"RuntimeArrayCreateSingleDimBoundedArray", [] { return word(REALCreateArray(REALArrayType(-3), -7)); }, {0xFFFFFFFD, 0xFFFFFFF9}},
    {"RuntimeDirectReadIntArray", [] { return uint32_t(REALGetArrayInt(reinterpret_cast<REALintArrayStruct*>(&marker), -1)); }, {kMarker, 0xFFFFFFFF}},
    {"RuntimeDirectReadStringArray", [] { return word(REALGetArrayString(reinterpret_cast<REALstringArrayStruct*>(&marker), 5)); }, {kMarker, 5}},
    {"RuntimeDirectReadObjectArray", [] { return word(REALGetArrayObject(reinterpret_cast<REALobjectArrayStruct*>(&marker), 6)); }, {kMarker, 6}},
};

}  // namespace

class ArraysTest : public StartedLibraryTest {};

TEST_F(ArraysTest, PlainArrayRowsPassTheirArgumentsAndResultsThroughUnchanged) {
  expectRowsPassThrough(host, kPlainRows);
}

// Each starts the library itself, on a host without the entries it tests.
class ArraysWithoutEntriesTest : public UnstartedLibraryTest {};

TEST_F(ArraysWithoutEntriesTest, PlainArrayRowsGiveZeroAndAskAgainWithoutTheirEntries) {
  host.hideAll();
  start();
  expectRowsUnresolved(host, kPlainRows);
}

TEST_F(ArraysTest, PlainArrayWrappersPassThrough) {
  REALarrayStruct* ints = host.newArray(ElementType::kInt32, 3);
  memcpy(host.elements(ints) + 8, "\x2A\0\0\0", 4);
  EXPECT_EQ(REALGetArrayUBound(ints), 2);
  EXPECT_EQ(REALGetArrayInt(reinterpret_cast<REALintArrayStruct*>(ints), 2), 42);
  REALarrayStruct* created = REALCreateArray(REALArrayType(ElementType::kDouble), 4);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(REALGetArrayUBound(created), 4);
  REALUnlockObject(reinterpret_cast<REALobjectStruct*>(created));

  REALarrayStruct* strings = host.newArray(ElementType::kString, 2);
  REALstringStruct* s = host.newString("x", kEncodingASCII);
  host.setElement(strings, 1, s);
  REALstringStruct* got = REALGetArrayString(reinterpret_cast<REALstringArrayStruct*>(strings), 1);
  EXPECT_EQ(got, s);
  REALUnlockString(got);
  EXPECT_EQ(host.calls()[2].args, (std::vector<uint64_t>{uint32_t(ElementType::kDouble), 4}));
}

TEST_F(ArraysWithoutEntriesTest, PlainArrayWrappersGiveZeroWithoutTheirEntries) {
  host.hideAll();
  start();
  REALarrayStruct* ints = host.newArray(ElementType::kInt32, 3);
  EXPECT_EQ(REALGetArrayUBound(ints), 0);
  EXPECT_EQ(REALCreateArray(REALArrayType(1), 3), nullptr);
  EXPECT_EQ(REALGetArrayInt(reinterpret_cast<REALintArrayStruct*>(ints), 0), 0);
  EXPECT_EQ(REALGetArrayString(nullptr, 0), nullptr);
  EXPECT_EQ(REALGetArrayObject(nullptr, 0), nullptr);
  EXPECT_TRUE(host.calls().empty());
}

TEST_F(ArraysTest, WithoutTheGetProviderADoubleIsReadFromTheVectorDirectly) {
  host.hide("RuntimeArrayDirectGetGetProc");
  REALarrayStruct* doubles = host.newArray(ElementType::kDouble, 4);
  const double values[4] = {0.5, 1.5, -2.25, 1e300};
  memcpy(host.elements(doubles), values, sizeof values);
  double out = 0;
  REALGetArrayValue(doubles, 2, &out);
  EXPECT_EQ(out, -2.25);  // the 8 bytes at byte 16
  REALGetArrayValue(doubles, 3, &out);
  EXPECT_EQ(out, 1e300);
  EXPECT_EQ(host.lookups("RuntimeArrayDirectGetGetProc"), 1);  // the fallback stays in the cell
  host.reveal("RuntimeArrayDirectGetGetProc");
  REALGetArrayValue(doubles, 0, &out);
  EXPECT_EQ(host.lookups("RuntimeArrayDirectGetGetProc"), 1);
  EXPECT_TRUE(host.calls().empty());
  long long wide = 0;
  REALGetArrayValue(doubles, 0, &wide);  // another overload decides at its own first call
  EXPECT_EQ(host.lookups("RuntimeArrayDirectGetGetProc"), 2);
}

TEST_F(ArraysTest, TheHostsProceduresGetTheirArgumentsInTheirOwnOrders) {
  REALarrayStruct* ints = host.newArray(ElementType::kInt32, 3);
  REALSetArrayValue(ints, 2, 77L);
  long out = 0;
  REALGetArrayValue(ints, 2, &out);
  REALInsertArrayValue(ints, 1, 5L);
  EXPECT_EQ(out, 77);
  EXPECT_EQ(REALGetArrayUBound(ints), 3);
  const uint64_t array = word(ints);
  std::vector<std::pair<std::string, std::vector<uint64_t>>> seen;
  for (auto& c : host.calls()) seen.emplace_back(c.name, c.args);
  EXPECT_EQ(seen[0], (std::pair<std::string, std::vector<uint64_t>>{"RuntimeArrayDirectGetSetProc", {array}}));
  EXPECT_EQ(seen[1], (std::pair<std::string, std::vector<uint64_t>>{"set procedure", {array, 77, 2}}));
  EXPECT_EQ(seen[3], (std::pair<std::string, std::vector<uint64_t>>{"get procedure", {array, 2}}));
  EXPECT_EQ(seen[5], (std::pair<std::string, std::vector<uint64_t>>{"insert procedure", {array, 1, 5}}));
}

namespace {

// An array of each get overload's element type: element 0 nil or 0x5A bytes, element 1 a handle
// (a string or an object, each with the element's own reference) or 0x5A bytes.
struct ArraysToRead {
  std::map<ElementType, REALarrayStruct*> arrays;
  REALstringStruct* string;
  REALobjectStruct* object;
  ArraysToRead(sim::Host& host) : string(host.newString("kept", kEncodingASCII)), object(host.newObject("Thing")) {
    for (const ArrayOverload& o : kArrayOverloads) {
      if (o.readIntoNull == nullptr || arrays.count(o.type)) continue;
      REALarrayStruct* array = arrays[o.type] = host.newArray(o.type, 2);
      if (o.type == ElementType::kString) host.setElement(array, 1, string);
      else if (o.type == ElementType::kObject) host.setElement(array, 1, object);
      else memset(host.elements(array), 0x5A, host.object(array).bytes.size());
    }
  }
  // Every get overload into a null out pointer, at both elements.
  void readIntoNull() {
    for (const ArrayOverload& o : kArrayOverloads)
      if (o.readIntoNull != nullptr)
        for (long index : {0L, 1L}) o.readIntoNull(arrays.at(o.type), index);
  }
};

}  // namespace

TEST_F(ArraysTest, ANullOutPointerAsksTheProviderButReadsNothing) {
  ArraysToRead toRead(host);
  int stringLocks = host.locksOf(toRead.string), objectLocks = host.locksOf(toRead.object);
  host.clearEvents();
  toRead.readIntoNull();
  EXPECT_EQ(host.callCount("RuntimeArrayDirectGetGetProc"), 18);
  EXPECT_EQ(host.callCount("get procedure"), 0);
  EXPECT_EQ(host.locksOf(toRead.string), stringLocks);  // the element's own reference, no more
  EXPECT_EQ(host.locksOf(toRead.object), objectLocks);
}

TEST_F(ArraysTest, AProviderThatAnswersNullLeavesEverythingAsItWas) {
  REALarrayStruct* longs = host.newArray(ElementType::kInt64, 2);
  host.nullProviderArrays.insert(longs);
  long long out = 1234;
  REALGetArrayValue(longs, 0, &out);
  REALSetArrayValue(longs, 0, 99LL);
  REALInsertArrayValue(longs, 0, 99LL);
  EXPECT_EQ(out, 1234);
  EXPECT_EQ(host.object(longs).bytes, std::vector<unsigned char>(16, 0));
  EXPECT_EQ(host.callCount("get procedure") + host.callCount("set procedure") + host.callCount("insert procedure"), 0);
}

TEST_F(ArraysTest, WithoutTheInsertProviderNothingIsInsertedAndEveryCallAsksAgain) {
  host.hide("RuntimeArrayDirectGetInsertProc");
  REALarrayStruct* singles = host.newArray(ElementType::kSingle, 1);
  for (int i = 0; i < 3; ++i) REALInsertArrayValue(singles, 0, 1.5f);
  EXPECT_EQ(host.lookups("RuntimeArrayDirectGetInsertProc"), 3);
  EXPECT_EQ(host.object(singles).bytes.size(), 4u);
  host.reveal("RuntimeArrayDirectGetInsertProc");
  REALInsertArrayValue(singles, 0, 1.5f);
  ASSERT_EQ(host.callCount("insert procedure"), 1);
  EXPECT_EQ(host.calls().back().args[2], 0x3FC00000u);  // the single 1.5, not an integer
  EXPECT_EQ(elementAt<float>(host, singles, 0), 1.5f);
}

TEST_F(ArraysTest, BooleanElementsReadBackAsTheirBytes) {
  REALarrayStruct* flags = host.newArray(ElementType::kBoolean, 3);
  host.elements(flags)[0] = 2;
  host.elements(flags)[1] = 0xFF;
  unsigned char out[2] = {};
  REALGetArrayValue(flags, 0, &out[0]);  // the host's procedure leaves junk above the byte
  REALGetArrayValue(flags, 1, &out[1]);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 0xFF);
}

// Each element type's new array is the host's array of that type, of the count asked for (the
// host takes the upper bound), handed over with the one reference a result gives the host.
TEST_F(ArraysTest, ANewArrayIsTheHostsArrayOfItsElementTypeAndCount) {
  auto made = [&](auto* array, ElementType type, size_t count, const char* what) {
    const sim::Object* o = host.find(array);
    ASSERT_NE(o, nullptr) << what;
    EXPECT_EQ(o->elementType, type) << what;
    EXPECT_EQ(o->bytes.size(), count * sim::widthOf(type)) << what;
    EXPECT_EQ(o->locks, 1) << what;
    host.release(array);
  };
  made(rb::newArray<long long>(3), ElementType::kInt64, 3, "long long");
  made(rb::newArray<long>(3), ElementType::kInt32, 3, "long");
  made(rb::newArray<bool>(2), ElementType::kBoolean, 2, "bool");
  made(rb::newArray<float>(1), ElementType::kSingle, 1, "float");
  made(rb::newArray<double>(0), ElementType::kDouble, 0, "double, empty");
  made(rb::newArray<REALstringStruct*>(2), ElementType::kString, 2, "string");
  made(rb::newArray<REALobjectStruct*>(1), ElementType::kObject, 1, "object");
}

class ArrayFallbacksTest : public UnstartedLibraryTest {
 protected:
  void SetUp() override {
    host.hide("RuntimeArrayDirectGetGetProc");
    host.hide("RuntimeArrayDirectGetSetProc");
    start();
    host.clearEvents();
  }
};

TEST_F(ArrayFallbacksTest, BooleanBytesComeBackUnchanged) {
  REALarrayStruct* flags = host.newArray(ElementType::kBoolean, 3);
  const unsigned char bytes[3] = {2, 0xFF, 0x80};
  memcpy(host.elements(flags), bytes, 3);
  for (long i = 0; i < 3; ++i) {
    unsigned char out = 0;
    REALGetArrayValue(flags, i, &out);
    EXPECT_EQ(out, bytes[i]);
  }
}

TEST_F(ArrayFallbacksTest, SignedAndUnsignedOverloadsSeeTheSameBits) {
  REALarrayStruct* longs = host.newArray(ElementType::kInt64, 1);
  REALSetArrayValue(longs, 0, -1LL);
  unsigned long long wide = 0;
  REALGetArrayValue(longs, 0, &wide);
  EXPECT_EQ(wide, ~0ull);
  REALarrayStruct* ints = host.newArray(ElementType::kInt32, 1);
  REALSetArrayValue(ints, 0, 0xFFFFFFFEul);
  long narrow = 0;
  unsigned long unsignedNarrow = 0;
  REALGetArrayValue(ints, 0, &narrow);
  REALGetArrayValue(ints, 0, &unsignedNarrow);
  EXPECT_EQ(narrow, -2);
  EXPECT_EQ(unsignedNarrow, 0xFFFFFFFEul);
}

TEST_F(ArrayFallbacksTest, EachWidthTouchesOnlyItsOwnElement) {
  struct Case { ElementType type; std::function<void(REALarrayStruct*)> set; std::vector<unsigned char> written; };
  const Case cases[] = {
      {ElementType::kInt64, [](REALarrayStruct* a) { REALSetArrayValue(a, 3, 0x1122334455667788LL); },
       {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},  // low word at byte 24, high word at 28
      {ElementType::kInt64, [](REALarrayStruct* a) { REALSetArrayValue(a, 3, 0x8877665544332211ULL); },
       {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
      {ElementType::kInt32, [](REALarrayStruct* a) { REALSetArrayValue(a, 3, 0x11223344L); }, {0x44, 0x33, 0x22, 0x11}},
      {ElementType::kInt32, [](REALarrayStruct* a) { REALSetArrayValue(a, 3, 0x81828384UL); }, {0x84, 0x83, 0x82, 0x81}},
      {ElementType::kDouble, [](REALarrayStruct* a) { REALSetArrayValue(a, 3, -2.0); }, {0, 0, 0, 0, 0, 0, 0, 0xC0}},
  };
  for (auto& c : cases) {
    REALarrayStruct* array = host.newArray(c.type, 5);
    std::vector<unsigned char>& bytes = host.object(array).bytes;
    memset(bytes.data(), 0xAA, bytes.size());
    c.set(array);
    std::vector<unsigned char> expected(bytes.size(), 0xAA);
    std::copy(c.written.begin(), c.written.end(), expected.begin() + long(3 * c.written.size()));
    EXPECT_EQ(bytes, expected) << "width " << c.written.size();
  }
}

TEST_F(ArrayFallbacksTest, ReadsAtEachWidthAndOffset) {
  REALarrayStruct* longs = host.newArray(ElementType::kInt64, 4);
  REALarrayStruct* ints = host.newArray(ElementType::kInt32, 4);
  REALarrayStruct* singles = host.newArray(ElementType::kSingle, 4);
  memcpy(host.elements(longs) + 24, "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  memcpy(host.elements(ints) + 12, "\x01\x02\x03\x04", 4);
  const float oneAndHalf = 1.5f;
  memcpy(host.elements(singles) + 12, &oneAndHalf, 4);
  long long wide = 0;
  unsigned long long unsignedWide = 0;
  long narrow = 0;
  unsigned long unsignedNarrow = 0;
  float single = 0;
  REALGetArrayValue(longs, 3, &wide);
  REALGetArrayValue(longs, 3, &unsignedWide);
  REALGetArrayValue(ints, 3, &narrow);
  REALGetArrayValue(ints, 3, &unsignedNarrow);
  REALGetArrayValue(singles, 3, &single);
  EXPECT_EQ(uint64_t(wide), 0x0807060504030201ull);
  EXPECT_EQ(unsignedWide, 0x0807060504030201ull);
  EXPECT_EQ(uint32_t(narrow), 0x04030201u);
  EXPECT_EQ(unsignedNarrow, 0x04030201u);
  EXPECT_EQ(single, 1.5f);
  EXPECT_TRUE(host.calls().empty());  // no host call at all
}

TEST_F(ArrayFallbacksTest, StringElementsAreLockedWhenReadAndReplacedInOrder) {
  REALarrayStruct* strings = host.newArray(ElementType::kString, 3);
  REALstringStruct* a = host.newString("a", kEncodingASCII);
  REALstringStruct* b = host.newString("b", kEncodingASCII);
  REALstringStruct* out = a;
  REALGetArrayValue(strings, 0, &out);  // a nil element: nil, nothing locked
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(host.callCount("REALLockString"), 0);

  REALSetArrayValue(strings, 0, a);  // into a nil element: a lock, no unlock
  EXPECT_EQ(host.locksOf(a), 1);
  EXPECT_EQ(host.callCount("REALUnlockString"), 0);
  REALSetArrayValue(strings, 0, a);  // the handle it already holds: locked, then unlocked
  EXPECT_EQ(host.locksOf(a), 1);
  EXPECT_EQ(elementAt<REALstringStruct*>(host, strings, 0), a);
  auto calls = host.calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].name, "REALLockString");
  EXPECT_EQ(calls.back().name, "REALUnlockString");

  REALGetArrayValue(strings, 0, &out);  // read: one lock more, for the caller
  EXPECT_EQ(out, a);
  EXPECT_EQ(host.locksOf(a), 2);
  REALUnlockString(out);

  REALSetArrayValue(strings, 0, b);  // replaced: b locked, a unlocked
  EXPECT_EQ(host.locksOf(a), 0);
  EXPECT_EQ(host.locksOf(b), 1);
  REALSetArrayValue(strings, 0, static_cast<REALstringStruct*>(nullptr));  // cleared: b unlocked
  EXPECT_EQ(host.locksOf(b), 0);
  EXPECT_EQ(elementAt<REALstringStruct*>(host, strings, 0), nullptr);
}

TEST_F(ArrayFallbacksTest, ObjectElementsUseTheObjectLocks) {
  REALarrayStruct* objects = host.newArray(ElementType::kObject, 2);
  REALobjectStruct* o = host.newObject("Thing");
  REALSetArrayValue(objects, 1, o);
  REALobjectStruct* out = nullptr;
  REALGetArrayValue(objects, 1, &out);
  EXPECT_EQ(out, o);
  REALUnlockObject(out);
  EXPECT_EQ(host.callCount("REALLockObject"), 2);
  EXPECT_EQ(host.callCount("REALLockString"), 0);
}

TEST_F(ArrayFallbacksTest, ANullOutPointerReadsNothingInPlace) {
  ArraysToRead toRead(host);
  int stringLocks = host.locksOf(toRead.string), objectLocks = host.locksOf(toRead.object);
  host.clearEvents();
  toRead.readIntoNull();
  EXPECT_EQ(host.locksOf(toRead.string), stringLocks);  // nothing handed out, so nothing locked
  EXPECT_EQ(host.locksOf(toRead.object), objectLocks);
  EXPECT_TRUE(host.calls().empty());
}

namespace {

// Doubles whose every bit counts: a sign alone, denormals, NaN payloads, a low word that alone
// tells the value from 1.0.
struct DoubleBits {
  const char* what;
  uint64_t bits;
  bool signalling;  // a host procedure's result comes back in st(0), whose load quiets it
};
const DoubleBits kDoubleBits[] = {
    {"-0.0", 0x8000000000000000ull, false},
    {"the smallest denormal", 0x0000000000000001ull, false},
    {"the largest denormal", 0x000FFFFFFFFFFFFFull, false},
    {"1 + 2^-52", 0x3FF0000000000001ull, false},
    {"-infinity", 0xFFF0000000000000ull, false},
    {"a quiet NaN with a payload", 0x7FF8DEADBEEF1234ull, false},
    {"a negative quiet NaN", 0xFFFC000000000001ull, false},
    {"a signalling NaN", 0x7FF0000000000001ull, true},
    {"a signalling NaN with a high payload", 0xFFF7FFFF00000000ull, true},
};

// The double overloads called with raw bits: the test's own x87 loads would quiet a NaN before
// the library saw it. The pointers are volatile, so that no compiler sees through them to a call
// that passes a double.
using RawDoubleValue = void (*)(REALarrayStruct*, long, uint64_t);
const volatile RawDoubleValue setDoubleBits = reinterpret_cast<RawDoubleValue>(
    static_cast<void (*)(REALarrayStruct*, long, double)>(&REALSetArrayValue));
const volatile RawDoubleValue insertDoubleBits = reinterpret_cast<RawDoubleValue>(
    static_cast<void (*)(REALarrayStruct*, long, double)>(&REALInsertArrayValue));
uint64_t getDoubleBits(REALarrayStruct* array, long index) {
  uint64_t out = 0x5555555555555555ull;  // read as bits, for the same reason
  REALGetArrayValue(array, index, reinterpret_cast<double*>(&out));
  return out;
}

// Each value set into element 2 of four and read back from it: the element's 8 bytes, and the
// value read, are the value's bits; the other elements stay as they were.
void expectDoubleBitsCrossSetAndGet(sim::Host& host, bool throughTheHost) {
  for (const DoubleBits& v : kDoubleBits) {
    REALarrayStruct* doubles = host.newArray(ElementType::kDouble, 4);
    memset(host.elements(doubles), 0xAA, 32);
    setDoubleBits(doubles, 2, v.bits);
    std::vector<unsigned char> expected(32, 0xAA);
    memcpy(expected.data() + 16, &v.bits, 8);
    EXPECT_EQ(host.object(doubles).bytes, expected) << "set " << v.what;
    if (throughTheHost && v.signalling) continue;
    EXPECT_EQ(getDoubleBits(doubles, 2), v.bits) << "get " << v.what;
  }
}

}  // namespace

TEST_F(ArraysTest, ADoublesSixtyFourBitsCrossTheHostsProceduresUnchanged) {
  expectDoubleBitsCrossSetAndGet(host, true);
  EXPECT_EQ(host.callCount("get procedure"), 7);  // the host's, not a fallback
  for (const DoubleBits& v : kDoubleBits) {
    REALarrayStruct* doubles = host.newArray(ElementType::kDouble, 1);
    host.clearEvents();
    insertDoubleBits(doubles, 1, v.bits);
    setDoubleBits(doubles, 0, v.bits);
    EXPECT_EQ(elementAt<uint64_t>(host, doubles, 8), v.bits) << "insert " << v.what;
    std::vector<uint64_t> valuesPassed;  // the value argument of each procedure, as it arrived
    for (auto& c : host.calls())
      if (c.name == "insert procedure" || c.name == "set procedure")
        valuesPassed.push_back(c.args.at(c.name == "insert procedure" ? 2 : 1));
    EXPECT_EQ(valuesPassed, (std::vector<uint64_t>{v.bits, v.bits})) << v.what;
  }
}

TEST_F(ArrayFallbacksTest, ADoublesSixtyFourBitsCrossTheFallbacksUnchanged) {
  expectDoubleBitsCrossSetAndGet(host, false);
  EXPECT_TRUE(host.calls().empty());
}
