#include <rbplugin/strings.h>

#include <stddef.h>
#include <stdint.h>

#include "helpers/high_byte_scans.h"
#include "helpers/text_bytes.h"
#include "host_binding/binding.h"
#include <rbplugin/wrappers.h>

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

// REALGetLowestStringEncoding answers a string of up to 32 bytes itself, on any processor, with a
// few overlapping words and no loop. A longer one goes to the widest scan that the processor and
// its system support, chosen at the first such call: each width has a function of its own, reached
// as a wrapper reaches its entry, through a trampoline cell (host_binding/binding.h) whose resolving path
// is the choice. It turns the cell to the chosen function for good.
// Those functions take the text and its length in %eax and %edx, and the string where the
// caller left it on the stack, so that each step is a jump.
// The answer for a short string is written in assembly so that it takes no stack and no call:
// what it costs is what the caller sees on every label test.
static_assert(kEncodingUTF8 == 0x08000100 && kEncodingMacRoman == 0 && kEncodingWindowsLatin1 == 0x500 &&
                  kEncodingASCII == 0x600 && rb::kLongestShortRun == 32,
              "REALGetLowestStringEncoding's assembly spells these numbers");
static_assert(offsetof(rb::HostStringFields, buffer) == 4 && offsetof(rb::HostStringFields, length) == 12 &&
                  offsetof(rb::HostStringFields, encoding) == 16,
              "REALGetLowestStringEncoding's assembly spells these offsets");
[[gnu::naked]] unsigned long REALGetLowestStringEncoding(REALstringStruct*) {
  asm(R"(
	movl 4(%esp), %edx
	testl %edx, %edx
	jz 8f                            # nil: ASCII
	movl 16(%edx), %eax              # the encoding
	cmpl $0x08000100, %eax
	jne 6f                           # not UTF-8
1:
	movl 12(%edx), %ecx              # the length
	testl %ecx, %ecx
	jle 8f                           # no text: ASCII
	movl 4(%edx), %edx               # the buffer; the text is from buffer + 1
	cmpl $32, %ecx
	jg 5f
	cmpl $4, %ecx
	jl 3f
	movl 1(%edx), %eax               # 4 to 32 bytes: the first and the last word,
	orl -3(%edx,%ecx), %eax
	cmpl $8, %ecx
	jbe 2f
	orl 5(%edx), %eax                # the next in from each end (9 to 16),
	orl -7(%edx,%ecx), %eax
	cmpl $16, %ecx
	jbe 2f
	orl 9(%edx), %eax                # and the next two from each end (17 to 32)
	orl 13(%edx), %eax
	orl -11(%edx,%ecx), %eax
	orl -15(%edx,%ecx), %eax
2:
	testl $0x80808080, %eax
	jz 8f
7:
	movl 4(%esp), %eax               # a high byte: the string's own encoding
	movl 16(%eax), %eax
	ret
3:
	movzbl 1(%edx), %eax             # 1 to 3 bytes: the first, the last and the middle one
	orb (%edx,%ecx), %al
	shrl $1, %ecx
	orb 1(%edx,%ecx), %al
	js 7b
	movl $0x600, %eax
	ret
5:
	leal 1(%edx), %eax               # longer: text and length to the chosen scan
	movl %ecx, %edx
)" RB_ASM_DISPATCH(lowest, "", 0, "0", "0") R"(
	jmp *%ecx
.Lrb_slow_lowest:
	jmp rb_lowestChoosing
	.globl rb_lowestCell
	.hidden rb_lowestCell
	.set rb_lowestCell, .Lrb_cell_lowest
	.globl rb_lowestBase
	.hidden rb_lowestBase
	.set rb_lowestBase, .Lrb_base_lowest
6:
	testl %eax, %eax                 # MacRoman
	jz 1b
	cmpl $0x500, %eax                # Windows Latin 1
	je 1b
	ret                              # any other: its own encoding
8:
	movl $0x600, %eax
	ret
)");
}

template <bool (*hasHighByte)(const unsigned char*, size_t)>
[[gnu::always_inline]] static inline unsigned long lowestOfLongRun(const unsigned char* text, size_t length,
                                                                  REALstringStruct* string) {
  return hasHighByte(text, length) ? rb::fieldsOf(string).encoding : (unsigned long)kEncodingASCII;
}

// The functions and the cell are reached from the assembly by name; each is handed only runs
// longer than a short one. The scans are inlined whole: a function with 32-byte registers that
// calls nothing needs no stack realigned.
extern "C" {
using LowestOfLongRun [[gnu::regparm(2)]] = unsigned long (*)(const unsigned char*, size_t, REALstringStruct*);
[[gnu::visibility("hidden"), gnu::target("avx2"), gnu::regparm(2), gnu::flatten]] unsigned long
rb_lowestIn32ByteBlocks(const unsigned char* text, size_t length, REALstringStruct* string) {
  return lowestOfLongRun<rb::hasHighByteInRunOf32ByteBlocks>(text, length, string);
}
[[gnu::visibility("hidden"), gnu::target("sse2"), gnu::regparm(2), gnu::flatten]] unsigned long
rb_lowestIn16ByteBlocks(const unsigned char* text, size_t length, REALstringStruct* string) {
  return lowestOfLongRun<rb::hasHighByteInRunOf16ByteBlocks>(text, length, string);
}
[[gnu::visibility("hidden"), gnu::regparm(2), gnu::flatten]] unsigned long rb_lowestIn4ByteBlocks(
    const unsigned char* text, size_t length, REALstringStruct* string) {
  return lowestOfLongRun<rb::hasHighByteInRunOf4ByteBlocks>(text, length, string);
}

[[gnu::visibility("hidden")]] extern rb::TrampolineCell rb_lowestCell;
[[gnu::visibility("hidden")]] extern const char rb_lowestBase[];

// The first call: chooses, turns the cell to the chosen function for good, and runs it.
[[gnu::visibility("hidden"), gnu::regparm(2), gnu::used]] unsigned long rb_lowestChoosing(const unsigned char* text,
                                                                                       size_t length,
                                                                                       REALstringStruct* string) {
  int width = rb::widestHighByteScan();
  LowestOfLongRun lowest = width == 32 ? &rb_lowestIn32ByteBlocks : width == 16 ? &rb_lowestIn16ByteBlocks : &rb_lowestIn4ByteBlocks;
  rb_lowestCell.current = int32_t(reinterpret_cast<const char*>(lowest) - rb_lowestBase);
  return lowest(text, length, string);
}
}  // extern "C"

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
