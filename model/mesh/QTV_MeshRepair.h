// Detail header of the mesh model: the scans of the rebuild's repair. Each
// answers whether a stretch of the mesh's arrays needs the repair's plain
// walk at all; a stretch that does not is left untouched, so that the
// repair writes nothing where nothing is wrong. The answers are exactly
// those of the plain tests, value by value.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mesh/QTV_Polygon.h"

// Whether some value of values[0, count) is infinite or NaN.
bool QTV_AnyNonFinite(const float* values, int64_t count);

// What a scan of texture coordinates found: a coordinate below `low` or
// above `high` (NaN is neither), and a coordinate that is infinite or NaN.
struct QTV_CoordinateScan {
  bool outside = false;
  bool nonFinite = false;
};
// The scan of values[0, count) (the coordinates one after another).
QTV_CoordinateScan QTV_ScanCoordinates(const float* values, int64_t count, float low, float high);

// Whether the repair would change corners[0, n): a corner names no vertex
// below `vertices` (it is removed), or holds a texture vertex outside
// [0, textureVertices) other than `unsetTexture` (it becomes unsetTexture).
// Made once for a walk over many polygons.
class QTV_CornerRepairCheck {
 public:
  QTV_CornerRepairCheck(uint32_t vertices, uint32_t textureVertices, int32_t unsetTexture)
      : vertices_(vertices), textureVertices_(textureVertices), unsetTexture_(unsetTexture) {
#if defined(__SSE2__)
    // A quad's four records (a triangle's three) are three vectors of lanes
    // (vertex, texture vertex, normal) in turn. A lane is in order when below its limit
    // (compared as unsigned: both sides biased by the sign bit) or equal to
    // its allowed value: 0 for a vertex (below any limit above 0), the unset
    // index for a texture vertex. The normal lanes are masked off.
    const int32_t v = static_cast<int32_t>(vertices ^ 0x80000000u), t = static_cast<int32_t>(textureVertices ^ 0x80000000u);
    limits_[0] = _mm_setr_epi32(v, t, 0, v);
    limits_[1] = _mm_setr_epi32(t, 0, v, t);
    limits_[2] = _mm_setr_epi32(0, v, t, 0);
    allowed_[0] = _mm_setr_epi32(0, unsetTexture, 0, 0);
    allowed_[1] = _mm_setr_epi32(unsetTexture, 0, 0, unsetTexture);
    allowed_[2] = _mm_setr_epi32(0, 0, unsetTexture, 0);
    used_[0] = _mm_setr_epi32(-1, -1, 0, -1);
    used_[1] = _mm_setr_epi32(-1, 0, -1, -1);
    used_[2] = _mm_setr_epi32(0, -1, -1, 0);
#endif
  }

  bool NeedsRepair(const QTV_PolygonCorner* corners, int32_t n) const {
#if defined(__SSE2__)
    // A triangle's first two vectors hold all its vertex and texture lanes
    // (its last normal is not read); a quad's three hold all its records.
    if (static_cast<uint32_t>(n - 3) <= 1u && vertices_ > 0) {
      const auto* at = reinterpret_cast<const __m128i*>(corners);
      __m128i wrong = _mm_or_si128(Wrong(at, 0), Wrong(at, 1));
      if (n == 4) wrong = _mm_or_si128(wrong, Wrong(at, 2));
      return _mm_movemask_epi8(wrong) != 0;
    }
#endif
    bool wrong = false;
    for (int32_t c = 0; c < n; ++c) {
      const int32_t t = corners[c].textureVertex;
      wrong |= static_cast<uint32_t>(corners[c].vertex) >= vertices_;
      wrong |= (static_cast<uint32_t>(t) >= textureVertices_) & (t != unsetTexture_);
    }
    return wrong;
  }

 private:
#if defined(__SSE2__)
  // The lanes of vector g of the records that are out of order.
  __m128i Wrong(const __m128i* at, int g) const {
    const __m128i lanes = _mm_loadu_si128(at + g);
    const __m128i inOrder = _mm_or_si128(_mm_cmpgt_epi32(limits_[g], _mm_xor_si128(lanes, _mm_set1_epi32(INT32_MIN))),
                                         _mm_cmpeq_epi32(lanes, allowed_[g]));
    return _mm_andnot_si128(inOrder, used_[g]);
  }
#endif
  uint32_t vertices_, textureVertices_;
  int32_t unsetTexture_;
#if defined(__SSE2__)
  __m128i limits_[3], allowed_[3], used_[3];
#endif
};

// The same for one polygon.
inline bool QTV_CornersNeedRepair(const QTV_PolygonCorner* corners, int32_t n, uint32_t vertices,
                                  uint32_t textureVertices, int32_t unsetTexture) {
  return QTV_CornerRepairCheck(vertices, textureVertices, unsetTexture).NeedsRepair(corners, n);
}
