// A small plug-in for the tests of text in other encodings: the class Encodings, with a method
// that counts a text's characters as its encoding lays them out, and one that hands its text back
// in UTF-16. Built clean, and with FAULT_WINDOWS_1252: the copy Characters makes of a Windows-1252
// text is never given back, which only a Windows-1252 text beyond ASCII reaches.
#include <stdint.h>

#include <rb_plugin.h>

namespace {

// The characters of UTF-8 bytes: every byte but a continuation byte starts one.
long utf8Characters(const unsigned char* bytes, long length) {
  long count = 0;
  for (long i = 0; i < length; ++i) count += (bytes[i] & 0xC0) != 0x80;
  return count;
}

// Characters(text as string) as integer: the text's characters; 0 for nil, -1 for a Windows-1252
// text with a byte that is no character in it.
long Characters(REALobjectStruct*, REALstringStruct* text) {
  if (text == nullptr) return 0;
  const unsigned char* bytes = rb::textOf(text);
  long length = rb::fieldsOf(text).length;
  switch (REALGetLowestStringEncoding(text)) {
    case kEncodingUTF16: {
      // A surrogate pair is one character: its second unit starts none.
      long count = 0;
      for (long i = 0; i + 1 < length; i += 2) count += (bytes[i + 1] & 0xFC) != 0xDC;
      return count;
    }
    case kEncodingUTF32: return length / 4;
    case kEncodingUTF8: return utf8Characters(bytes, length);
    case kEncodingWindowsLatin1: {
      // Counted in the host's UTF-8 copy, which has no character for the five undefined bytes.
      REALstringStruct* copy = REALConvertStringFast(text, kEncodingUTF8);
      if (copy == nullptr) return -1;
      long count = utf8Characters(rb::textOf(copy), rb::fieldsOf(copy).length);
#ifndef FAULT_WINDOWS_1252
      REALUnlockString(copy);
#endif
      return count;
    }
    default: return length;  // one byte a character: ASCII, MacRoman
  }
}

// InUTF16(text as string) as string: the text converted to UTF-16 by the host; nil for nil or a
// text the host cannot convert.
REALstringStruct* InUTF16(REALobjectStruct*, REALstringStruct* text) {
  return text ? REALConvertStringFast(text, kEncodingUTF16) : nullptr;
}

auto& encodingMethods = rb::methodTable<rb::method<&Characters, "Characters", "text">(),
                                        rb::method<&InUTF16, "InUTF16", "text">()>;

REALclassDefinition encodingsClass = {
    .interfaceVersion = kPluginInterfaceVersion,
    .className = "Encodings",
    .methodEntries = encodingMethods,
    .methodCount = sizeof encodingMethods / sizeof encodingMethods[0],
};

}  // namespace

// Its class, registered on its own or with the other test classes' (every_value.cpp).
void registerEncodings() { REALRegisterClass(&encodingsClass); }

#ifndef WITH_THE_OTHER_TEST_CLASSES
void PluginEntry() { registerEncodings(); }
#endif
