// Helpers the per-node functions of both paths share: the screen mapping of
// the camera, the signed area of a screen triangle, the selection and
// symmetry marking and the wireframe colour.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

class QTV_Mesh;
struct QTV_PlainCorners;

// x, y in target pixels and the depth (1 - z) / 2 of p under the camera's
// combined matrix m (column-major, no division by w).
inline void QTV_ProjectToScreen(const float* m, const float* p, int32_t width, int32_t height, float out[3]) {
  const float x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
  const float y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
  const float z = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
  out[0] = (x + 1.0f) * 0.5f * static_cast<float>(width);
  out[1] = (y + 1.0f) * 0.5f * static_cast<float>(height);
  out[2] = (1.0f - z) * 0.5f;
}

#if defined(__SSE__)
// Four points stored x y z one after the other (twelve floats from p) taken
// apart into the four x, the four y and the four z.
inline void QTV_LoadFourPoints(const float* p, __m128& x, __m128& y, __m128& z) {
  // a = x0 y0 z0 x1, b = y1 z1 x2 y2, c = z2 x3 y3 z3
  const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4), c = _mm_loadu_ps(p + 8);
  const __m128 bc = _mm_shuffle_ps(b, c, _MM_SHUFFLE(1, 0, 3, 2));
  x = _mm_shuffle_ps(a, bc, _MM_SHUFFLE(3, 0, 3, 0));
  y = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)), _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3)),
                     _MM_SHUFFLE(2, 0, 2, 0));
  z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 0, 0)),
                     _MM_SHUFFLE(2, 0, 2, 0));
}
#endif

// (x1 - x0)(y2 - y0) - (y1 - y0)(x2 - x0): positive for a front face
// (counter-clockwise with y up).
inline float QTV_SignedScreenArea(const float* a, const float* b, const float* c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// std::ceil without the library call for the values a screen holds (below
// 2^23 in size every float converts to a whole number exactly); others,
// infinities and NaN go to std::ceil.
inline float QTV_CeilFloat(float v) {
  if (!(std::fabs(v) < 8388608.0f)) return std::ceil(v);
  const float t = static_cast<float>(static_cast<int32_t>(v));
  return t < v ? t + 1.0f : (t == 0.0f ? std::copysign(0.0f, v) : t);
}

// Whether a small screen triangle of a sound shape, with extent the larger
// side of its bounding box lo..hi, holds some texel centre of that box grown
// by margin, tested exactly (see QTV_MayCoverTexelCentre): 1 it does, 0 it
// holds none, -1 for a triangle too thin, too small or too large for the
// exact test.
int32_t QTV_SmallTriangleHoldsTexelCentre(const float (&screen)[3][3], const float lo[2], const float hi[2],
                                          float extent, float margin);

// Whether the screen triangle may shade a texel. The rasterizers shade a
// centre (pixel corner + 0.5) whose three weights are all at least -0.0001.
// First, some centre must lie in the triangle's bounding box grown by a
// margin: a centre outside the box by more than 0.0002 of the box's extent
// has a weight below that, and the margin (0.01 pixel and 0.001 of the
// extent) stays well beyond it and beyond the rounding of the weights. For
// a triangle of up to a few pixels, some centre of that grown box must have
// weights of at least -0.02 computed exactly: the rasterizers' float weights
// differ from the exact ones by far less for the shapes tested (not thinner
// than 1/100 of their extent squared in area, at least 0.1 pixel across).
// That test walks the centres of the grown box itself, so such a triangle
// takes it alone; any other triangle takes the box test. Many triangles of a
// dense mesh are smaller than a pixel and hold no centre: they are not
// handed to the rasterizer, whose setup would find nothing to shade.
__attribute__((always_inline)) inline bool QTV_MayCoverTexelCentre(const float (&screen)[3][3]) {
  float lo[2], hi[2];
  for (int axis = 0; axis < 2; ++axis) {
    lo[axis] = std::min({screen[0][axis], screen[1][axis], screen[2][axis]});
    hi[axis] = std::max({screen[0][axis], screen[1][axis], screen[2][axis]});
  }
  const float extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
  const float margin = 0.01f + 0.001f * extent;
  if (extent >= 0.1f && extent <= 4.0f) {
    const int32_t held = QTV_SmallTriangleHoldsTexelCentre(screen, lo, hi, extent, margin);
    if (held >= 0) return held != 0;
  }
  for (int axis = 0; axis < 2; ++axis) {
    // The first centre at or above lo - margin.
    const float first = QTV_CeilFloat(lo[axis] - margin - 0.5f) + 0.5f;
    if (!(first <= hi[axis] + margin)) return false;
  }
  return true;
}

// QTV_MayCoverTexelCentre of the positions of *corners[0 .. count) (count
// up to 32) where their QTV_SignedScreenArea is not below leastArea (minus
// infinity: for every triangle): bit k set where triangle k may shade a
// texel. The tests of several triangles are taken at once in vector lanes,
// with the same answers.
uint32_t QTV_MayCoverTexelCentres(const QTV_PlainCorners* const* corners, int32_t count, float leastArea);
// The same in two double lanes, as a machine without AVX2 takes it.
uint32_t QTV_MayCoverTexelCentresTwoLanes(const QTV_PlainCorners* const* corners, int32_t count, float leastArea);

// The darkening of selected and mirrored parts: while something is selected,
// unselected parts at half brightness (the polygon's weight in polygon mode,
// the vertex's in vertex mode); while symmetry is active, polygons with
// another mirror partner at 80 %. A selection stroke and the temporary hot
// selection also switch the marking on.
class QTV_SelectionMarking {
 public:
  explicit QTV_SelectionMarking(QTV_Mesh* mesh, bool marking);
  bool Active() const { return selected_ || symmetry_ || showing_; }
  bool PolygonWeights() const { return selected_ && polygonMode_; }
  bool VertexWeights() const { return selected_ && !polygonMode_; }
  bool Mirrored(int32_t polygon) const;
  // The polygon's factor (its weight in polygon mode, times 0.8 when mirrored).
  float PolygonFactor(int32_t polygon) const;
  // The vertex's factor in vertex mode; 1 otherwise.
  float VertexFactor(int32_t vertex) const;

 private:
  QTV_Mesh* mesh_;
  bool selected_ = false;
  bool polygonMode_ = false;
  bool symmetry_ = false;
  bool showing_ = false;  // a selection stroke runs or the hot selection is shown for a while
};

// The wireframe colour of the overlays (three floats 0..1).
void QTV_GetWireframeColour(float out[3]);
