// The long scans behind REALGetLowestStringEncoding. Each answers whether a run of more than
// kLongestShortRun bytes holds one of 0x80 or above, loading only bytes of the run. (A shorter run
// is answered by a few overlapping words in REALGetLowestStringEncoding's own assembly.) Each
// takes blocks of one width: 32 bytes (AVX2), 16 bytes (SSE2) or 4 bytes, the last block ending at
// the run's last byte (overlapping the one before), and up to 8 blocks gathered into one test
// without a loop. Defined here, inline, so that a test can run each one whatever processor it is on.
#pragma once

#include <cpuid.h>
#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

namespace rb {

[[gnu::always_inline]] inline uint32_t word(const unsigned char* p) {
  uint32_t word;
  __builtin_memcpy(&word, p, 4);
  return word;
}

// The longest run that REALGetLowestStringEncoding answers without these scans.
constexpr size_t kLongestShortRun = 32;

// More than 32 bytes: word by word, up to the last word.
inline bool hasHighByteInRunOf4ByteBlocks(const unsigned char* p, size_t length) {
  const unsigned char* last = p + length - 4;
  for (; p < last; p += 4)
    if (word(p) & 0x80808080u) return true;
  return (word(last) & 0x80808080u) != 0;
}

[[gnu::target("sse2"), gnu::always_inline]] inline __m128i load16(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
[[gnu::target("sse2"), gnu::always_inline]] inline bool anyHigh16(__m128i bytes) { return _mm_movemask_epi8(bytes) != 0; }
[[gnu::target("sse2"), gnu::always_inline]] inline __m128i or16(const unsigned char* a, const unsigned char* b) {
  return _mm_or_si128(load16(a), load16(b));
}

// More than 32 bytes: up to 64 in four overlapping blocks.
[[gnu::target("sse2")]] inline bool hasHighByteInRunOf16ByteBlocks(const unsigned char* p, size_t length) {
  const unsigned char* last = p + length - 16;
  if (length <= 64) return anyHigh16(_mm_or_si128(or16(p, last), or16(p + 16, last - 16)));
  for (; size_t(last - p) >= 64; p += 64)
    if (anyHigh16(_mm_or_si128(or16(p, p + 16), or16(p + 32, p + 48)))) return true;
  for (; p < last; p += 16)
    if (anyHigh16(load16(p))) return true;
  return anyHigh16(load16(last));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load32(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
[[gnu::target("avx2"), gnu::always_inline]] inline bool anyHigh32(__m256i bytes) {
  return _mm256_movemask_epi8(bytes) != 0;
}
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i or32(const unsigned char* a, const unsigned char* b) {
  return _mm256_or_si256(load32(a), load32(b));
}

// More than 32 bytes: up to 256 in two, four or eight overlapping blocks. Longer: the loads between
// the two first blocks and the two last start on 32-byte boundaries, so none splits a line.
[[gnu::target("avx2")]] inline bool hasHighByteInRunOf32ByteBlocks(const unsigned char* p, size_t length) {
  const unsigned char* last = p + length - 32;
  __m256i any = or32(p, last);
  if (length > 64) any = _mm256_or_si256(any, or32(p + 32, last - 32));
  if (length <= 128) return anyHigh32(any);
  if (length <= 256) return anyHigh32(_mm256_or_si256(any, _mm256_or_si256(or32(p + 64, p + 96), or32(last - 96, last - 64))));
  if (anyHigh32(any)) return true;
  p = reinterpret_cast<const unsigned char*>((uintptr_t(p) + 64) & ~uintptr_t(31));
  last -= 32;  // where the two last blocks begin; p <= last throughout, as the run is that long
  for (; size_t(last - p) >= 128; p += 128)
    if (anyHigh32(_mm256_or_si256(or32(p, p + 32), or32(p + 64, p + 96)))) return true;
  for (; p < last; p += 32)
    if (anyHigh32(load32(p))) return true;
  return false;
}

// The widest scan this processor and its system support: 32 when the processor has AVX2 and the
// system saves the 32-byte registers (OSXSAVE, and XGETBV shows the SSE and AVX state enabled),
// else 16 with SSE2, else 4.
inline int widestHighByteScan() {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 4;
  int sse2 = (d & bit_SSE2) ? 16 : 4;
  if (!(c & bit_OSXSAVE) || !(c & bit_AVX)) return sse2;
  uint32_t enabledLow, enabledHigh;
  asm volatile("xgetbv" : "=a"(enabledLow), "=d"(enabledHigh) : "c"(0));  // only where OSXSAVE says it exists
  if ((enabledLow & 6) != 6) return sse2;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & bit_AVX2)) return sse2;
  return 32;
}

}  // namespace rb
