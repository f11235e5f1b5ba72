// The Graphics extension: its records as the host reads them, and what a call of the method does.
#include <math.h>
#include <string.h>

#include "graphics_extension/rotated_text.h"
#include "tests/library/interface_numbers.h"
#include "tests/library/library_fixtures.h"

using ::testing::ElementsAre;

namespace {
using MethodFunction = void (*)(REALobjectStruct*, double, REALstringStruct*, long, long);

// Reads the x87 control word. The volatile keeps the compiler from dropping the read or reusing an
// earlier result, which matters when the word is read again after a call that may have changed it.
uint16_t controlWord() {
  uint16_t word;
  asm volatile("fnstcw %0" : "=m"(word));
  return word;
}
// Loads a new x87 control word. The memory clobber stops the compiler from carrying memory values
// across the change, but arithmetic held in registers is not tied down by it, so the callers must
// do that themselves.
void setControlWord(uint16_t word) { asm volatile("fldcw %0" : : "m"(word) : "memory"); }

// x * pi / 180 with both steps, and the rounding to double, run under the given x87 control word.
double radiansUnder(uint16_t word, double degrees) {
  // The volatile variables below force each step to happen at run time and between the two control
  // word changes. Without them the compiler could fold the sum or move it past the restore, and
  // the given word would have no effect.
  const uint16_t saved = controlWord();
  setControlWord(word);
  volatile long double x = degrees;
  // The constant is a double widened to long double, not a more precise pi, so the product starts
  // from the same value as the expressions in the tests below.
  volatile long double product = x * (long double)3.141592653589793;
  volatile long double quotient = product / 180.0L;
  // The only rounding to double, done after both extended steps. It follows the rounding control
  // of the given word, so it has to come before the restore.
  volatile double radians = quotient;
  setControlWord(saved);
  return radians;
}

// Reads the record as plain 32-bit words, index 3 being bytes 12 to 15. Copying with memcpy avoids
// aliasing trouble and does not rely on the test's view of the field layout.
uint32_t wordAt(const void* record, int index) {
  uint32_t w;
  memcpy(&w, static_cast<const char*>(record) + 4 * index, 4);
  return w;
}
}  // namespace

class GraphicsExtensionTest : public StartedLibraryTest {};

TEST_F(GraphicsExtensionTest, TheClassRecordReadsAsTheHostExpectsWordByWord) {
  const auto& record = data<REALclassDefinition>("GraphicsClass");
  using namespace iface::classRecord;
  // Visits each word of the record. Any word not named in the switch must be 0, so a field that
  // shifts or is filled by accident fails with its number.
  for (int i = 0; i < kWords; ++i) {
    uint32_t w = wordAt(&record, i);
    switch (i) {
      case kInterfaceVersion: EXPECT_EQ(w, iface::kInterfaceVersion); break;
      case kClassName: EXPECT_STREQ(reinterpret_cast<const char*>(uintptr_t(w)), "Graphics"); break;
      case kMethodEntries: EXPECT_NE(w, 0u); break;
      case kMethodCount: EXPECT_EQ(w, 1u); break;
      case kClassFlags: EXPECT_EQ(w, iface::kFlagA); break;
      default: EXPECT_EQ(w, 0u) << "word " << i;
    }
  }
  // The method record is reached through the address stored in the class record, as a reader of
  // raw words would reach it. A 32-bit word holds a whole pointer here because the process is
  // 32-bit.
  const void* method = reinterpret_cast<const void*>(uintptr_t(wordAt(&record, kMethodEntries)));
  using namespace iface::methodRecord;
  EXPECT_NE(wordAt(method, kFunction), 0u);
  EXPECT_EQ(wordAt(method, kReserved), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(uintptr_t(wordAt(method, kDeclaration))),
               "DrawRotatedTextZQX(Rotation as double, text as string, x as integer, y as integer)");
  EXPECT_EQ(wordAt(method, kFlags), 0u);
}

class DrawRotatedTextTest : public StartedLibraryTest {
 protected:
  REALobjectStruct* graphics = host.newObject("Graphics");
  REALstringStruct* text = host.newString("Hello", kEncodingASCII);
  // Calls the method through the function pointer in the class record, as the host would. The cast
  // has to agree with the declaration string: the object first, then double, string and two
  // integers.
  void draw(double rotation = 45, long x = 10, long y = 20) {
    const auto& record = data<REALclassDefinition>("GraphicsClass");
    reinterpret_cast<MethodFunction>(record.methodEntries[0].function)(graphics, rotation, text, x, y);
  }
  // Lists the property reads as type and name, such as "Bool Bold". It also expects the graphics
  // object as the first argument of each call, so it does not suit a test where a string is
  // unlocked.
  std::vector<std::string> propertyReads() {
    std::vector<std::string> out;
    for (auto& call : host.calls()) {
      EXPECT_EQ(call.args[0], word(graphics)) << call.shown;
      // "REALGetPropValue" has 16 characters, so substr(16) leaves only the type that ends the
      // getter's name.
      if (call.name.rfind("REALGetPropValue", 0) == 0)
        out.push_back(call.name.substr(16) + " " + reinterpret_cast<const char*>(uintptr_t(call.args[1])));
    }
    return out;
  }
};

