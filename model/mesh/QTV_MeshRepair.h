// Detail header of the mesh model: the scans of the rebuild's repair. Each
// answers whether a stretch of the mesh's arrays needs the repair's plain
// walk at all; a stretch that does not is left untouched, so that the
// repair writes nothing where nothing is wrong. The answers are exactly
// those of the plain tests, value by value.
#pragma once

#include <cstdint>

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
inline bool QTV_CornersNeedRepair(const QTV_PolygonCorner* corners, int32_t n, uint32_t vertices,
                                  uint32_t textureVertices, int32_t unsetTexture) {
  bool wrong = false;
  for (int32_t c = 0; c < n; ++c) {
    const int32_t t = corners[c].textureVertex;
    wrong |= static_cast<uint32_t>(corners[c].vertex) >= vertices;
    wrong |= (static_cast<uint32_t>(t) >= textureVertices) & (t != unsetTexture);
  }
  return wrong;
}
