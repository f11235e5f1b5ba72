// @NAME@, a plug-in for the RB host: the class @NAME@ with the method Greet, and the global
// method @NAME@Clamp. Start here: add a method, declare it in a record below, register it in
// PluginEntry, and give it a test in tests/plugin_test.cpp and a call in CMakeLists.txt's check.
#include <rb_plugin.h>

namespace {

// Greet(name as string) as string: "Hello, " and the name, then "!". The text is built on the
// stack (a plug-in links no C++ runtime, so no std::string); a name longer than the room is cut
// at the last whole character that fits.
REALstringStruct* Greet(REALobjectStruct* /*self*/, REALstringStruct* name) {
  static const char hello[] = "Hello, ";
  char text[128];
  unsigned long length = sizeof hello - 1;
  for (unsigned long i = 0; i < length; ++i) text[i] = hello[i];
  // The name is borrowed; the UTF-8 copy that REALConvertStringFast hands out is this
  // function's, so it goes back before the end. Nil (or text without UTF-8) greets no one.
  if (REALstringStruct* utf8 = REALConvertStringFast(name, kEncodingUTF8)) {
    const unsigned char* bytes = rb::textOf(utf8);
    unsigned long count = rb::fieldsOf(utf8).length, room = sizeof text - length - 1;
    if (count > room) {
      count = room;
      while (count > 0 && (bytes[count] & 0xC0) == 0x80) --count;  // a UTF-8 continuation byte
    }
    for (unsigned long i = 0; i < count; ++i) text[length++] = static_cast<char>(bytes[i]);
    REALUnlockString(utf8);
  }
  text[length++] = '!';
  // A new host string, locked once: returned from a method, that reference is the host's.
  return REALBuildUnicodeString(text, length, kEncodingUTF8);
}

// @NAME@Clamp(value as integer, low as integer, high as integer) as integer: a global method,
// called without an object. Bounds the wrong way round are the host program's error, raised as
// an OutOfBoundsException; the method then returns 0.
long Clamp(long value, long low, long high) {
  if (low > high) {
    RaiseOutOfBoundsException("@NAME@Clamp: low must not be above high");
    return 0;
  }
  return value < low ? low : value > high ? high : value;
}

// The records the host reads: each method's function, its declaration written from the
// function's types and the names given, and the request to work in console programs too,
// answered by FixConsoleFlags on hosts new enough to know it.
auto& classMethods = rb::methodTable<rb::method<&Greet, "Greet", "name">(kConsoleRequestA)>;
REALclassDefinition pluginClass = {
    .interfaceVersion = kPluginInterfaceVersion,
    .className = "@NAME@",
    .methodEntries = classMethods,
    .methodCount = sizeof classMethods / sizeof classMethods[0],
    .classFlags = kConsoleRequestA,
};
REALmethodDefinition& clampMethod =
    rb::methodRecord<rb::globalMethod<&Clamp, "@NAME@Clamp", "value", "low", "high">(kConsoleRequestA)>;

}  // namespace

void PluginEntry() {
  FixConsoleFlags(&pluginClass);  // the class's flags and every method of its table
  REALRegisterClass(&pluginClass);
  FixConsoleFlags(&clampMethod);
  REALRegisterMethod(&clampMethod);
}
