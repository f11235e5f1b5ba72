// For the properties of fuzzing: faults that need more than the failing call's own arguments
// (calls before it, a property of the object, the host's version, the process it runs in), on a
// class and on an extension of the host's Graphics, a fault beside a simpler one of another kind,
// and a method that writes down every call it gets.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <rb_plugin.h>

namespace {

void crash() {
  volatile uintptr_t nowhere = 16;
  *reinterpret_cast<volatile int*>(nowhere) = 1;
}

int crashReading() {
  volatile uintptr_t nowhere = 32;
  return *reinterpret_cast<volatile int*>(nowhere);
}

// Whether the process was started as a --check: the reproduce line's check, which a fault of
// the fuzz run's process alone does not reach.
bool underCheck() {
  static int checking = -1;
  if (checking < 0) {
    checking = 0;
    FILE* file = fopen("/proc/self/cmdline", "rb");
    char words[8192];
    size_t n = file ? fread(words, 1, sizeof words - 1, file) : 0;
    if (file) fclose(file);
    for (size_t at = 0; at < n; at += strlen(words + at) + 1)
      if (strcmp(words + at, "--check") == 0) checking = 1;
  }
  return checking == 1;
}

// Meter.Tick(n as integer) as integer: crashes on a negative n once an earlier Tick had n = 1.
bool ticked = false;
int32_t Tick(REALobjectStruct*, int32_t n) {
  if (n < 0 && ticked) crash();
  if (n == 1) ticked = true;
  return n;
}

// Meter.Arm(n as integer), then Meter.Fire(x as double) as integer: Fire crashes on a negative x
// once Arm had n = 1.
bool armed = false;
void Arm(REALobjectStruct*, int32_t n) {
  if (n == 1) armed = true;
}
int32_t Fire(REALobjectStruct*, double x) {
  if (x < 0 && armed) crash();
  return 0;
}

// Meter.Strict(n as integer) as integer: crashes on a negative n when the object's Boolean
// property Strict is true.
int32_t Strict(REALobjectStruct* self, int32_t n) {
  unsigned char strict = 0;
  REALGetPropValue(self, "Strict", &strict);
  if (strict && n < 0) crash();
  return n;
}

// Graphics.Heavy(n as integer) as integer: Strict's fault on an extension, whose calls each run
// on a new object: crashes on a negative n when the Graphics object is bold.
int32_t Heavy(REALobjectStruct* g, int32_t n) {
  unsigned char bold = 0;
  REALGetPropValue(g, "Bold", &bold);
  if (bold && n < 0) crash();
  return n;
}

// Graphics.Slant(n as integer) as integer: Tick's fault kept on the object, not in the plug-in:
// n = 1 makes the Graphics object italic, and a negative n on an italic one crashes.
int32_t Slant(REALobjectStruct* g, int32_t n) {
  unsigned char italic = 0;
  REALGetPropValue(g, "Italic", &italic);
  if (italic && n < 0) crash();
  if (n == 1) REALSetPropValue(g, "Italic", (unsigned char)1);
  return n;
}

// Newer(n as integer) as integer: crashes on a negative n under a host of 2020 or later, or one
// without the entry that gives its version.
int32_t Newer(int32_t n) {
  if ((rbversion_rbversion >= 2020 || rbversion_rbversion == 0) && n < 0) crash();
  return n;
}

// Older(n as integer) as integer: crashes on a negative n under a host older than 2010, one that
// gives its version.
int32_t Older(int32_t n) {
  if (rbversion_rbversion > 0 && rbversion_rbversion < 2010 && n < 0) crash();
  return n;
}

// Settle(text as string) as integer: crashes on a text longer than 5000 bytes, except under a
// --check, where it does nothing or, with FUZZ_UNDER_CHECK=leak, keeps a reference to the text.
int32_t Settle(REALstringStruct* text) {
  int32_t length = text ? int32_t(rb::fieldsOf(text).length) : 0;
  if (length <= 5000) return length;
  if (!underCheck()) crash();
  const char* instead = getenv("FUZZ_UNDER_CHECK");
  if (instead && strcmp(instead, "leak") == 0) REALLockString(text);
  return length;
}

// Gauge(n as integer) as integer: crashes writing on the lowest n, and reading on any other n
// below -1000: the second fault is the simpler one, never the first one found.
int32_t Gauge(int32_t n) {
  if (n == INT32_MIN) crash();
  if (n < -1000) return crashReading();
  return n;
}

// Record(s as string, i as integer, d as double, b as boolean, c as color, l as int64, f as
// single): appends its arguments as a line of the file FUZZ_RECORD names.
void Record(REALstringStruct* s, int32_t i, double d, bool b, uint32_t c, int64_t l, float f) {
  const char* path = getenv("FUZZ_RECORD");
  FILE* file = path ? fopen(path, "a") : nullptr;
  if (file == nullptr) return;
  fprintf(file, "%d:", s ? int(rb::fieldsOf(s).length) : -1);
  if (s) {
    const unsigned char* bytes = rb::textOf(s);
    for (int32_t at = 0; at < int32_t(rb::fieldsOf(s).length); ++at) fprintf(file, "%02x", bytes[at]);
  }
  fprintf(file, " %d %a %d %08x %lld %a\n", int(i), d, int(b), unsigned(c), (long long)l, double(f));
  fclose(file);
}

#define METHOD(function, declaration) {reinterpret_cast<REALproc>(&function), 0, declaration, 0}

REALmethodDefinition meterMethods[] = {
    METHOD(Tick, "Tick(n as integer) as integer"),
    METHOD(Arm, "Arm(n as integer)"),
    METHOD(Fire, "Fire(x as double) as integer"),
    METHOD(Strict, "Strict(n as integer) as integer"),
};

REALclassDefinition meterClass = {
    .interfaceVersion = kPluginInterfaceVersion,
    .className = "Meter",
    .methodEntries = meterMethods,
    .methodCount = sizeof meterMethods / sizeof meterMethods[0],
};

REALmethodDefinition graphicsMethods[] = {
    METHOD(Heavy, "Heavy(n as integer) as integer"),
    METHOD(Slant, "Slant(n as integer) as integer"),
};

REALclassDefinition graphicsExtension = {
    .interfaceVersion = kPluginInterfaceVersion,
    .className = "Graphics",
    .methodEntries = graphicsMethods,
    .methodCount = sizeof graphicsMethods / sizeof graphicsMethods[0],
};

REALmethodDefinition methods[] = {
    METHOD(Newer, "Newer(n as integer) as integer"),
    METHOD(Older, "Older(n as integer) as integer"),
    METHOD(Settle, "Settle(text as string) as integer"),
    METHOD(Gauge, "Gauge(n as integer) as integer"),
    METHOD(Record, "Record(s as string, i as integer, d as double, b as boolean, c as color, l as int64, f as single)"),
};

}  // namespace

void PluginEntry() {
  REALRegisterClass(&meterClass);
  REALRegisterClassExtension(&graphicsExtension);
  for (auto& method : methods) REALRegisterMethod(&method);
}