TEST_F(DrawRotatedTextTest, ReadsTheSevenStylePropertiesInOrder) {
  draw();
  EXPECT_THAT(propertyReads(), ElementsAre("Bool Bold", "Bool Italic", "Bool Underline", "Int ForeColor",
                                           "Int TextUnit", "Int TextSize", "String TextFont"));
  EXPECT_EQ(host.callCount("REALUnlockString"), 0);  // no TextFont delivered
}

TEST_F(DrawRotatedTextTest, ReleasesADeliveredFontOnceAfterTheLastRead) {
  REALstringStruct* font = host.newString("Arial", kEncodingASCII);
  host.setProperty(graphics, "TextFont", font);
  host.setProperty(graphics, "Bold", (unsigned char)1);
  host.setProperty(graphics, "TextSize", 18L);
  draw();
  auto calls = host.calls();
  // Seven property reads and one unlock. With the unlock at index 7, the font is still held while
  // the other properties are read.
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[7].name, "REALUnlockString");
  EXPECT_EQ(calls[7].args[0], word(font));
  EXPECT_EQ(host.locksOf(font), 0);
}

TEST_F(DrawRotatedTextTest, WithoutTheStringGetterTheOtherReadsStillHappenAndNothingIsUnlocked) {
  host.hide("REALGetPropValueString");
  draw();
  // Six of the seven reads remain. The missing getter gives no string, and the method must not try
  // to unlock one.
  EXPECT_EQ(propertyReads().size(), 6u);
  EXPECT_EQ(host.callCount("REALUnlockString"), 0);
}

TEST_F(DrawRotatedTextTest, TheMethodsArgumentsChangeNothing) {
  draw(45, 10, 20);
  auto first = shownCalls(host);
  // Clears the first draw's record, so that the comparison sees only the calls of the second.
  host.clearEvents();
  // Extreme values for the angle and both positions. The same host calls in the same order show
  // that none of the three reaches the host.
  draw(-1e300, -5, 1 << 30);
  EXPECT_EQ(shownCalls(host), first);
}

TEST(DegreesToRadian, GivesExactValuesAtTheLandmarks) {
  EXPECT_EQ(degreesToRadian(180), 3.141592653589793);
  EXPECT_EQ(degreesToRadian(0), 0.0);
  EXPECT_EQ(degreesToRadian(-90), -degreesToRadian(90));
}

TEST(DegreesToRadian, KeepsTheProductInExtendedPrecision) {
  // The double product of 1e308 and pi overflows; the extended one does not.
  volatile double huge = 1e308;
  // Storing into a volatile double forces the rounding to double, where about 3.14e308 is out of
  // range. Left in an x87 register, the product would not overflow.
  volatile double doubleProduct = huge * 3.141592653589793;
  EXPECT_TRUE(isinf(doubleProduct));
  EXPECT_NEAR(degreesToRadian(huge) / 1.7453292519943295e306, 1.0, 1e-15);
  // Where rounding the product to double first would change the last bit, the result follows
  // the extended product.
  int differing = 0;
  // Compares two ways for each degree: with the product rounded to double first, and with it kept
  // extended up to the final conversion. The function must match the second bit for bit.
  for (int degrees = 1; degrees <= 2000; ++degrees) {
    volatile double x = degrees;
    volatile double roundedProduct = x * 3.141592653589793;
    double viaDouble = roundedProduct / 180.0;
    double viaExtended = double((long double)x * (long double)3.141592653589793 / 180.0L);
    EXPECT_EQ(degreesToRadian(x), viaExtended) << degrees;
    differing += viaDouble != viaExtended;
  }
  // Guards the loop itself. If both ways agreed for all inputs, the equality above would prove
  // nothing about precision.
  EXPECT_GT(differing, 0) << "no input told the two precisions apart";
}

TEST(DegreesToRadian, IgnoresTheCallersPrecisionAndLeavesItsControlWordAsItWas) {
  // Precision control is bits 8-9 of the x87 control word (11: 64 bits, 10: 53, 00: 24); rounding
  // control is bits 10-11 and stays the caller's.
  const uint16_t callerWords[] = {0x027F /* 53 bits, as some runtimes run */, 0x007F /* 24 bits */,
                                  0x0E7F /* 53 bits, rounding toward zero */};
  const uint16_t saved = controlWord();
  // The 53-bit setting matters: the first integer degree whose result it changes is 13.
  ASSERT_NE(radiansUnder(0x027F, 13), radiansUnder(0x037F, 13));
  for (uint16_t caller : callerWords) {
    // Setting both precision bits selects 64 bits and leaves the rounding bits alone: 0x0E7F
    // becomes 0x0F7F, which still rounds toward zero.
    const uint16_t extended = caller | 0x0300;
    for (int degrees = -720; degrees <= 720; ++degrees) {
      const double expected = radiansUnder(extended, degrees);
      setControlWord(caller);
      const double got = degreesToRadian(degrees);
      const uint16_t after = controlWord();
      // Restored before the assertions, because a failing ASSERT leaves the test at once and would
      // let the later code run with the caller's reduced precision. The word is read just before,
      // while it still shows what the function left.
      setControlWord(saved);
      ASSERT_EQ(after, caller) << "control word changed by degreesToRadian(" << degrees << ")";
      ASSERT_EQ(got, expected) << degrees << " degrees, caller's control word 0x" << std::hex << caller;
    }
  }
}
