// The three scans behind rb::hasHighByte, one per block width: 32 bytes (AVX2), 16 bytes (SSE2)
// and 4 bytes (any processor). Each answers whether a run of bytes holds one of 0x80 or above,
// loading only bytes of the run: whole blocks inside it, the last block ending at its last byte
// (overlapping the one before), and runs shorter than a block go to the next narrower scan.
// Defined here, inline, so that a test can run each one whatever processor it is on.
#pragma once

#include <cpuid.h>
#include <immintrin.h>
#include <stddef.h>
#include <stdint.h>

namespace rb {

[[gnu::always_inline]] inline bool wordHasHighByte(const unsigned char* p) {
  uint32_t word;
  __builtin_memcpy(&word, p, 4);
  return (word & 0x80808080u) != 0;
}

inline bool hasHighByteIn4ByteBlocks(const unsigned char* p, size_t length) {
  if (length < 4) {
    for (size_t i = 0; i < length; ++i)
      if (p[i] & 0x80) return true;
    return false;
  }
  const unsigned char* last = p + length - 4;
  for (; p < last; p += 4)
    if (wordHasHighByte(p)) return true;
  return wordHasHighByte(last);
}

[[gnu::target("sse2"), gnu::always_inline]] inline __m128i load16(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
[[gnu::target("sse2"), gnu::always_inline]] inline int highBits16(const unsigned char* p) {
  return _mm_movemask_epi8(load16(p));
}

[[gnu::target("sse2")]] inline bool hasHighByteIn16ByteBlocks(const unsigned char* p, size_t length) {
  if (length < 16) return hasHighByteIn4ByteBlocks(p, length);
  const unsigned char* last = p + length - 16;
  if (length <= 32) return _mm_movemask_epi8(_mm_or_si128(load16(p), load16(last))) != 0;
  if (length <= 64) {
    __m128i front = _mm_or_si128(load16(p), load16(p + 16)), back = _mm_or_si128(load16(last - 16), load16(last));
    return _mm_movemask_epi8(_mm_or_si128(front, back)) != 0;
  }
  for (; size_t(last - p) >= 64; p += 64) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) return true;
  }
  for (; p < last; p += 16)
    if (highBits16(p) != 0) return true;
  return highBits16(last) != 0;
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load32(const unsigned char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The loads between the first block and the last start on 32-byte boundaries: none splits a line.
[[gnu::target("avx2")]] inline bool hasHighByteIn32ByteBlocks(const unsigned char* p, size_t length) {
  if (length < 32) return hasHighByteIn16ByteBlocks(p, length);
  const unsigned char* last = p + length - 32;
  if (length <= 64) return _mm256_movemask_epi8(_mm256_or_si256(load32(p), load32(last))) != 0;
  if (_mm256_movemask_epi8(load32(p)) != 0) return true;
  p = reinterpret_cast<const unsigned char*>((uintptr_t(p) + 32) & ~uintptr_t(31));
  for (; p < last && size_t(last - p) >= 128; p += 128) {
    __m256i any = _mm256_or_si256(_mm256_or_si256(load32(p), load32(p + 32)),
                                  _mm256_or_si256(load32(p + 64), load32(p + 96)));
    if (_mm256_movemask_epi8(any) != 0) return true;
  }
  for (; p < last; p += 32)
    if (_mm256_movemask_epi8(load32(p)) != 0) return true;
  return _mm256_movemask_epi8(load32(last)) != 0;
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
