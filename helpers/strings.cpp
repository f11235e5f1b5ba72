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
// support, chosen at its first call. Each width has a function of its own, and the call goes to
// it as a wrapper's goes to its entry (host/binding.h): its cell holds the distance from the
// trampoline's base to the function, at load the one that chooses.
template <bool (*hasHighByte)(const unsigned char*, size_t)>
[[gnu::always_inline]] static inline unsigned long lowestEncoding(REALstringStruct* string) {
  if (string == nullptr) return kEncodingASCII;
  const rb::HostStringFields& fields = rb::fieldsOf(string);
  if (!isAsciiSuperset(fields.encoding)) return fields.encoding;
  if (fields.length <= 0) return kEncodingASCII;
  return hasHighByte(rb::textOf(string), size_t(fields.length)) ? fields.encoding : (unsigned long)kEncodingASCII;
}

// The functions and the cell are reached from the trampoline's assembly by name.
extern "C" {
[[gnu::visibility("hidden"), gnu::target("avx2")]] unsigned long rb_lowestIn32ByteBlocks(REALstringStruct* string) {
  return lowestEncoding<rb::hasHighByteIn32ByteBlocks>(string);
}
[[gnu::visibility("hidden"), gnu::target("sse2")]] unsigned long rb_lowestIn16ByteBlocks(REALstringStruct* string) {
  return lowestEncoding<rb::hasHighByteIn16ByteBlocks>(string);
}
[[gnu::visibility("hidden")]] unsigned long rb_lowestIn4ByteBlocks(REALstringStruct* string) {
  return lowestEncoding<rb::hasHighByteIn4ByteBlocks>(string);
}

[[gnu::visibility("hidden")]] extern int32_t rb_lowestCell;
[[gnu::visibility("hidden")]] extern const char rb_lowestBase[];

// The first call: chooses, turns the cell to the chosen function for good, and runs it. (In the
// trampoline's own section, as the cell's first distance needs.)
[[gnu::visibility("hidden"), gnu::used]] unsigned long rb_lowestChoosing(REALstringStruct* string) {
  using Lowest = unsigned long (*)(REALstringStruct*);
  int width = rb::widestHighByteScan();
  Lowest lowest = width == 32 ? &rb_lowestIn32ByteBlocks : width == 16 ? &rb_lowestIn16ByteBlocks : &rb_lowestIn4ByteBlocks;
  rb_lowestCell = int32_t(reinterpret_cast<const char*>(lowest) - rb_lowestBase);
  return lowest(string);
}
}  // extern "C"

[[gnu::naked]] unsigned long REALGetLowestStringEncoding(REALstringStruct*) {
  asm(R"(
	.pushsection .data
	.balign 4
	.globl rb_lowestCell
	.hidden rb_lowestCell
rb_lowestCell:
	.long rb_lowestChoosing - rb_lowestBase
	.popsection
	call rb_lowestBase
	.globl rb_lowestBase
	.hidden rb_lowestBase
rb_lowestBase:
	popl %ecx
	addl rb_lowestCell - rb_lowestBase(%ecx), %ecx
	jmp *%ecx
)");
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
