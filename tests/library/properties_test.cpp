// Property wrappers: entry names, argument order, low-byte results, values as the host sees them.
#include <math.h>
#include <string.h>

#include <functional>

#include "tests/library/library_fixtures.h"

namespace {

// The result is kept as a full word, so that bits above the low byte would show if a wrapper let
// them through.
struct PropertyWrapper {
  const char* entry;
  std::function<uint32_t(REALobjectStruct*)> call;  // calls the wrapper on property "P"
};

// One out variable for each type a getter takes. They sit at namespace scope so that the lambdas
// can use them without captures; their values are not checked.
long l = 0;
unsigned long ul = 0;
long long ll = 0;
unsigned long long ull = 0;
unsigned char b = 0;
float f = 0;
double d = 0;
REALstringStruct* s = nullptr;
REALobjectStruct* o = nullptr;

// The type of the last argument alone selects the overload, hence the suffixes on 1 and the casts:
// a bare nullptr would fit both the string and the object setter. The entry names are not regular,
// as in Bool for the getter but Boolean for the setter, so each is spelled out.
const std::vector<PropertyWrapper> kPropertyWrappers = {
    {"REALGetPropValueInt", [](REALobjectStruct* x) { return REALGetPropValue(x, "P", &l); }},
    {"REALGetPropValueUInt32", [](REALobjectStruct* x) { return REALGetPropValue(x, "P", &ul); }},
    {"REALGetPropValueInt64", [](REALobjectStruct* x) { return REALGetPropValue(x, "P", &ll); }},
    {"REALGetPropValueUInt64", [](REALobjectStruct* x) { return REALGetPropValue(x, "P", &ull); }},
    {"REALGetPropValueBool", [](REALobjectStruct* x) { return REALGetPropValue(x, "P", &b); }},
    {"REALGetPropValueSingle", [](REALobjectStruct* x) { return REALGetPropValue(x, "P", &f); }},
    {"REALGetPropValueDouble", [](REALobjectStruct* x) { return REALGetPropValue(x, "P", &d); }},
    {"REALGetPropValueString", [](REALobjectStruct* x) { return REALGetPropValue(x, "P", &s); }},
    {"REALGetPropValueObject", [](REALobjectStruct* x) { return REALGetPropValue(x, "P", &o); }},
    {"REALSetPropValueInt", [](REALobjectStruct* x) { return REALSetPropValue(x, "P", 1L); }},
    {"REALSetPropValueUInt32", [](REALobjectStruct* x) { return REALSetPropValue(x, "P", 1UL); }},
    {"REALSetPropValueInt64", [](REALobjectStruct* x) { return REALSetPropValue(x, "P", 1LL); }},
    {"REALSetPropValueUInt64", [](REALobjectStruct* x) { return REALSetPropValue(x, "P", 1ULL); }},
    {"REALSetPropValueBoolean", [](REALobjectStruct* x) { return REALSetPropValue(x, "P", (unsigned char)1); }},
    {"REALSetPropValueDouble", [](REALobjectStruct* x) { return REALSetPropValue(x, "P", 1.0); }},
    {"REALSetPropValueString", [](REALobjectStruct* x) { return REALSetPropValue(x, "P", (REALstringStruct*)nullptr); }},
    {"REALSetPropValueObject", [](REALobjectStruct* x) { return REALSetPropValue(x, "P", (REALobjectStruct*)nullptr); }},
};

// Comparing bits tells -0.0 from 0.0, which == treats as equal.
uint64_t bitsOf(double value) {
  uint64_t bits;
  memcpy(&bits, &value, 8);
  return bits;
}

}  // namespace

class PropertiesTest : public StartedLibraryTest {};

TEST_F(PropertiesTest, EachPropertyWrapperCallsItsEntryOnceWithObjectAndNameFirst) {
  REALobjectStruct* object = host.newObject("Thing");
  for (auto& wrapper : kPropertyWrappers) {
    // Cleared for each wrapper, so the counts below belong to this row alone.
    host.clearEvents();
    wrapper.call(object);
    // The second call shows that the entry found by the first is kept and not looked up again.
    wrapper.call(object);
    ASSERT_EQ(host.calls().size(), 2u) << wrapper.entry;
    EXPECT_EQ(host.calls()[0].name, wrapper.entry);
    EXPECT_EQ(host.lookups(wrapper.entry), 1) << wrapper.entry;
    // One lookup and two calls make three events; a fourth would be a lookup of some other name.
    EXPECT_EQ(host.events().size(), 3u) << wrapper.entry << ": looked up another entry too";
    EXPECT_EQ(host.calls()[0].args[0], word(object));
    // The host records the name's address as a number, so it is turned back into a pointer and
    // compared as text.
    EXPECT_STREQ(reinterpret_cast<const char*>(uintptr_t(host.calls()[0].args[1])), "P");
  }
}

TEST_F(PropertiesTest, OnlyTheLowByteOfAPropertyEntrysResultCounts) {
  struct Case { uint32_t raw, expected; };
  // 0x100 is nonzero as a word but must give 0, and 0xABCDEFFF must give 0xFF: the low byte is
  // passed on as it is, not turned into 1.
  const Case cases[] = {{0x100, 0}, {0x12345601, 1}, {0xABCDEFFF, 0xFF}, {1, 1}, {0, 0}};
  REALobjectStruct* object = host.newObject("Thing");
  for (auto& wrapper : kPropertyWrappers)
    for (auto c : cases) {
      host.setResult(wrapper.entry, c.raw);
      EXPECT_EQ(wrapper.call(object), c.expected) << wrapper.entry << " answering 0x" << std::hex << c.raw;
    }
}

