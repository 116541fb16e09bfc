/*
 * Turns scene points into brush-image coordinates, either through one direct matrix or by one of
 * four projections. Each point is first carried by a matrix; the curved styles then read angles
 * from the result and use the polygon's reference point to choose a side of the seam. Mapping
 * reads the map's fields without changing them, so workers can map through their own copies. A
 * separate lookup obtains the mapping interface from the brush tile manager.
 */
#include "rasterizer/QTV_BrushTileMapping.h"

#include <cmath>

#include "managers/QTV_BrushTileManagerInterface.h"

namespace {
constexpr float kEpsilon = 1.1920929e-7f;
constexpr double kPi = 3.1415926535898;
constexpr double kTwoPi = 6.2831853071796;
constexpr float kSeamShift = 6.2831855f;

// Angle around the y axis of a point in tile space: 0 towards -z, rising
// through -x (pi / 2) and +x (3 pi / 2). `defined` is false on the axis.
float AxisAngle(const float q[3], float distance, bool& defined) {
  defined = distance > kEpsilon;
  // The 0 is a placeholder, not a direction, so callers test `defined` before comparing angles.
  if (!defined) return 0.0f;
  double c = -q[2] / distance;
  // Rounding can push the quotient just past 1 or -1, where acos gives NaN.
  c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
  double a = std::acos(c);
  // acos covers half a turn; the sign of x picks the other half. For q = (1, 0, 0), pi / 2 becomes
  // 3 pi / 2.
  if (q[0] > 0.0f) a = kTwoPi - a;
  return static_cast<float>(a);
}

// Moves the point's angle by a full turn towards the reference's when they lie on either side of the seam.
float AcrossSeam(float angle, float referenceAngle) {
  // Angle 0.1 with reference 6.2 becomes about 6.38, so u runs slightly past 1 instead of jumping
  // back near 0.
  if (std::fabs(angle - referenceAngle) > kPi) angle += referenceAngle > angle ? kSeamShift : -kSeamShift;
  return angle;
}
}  // namespace

void QTV_TileMatrix::Carry(const float p[3], float out[3]) const {
  // Collected locally first, so out may be the same array as p.
  float r[3];
  for (int row = 0; row < 3; ++row) r[row] = At(row, 0) * p[0] + At(row, 1) * p[1] + At(row, 2) * p[2] + At(row, 3);
  out[0] = r[0];
  out[1] = r[1];
  out[2] = r[2];
}

QTV_TileMatrix QTV_TileMatrix::Times(const QTV_TileMatrix& other) const {
  QTV_TileMatrix result;
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += At(row, k) * other.At(k, column);
      result.At(row, column) = sum;
    }
  return result;
}

void QTV_BrushTileMap::MapPoint(float out[3], const float point[3], const float reference[3]) const {
  // Takes precedence over the style and applies neither repeat nor reference.
  if (directMapping) {
    directMappingMatrix.Carry(point, out);
    return;
  }
  const float r = repeat;
  switch (style) {
    case 0: {
      float c[3];
      viewProjection.Carry(point, c);
      // Repeats spread from the centre: c[0] = 0 gives 0.5 for any repeat.
      out[0] = (c[0] * r * viewportPlaneScaleX + 1.0f) * 0.5f;
      out[1] = (c[1] * r * viewportPlaneScaleY + 1.0f) * 0.5f;
      out[2] = 0.5f;
      return;
    }
    case 1: {
      float q[3];
      tileMatrix.Carry(point, q);
      // Repeats count from the tile's edge: with inverse width 0.25 and repeat 3, q[0] = -2 gives
      // 0 and q[0] = 2 gives 3.
      out[0] = (q[0] * inverseTileWidth + 0.5f) * r;
      out[1] = (q[1] * inverseTileHeight + 0.5f) * r;
      out[2] = 0.0f;
      return;
    }
    case 2: {
      float q[3], qr[3];
      tileMatrix.Carry(point, q);
      tileMatrix.Carry(reference, qr);
      bool defined = false, referenceDefined = false;
      float a = AxisAngle(q, std::sqrt(q[0] * q[0] + q[2] * q[2]), defined);
      const float ar = AxisAngle(qr, std::sqrt(qr[0] * qr[0] + qr[2] * qr[2]), referenceDefined);
      if (defined && referenceDefined) a = AcrossSeam(a, ar);
      // Measured down from the top: with height 2, inverse 0.5 and repeat 1, q[1] = 1 gives v = 0
      // and q[1] = -1 gives v = -1.
      const float e = q[1] - tileHeight * 0.5f;
      out[0] = static_cast<float>(a / kTwoPi) * r;
      out[1] = e * inverseTileHeight * r;
      out[2] = 0.0f;
      return;
    }
    case 3: {
      float q[3], qr[3];
      tileMatrix.Carry(point, q);
      tileMatrix.Carry(reference, qr);
      const float d = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
      const float dr = std::sqrt(qr[0] * qr[0] + qr[1] * qr[1] + qr[2] * qr[2]);
      bool defined = false, referenceDefined = false;
      // The longitude needs a distance from the y axis; at the centre the point has no angle at all.
      float a = d > kEpsilon ? AxisAngle(q, std::sqrt(q[0] * q[0] + q[2] * q[2]), defined) : 0.0f;
      const float ar = dr > kEpsilon ? AxisAngle(qr, std::sqrt(qr[0] * qr[0] + qr[2] * qr[2]), referenceDefined) : 0.0f;
      if (defined && referenceDefined) a = AcrossSeam(a, ar);
      float b = 0.0f;
      if (d > kEpsilon) {
        // Latitude rises from 0 at -y to pi at +y.
        double c = -q[1] / d;
        c = c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
        b = static_cast<float>(std::acos(c));
      }
      out[0] = static_cast<float>(a / kTwoPi) * r;
      out[1] = static_cast<float>(b / kPi) * r;
      out[2] = 0.0f;
      return;
    }
    default: return;  // an unknown style leaves the outputs as the caller filled them
  }
}

void QTV_BrushTileMap::MapTriangle(float out0[3], float out1[3], float out2[3], const float p0[3], const float p1[3],
                                   const float p2[3], const float reference[3]) const {
  // The corners share one reference so they settle on the same side of the seam. out0 is written
  // before p1 is read, so outputs must not overlap later inputs.
  MapPoint(out0, p0, reference);
  MapPoint(out1, p1, reference);
  MapPoint(out2, p2, reference);
}

QTV_BrushTileMapping* QTV_BrushTileMapping::Get() {
  // The pointer form of the cast yields null when the manager does not implement the mapping, so
  // callers must check.
  return dynamic_cast<QTV_BrushTileMapping*>(&QTV_BrushTileManagerInterface::Get());
}
