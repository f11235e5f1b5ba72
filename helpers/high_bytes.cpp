#include "helpers/high_bytes.h"

#include <cpuid.h>
#include <emmintrin.h>
#include <stdint.h>
#include <string.h>

namespace rb {
namespace {

// Sixteen bytes at a time where the processor has SSE2 (their top bits are one instruction away),
// four at a time otherwise. Only whole blocks inside the run are loaded; the tail goes byte by byte.
[[gnu::target("sse2")]] bool hasHighByteSse2(const unsigned char* p, size_t length) {
  const unsigned char* end = p + length;
  while (size_t(end - p) >= 64) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) return true;
    p += 64;
  }
  while (size_t(end - p) >= 16) {
    if (_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) != 0) return true;
    p += 16;
  }
  for (; p < end; ++p)
    if (*p & 0x80) return true;
  return false;
}

bool hasHighByteWords(const unsigned char* p, size_t length) {
  const unsigned char* end = p + length;
  for (; size_t(end - p) >= 4; p += 4) {
    uint32_t word;
    memcpy(&word, p, 4);
    if (word & 0x80808080u) return true;
  }
  for (; p < end; ++p)
    if (*p & 0x80) return true;
  return false;
}

bool processorHasSse2() {
  unsigned a, b, c, d;
  return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2);
}

}  // namespace

bool hasHighByte(const unsigned char* bytes, size_t length) {
  static int sse2 = -1;  // asked once; all calls arrive on the host's thread
  if (sse2 < 0) sse2 = processorHasSse2();
  return sse2 ? hasHighByteSse2(bytes, length) : hasHighByteWords(bytes, length);
}

}  // namespace rb
