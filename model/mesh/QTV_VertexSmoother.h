// Neighbour smoothing: the move of one vertex towards the average of the
// corner vertices of its polygons, shaped by three switches. The smoothing
// tools, the chisels' post-smoothing and the touch-up deformer call it once
// per affected vertex and add the answer, scaled by their own weights, to the
// vertex.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

class QTV_Mesh;

class QTV_VertexSmoother {
 public:
  // Keep only the part of the move along the vertex normal.
  bool preventSpreading = false;
  // Drop the part of the move that points against the vertex normal.
  bool preventShrinking = false;
  // A vertex on an open edge averages only its neighbours along open edges.
  bool reduceOpenEdgeShrinking = true;

  virtual ~QTV_VertexSmoother() = default;

  // Overwrites `displacement` with clamp(strength, 0, 1) times the smoothing
  // move of `vertex`: the mean of every corner vertex of the vertex's polygons
  // (the vertex itself left out; a neighbour shared by k polygons counted k
  // times) minus its position. `positions` (three floats per vertex) replaces
  // the mesh's positions when given; the normal is always the mesh's. An
  // isolated vertex, or an open-edge vertex without open-edge neighbours in
  // open-edge mode, gets (0, 0, 0). Reads the mesh only; safe on workers.
  void ComputeSmoothedPosition(float displacement[3], const QTV_Mesh* mesh, int32_t vertex, float strength,
                               const float* positions = nullptr) const;
  // The same move from the vertex's corner list gathered beforehand: the n
  // entries of `neighbours`, in the order the polygon walk meets them, with
  // the vertex itself and (in open-edge mode) the corners across closed
  // edges already left out.
  void ComputeSmoothedPositionFrom(float displacement[3], const QTV_Mesh* mesh, int32_t vertex, float strength,
                                   const int32_t* neighbours, int32_t n, const float* positions = nullptr) const;
  // displacement := clamp(strength) × (sum / count − p) for a vertex whose
  // neighbours' positions add up to `sum`; with `normal` (the vertex's, three
  // floats) the move is projected on it (spreading prevented) or loses its
  // inward part (shrinking prevented); unchanged for count 0. Works on arrays
  // read beforehand, without the mesh.
  static void SmoothedMoveFromSum(float displacement[3], const float* p, const float sum[3], int32_t count,
                                  float strength, const float* normal, bool preventSpreading);

 private:
  // displacement := clamp(strength) × (sum / count − p), shaped by the switches; unchanged for count 0.
  void FinishSmoothing(float displacement[3], const QTV_Mesh* mesh, int32_t vertex, const float* p,
                       const float sum[3], int32_t count, float strength) const;
};

// Defined here so that the per-entry loops of the post steps inline it.
// The post smoothing runs it for one entry after another, each reading the
// positions the one before wrote, so it works on the three axes side by
// side in registers and drops the inward part without a branch on its sign
// (which a surface's bumps leave hard to foresee): both values are worked
// out and the one the comparison picks is kept. Each lane takes the scalar
// operations, so the move is the same bit for bit.
inline void QTV_VertexSmoother::SmoothedMoveFromSum(float d[3], const float* p, const float sum[3], int32_t count,
                                                    float strength, const float* n, bool preventSpreading) {
  if (count == 0) return;

  const float inverse = 1.0f / static_cast<float>(count);
  const float m0 = sum[0] * inverse - p[0];
  const float m1 = sum[1] * inverse - p[1];
  const float m2 = sum[2] * inverse - p[2];
  const float u = strength < 0.0f ? 0.0f : (strength > 1.0f ? 1.0f : strength);
#if defined(__SSE2__)
  __m128 m = _mm_setr_ps(m0, m1, m2, 0.0f);
  if (n) {
    const float s = m0 * n[0] + m1 * n[1] + m2 * n[2];
    const __m128 sv = _mm_set1_ps(s);
    const __m128 along = _mm_mul_ps(sv, _mm_setr_ps(n[0], n[1], n[2], 0.0f));
    if (preventSpreading) {
      m = along;
    } else {
      // All ones where s < 0 (false for a NaN), then a bitwise choice.
      const __m128 inward = _mm_cmplt_ps(sv, _mm_setzero_ps());
      m = _mm_or_ps(_mm_and_ps(inward, _mm_sub_ps(m, along)), _mm_andnot_ps(inward, m));
    }
  }
  float out[4];
  _mm_storeu_ps(out, _mm_mul_ps(_mm_set1_ps(u), m));
  d[0] = out[0];
  d[1] = out[1];
  d[2] = out[2];
#else
  float m[3] = {m0, m1, m2};
  if (n) {
    const float s = m0 * n[0] + m1 * n[1] + m2 * n[2];
    if (preventSpreading) {
      for (int k = 0; k < 3; ++k) m[k] = s * n[k];
    } else if (s < 0.0f) {
      for (int k = 0; k < 3; ++k) m[k] -= s * n[k];
    }
  }
  for (int k = 0; k < 3; ++k) d[k] = u * m[k];
#endif
}

#if defined(__SSE2__)
// SmoothedMoveFromSum at full strength for loops that keep the three axes in
// the lanes of one register (the fourth lane is never read): the move of a
// vertex at `p` whose `count` neighbours' positions add up to `sum` (count >
// 0), with `inverse` = 1 / count, shaped by the normal `n` as `kShape` says.
// Each lane takes the operations SmoothedMoveFromSum gives its axis, in its
// order; the product with a strength of 1 is left out, which changes no
// value: the move is always the result of an operation (a number, an
// infinity or a quiet NaN, flushed or not as the processor's mode says), and
// times 1 it is itself.
enum class QTV_SmoothingShape { kFree, kNoShrinking, kNoSpreading };
template <QTV_SmoothingShape kShape>
inline __m128 QTV_SmoothedMoveLanes(__m128 sum, __m128 p, float inverse, __m128 n) {
  __m128 m = _mm_sub_ps(_mm_mul_ps(sum, _mm_set1_ps(inverse)), p);
  if constexpr (kShape != QTV_SmoothingShape::kFree) {
    // s = m0 n0 + m1 n1 + m2 n2, added from the left.
    const __m128 products = _mm_mul_ps(m, n);
    const __m128 s = _mm_add_ss(_mm_add_ss(products, _mm_shuffle_ps(products, products, _MM_SHUFFLE(1, 1, 1, 1))),
                                _mm_movehl_ps(products, products));
    const __m128 sv = _mm_shuffle_ps(s, s, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 along = _mm_mul_ps(sv, n);
    if constexpr (kShape == QTV_SmoothingShape::kNoSpreading) {
      m = along;
    } else {
      const __m128 inward = _mm_cmplt_ps(sv, _mm_setzero_ps());
      m = _mm_or_ps(_mm_and_ps(inward, _mm_sub_ps(m, along)), _mm_andnot_ps(inward, m));
    }
  }
  return m;
}
#endif

// The smoother that the sculpting tools carry for their post-smoothing: it
// starts with Prevent Shrinking on.
class QTV_PostVertexSmoother : public virtual QTV_VertexSmoother {
 public:
  QTV_PostVertexSmoother() { preventShrinking = true; }
};
