// For the tests of fuzzing: global methods of every argument type that behave on any argument,
// built clean and once per planted fault (FUZZ_... below), each brought out by some arguments only.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <rb_plugin.h>

namespace {

[[maybe_unused]] void crash() {
  volatile uintptr_t nowhere = 16;
  *reinterpret_cast<volatile int*>(nowhere) = 1;
}

#ifdef FUZZ_CRASH_PAST_THRESHOLD
// The threshold the faults below lie past: FUZZ_THRESHOLD from the environment, so that one build
// serves a test's table of thresholds.
int32_t threshold() {
  const char* given = getenv("FUZZ_THRESHOLD");
  return given ? int32_t(atol(given)) : 48;
}
#endif

// A frame per byte: a long enough text runs the stack into its guard page.
[[maybe_unused]] int32_t deep(int32_t n) {
  char frame[1024];
  frame[0] = char(n);
  asm volatile("" : : "r"(frame) : "memory");  // the whole frame is kept, by either compiler
  return n <= 0 ? 0 : deep(n - 1) + frame[0];
}

// ByteCount(text as string) as integer: the text's length in bytes; -1 for nil.
int32_t ByteCount(REALstringStruct* text) {
#ifndef FUZZ_CRASH_ON_NIL
  if (text == nullptr) return -1;
#endif
  int32_t length = int32_t(rb::fieldsOf(text).length);
#ifdef FUZZ_LEAK_ON_ONE_BYTE
  if (length == 1) REALLockString(text);  // a reference nobody gives back
#endif
#ifdef FUZZ_CRASH_PAST_THRESHOLD
  if (length > threshold()) crash();
#endif
#ifdef FUZZ_OVERFLOW_ON_LONG
  length += deep(length) * 0;
#endif
  return length;
}

// Halve(n as integer) as integer
int32_t Halve(int32_t n) {
#ifdef FUZZ_CRASH_ON_LOWEST
  if (n == INT32_MIN) crash();
#endif
#ifdef FUZZ_HANG_ON_NEGATIVE
  while (n < 0) asm volatile("");  // spins for ever; the empty asm keeps the loop
#endif
#ifdef FUZZ_CRASH_ON_THIRD_CALL
  // A fault that only the calls before it bring out: on the third call, or on FUZZ_NTH_CALL's.
  static int calls = 0;
  const char* nth = getenv("FUZZ_NTH_CALL");
  if (++calls == (nth ? atoi(nth) : 3)) crash();
#endif
#ifdef FUZZ_CRASH_PAST_THRESHOLD
  if (n < -threshold()) crash();
#endif
  return n / 2;
}

// PerMille(x as double) as integer: 1000 divided by the whole part of x; 0 when that is 0 or
// does not fit.
int32_t PerMille(double x) {
#ifdef FUZZ_CRASH_PAST_THRESHOLD
  if (x > threshold()) crash();
#endif
  if (!(fabs(x) < 2e9)) return 0;
  volatile int32_t whole = int32_t(x);
#ifndef FUZZ_DIVIDE_BY_DOUBLE
  if (whole == 0) return 0;
#endif
  return 1000 / whole;
}

// Check(n as integer) as integer: a negative n is the host program's error, raised.
int32_t Check(int32_t n) {
  if (n < 0) RaiseOutOfBoundsException("Check: n must not be negative");
  return n;
}

// Describe(s as string, i as integer, d as double, b as boolean, c as color, l as int64,
//          f as single) as string: a new string, the host's once returned.
REALstringStruct* Describe(REALstringStruct* s, int32_t i, double d, bool b, uint32_t c, int64_t l, float f) {
  char text[16] = "s i d b c l f";
  text[0] = s ? 'S' : 's';
  text[2] = i < 0 ? 'I' : 'i';
  text[4] = d < 0 ? 'D' : 'd';
  text[6] = b ? 'B' : 'b';
  text[8] = c > 0xFFFFFF ? 'C' : 'c';
  text[10] = l < 0 ? 'L' : 'l';
  text[12] = f < 0 ? 'F' : 'f';
  return REALBuildUnicodeString(text, 13, kEncodingUTF8);
}

#define METHOD(function, declaration) {reinterpret_cast<REALproc>(&function), 0, declaration, 0}

REALmethodDefinition methods[] = {
    METHOD(ByteCount, "ByteCount(text as string) as integer"),
    METHOD(Halve, "Halve(n as integer) as integer"),
    METHOD(PerMille, "PerMille(x as double) as integer"),
    METHOD(Check, "Check(n as integer) as integer"),
    METHOD(Describe, "Describe(s as string, i as integer, d as double, b as boolean, c as color, l as int64, f as single) as string"),
};

#ifdef FUZZ_NOTE_AT_START_UP
// Two extensions of one class: a note of the start-up, no fault.
REALclassDefinition graphicsExtension = {.interfaceVersion = kPluginInterfaceVersion, .className = "Graphics"};
REALclassDefinition moreGraphicsExtension = {.interfaceVersion = kPluginInterfaceVersion, .className = "Graphics"};
#endif

}  // namespace

void PluginEntry() {
  for (auto& method : methods) REALRegisterMethod(&method);
#ifdef FUZZ_NOTE_AT_START_UP
  REALRegisterClassExtension(&graphicsExtension);
  REALRegisterClassExtension(&moreGraphicsExtension);
#endif
}