TEST_F(PropertiesTest, AGetterLeavesTheOutValueAloneWhenTheHostWritesNothing) {
  REALobjectStruct* object = host.newObject("Thing");
  // A nonzero start value, so that a getter that cleared its out value first would be caught.
  long value = 1234;
  EXPECT_EQ(REALGetPropValue(object, "Missing", &value), 0u);  // the host has no such property
  EXPECT_EQ(value, 1234);
  // Hidden before this wrapper's first call: once it had found its entry it would not ask the host
  // again, and hiding would have no effect.
  host.hide("REALGetPropValueDouble");
  double real = -2.5;
  EXPECT_EQ(REALGetPropValue(object, "Missing", &real), 0u);  // the host lacks the entry
  EXPECT_EQ(real, -2.5);
}

TEST_F(PropertiesTest, TheBooleanSetterSendsOnlyTheLowByteAsAZeroExtendedWord) {
  // A caller may leave junk in the upper bytes of a byte argument's stack slot.
  using RawSetter = uint32_t (*)(REALobjectStruct*, const char*, uint32_t);
  // The inner cast picks the unsigned char overload by its exact type; the outer one declares its
  // last parameter as a full word, so that the test decides all four bytes of the stack slot.
  auto setter = reinterpret_cast<RawSetter>(
      static_cast<RBBooleanResult (*)(REALobjectStruct*, const char*, unsigned char)>(&REALSetPropValue));
  REALobjectStruct* object = host.newObject("Thing");
  setter(object, "Visible", 0xABCDEF01);
  setter(object, "Visible", 0x123456FF);
  setter(object, "Visible", 0xFFFFFF00);
  auto calls = host.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "REALSetPropValueBoolean");
  EXPECT_EQ(calls[0].args[2], 0x01u);
  // Sign extension would give 0xFFFFFFFF here, so this case tells it apart from zero extension.
  EXPECT_EQ(calls[1].args[2], 0xFFu);
  EXPECT_EQ(calls[2].args[2], 0x00u);
}

TEST_F(PropertiesTest, SixtyFourBitAndDoubleValuesCrossWhole) {
  REALobjectStruct* object = host.newObject("Thing");
  // Quieting sets the top fraction bit, which would turn this into 0x7FF8000000000001, so
  // comparing the bits reveals a load through a floating-point register that changes it.
  const uint64_t signallingNaN = 0x7FF0000000000001ull;
  // The top and bottom bits are set, so losing or swapping either 32-bit half changes the value.
  REALSetPropValue(object, "A", (long long)0x8000000000000001ll);
  REALSetPropValue(object, "B", 0xFEDCBA9876543210ull);
  // Passed as raw bits: the test's own x87 loads would quiet the NaN before the wrapper sees it.
  using RawDoubleSetter = uint32_t (*)(REALobjectStruct*, const char*, uint64_t);
  // A uint64_t fills the same eight bytes of stack as a double, so the wrapper finds its argument
  // where it expects it.
  reinterpret_cast<RawDoubleSetter>(
      static_cast<RBBooleanResult (*)(REALobjectStruct*, const char*, double)>(&REALSetPropValue))(
      object, "C", signallingNaN);
  REALSetPropValue(object, "D", -0.0);
  auto calls = host.calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].args[2], 0x8000000000000001ull);
  EXPECT_EQ(calls[1].args[2], 0xFEDCBA9876543210ull);
  EXPECT_EQ(calls[2].args[2], signallingNaN);
  EXPECT_EQ(calls[3].args[2], bitsOf(-0.0));

  long long a = 0;
  unsigned long long bb = 0;
  uint64_t c = 0;  // read as bits, for the same reason
  // Reads back what the setters above stored under the same names, so both directions are checked
  // with the same bits.
  EXPECT_EQ(REALGetPropValue(object, "A", &a), 1u);
  EXPECT_EQ(REALGetPropValue(object, "B", &bb), 1u);
  EXPECT_EQ(REALGetPropValue(object, "C", reinterpret_cast<double*>(&c)), 1u);
  EXPECT_EQ(a, (long long)0x8000000000000001ll);
  EXPECT_EQ(bb, 0xFEDCBA9876543210ull);
  EXPECT_EQ(c, signallingNaN);
}

TEST_F(PropertiesTest, HandlesGoToTheHostUnlockedAndComeBackLocked) {
  REALobjectStruct* object = host.newObject("Thing");
  REALstringStruct* name = host.newString("Arial", kEncodingASCII);
  REALobjectStruct* child = host.newObject("Child");
  EXPECT_EQ(REALSetPropValue(object, "Font", name), 1u);
  EXPECT_EQ(REALSetPropValue(object, "Child", child), 1u);
  // Must come before the getters, which add a lock of their own.
  EXPECT_EQ(host.locksOf(name), 0);  // the setter locked nothing
  REALstringStruct* gotName = nullptr;
  REALobjectStruct* gotChild = nullptr;
  EXPECT_EQ(REALGetPropValue(object, "Font", &gotName), 1u);
  EXPECT_EQ(REALGetPropValue(object, "Child", &gotChild), 1u);
  // The same handle comes back, not a copy, so the lock counts below are those of the original
  // objects.
  EXPECT_EQ(gotName, name);
  EXPECT_EQ(gotChild, child);
  EXPECT_EQ(host.locksOf(name), 1);
  EXPECT_EQ(host.locksOf(child), 1);
  // The getter's lock belongs to the caller; without these two calls the fixture's reference
  // ledger would not balance after the test.
  REALUnlockString(gotName);
  REALUnlockObject(gotChild);
}
