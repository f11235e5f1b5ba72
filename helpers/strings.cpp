#include "helpers/strings.h"

#include <stdint.h>

#include "helpers/high_byte_scans.h"
#include "helpers/text_bytes.h"
#include "host/wrappers.h"

REALstringStruct* REALBuildUnicodeString(const void* data, unsigned long length, unsigned long encoding) {
  // The host's length is a signed 32-bit int: a larger length would reach it as a negative one.
  if (data == nullptr || length == 0 || length > 0x7FFFFFFFul) return nullptr;
  REALstringStruct* string = originalREALBuildString(static_cast<const char*>(data), int(length));
  if (string == nullptr) return nullptr;
  REALSetStringEncoding(string, encoding);
  return string;
}

REALstringStruct* REALBuildOSTypeString(unsigned long code) {
  const unsigned char bytes[4] = {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)};
  unsigned long label = (code & 0x80808080ul) ? kEncodingMacRoman : kEncodingASCII;
  return REALBuildUnicodeString(bytes, 4, label);
}

REALstringStruct* CString2RBmax(const char* text, unsigned long encoding, long maxLength) {
  if (text == nullptr) return nullptr;
  // Counted byte by byte: with a limit, no byte at or beyond it is read.
  unsigned long length = 0;
  if (maxLength > 0) {
    while (length < (unsigned long)maxLength && text[length] != 0) ++length;
  } else {
    length = rb::measureText(text);
  }
  return REALBuildUnicodeString(text, length, encoding);
}

template <typename Unit>
static REALstringStruct* unitsToString(const Unit* text, unsigned long encoding) {
  if (text == nullptr) return nullptr;
  unsigned long units = 0;
  while (text[units] != 0) ++units;
  return REALBuildUnicodeString(text, units * sizeof(Unit), encoding);
}

REALstringStruct* UnicodeCString2RB(const unsigned short* text) { return unitsToString(text, kEncodingUTF16); }
REALstringStruct* UnicodeCString2RB(const wchar_t* text) { return unitsToString(text, kEncodingUTF32); }

static bool isAsciiSuperset(unsigned long encoding) {
  return encoding == kEncodingMacRoman || encoding == kEncodingWindowsLatin1 || encoding == kEncodingUTF8;
}

REALstringStruct* REALConvertStringFast(REALstringStruct* string, unsigned long encoding) {
  if (string == nullptr) return nullptr;
  unsigned long own = rb::fieldsOf(string).encoding;
  if (own == encoding || (own == kEncodingASCII && isAsciiSuperset(encoding))) {
    REALLockString(string);  // the caller's own handle, one lock more: no copy
    return string;
  }
  return REALConvertString(string, encoding);
}

// REALGetLowestStringEncoding runs with the widest scan that the processor and its system
// support, chosen at its first call; each width has a function of its own, so that the call is a
// jump to it with the caller's argument in place.
template <bool (*hasHighByte)(const unsigned char*, size_t)>
[[gnu::always_inline]] static inline unsigned long lowestEncoding(REALstringStruct* string) {
  if (string == nullptr) return kEncodingASCII;
  const rb::HostStringFields& fields = rb::fieldsOf(string);
  if (!isAsciiSuperset(fields.encoding)) return fields.encoding;
  if (fields.length <= 0) return kEncodingASCII;
  return hasHighByte(rb::textOf(string), size_t(fields.length)) ? fields.encoding : (unsigned long)kEncodingASCII;
}
[[gnu::target("avx2"), gnu::noinline]] static unsigned long lowestEncodingIn32ByteBlocks(REALstringStruct* string) {
  return lowestEncoding<rb::hasHighByteIn32ByteBlocks>(string);
}
[[gnu::target("sse2"), gnu::noinline]] static unsigned long lowestEncodingIn16ByteBlocks(REALstringStruct* string) {
  return lowestEncoding<rb::hasHighByteIn16ByteBlocks>(string);
}
[[gnu::noinline]] static unsigned long lowestEncodingIn4ByteBlocks(REALstringStruct* string) {
  return lowestEncoding<rb::hasHighByteIn4ByteBlocks>(string);
}

static int scanWidth;  // 0 until the first call; all calls arrive on the host's thread
[[gnu::noinline, gnu::cold]] static int chooseScanWidth() { return scanWidth = rb::widestHighByteScan(); }

unsigned long REALGetLowestStringEncoding(REALstringStruct* string) {
  if (__builtin_expect(scanWidth == 0, 0)) chooseScanWidth();
  if (scanWidth == 32) return lowestEncodingIn32ByteBlocks(string);
  if (scanWidth == 16) return lowestEncodingIn16ByteBlocks(string);
  return lowestEncodingIn4ByteBlocks(string);
}

static unsigned long codeOf(const unsigned char* text, int32_t length) {
  unsigned long code = 0x20202020ul;
  int32_t n = length < 4 ? length : 4;
  for (int32_t j = 0; j < n; ++j) {
    int shift = 24 - 8 * j;
    code = (code & ~(0xFFul << shift)) | (unsigned long)text[j] << shift;
  }
  return code;
}

unsigned long REALstringToOSType(REALstringStruct* string) {
  REALstringStruct* macRoman = REALConvertString(string, kEncodingMacRoman);
  if (macRoman != nullptr) {
    unsigned long code = codeOf(rb::textOf(macRoman), rb::fieldsOf(macRoman).length);
    REALUnlockString(macRoman);
    return code;
  }
  if (string == nullptr) return 0x20202020ul;
  return codeOf(rb::textOf(string), rb::fieldsOf(string).length);  // the string's own bytes, unconverted
}
