/*
 * Two linear scans over float arrays: SSE2 steps take the bulk where available, and a scalar loop
 * finishes the remainder, or does everything without SSE2. Both paths apply the same tests, so the
 * answer does not depend on the build.
 */
#include "mesh/QTV_MeshRepair.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A float is infinite or NaN when its exponent bits are all set.
constexpr uint32_t kExponent = 0x7F800000u;

inline bool NonFiniteBits(const float* value) {
  uint32_t bits;
  // Copied rather than read through a cast pointer, which would break the aliasing rules.
  std::memcpy(&bits, value, sizeof(bits));
  return (bits & kExponent) == kExponent;
}

}  // namespace

bool QTV_AnyNonFinite(const float* values, int64_t count) {
  int64_t i = 0;
#if defined(__SSE2__)
  // Sixteen values a step, the exponent tests of the step or'ed together.
  const __m128i exponent = _mm_set1_epi32(static_cast<int>(kExponent));
  // With count 37 this covers values 0 to 31 and leaves five to the loop below; a count of zero or
  // less skips both.
  for (; i + 16 <= count; i += 16) {
    __m128i found = _mm_setzero_si128();
    for (int g = 0; g < 4; ++g) {
      const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i + 4 * g));
      found = _mm_or_si128(found, _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent));
    }
    if (_mm_movemask_epi8(found)) return true;
  }
#endif
  for (; i < count; ++i)
    if (NonFiniteBits(values + i)) return true;
  return false;
}

QTV_CoordinateScan QTV_ScanCoordinates(const float* values, int64_t count, float low, float high) {
  QTV_CoordinateScan scan;
  int64_t i = 0;
#if defined(__SSE2__)
  const __m128i exponent = _mm_set1_epi32(static_cast<int>(kExponent));
  const __m128 lows = _mm_set1_ps(low), highs = _mm_set1_ps(high);
  __m128 outside = _mm_setzero_ps();
  __m128i nonFinite = _mm_setzero_si128();
  // No early exit: two independent answers are gathered, and one being settled says nothing of the
  // other.
  for (; i + 8 <= count; i += 8) {
    for (int g = 0; g < 2; ++g) {
      const __m128 v = _mm_loadu_ps(values + i + 4 * g);
      // Ordered comparisons: NaN lies neither below nor above.
      outside = _mm_or_ps(outside, _mm_or_ps(_mm_cmplt_ps(v, lows), _mm_cmpgt_ps(v, highs)));
      const __m128i bits = _mm_castps_si128(v);
      nonFinite = _mm_or_si128(nonFinite, _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent));
    }
  }
  // Plain assignment is right only before the tail loop, which ors into these flags.
  scan.outside = _mm_movemask_ps(outside) != 0;
  scan.nonFinite = _mm_movemask_epi8(nonFinite) != 0;
#endif
  for (; i < count; ++i) {
    // An infinity beyond a finite limit sets both flags, a NaN only nonFinite.
    scan.outside |= values[i] < low || values[i] > high;
    scan.nonFinite |= NonFiniteBits(values + i);
  }
  return scan;
}
