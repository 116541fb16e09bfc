// The flagged triangle rasterizer: one compiled routine per shader, pair of
// image filters, priority value type and flag set. It walks the texels one
// triangle covers in the destination's texel space (outer axis along the
// longer side of the bounding box, spans along the shorter), keeps the
// barycentric weights and interpolated attributes by stepping along a span,
// samples the images, applies the optional visibility steps and calls the
// shader's ShadeTexel directly, each texel it visits (inside the triangle or,
// with a margin, an expansion texel) under its slot of the lock table; texels
// the walk passes over outside the triangle are neither touched nor locked.
//
// Flag bits (fixed at compile time):
//   0x8 (with 0x40, 0x100)    colour-image coordinates and corner colours
//                             interpolated; the priority step
//   0x8000 (with 0x20000)     alpha-image coordinates and depth interpolated
//   0x400 (with 0x10000)      alpha-image coordinates follow the colour image's
//   0x1000                    texel intensity interpolated
//   0x10 (with 0x200, 0x2000, 0x100000, 0x400000)
//                             the paint steps: coverage thresholds, the texel
//                             mask, coverageAt following the coverage buffer
//   0x4                       the coverage byte reaches the shader raw; clear
//                             (paint only): Curve[source alpha][coverage]
//   0x200000                  strict interior (weights within 0.0001..0.9999)
//   0x800000                  the coverage byte goes through a square-root table
// A four-channel colour image's alpha scales the coverage only when neither
// 0x4 nor 0x800000 is set.
//   0x1, 0x80                 in every instance
// Either interpolation group also interpolates the corner alphas into the
// coverage and scales it by the alpha image's sample when one is given.
//
// A triangle with a corner position that is not finite draws nothing; a
// paint instance (0x10) also skips one whose colour- or alpha-image u, v are
// not finite. Texel bounds come from the corners rounded toward negative
// infinity, so a corner just outside the 0 border counts as outside.
//
// The caller builds the rasterizer on its stack, sets the shader's opacity and
// state, calls RasterizeTriangle once and drops it. A caller drawing many
// triangles with the same options may instead fill the rasterizer's own block
// once and, per triangle, set the corners and call RasterizeOwnTriangle: the
// inputs stay as set, and the result is the same as RasterizeTriangle's with a
// copy of the block. Byte arithmetic uses the
// shared math tables, which must have been built (QTV_InitializeMathLookupTables).
#pragma once

#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/QTV_Math.h"
#include "rasterizer/QTV_MapFilters.h"
#include "rasterizer/QTV_Shader.h"

namespace qtv_raster {

constexpr float kTinyStep = 1.1920929e-7f;  // 2^-23

// Conversion toward zero that stays defined for any float: values beyond
// +-2^30 are held there and NaN becomes 0.
__attribute__((always_inline)) inline int32_t Trunc(float v) {
  if (std::fabs(v) < 1073741824.0f) [[likely]]
    return static_cast<int32_t>(v);
  if (v >= 1073741824.0f) return 1073741824;
  if (v <= -1073741824.0f) return -1073741824;
  return 0;
}
// The largest whole number not above v, defined for any float as Trunc is
// (held within +-2^30, NaN 0): the truncation, one less where it went up.
// Texel bounds round toward negative infinity: a corner at -0.8 lies in
// texel -1, not in texel 0.
__attribute__((always_inline)) inline int32_t Floor(float v) {
  const int32_t t = Trunc(v);
  return t - (static_cast<float>(t) > v ? 1 : 0);
}
// 0 when the first two values of each of the three corners are finite, else
// NaN: v - v is 0 for every finite v and NaN otherwise.
__attribute__((always_inline)) inline float CornersProbe(const float (&c)[3][3]) {
  return ((c[0][0] - c[0][0]) + (c[1][0] - c[1][0]) + (c[2][0] - c[2][0])) +
         ((c[0][1] - c[0][1]) + (c[1][1] - c[1][1]) + (c[2][1] - c[2][1]));
}
inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
// trunc(v * 255) clamped to 0..255 (NaN gives 0), clamped before the conversion.
inline uint8_t UnitToByte(float v) {
  float f = v * 255.0f;
  f = f > 0.0f ? f : 0.0f;
  f = f < 255.0f ? f : 255.0f;
  return static_cast<uint8_t>(static_cast<int32_t>(f));
}
// Entry i: trunc(255 * sqrt(i / 255)); built on first use.
const uint8_t* SquareRootTable();

inline void LockTexel(QTV_TexelLock& slot) {
  int32_t expected = 0;
  while (!slot.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
    expected = 0;
    std::this_thread::yield();
  }
}
inline void UnlockTexel(QTV_TexelLock& slot) { slot.store(0, std::memory_order_release); }
// The slot of texel (x, y) in a lock table, of tiles or not (see kTexelLockCount).
inline int32_t TexelLockSlot(int32_t x, int32_t y, bool tiles) {
  return (tiles ? (y >> 3) * 33 + (x >> 3) : x + y) & (kTexelLockCount - 1);
}

// The float next to a finite nonzero f, away from or toward zero.
constexpr float FloatStep(float f, bool up) {
  const uint32_t bits = std::bit_cast<uint32_t>(f);
  return std::bit_cast<float>((f > 0.0f) == up ? bits + 1 : bits - 1);
}
// For a float w: w < FloatAbove(d) exactly when double(w) < d, and
// w > FloatBelow(d) exactly when double(w) > d (d finite and nonzero).
constexpr float FloatAbove(double d) {
  const float f = static_cast<float>(d);
  return static_cast<double>(f) < d ? FloatStep(f, true) : f;
}
constexpr float FloatBelow(double d) {
  const float f = static_cast<float>(d);
  return static_cast<double>(f) > d ? FloatStep(f, false) : f;
}

// The least and greatest of the corners' texel coordinates.
inline void CornerTexelBox(const int32_t tx[3], const int32_t ty[3], int32_t& xmin, int32_t& xmax, int32_t& ymin,
                           int32_t& ymax) {
  xmin = xmax = tx[0];
  ymin = ymax = ty[0];
  for (int i = 1; i < 3; ++i) {
    xmin = tx[i] < xmin ? tx[i] : xmin;
    xmax = tx[i] > xmax ? tx[i] : xmax;
    ymin = ty[i] < ymin ? ty[i] : ymin;
    ymax = ty[i] > ymax ? ty[i] : ymax;
  }
}

// The corners 0, 1, 2 in `s`, sorted by their coordinate `along` the outer
// axis; corners of one coordinate keep their order.
__attribute__((always_inline)) inline void SortCornersAlong(const float along[3], int s[3]) {
  s[0] = 0, s[1] = 1, s[2] = 2;
  auto order = [&](int i, int j) __attribute__((always_inline)) {
    if (along[s[j]] < along[s[i]]) {
      const int t = s[i];
      s[i] = s[j];
      s[j] = t;
    }
  };
  order(0, 1);
  order(1, 2);
  order(0, 1);
}

// A triangle's barycentric weights relative to its corner 2 (1 / -det is
// exactly -(1 / det)), and their step from one texel to the next along a
// span: along x when the spans run along y (`outerY`), else the step of a
// line, taken at the bounding box's corner (xmin, ymin).
struct CornerWeights {
  CornerWeights() = default;  // fields filled by the caller
  CornerWeights(const float px[3], const float py[3], bool outerY, int32_t xmin, int32_t ymin)
      : x2(px[2]), y2(py[2]), a(px[0] - px[2]), b(px[1] - px[2]), c(py[0] - py[2]), d(py[1] - py[2]) {
    const float det = d * a - c * b;
    k0 = std::fabs(det) > 1e-30f ? 1.0f / det : det;
    k1 = -k0;
    if (outerY) {
      step[0] = k0 * d;
      step[1] = k1 * c;
      step[2] = -k0 * d - k1 * c;
    } else {
      float w0[3], w1[3];
      At(static_cast<float>(xmin), static_cast<float>(ymin), w0);
      At(static_cast<float>(xmin), static_cast<float>(ymin) + 1.0f, w1);
      for (int i = 0; i < 3; ++i) step[i] = w1[i] - w0[i];
    }
  }
  // The weights at (x, y).
  __attribute__((always_inline)) void At(float x, float y, float w[3]) const {
    w[0] = ((x - x2) * d + (y2 - y) * b) * k0;
    w[1] = ((x - x2) * c + (y2 - y) * a) * k1;
    w[2] = 1.0f - w[0] - w[1];
  }

  float x2, y2, a, b, c, d;
  float k0 = 0.0f, k1 = 0.0f;
  float step[3];
};

#if defined(__SSE2__)
// The plain set-up's vector lanes: W floats or 32-bit integers a vector,
// four (SSE2, for any x86-64) or eight. The eight-lane form is written in
// the compiler's vector operations only, so that it takes the encodings of
// the function it is inlined into: it is used only inside functions built
// for AVX2, where its vectors never cross a call. Each lane's operation is
// the scalar one: IEEE arithmetic, ordered comparisons (false where a NaN
// takes part) answering all ones or zeros, truncating conversions.
template <int W>
struct PlainLaneTypes;
template <>
struct PlainLaneTypes<4> {
  typedef float F __attribute__((vector_size(16)));
  typedef int32_t I __attribute__((vector_size(16)));
};
template <>
struct PlainLaneTypes<8> {
  typedef float F __attribute__((vector_size(32)));
  typedef int32_t I __attribute__((vector_size(32)));
};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"  // see PlainSetUpLanes
template <int W>
struct PlainLanes {
  using F = typename PlainLaneTypes<W>::F;
  using I = typename PlainLaneTypes<W>::I;
  static constexpr int32_t kAll = (1 << W) - 1;  // a bit for each lane

  // Eight lanes: the value in lane 0 spread by a shuffle (one broadcast),
  // where the compiler builds the vector of eight copies lane by lane.
  __attribute__((always_inline)) static inline F Splat(float v) {
    if constexpr (W == 4) {
      return F{v, v, v, v};
    } else {
      const F first{v};
      return __builtin_shufflevector(first, first, 0, 0, 0, 0, 0, 0, 0, 0);
    }
  }
  __attribute__((always_inline)) static inline I SplatInt(int32_t v) {
    if constexpr (W == 4) {
      return I{v, v, v, v};
    } else {
      const I first{v};
      return __builtin_shufflevector(first, first, 0, 0, 0, 0, 0, 0, 0, 0);
    }
  }
  // get(k) in lane k.
  template <class Get>
  __attribute__((always_inline)) static inline F Gather(Get get) {
    if constexpr (W == 4)
      return F{get(0), get(1), get(2), get(3)};
    else
      return F{get(0), get(1), get(2), get(3), get(4), get(5), get(6), get(7)};
  }
  // Eight rows of eight floats, each from `first` floats on at row[k],
  // turned into eight columns: column j holds float first + j of each row,
  // row k in lane k (eight lanes only).
  __attribute__((always_inline)) static inline void Columns(const unsigned char* const row[8], int first,
                                                            F column[8]) {
    static_assert(W == 8, "eight rows of eight");
    F r[8], t[8], u[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) __builtin_memcpy(&r[k], row[k] + 4 * first, sizeof(F));
    // Pairs of rows interleaved within each half, then pairs of pairs:
    // u[4h + j] holds float j of rows 4h .. 4h + 3 in its low half and
    // float j + 4 in its high half.
#pragma GCC unroll 4
    for (int p = 0; p < 4; ++p) {
      t[2 * p] = __builtin_shufflevector(r[2 * p], r[2 * p + 1], 0, 8, 1, 9, 4, 12, 5, 13);
      t[2 * p + 1] = __builtin_shufflevector(r[2 * p], r[2 * p + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
      u[4 * h] = __builtin_shufflevector(t[4 * h], t[4 * h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
      u[4 * h + 1] = __builtin_shufflevector(t[4 * h], t[4 * h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
      u[4 * h + 2] = __builtin_shufflevector(t[4 * h + 1], t[4 * h + 3], 0, 1, 8, 9, 4, 5, 12, 13);
      u[4 * h + 3] = __builtin_shufflevector(t[4 * h + 1], t[4 * h + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      column[j] = __builtin_shufflevector(u[j], u[4 + j], 0, 1, 2, 3, 8, 9, 10, 11);
      column[j + 4] = __builtin_shufflevector(u[j], u[4 + j], 4, 5, 6, 7, 12, 13, 14, 15);
    }
  }
  __attribute__((always_inline)) static inline void Store(float* to, const F& v) { __builtin_memcpy(to, &v, sizeof v); }
  __attribute__((always_inline)) static inline void StoreInt(int32_t* to, const I& v) { __builtin_memcpy(to, &v, sizeof v); }
  // a where the mask m is all ones, b where it is zero.
  __attribute__((always_inline)) static inline F Pick(const I& m, const F& a, const F& b) {
    if constexpr (W == 8)
      return m < 0 ? a : b;  // one blend
    else
      return reinterpret_cast<F>((reinterpret_cast<I>(a) & m) | (reinterpret_cast<I>(b) & ~m));
  }
  __attribute__((always_inline)) static inline I PickInt(const I& m, const I& a, const I& b) {
    if constexpr (W == 8)
      return m < 0 ? a : b;
    else
      return (a & m) | (b & ~m);
  }
  // minps and maxps: the first operand where the comparison holds, else the second.
  __attribute__((always_inline)) static inline F Min(const F& a, const F& b) { return a < b ? a : b; }
  __attribute__((always_inline)) static inline F Max(const F& a, const F& b) { return a > b ? a : b; }
  __attribute__((always_inline)) static inline I MinInt(const I& a, const I& b) { return a < b ? a : b; }
  __attribute__((always_inline)) static inline I MaxInt(const I& a, const I& b) { return a > b ? a : b; }
  __attribute__((always_inline)) static inline F Abs(const F& v) {
    return reinterpret_cast<F>(reinterpret_cast<I>(v) & SplatInt(0x7fffffff));
  }
  // Toward zero; a value beyond the integers (or NaN) gives 0x80000000.
  __attribute__((always_inline)) static inline I Trunc(const F& v) {
    if constexpr (W == 4)
      return reinterpret_cast<I>(_mm_cvttps_epi32(reinterpret_cast<__m128>(v)));
    else
      return __builtin_convertvector(v, I);
  }
  __attribute__((always_inline)) static inline F ToFloat(const I& v) { return __builtin_convertvector(v, F); }
  // The lanes' sign bits, lane k in bit k.
  __attribute__((always_inline)) static inline int32_t Mask(const I& m) {
    if constexpr (W == 4) {
      return _mm_movemask_ps(reinterpret_cast<__m128>(m));
    } else {
#if defined(__clang__)
      // The checked build's compiler takes no 32-byte operand in the
      // instruction below outside a function built for AVX: the lanes'
      // signs gathered one by one there.
      int32_t bits = 0;
      for (int k = 0; k < 8; ++k) bits |= (m[k] < 0 ? 1 : 0) << k;
      return bits;
#else
      int32_t bits;
      __asm__("vmovmskps %1, %0" : "=r"(bits) : "x"(m));
      return bits;
#endif
    }
  }
};
#pragma GCC diagnostic pop
#endif

}  // namespace qtv_raster

// Whether the plain route's batches take their set-up in eight lanes on a
// machine with AVX2 (true unless set otherwise); false: in the four lanes
// of any x86-64, as on a machine without it (so that the tests of that
// route run anywhere).
void QTV_AllowEightPlainLanes(bool allowed);
bool QTV_EightPlainLanesAllowed();
// Whether this machine runs AVX2 (asked of the processor once): the render
// library's eight-lane and four-double routines are chosen by it.
bool QTV_MachineHasAvx2();

template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
class QTV_RasterizerTemplateF final : public Shader {
 public:
  static constexpr bool kInterpColour = (Flags & 0x8u) != 0;
  static constexpr bool kInterpAlpha = (Flags & 0x8000u) != 0;
  static constexpr bool kAlphaFromColour = (Flags & 0x400u) != 0;
  static constexpr bool kIntensity = (Flags & 0x1000u) != 0;
  static constexpr bool kPaint = (Flags & 0x10u) != 0;
  static constexpr bool kRawCoverage = (Flags & 0x4u) != 0;
  static constexpr bool kStrict = (Flags & 0x200000u) != 0;
  static constexpr bool kSquareRoot = (Flags & 0x800000u) != 0;
  static constexpr bool kCornerAlpha = kInterpColour || kInterpAlpha;
  static_assert(std::is_same_v<Value, float> || std::is_same_v<Value, uint8_t>, "priority values are float or byte");

  QTV_RasterizerTemplateF() = default;

  // Copies the options, rasterizes the triangle and answers whether some
  // shaded texel received a nonzero coverage byte; false without drawing when
  // the triangle lies wholly outside the destination.
  bool RasterizeTriangle(const QTV_RasterizeOptions& given) {
    static_cast<QTV_RasterizeOptions&>(*this) = given;
    return RasterizeOwnTriangle();
  }
  // The same on the rasterizer's own option block, which it leaves as the
  // caller set it (only the current-texel fields change).
  bool RasterizeOwnTriangle();
  // RasterizeOwnTriangle for the common triangle of a view's picture, with
  // only the steps such a triangle takes: a depth-tested instance (0x8, not
  // paint, no alpha planes) without margin, shading skip, destination alpha,
  // depth map, alpha image or varying corner colours, and with weights that
  // step. It draws texel for texel what RasterizeOwnTriangle draws and
  // answers the same; -1 (nothing drawn) for any other triangle, which the
  // caller then hands to RasterizeOwnTriangle. A picture of many triangles of
  // about a texel each spends most of its time in the set-up, which here
  // leaves out everything those triangles never use.
  int32_t RasterizePlainOwnTriangle();
  // The plain route for a caller that hands each triangle's corners instead
  // of setting them in the block: PreparePlainCorners takes the route's tests
  // and settings of the block once (false: the block does not allow the
  // route), and each RasterizePlainCorners then draws and answers what
  // RasterizePlainOwnTriangle would with those corners (positions, texture
  // coordinates, intensities) in the block as it was prepared; -1 as there.
  bool PreparePlainCorners();
  int32_t RasterizePlainCorners(const QTV_PlainCorners& corners);
  // RasterizePlainCorners for corners[0], corners[1], ... in turn, up to the
  // first triangle the route refuses (-1), which it leaves undrawn; answers
  // how many it drew (count: all of them). The set-up of four triangles at a
  // time (eight where the machine has AVX2) is taken in vector lanes, each
  // lane's arithmetic the scalar one.
  int32_t RasterizePlainCornersBatch(const QTV_PlainCorners* const* corners, int32_t count);

 private:
  // RasterizePlainCornersBatch's work, compiled twice: for any x86-64 with
  // the set-up in four lanes and, chosen where the machine has it, with
  // AVX2's encodings and eight lanes (the same operations on the same
  // values: no fused multiply-adds are enabled).
  template <int W>
  __attribute__((always_inline)) inline int32_t PlainBatch(const QTV_PlainCorners* const* corners, int32_t count);
  int32_t PlainBatchAnyMachine(const QTV_PlainCorners* const* corners, int32_t count);
#if defined(__SSE2__)
  __attribute__((target("avx2"))) int32_t PlainBatchAvx2(const QTV_PlainCorners* const* corners, int32_t count);
#endif

 public:

 private:
  // The instances the plain route serves: a depth-tested colour
  // interpolation of the view's pictures.
  static constexpr bool kPlainInstance = !kPaint && kInterpColour && !kInterpAlpha && std::is_same_v<Value, float>;
  // -1: the block's steps need the whole walk; 0: it draws nothing; 1: the plain route serves it.
  int32_t PlainBlockState();
  // The current-texel defaults of the plain route.
  void PlainTexelDefaults(bool colourImage);
  // The plain route over the corners given (texture coordinates kUVStride
  // floats apart); kPrepared: the filter and texel defaults already set.
  template <int kUVStride, bool kPrepared>
  int32_t PlainTriangle(const float (&position)[3][3], const float* uv, const float* light, const float* cornerAlpha);
  // What the plain route works out of the corners of up to W triangles
  // before it walks their lines, triangle k in entry k of each array: the
  // corners with texel centres on whole numbers, their texels, the texel
  // box (its high ends one past), the range of centres that can be inside,
  // the outer axis (all ones: y) and the weights (CornerWeights' fields);
  // PlainSetUpLanes fills of the corners only corner 2's position, and
  // neither the texels, the box nor the steps, which its walk of lines
  // takes from the fields below.
  template <int W>
  struct alignas(4 * W) PlainSetUpOf {
    float px[3][W], py[3][W];
    int32_t tx[3][W], ty[3][W];
    int32_t xmin[W], xmax[W], ymin[W], ymax[W];
    int32_t centreLo[2][W], centreHi[2][W];
    int32_t outerY[W];
    float a[W], b[W], c[W], d[W], k0[W], k1[W], step[3][W];
    // Only from PlainSetUpLanes: the corners sorted along the outer axis
    // (SortCornersAlong), the corner lights in 0..255 and the steps of the
    // texture coordinates along a span.
    int32_t order[3][W];
    float light[3][W];
    float du[W], dv[W];
    // The lines walked (none: the verdict is 0) and the middle corner's line.
    int32_t outerLo[W], outerHi[W], middleOuter[W];
    // The edges between the sorted corners (0-1, 0-2, 1-2) as the walk of
    // lines takes them (PlainLines' Edge), and the weight steps of the first
    // and last sorted corners.
    float edgePo[3][W], edgePi[3][W], edgeOuterGap[3][W], edgeInnerGap[3][W];
    int32_t edgeFlat[3][W];
    float edgeFlatLo[3][W], edgeFlatHi[3][W];
    float stepFirst[W], stepLast[W];
    // The straight walk (only from PlainSetUpLanes; without lanes none):
    // the lanes (bit k: triangle k) whose one line, or two lines, each hold
    // at most two texels within the centres' range, reached after at most
    // one step across, and which the walk of lines would take there; for
    // those, for each line n (the first line and the next), whether it is
    // walked (its span starts within the target), the first of its two
    // texels across, and for each texel j (entry 2 n + j) whether it is
    // shaded with the corners' weights, the texture coordinates, the depth,
    // the coverage and the light the walk of lines computes for it, in the
    // same operations.
    int32_t straightBits[2][W];  // lane k: bit j texel j shaded, bit 2 the line walked
    int32_t straightFirst[2][W];
    float straightWeight[4][3][W];  // by corner: what the walk leaves in texelWeight
    float straightU[4][W], straightV[4][W];
    float straightDepth[4][W], straightCoverage[4][W];
    // The coverage byte (UnitToByte of the coverage), where the colour
    // image's alpha does not scale the coverage (kCoverageInLanes).
    int32_t straightCoverageByte[4][W];
    int32_t straightLight[4][W];
    int32_t straightIndex[4][W];  // the texel's index in the target (y * stride + x)
    int32_t straightSlot[4][W];   // and its slot in the lock table
    int32_t straightPixel[4][W];  // a nearest-pixel colour filter's byte offset of its pixel
    // The texels shaded, both lines together: bit 2 n + j of lane k where
    // texel j of line n is (line n walked, and the lane's walk takes it).
    int32_t straightTexels[W];
    // Last, so that the lanes' rows above keep their alignment.
    int32_t straight;
    int32_t secondLine;  // the straight lanes whose walk takes the next line too
  };
  using PlainSetUp = PlainSetUpOf<4>;
  // The set-up of one triangle, in entry 0: -1 the route refuses it, 0 it
  // draws nothing, 1 it goes on to PlainLines.
  int32_t PlainSetUpOne(const float (&position)[3][3], PlainSetUp& su) const;
  // The same for corners[0..count) (count 1..W) in W lanes: bit k of
  // refusedLanes where the route refuses triangle k (-1), of drawnLanes
  // where it goes on to draw it (1); neither where it draws nothing.
  template <int W>
  __attribute__((always_inline)) inline void PlainSetUpLanes(const QTV_PlainCorners* const* corners, int32_t count,
                                                             PlainSetUpOf<W>& su, int32_t& refusedLanes,
                                                             int32_t& drawnLanes) const;
  // The block's fields the walk of lines reads, taken once (a batch holds
  // them, and a copy of the colour filter, in locals the texel stores cannot
  // reach, so they are not read again for every triangle).
  struct PlainTarget {
    uint8_t* destPixels;
    uint8_t* sourcePixels;
    uint8_t* colourOut;
    uint8_t* coverageOut;
    int64_t colourOutStride;
    QTV_TexelLock* locks;
    bool lockTiles;
    Value* priority;
    int32_t* priorityOrder;
    int32_t width, height, stride, bpp, drawOrder;
    bool colourImage;
    // The colour image sampled at the straight walk's pixel offsets.
    bool pixelLanes;
  };
  // Whether the colour filter gives its nearest pixels' offsets in lanes.
  static constexpr bool kPixelLanes = requires { requires ColorFilter::kPixelLanes; };
  // Whether a texel's coverage is its corners' alone, never scaled by the
  // colour image's alpha: its byte is then worked out in the lanes.
  static constexpr bool kCoverageInLanes = !(ColorFilter::kChannels == 4 && !kRawCoverage && !kSquareRoot);
  PlainTarget PlainTargetOfBlock() const;
  // Whether a target has everything a straight texel may write (a table of
  // lock tiles, the priorities and their order, the colour image sampled at
  // the lanes' pixel offsets, the colour and coverage outputs), four bytes
  // a pixel and three an output colour, for an instance whose shader does
  // not read the texel's place: the view's common target, whose straight
  // texels take no test of them and know those sizes.
  static constexpr int32_t kWholeTargetPixelBytes = 4, kWholeTargetColourBytes = 3;
  static bool PlainHasWholeTarget(const PlainTarget& t) {
    if constexpr (!kPixelLanes || Shader::kReadsTexelPlace) {
      return false;
    } else {
      return t.locks && t.lockTiles && t.priority && t.priorityOrder && t.colourImage && t.pixelLanes && t.colourOut &&
             t.coverageOut && t.bpp == kWholeTargetPixelBytes && t.colourOutStride == kWholeTargetColourBytes;
    }
  }
  // The walk of the lines of triangle `lane` of the set-up, which answered 1
  // (kLanes: from PlainSetUpLanes, with the corners' order, lights and steps),
  // into `target` with `filter` (the block's colour filter as set up).
  template <int kUVStride, bool kLanes = false, class SetUp = PlainSetUp>
  __attribute__((always_inline)) inline int32_t PlainLines(const SetUp& su, int32_t lane,
                                                           const float (&position)[3][3], const float* uv,
                                                           const float* light, const float* cornerAlpha,
                                                           const PlainTarget& target, const ColorFilter& filter);
  // The texels of triangle `lane` of the set-up, one of its straight lanes,
  // shaded as the walk of lines shades them, from the values the lanes
  // worked out.
  // In a table of tiles the slot of each texel is taken only when it is not
  // `held` already (the one held is let go first) and is left held, in `held`.
  // kWholeTarget: the target has everything PlainHasWholeTarget asks for, which
  // are then not tested texel by texel.
  template <bool kWholeTarget, class SetUp>
  __attribute__((always_inline)) inline void PlainStraightTexels(const SetUp& su, int32_t lane,
                                                                 const PlainTarget& target,
                                                                 const ColorFilter& filter, QTV_TexelLock*& held);

  ColorFilter colourFilter_;
  AlphaFilter alphaFilter_;
  uint8_t scratchZero_ = 0;    // destAlphaAt without a destination alpha
  uint8_t scratchFull_ = 255;  // sourceAlphaAt without a destination alpha
  int32_t plainState_ = -1;    // PlainBlockState at PreparePlainCorners
  float plainCornerAlpha_[3] = {1.0f, 1.0f, 1.0f};
};

template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
bool QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::RasterizeOwnTriangle() {
  using namespace qtv_raster;
  QTV_RasterizeOptions& o = *this;
  const int32_t width = o.width;
  const int32_t height = o.height;
  const int32_t stride = o.stride;
  if (!o.destPixels || width <= 0 || height <= 0 || stride < width) return false;
  // Corners that are not finite; for a paint instance also the image
  // coordinates it interpolates. One test of the probes' sum.
  {
    float probe = CornersProbe(o.vertexPosition);
    if constexpr (kPaint && (kInterpColour || kAlphaFromColour)) probe += CornersProbe(o.vertexColourCoord);
    if constexpr (kPaint && kInterpAlpha) probe += CornersProbe(o.vertexAlphaCoord);
    if (!(probe == 0.0f)) return false;
  }
  // Without a table of the caller's, the rasterizer's own would exclude
  // nothing: no other thread can see it, so no lock is taken at all.
  QTV_TexelLock* const locks = o.lockTable;
  const bool lockTiles = o.lockTiles;

  // Working corners: texel centres on whole numbers.
  float px[3], py[3], pz[3];
  for (int i = 0; i < 3; ++i) {
    px[i] = o.vertexPosition[i][0] - 0.5f;
    py[i] = o.vertexPosition[i][1] - 0.5f;
    pz[i] = o.vertexPosition[i][2];
  }
  const int32_t margin = o.expandEdges ? 1 : 0;
  // Alpha-image coordinates in 0..1 of the image; corner alphas clamped.
  float alphaCoord[3][3];
  float cornerAlpha[3] = {};
  if constexpr (kInterpAlpha) {
    const bool scale = o.alphaImage.width != 0 && o.alphaImage.height != 0;
    for (int i = 0; i < 3; ++i) {
      alphaCoord[i][0] = o.vertexAlphaCoord[i][0];
      alphaCoord[i][1] = o.vertexAlphaCoord[i][1];
      alphaCoord[i][2] = o.vertexAlphaCoord[i][2];
      if (scale) {
        alphaCoord[i][0] /= static_cast<float>(o.alphaImage.width);
        alphaCoord[i][1] /= static_cast<float>(o.alphaImage.height);
      }
    }
  }
  if constexpr (kCornerAlpha)
    for (int i = 0; i < 3; ++i) cornerAlpha[i] = Clamp01(o.vertexColour[i][3]);
  // A filter is set up only for an image it will sample.
  const bool colourImage = o.colourImage.pixels && o.colourImage.width > 0 && o.colourImage.height > 0;
  const bool alphaImage = o.alphaImage.pixels && o.alphaImage.width > 0 && o.alphaImage.height > 0;
  if (colourImage) colourFilter_.Setup(o.colourImage);
  if (alphaImage) alphaFilter_.Setup(o.alphaImage);

  // Bounding box, from the texels the corners lie in (kept for the edges).
  int32_t tx[3], ty[3];
  for (int i = 0; i < 3; ++i) {
    tx[i] = Floor(px[i]);
    ty[i] = Floor(py[i]);
  }
  int32_t xmin, xmax, ymin, ymax;
  qtv_raster::CornerTexelBox(tx, ty, xmin, xmax, ymin, ymax);
  xmax += 1 + margin;
  ymax += 1 + margin;
  xmin -= margin;
  ymin -= margin;

  // Scan orientation: spans along the shorter side.
  const bool outerY = static_cast<int64_t>(ymax) - ymin > static_cast<int64_t>(xmax) - xmin;
  const int32_t step = outerY ? 1 : stride;
  const int32_t bpp = o.bytesPerPixel;

  const qtv_raster::CornerWeights weights(px, py, outerY, xmin, ymin);
  const float* const dw = weights.step;

  if (xmax < 0 || xmin > width - 1 || ymax < 0 || ymin > height - 1) return false;

  // Corners sorted along the outer axis, each keeping its identity.
  const float* outerOf = outerY ? py : px;
  const float* innerOf = outerY ? px : py;
  const int32_t* texelOuterOf = outerY ? ty : tx;
  const int32_t* texelInnerOf = outerY ? tx : ty;
  int s[3];
  qtv_raster::SortCornersAlong(outerOf, s);
  const bool degenerate = !(dw[0] * dw[0] + dw[1] * dw[1] + dw[2] * dw[2] >= kTinyStep);

  // Output defaults. The per-texel buffers are read from the block once: a
  // shader writes texels, never the block's inputs.
  uint8_t* const destPixels = o.destPixels;
  uint8_t* const sourcePixels = o.sourcePixels;
  uint8_t* const destAlpha = o.destAlpha;
  const bool alphaFollows = destAlpha != nullptr;
  uint8_t* const sourceAlphaBase = o.sourceAlpha ? o.sourceAlpha : destAlpha;
  uint8_t* const coverageBase = kPaint ? o.coverage : nullptr;
  uint8_t* const texelMask = kPaint ? o.texelMask : nullptr;
  uint8_t* const colourOut = o.colourOut;
  const int64_t colourOutStride = o.colourOutStride;
  uint8_t* const coverageOut = o.coverageOut;
  const bool skipShading = o.skipShading != 0;
  scratchZero_ = 0;
  scratchFull_ = 255;
  o.destAlphaAt = &scratchZero_;
  o.sourceAlphaAt = &scratchFull_;
  o.coverageAt = nullptr;
  o.texelIntensity = 255;

  bool coloursVary = false;
  if (!colourImage) {
    for (int i = 1; i < 3; ++i)
      for (int ch = 0; ch < 3; ++ch)
        coloursVary |= std::fabs(o.vertexColour[i][ch] - o.vertexColour[0][ch]) > 0.0019607844f;
  }
  if (!coloursVary)
    for (int ch = 0; ch < 3; ++ch) o.texelColour[ch] = UnitToByte(o.vertexColour[0][ch]);

  const QTV_RasterDepthMap depthMap = o.depthMap;
  const bool depthTest = depthMap.samples != nullptr && depthMap.width > 0 && depthMap.height > 0;
  const float depthBias = (1.0f - depthMap.biasMix) * 0.01f + depthMap.biasMix * 0.000001f;

  const int32_t innerSize = outerY ? width : height;
  const int32_t outerSize = outerY ? height : width;
  const int32_t innerBoxLo = outerY ? xmin : ymin;
  const int32_t innerBoxHi = outerY ? xmax : ymax;
  int32_t outerLo, outerHi;
  if (margin) {
    outerLo = outerY ? ymin : xmin;
    outerHi = outerY ? ymax : xmax;
  } else {
    outerLo = texelOuterOf[s[0]];
    outerHi = texelOuterOf[s[2]];
  }
  if (outerLo < 0) outerLo = 0;
  if (outerHi > outerSize - 1) outerHi = outerSize - 1;

  const float* const frac = QTV_ByteToUnitTable;
  // The square-root table, asked for once per triangle rather than twice a texel.
  const uint8_t* const rootTable = kSquareRoot ? SquareRootTable() : nullptr;
  Value* const priority = static_cast<Value*>(o.priorityBuffer);
  int32_t* const priorityOrder = std::is_same_v<Value, float> ? o.priorityOrder : nullptr;
  const int32_t drawOrder = o.drawOrder;
  uint8_t priorityByte = 0;
  uint8_t painted = 0;
  // The last line walked with the first pair of edges: the line of the
  // middle corner's texel, which lies before line 0 for a middle corner at
  // -0.8 (line 0 then takes the second pair).
  const int32_t middleOuter = texelOuterOf[s[1]];
  // The inside test of the weights, in double against these bounds, done in
  // float against the equivalent float bounds.
  constexpr float inLo = FloatAbove(kStrict ? 0.0001 : -0.0001);
  constexpr float inHi = FloatBelow(kStrict ? 0.9999 : 1.0001);

  // The three edges along the outer axis: the first two bound the lines up to
  // the middle corner, the last two the lines after it.
  struct Edge {
    float po, pi;
    float outerGap, innerGap;  // q - p along each axis
    float slope;    // |inner change per outer step| (or |qi - pi| within one line)
    bool flat;      // both ends on the same line
    float flatLo, flatHi;  // the texels of its inner ends, in order, when flat
  } edges[3];
  const int edgeEnds[3][2] = {{s[0], s[1]}, {s[0], s[2]}, {s[1], s[2]}};
  for (int e = 0; e < 3; ++e) {
    Edge& edge = edges[e];
    const int p = edgeEnds[e][0], q = edgeEnds[e][1];
    const float qo = outerOf[q], qi = innerOf[q];
    edge.po = outerOf[p];
    edge.pi = innerOf[p];
    edge.outerGap = qo - edge.po;
    edge.innerGap = qi - edge.pi;
    edge.flat = texelOuterOf[p] == texelOuterOf[q];
    if (edge.flat) {
      edge.slope = std::fabs(edge.innerGap);
      const float a0 = static_cast<float>(texelInnerOf[p]), a1 = static_cast<float>(texelInnerOf[q]);
      edge.flatLo = a0 < a1 ? a0 : a1;
      edge.flatHi = a1 > a0 ? a1 : a0;
    } else {
      edge.slope = margin ? std::fabs(edge.innerGap / edge.outerGap) : 0.0f;
      edge.flatLo = edge.flatHi = 0.0f;
    }
  }
  // The interpolated attributes' steps along a span for a weight step (the
  // same for every span unless the weights are degenerate).
  struct AttributeSteps {
    float cu = 0.0f, cv = 0.0f, au = 0.0f, av = 0.0f, ad = 0.0f;
  };
  auto attributeSteps = [&](const float stepW[3]) {
    AttributeSteps steps;
    if constexpr (kInterpColour || kAlphaFromColour) {
      for (int i = 0; i < 3; ++i) {
        steps.cu += stepW[i] * o.vertexColourCoord[i][0];
        steps.cv += stepW[i] * o.vertexColourCoord[i][1];
      }
    }
    if constexpr (kInterpAlpha) {
      if (kAlphaFromColour && alphaImage) {
        steps.au = steps.cu, steps.av = steps.cv;
      } else {
        for (int i = 0; i < 3; ++i) {
          steps.au += stepW[i] * alphaCoord[i][0];
          steps.av += stepW[i] * alphaCoord[i][1];
          steps.ad += stepW[i] * alphaCoord[i][2];
        }
      }
    }
    return steps;
  };
  const AttributeSteps triangleSteps = attributeSteps(dw);

  // The corners in outer-axis order: the first and last step their weights,
  // the middle one takes 1 minus the other two.
  const int ia = s[0], ib = s[1], ic = s[2];
  const float stepA = dw[ia], stepC = dw[ic];
  float* const texelWeight = o.texelWeight;
  // The texel coordinate that moves along a span and the one fixed per line.
  int32_t* const innerCoord = outerY ? &o.texelX : &o.texelY;
  int32_t* const outerCoord = outerY ? &o.texelY : &o.texelX;

  // The lines, compiled for three kinds of triangle, so that the common
  // cases test nothing per texel that the triangle has already decided:
  //   kBare   none of the optional per-texel steps (no margin, no degenerate
  //           weights, no optional buffer, image, depth map or varying colour);
  //   kPlain  (paint instances) at most the alpha planes, the coverage
  //           buffer and the alpha image, each still tested per texel: a
  //           stroke's plain painting into a map with its mask;
  //   kAll    every step tested.
  enum : int { kAll = 0, kBareKind = 1, kPlainKind = 2 };
  auto drawLines = [&]<int kKind>() __attribute__((always_inline)) {
    constexpr bool kBare = kKind == kBareKind;
    // Steps a plain triangle never takes: margin, degenerate weights,
    // priority, skipped shading, varying colour, depth, texel mask, colour
    // image and the colour and coverage outputs.
    constexpr bool kRare = kKind == kAll;
    const bool expand = kRare && margin;
    for (int32_t line = outerLo; line <= outerHi; ++line) {
      const float lineF = static_cast<float>(line);
      // The span between the edges that cross this line.
      float lo = static_cast<float>(innerSize), hi = -1.0f;
      float slopeLo = 0.0f, slopeHi = 0.0f;
      // Takes an edge's crossing(s) of this line into the span; the first
      // value that reaches an end claims it (strict comparisons).
      auto edgeCrossing = [&](const Edge& edge) __attribute__((always_inline)) {
        float v0, v1;
        if (edge.flat) {
          v0 = edge.flatLo;
          v1 = edge.flatHi;
        } else {
          float t = (lineF - edge.po) / edge.outerGap;
          if (!expand) t = Clamp01(t);
          v0 = v1 = edge.pi + t * edge.innerGap;
        }
        if (v0 < lo) {
          lo = v0;
          if (expand) slopeLo = edge.slope;
        }
        if (v1 > hi) {
          hi = v1;
          if (expand) slopeHi = edge.slope;
        }
      };
      if (line <= middleOuter) {
        edgeCrossing(edges[0]);
        edgeCrossing(edges[1]);
      } else {
        edgeCrossing(edges[1]);
        edgeCrossing(edges[2]);
      }
      // Truncation suffices here: a span end below 0 walks texel 0 at most,
      // whose weights then leave it out.
      int32_t start = Trunc(lo), end = Trunc(hi);
      if (expand) {
        const float e = 2.0f * (slopeLo > slopeHi ? slopeLo : slopeHi);
        start = Trunc(static_cast<float>(start) - e - static_cast<float>(margin));
        end = Trunc(static_cast<float>(end) + e + static_cast<float>(margin));
        if (start < innerBoxLo) start = innerBoxLo;
        if (end > innerBoxHi) end = innerBoxHi;
      }
      if (start < 0) start = 0;
      if (end > innerSize - 1) end = innerSize - 1;
      if (start > innerSize - 1) continue;

      // Span start.
      const int32_t x = outerY ? start : line;
      const int32_t y = outerY ? line : start;
      int32_t index = y * stride + x;
      int64_t byteOffset = static_cast<int64_t>(index) * bpp;
      const int64_t byteStep = static_cast<int64_t>(step) * bpp;
      float w[3];
      AttributeSteps steps = triangleSteps;
      if (!kRare || !degenerate) {
        weights.At(static_cast<float>(x), static_cast<float>(y), w);
      } else {
        const int p = lineF <= outerOf[s[1]] ? s[0] : s[1];
        const int q = lineF <= outerOf[s[1]] ? s[1] : s[2];
        const float gap = outerOf[q] - outerOf[p];
        const float t = std::fabs(gap) < kTinyStep ? 0.0f : (lineF - outerOf[p]) / gap;
        w[0] = w[1] = w[2] = 0.0f;
        w[p] = t;
        w[q] = 1.0f - t;
        const float noStep[3] = {0.0f, 0.0f, 0.0f};
        steps = attributeSteps(noStep);
      }
      const float dcu = steps.cu, dcv = steps.cv, dau = steps.au, dav = steps.av, dad = steps.ad;
      float cu = 0.0f, cv = 0.0f;
      float au = 0.0f, av = 0.0f, ad = 0.0f;
      if constexpr (kInterpColour || kAlphaFromColour) {
        for (int i = 0; i < 3; ++i) {
          cu += w[i] * o.vertexColourCoord[i][0];
          cv += w[i] * o.vertexColourCoord[i][1];
        }
      }
      if constexpr (kInterpAlpha) {
        if (kAlphaFromColour && alphaImage) {
          au = cu, av = cv;
        } else {
          for (int i = 0; i < 3; ++i) {
            au += w[i] * alphaCoord[i][0];
            av += w[i] * alphaCoord[i][1];
            ad += w[i] * alphaCoord[i][2];
          }
        }
      }
      bool insideSeen = false;
      // The weights stepped along the span in registers, in outer-axis order
      // of the corners.
      float wa = w[ia], wb = w[ib], wc = w[ic];
      *outerCoord = line;

      for (int32_t k = start; k <= end; ++k) {
        const bool outside = (wa < inLo) | (wa > inHi) | (wb < inLo) | (wb > inHi) | (wc < inLo) | (wc > inHi);
        bool expansion = false;
        bool visit = true;
        if (outside) {
          if (!expand) {
            // A span ends at its first outside texel after an inside one.
            if (insideSeen) break;
            visit = false;
          } else {
            expansion = true;
          }
        } else {
          insideSeen = true;
        }
        if (visit) {
          // The texel's slot is held from its first shared read to its last
          // write; texels left outside touch nothing and take no lock.
          QTV_TexelLock* const slot =
              locks ? &locks[TexelLockSlot(outerY ? k : line, outerY ? line : k, lockTiles)] : nullptr;
          if (slot) LockTexel(*slot);
          *innerCoord = k;
          if constexpr (kInterpColour || kAlphaFromColour) {
            o.colourU = cu;
            o.colourV = cv;
          }
          if constexpr (kAlphaFromColour && !kInterpAlpha) {
            o.alphaU = cu;
            o.alphaV = cv;
          }
          if constexpr (kInterpAlpha) {
            o.alphaU = au;
            o.alphaV = av;
            o.texelDepth = ad;
          }
          do {
            texelWeight[ia] = wa;
            texelWeight[ib] = wb;
            texelWeight[ic] = wc;
            uint8_t* const coverageAt = (!kBare && coverageBase) ? coverageBase + index : nullptr;
            if (!kBare && coverageBase) o.coverageAt = coverageAt;
            float priorityValue = 0.0f;
            if constexpr (kInterpColour) {
              if (kRare) {
                if (expansion && coverageAt && *coverageAt == 0xFF) break;
                if (priority) {
                  if constexpr (std::is_same_v<Value, float>) {
                    priorityValue = expansion ? 0.5f
                                              : Clamp01(texelWeight[0] * pz[0] + texelWeight[1] * pz[1] +
                                                        texelWeight[2] * pz[2]);
                    if (priority[index] > priorityValue) break;
                    if (priorityOrder && priority[index] == priorityValue && priorityOrder[index] > drawOrder) break;
                  } else {
                    if (expansion) {
                      priorityByte = 127;
                      if (priorityByte < priority[index]) break;
                    }
                    priority[index] = priorityByte;
                  }
                }
              }
            }
            if (kRare && skipShading) break;

            o.texelIndex = index;
            o.texelByteOffset = static_cast<int32_t>(byteOffset);
            o.texelIndex3 = index * 3;
            if (!kBare && alphaFollows) {
              o.destAlphaAt = destAlpha + index;
              o.sourceAlphaAt = sourceAlphaBase + index;
            }

            float coverage = 1.0f;
            if constexpr (kInterpColour) {
              if (kRare && coloursVary)
                for (int ch = 0; ch < 3; ++ch)
                  o.texelColour[ch] = UnitToByte(Clamp01(texelWeight[0] * o.vertexColour[0][ch] +
                                                         texelWeight[1] * o.vertexColour[1][ch] +
                                                         texelWeight[2] * o.vertexColour[2][ch]));
            }
            if constexpr (kCornerAlpha) {
              coverage = Clamp01(texelWeight[0] * cornerAlpha[0] + texelWeight[1] * cornerAlpha[1] +
                                 texelWeight[2] * cornerAlpha[2]);
              if (!kBare && alphaImage) coverage *= frac[alphaFilter_.SampleAlpha(o.alphaU, o.alphaV)];
            }
            if constexpr (kIntensity) {
              float sum = 0.0f;
              for (int i = 0; i < 3; ++i) {
                float v = o.vertexIntensity[i] * 255.0f;
                v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
                sum += texelWeight[i] * v;
              }
              const int32_t t = Trunc(sum * 1.0001f);
              o.texelIntensity = static_cast<uint8_t>(t < 0 ? 0 : (t > 255 ? 255 : t));
            }
            if constexpr (kPaint) {
              if (coverage < kTinyStep) break;
            }
            if (kRare && depthTest) {
              const int32_t sx = Trunc(o.alphaU * static_cast<float>(depthMap.width));
              const int32_t sy = Trunc(o.alphaV * static_cast<float>(depthMap.height));
              if (sx < 2 || sx > depthMap.width - 3 || sy < 2 || sy > depthMap.height - 3) break;
              const float v = o.texelDepth + depthBias;
              int32_t passing = 0;
              for (int32_t j = -2; j <= 2; ++j) {
                const float* row = depthMap.samples + static_cast<int64_t>(sy + j) * depthMap.width + sx;
                for (int32_t i = -2; i <= 2; ++i) passing += v > row[i] ? 1 : 0;
              }
              coverage *= Clamp01((static_cast<float>(passing) * 0.12f - 0.5f) * depthMap.depthStrength + 0.5f);
            }
            if constexpr (kPaint) {
              if (kRare && texelMask) {
                coverage *= frac[texelMask[index]];
                if (coverage < kTinyStep) break;
              }
            }
            if (kRare && colourImage) {
              o.colourTexelX = o.colourU * colourFilter_.widthF;
              o.colourTexelY = o.colourV * colourFilter_.heightF;
              colourFilter_.SampleColour(o.colourU, o.colourV, o.texelColour, &o.texelAlpha);
              // The colour image's alpha weighs the texel only where the
              // coverage reaches the shader shaped (neither raw nor through
              // the square root): the plain paint routines, not the
              // adjustment effects or the blur, which keep the alpha in
              // texelAlpha for their own blend.
              if constexpr (ColorFilter::kChannels == 4 && !kRawCoverage && !kSquareRoot) coverage *= frac[o.texelAlpha];
            }
            if (kRare && colourOut) {
              uint8_t* out = colourOut + static_cast<int64_t>(index) * colourOutStride;
              out[0] = o.texelColour[0];
              out[1] = o.texelColour[1];
              out[2] = o.texelColour[2];
            }
            if constexpr (kPaint) {
              if (coverage < kTinyStep) break;
            }
            uint8_t coverageByte = UnitToByte(coverage);
            if constexpr (kPaint) o.texelOpacity = kSquareRoot ? rootTable[coverageByte] : coverageByte;
            if constexpr (kPaint && !kRawCoverage) {
              coverageByte = QTV_PowerCurveTable[*o.sourceAlphaAt * 256 + coverageByte];
            }
            if constexpr (kSquareRoot) coverageByte = rootTable[coverageByte];
            this->ShadeTexel(coverageByte, destPixels + byteOffset, sourcePixels ? sourcePixels + byteOffset : nullptr);
            if constexpr (kInterpColour && std::is_same_v<Value, float>) {
              if (kRare && priority) {
                priority[index] = priorityValue;
                if (priorityOrder) priorityOrder[index] = drawOrder;
              }
            }
            if (kRare && coverageOut) coverageOut[index] = o.texelIntensity;
            painted |= coverageByte;
          } while (false);
          if (slot) UnlockTexel(*slot);
        }

        if (!kRare || !degenerate) {
          wa += stepA;
          wc += stepC;
          wb = 1.0f - wa - wc;
        }
        if constexpr (kInterpColour || kAlphaFromColour) {
          cu += dcu;
          cv += dcv;
        }
        if constexpr (kInterpAlpha) {
          au += dau;
          av += dav;
          ad += dad;
        }
        index += step;
        byteOffset += byteStep;
      }
    }
  };
  const bool bare = !margin && !degenerate && !skipShading && !alphaFollows && !coverageBase && !texelMask &&
                    !colourOut && !coverageOut && !priority && !depthTest && !colourImage && !alphaImage &&
                    !coloursVary;
  if (bare) {
    drawLines.template operator()<kBareKind>();
  } else if constexpr (kPaint) {
    const bool plain = !margin && !degenerate && !skipShading && !colourOut && !coverageOut && !priority &&
                       !depthTest && !colourImage && !texelMask && !coloursVary;
    if (plain)
      drawLines.template operator()<kPlainKind>();
    else
      drawLines.template operator()<kAll>();
  } else {
    drawLines.template operator()<kAll>();
  }
  return painted != 0;
}

template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
int32_t QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::PlainBlockState() {
  if constexpr (!kPlainInstance) {
    return -1;
  } else {
    QTV_RasterizeOptions& o = *this;
    if (o.expandEdges || o.skipShading || o.destAlpha || o.depthMap.samples) return -1;
    if (o.alphaImage.pixels && o.alphaImage.width > 0 && o.alphaImage.height > 0) return -1;
    if (!o.destPixels || o.width <= 0 || o.height <= 0 || o.stride < o.width) return 0;
    const bool colourImage = o.colourImage.pixels && o.colourImage.width > 0 && o.colourImage.height > 0;
    if (!colourImage)
      for (int i = 1; i < 3; ++i)
        for (int ch = 0; ch < 3; ++ch)
          if (std::fabs(o.vertexColour[i][ch] - o.vertexColour[0][ch]) > 0.0019607844f) return -1;
    return 1;
  }
}

template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
int32_t QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::RasterizePlainOwnTriangle() {
  if constexpr (!kPlainInstance) {
    return -1;
  } else {
    const int32_t state = PlainBlockState();
    if (state <= 0) return state;
    const QTV_RasterizeOptions& o = *this;
    float cornerAlpha[3];
    for (int i = 0; i < 3; ++i) cornerAlpha[i] = qtv_raster::Clamp01(o.vertexColour[i][3]);
    return PlainTriangle<3, false>(o.vertexPosition, &o.vertexColourCoord[0][0], o.vertexIntensity, cornerAlpha);
  }
}

template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
bool QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::PreparePlainCorners() {
  plainState_ = PlainBlockState();
  if constexpr (kPlainInstance) {
    if (plainState_ > 0) {
      QTV_RasterizeOptions& o = *this;
      const bool colourImage = o.colourImage.pixels && o.colourImage.width > 0 && o.colourImage.height > 0;
      if (colourImage) colourFilter_.Setup(o.colourImage);
      PlainTexelDefaults(colourImage);
      for (int i = 0; i < 3; ++i) plainCornerAlpha_[i] = qtv_raster::Clamp01(o.vertexColour[i][3]);
    }
  }
  return plainState_ > 0;
}

template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
int32_t QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::RasterizePlainCorners(
    const QTV_PlainCorners& corners) {
  if constexpr (!kPlainInstance) {
    return -1;
  } else {
    if (plainState_ <= 0) return plainState_;
    return PlainTriangle<2, true>(corners.position, &corners.uv[0][0], corners.light, plainCornerAlpha_);
  }
}

template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
void QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::PlainTexelDefaults(bool colourImage) {
  QTV_RasterizeOptions& o = *this;
  scratchZero_ = 0;
  scratchFull_ = 255;
  o.destAlphaAt = &scratchZero_;
  o.sourceAlphaAt = &scratchFull_;
  o.coverageAt = nullptr;
  o.texelIntensity = 255;
  if (!colourImage)
    for (int ch = 0; ch < 3; ++ch) o.texelColour[ch] = qtv_raster::UnitToByte(o.vertexColour[0][ch]);
}

template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
template <int kUVStride, bool kPrepared>
int32_t QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::PlainTriangle(
    const float (&position)[3][3], const float* uv, const float* light, const float* cornerAlpha) {
  if constexpr (!kPlainInstance) {
    return -1;
  } else {
    PlainSetUp su;
    const int32_t verdict = PlainSetUpOne(position, su);
    if (verdict <= 0) return verdict;
    const PlainTarget target = PlainTargetOfBlock();
    if (!kPrepared) {
      if (target.colourImage) colourFilter_.Setup(this->colourImage);
      PlainTexelDefaults(target.colourImage);
    }
    return PlainLines<kUVStride>(su, 0, position, uv, light, cornerAlpha, target, colourFilter_);
  }
}

template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
int32_t QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::RasterizePlainCornersBatch(
    const QTV_PlainCorners* const* corners, int32_t count) {
  if constexpr (!kPlainInstance) {
    return 0;
  } else {
    if (plainState_ < 0) return 0;
    if (plainState_ == 0) return count;
#if defined(__SSE2__)
    if (QTV_MachineHasAvx2() && QTV_EightPlainLanesAllowed()) return PlainBatchAvx2(corners, count);
#endif
    return PlainBatchAnyMachine(corners, count);
  }
}

template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
int32_t QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::PlainBatchAnyMachine(
    const QTV_PlainCorners* const* corners, int32_t count) {
  return PlainBatch<4>(corners, count);
}

#if defined(__SSE2__)
template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
__attribute__((target("avx2"))) int32_t
QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::PlainBatchAvx2(
    const QTV_PlainCorners* const* corners, int32_t count) {
  return PlainBatch<8>(corners, count);
}
#endif

template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
template <int W>
int32_t QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::PlainBatch(
    const QTV_PlainCorners* const* corners, int32_t count) {
  if constexpr (!kPlainInstance) {
    return 0;
  } else {
#if defined(__SSE2__)
    constexpr bool kFromLanes = true;  // the lanes also give the corners' order, lights and steps
#else
    constexpr bool kFromLanes = false;
#endif
    const PlainTarget target = PlainTargetOfBlock();
    const bool wholeTarget = PlainHasWholeTarget(target);
    const ColorFilter filter = colourFilter_;
    const float cornerAlpha[3] = {plainCornerAlpha_[0], plainCornerAlpha_[1], plainCornerAlpha_[2]};
    // The slot of a table of tiles the straight triangles hold, let go
    // before a walk of lines (which takes its own) and at the end.
    QTV_TexelLock* held = nullptr;
    auto letGo = [&held]() __attribute__((always_inline)) {
      if (held) qtv_raster::UnlockTexel(*held);
      held = nullptr;
    };
    for (int32_t base = 0; base < count; base += W) {
      const int32_t lanes = count - base < W ? count - base : W;
      PlainSetUpOf<W> su;
      int32_t refused, drawn;
      PlainSetUpLanes<W>(corners + base, lanes, su, refused, drawn);
      refused &= (1 << lanes) - 1;
      // The triangles in turn up to the first one refused.
      const int32_t before = refused ? __builtin_ctz(static_cast<uint32_t>(refused)) : lanes;
      const int32_t drawnBefore = drawn & ((1 << before) - 1);
      if (wholeTarget && (drawnBefore & ~su.straight) == 0) {
        // All of them straight (the common group of tiny triangles).
        for (int32_t todo = drawnBefore; todo != 0; todo &= todo - 1)
          PlainStraightTexels<true>(su, __builtin_ctz(static_cast<uint32_t>(todo)), target, filter, held);
        if (refused) {
          letGo();
          return base + before;
        }
        continue;
      }
      for (int32_t todo = drawnBefore; todo != 0; todo &= todo - 1) {
        const int32_t k = __builtin_ctz(static_cast<uint32_t>(todo));
        if ((su.straight >> k) & 1) {
          if (wholeTarget)
            PlainStraightTexels<true>(su, k, target, filter, held);
          else
            PlainStraightTexels<false>(su, k, target, filter, held);
          continue;
        }
        letGo();
        const QTV_PlainCorners& c = *corners[base + k];
        PlainLines<2, kFromLanes>(su, k, c.position, &c.uv[0][0], c.light, cornerAlpha, target, filter);
      }
      if (refused) {
        letGo();
        return base + before;
      }
    }
    letGo();
    return count;
  }
}

// Corners within +-2^24 texels (any other triangle takes the whole walk,
// which draws nothing for a corner that is not finite): every coordinate
// below then converts to an integer as it is, without the range tests of
// Floor and Trunc, and to the same values.
template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
int32_t QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::PlainSetUpOne(
    const float (&position)[3][3], PlainSetUp& su) const {
  using namespace qtv_raster;
  const QTV_RasterizeOptions& o = *this;
  constexpr float kNear = 16777216.0f;
  auto floorNear = [](float v) __attribute__((always_inline)) {
    const int32_t t = static_cast<int32_t>(v);
    return t - (static_cast<float>(t) > v ? 1 : 0);
  };
  float px[3], py[3];
  int32_t tx[3], ty[3];
#if defined(__SSE2__)
  {
    // The same tests and values four lanes at a time, over the corners'
    // nine floats as they lie (x0 y0 z0 x1 and y1 z1 x2 y2; the depth
    // lanes are converted too, and not used): each lane's subtraction,
    // conversion and comparison is the scalar one.
    const __m128 first = _mm_loadu_ps(&position[0][0]);
    const __m128 second = _mm_loadu_ps(&position[1][1]);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 near = _mm_set1_ps(kNear);
    const int firstNear = _mm_movemask_ps(_mm_cmplt_ps(_mm_and_ps(first, magnitude), near));
    const int secondNear = _mm_movemask_ps(_mm_cmplt_ps(_mm_and_ps(second, magnitude), near));
    if ((firstNear & 0xB) != 0xB || (secondNear & 0xD) != 0xD) return -1;
    const __m128 half = _mm_set1_ps(0.5f);
    alignas(16) float shifted[8];
    alignas(16) int32_t floored[8];
    auto floors = [&](__m128 v, int at) __attribute__((always_inline)) {
      const __m128 p = _mm_sub_ps(v, half);
      const __m128i t = _mm_cvttps_epi32(p);
      const __m128 above = _mm_cmpgt_ps(_mm_cvtepi32_ps(t), p);  // all ones (-1) where truncation went up
      _mm_store_ps(shifted + at, p);
      _mm_store_si128(reinterpret_cast<__m128i*>(floored + at), _mm_add_epi32(t, _mm_castps_si128(above)));
    };
    floors(first, 0);
    floors(second, 4);
    constexpr int kX[3] = {0, 3, 6}, kY[3] = {1, 4, 7};
    for (int i = 0; i < 3; ++i) {
      px[i] = shifted[kX[i]];
      py[i] = shifted[kY[i]];
      tx[i] = floored[kX[i]];
      ty[i] = floored[kY[i]];
    }
  }
#else
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(position[i][0]) < kNear && std::fabs(position[i][1]) < kNear)) return -1;
  for (int i = 0; i < 3; ++i) {
    px[i] = position[i][0] - 0.5f;
    py[i] = position[i][1] - 0.5f;
    tx[i] = floorNear(px[i]);
    ty[i] = floorNear(py[i]);
  }
#endif
  int32_t xmin, xmax, ymin, ymax;
  qtv_raster::CornerTexelBox(tx, ty, xmin, xmax, ymin, ymax);
  xmax += 1;
  ymax += 1;
  // Only the texel centres within the corners' box grown by a margin can
  // be inside: one outside it by more than 0.0002 of the box's extent has
  // a weight below -0.0001, and the margin (0.01 texel and 0.001 of the
  // extent) lies well beyond that and the weights' rounding. Lines and
  // texels short of those centres shade nothing and are passed over (the
  // weights still step across the texels a span starts with before them);
  // a triangle without such a centre shades nothing at all.
  float boxLo[2] = {px[0], py[0]}, boxHi[2] = {px[0], py[0]};
  for (int i = 1; i < 3; ++i) {
    boxLo[0] = px[i] < boxLo[0] ? px[i] : boxLo[0];
    boxHi[0] = px[i] > boxHi[0] ? px[i] : boxHi[0];
    boxLo[1] = py[i] < boxLo[1] ? py[i] : boxLo[1];
    boxHi[1] = py[i] > boxHi[1] ? py[i] : boxHi[1];
  }
  int32_t centreLo[2], centreHi[2];
  {
    const float extentX = boxHi[0] - boxLo[0], extentY = boxHi[1] - boxLo[1];
    const float margin = 0.01f + 0.001f * (extentX > extentY ? extentX : extentY);
    for (int axis = 0; axis < 2; ++axis) {
      centreLo[axis] = -floorNear(margin - boxLo[axis]);  // the ceiling of boxLo - margin
      centreHi[axis] = floorNear(boxHi[axis] + margin);
    }
  }
  const bool outerY = static_cast<int64_t>(ymax) - ymin > static_cast<int64_t>(xmax) - xmin;
  const qtv_raster::CornerWeights weights(px, py, outerY, xmin, ymin);
  const float* const dw = weights.step;
  for (int i = 0; i < 3; ++i) {
    su.px[i][0] = px[i];
    su.py[i][0] = py[i];
    su.tx[i][0] = tx[i];
    su.ty[i][0] = ty[i];
    su.step[i][0] = dw[i];
  }
  su.xmin[0] = xmin;
  su.xmax[0] = xmax;
  su.ymin[0] = ymin;
  su.ymax[0] = ymax;
  for (int axis = 0; axis < 2; ++axis) {
    su.centreLo[axis][0] = centreLo[axis];
    su.centreHi[axis][0] = centreHi[axis];
  }
  su.outerY[0] = outerY ? -1 : 0;
  su.a[0] = weights.a;
  su.b[0] = weights.b;
  su.c[0] = weights.c;
  su.d[0] = weights.d;
  su.k0[0] = weights.k0;
  su.k1[0] = weights.k1;
  // Degenerate weights do not follow the texel: RasterizeOwnTriangle's.
  if (!(dw[0] * dw[0] + dw[1] * dw[1] + dw[2] * dw[2] >= kTinyStep)) return -1;
  if (centreLo[0] > centreHi[0] || centreLo[1] > centreHi[1]) return 0;
  if (xmax < 0 || xmin > o.width - 1 || ymax < 0 || ymin > o.height - 1) return 0;
  return 1;
}

// The eight-lane instance is only inlined into a function built for AVX2:
// its vectors are never handed to or returned from a call, whatever the
// compiler notes about such calls without AVX.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
template <int W>
void QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::PlainSetUpLanes(
    const QTV_PlainCorners* const* corners, int32_t count, PlainSetUpOf<W>& su, int32_t& refusedLanes,
    int32_t& drawnLanes) const {
#if !defined(__SSE2__)
  refusedLanes = drawnLanes = 0;
  for (int32_t k = 0; k < count; ++k) {
    PlainSetUp one;
    const int32_t verdict = PlainSetUpOne(corners[k]->position, one);
    if (verdict < 0) refusedLanes |= 1 << k;
    if (verdict > 0) drawnLanes |= 1 << k;
    // Entry 0 of `one` into entry k.
    auto copy = [&](auto& to, const auto& from) {
      to[k] = from[0];
    };
    for (int i = 0; i < 3; ++i) {
      copy(su.px[i], one.px[i]), copy(su.py[i], one.py[i]), copy(su.tx[i], one.tx[i]), copy(su.ty[i], one.ty[i]);
      copy(su.step[i], one.step[i]);
    }
    copy(su.xmin, one.xmin), copy(su.xmax, one.xmax), copy(su.ymin, one.ymin), copy(su.ymax, one.ymax);
    for (int axis = 0; axis < 2; ++axis) copy(su.centreLo[axis], one.centreLo[axis]), copy(su.centreHi[axis], one.centreHi[axis]);
    copy(su.outerY, one.outerY), copy(su.a, one.a), copy(su.b, one.b), copy(su.c, one.c), copy(su.d, one.d);
    copy(su.k0, one.k0), copy(su.k1, one.k1);
  }
  su.straight = 0;
  su.secondLine = 0;
#else
  using namespace qtv_raster;
  using L = PlainLanes<W>;
  using F = typename L::F;
  using I = typename L::I;
  const QTV_RasterizeOptions& o = *this;
  // Lane k holds triangle k (the last one again in the lanes past count):
  // every value below is PlainSetUpOne's, operation for operation.
  const QTV_PlainCorners* padded[W];
  if (count < W)
    for (int k = 0; k < W; ++k) padded[k] = corners[k < count ? k : count - 1];
  const QTV_PlainCorners* const* const lane = count < W ? padded : corners;
  // The corners' floats by their place among the 18 of QTV_PlainCorners
  // (positions, texture coordinates, lights), lane k triangle k's: with
  // eight lanes the first 16 read as rows of eight and turned into columns,
  // else each gathered where it is used.
  static_assert(sizeof(QTV_PlainCorners) == 18 * sizeof(float) && offsetof(QTV_PlainCorners, uv) == 9 * sizeof(float) &&
                    offsetof(QTV_PlainCorners, light) == 15 * sizeof(float),
                "the corners as 18 floats");
  auto gatherAt = [&](int place) __attribute__((always_inline)) {
    return L::Gather([&](int k) __attribute__((always_inline)) {
      float v;
      __builtin_memcpy(&v, reinterpret_cast<const unsigned char*>(lane[k]) + 4 * place, sizeof v);
      return v;
    });
  };
  F columns[16];
  if constexpr (W == 8) {
    const unsigned char* rows[8];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) rows[k] = reinterpret_cast<const unsigned char*>(lane[k]);
    L::Columns(rows, 0, columns);
    L::Columns(rows, 8, columns + 8);
  }
  auto field = [&](int place) __attribute__((always_inline)) {
    if constexpr (W == 8)
      return place < 16 ? columns[place] : gatherAt(place);
    else
      return gatherAt(place);
  };
  auto gather = [&](int corner, int axis) __attribute__((always_inline)) { return field(3 * corner + axis); };
  const F nearLimit = L::Splat(16777216.0f);
  const F half = L::Splat(0.5f);
  const I zero = L::SplatInt(0), one = L::SplatInt(1), all = L::SplatInt(-1);
  auto floorNear = [](const F& v) __attribute__((always_inline)) {
    const I t = L::Trunc(v);
    return t + (L::ToFloat(t) > v);  // one less (all ones, -1) where truncation went up
  };
  F px[3], py[3];
  I tx[3], ty[3];
  I nearAll = all;
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    const F x = gather(i, 0), y = gather(i, 1);
    nearAll &= L::Abs(x) < nearLimit;
    nearAll &= L::Abs(y) < nearLimit;
    px[i] = x - half;
    py[i] = y - half;
    tx[i] = floorNear(px[i]);
    ty[i] = floorNear(py[i]);
  }
  // CornerTexelBox, the high ends one past.
  I xmin = tx[0], xmax = tx[0], ymin = ty[0], ymax = ty[0];
#pragma GCC unroll 3
  for (int i = 1; i < 3; ++i) {
    xmin = L::MinInt(tx[i], xmin);
    xmax = L::MaxInt(tx[i], xmax);
    ymin = L::MinInt(ty[i], ymin);
    ymax = L::MaxInt(ty[i], ymax);
  }
  xmax += one;
  ymax += one;
  // The box of the corners: Min and Max pick their first operand exactly
  // where the scalar comparison does.
  F boxLoX = px[0], boxHiX = px[0], boxLoY = py[0], boxHiY = py[0];
#pragma GCC unroll 3
  for (int i = 1; i < 3; ++i) {
    boxLoX = L::Min(px[i], boxLoX);
    boxHiX = L::Max(px[i], boxHiX);
    boxLoY = L::Min(py[i], boxLoY);
    boxHiY = L::Max(py[i], boxHiY);
  }
  const F extentX = boxHiX - boxLoX, extentY = boxHiY - boxLoY;
  const F margin = L::Splat(0.01f) + L::Splat(0.001f) * L::Max(extentX, extentY);
  const I centreLoX = zero - floorNear(margin - boxLoX);
  const I centreLoY = zero - floorNear(margin - boxLoY);
  const I centreHiX = floorNear(boxHiX + margin);
  const I centreHiY = floorNear(boxHiY + margin);
  // Near corners' texels lie within +-2^24, so the extents do not overflow.
  const I outerY = (ymax - ymin) > (xmax - xmin);
  // CornerWeights.
  const F x2 = px[2], y2 = py[2];
  const F a = px[0] - px[2], b = px[1] - px[2];
  const F c = py[0] - py[2], d = py[1] - py[2];
  const F det = d * a - c * b;
  const I invertible = L::Abs(det) > L::Splat(1e-30f);
  const F k0 = L::Pick(invertible, L::Splat(1.0f) / det, det);
  const F k1 = -k0;
  F step[3];
  {
    // Along x when the spans run along y.
    const F alongX0 = k0 * d;
    const F alongX1 = k1 * c;
    const F alongX2 = -k0 * d - k1 * c;
    // Else the step of a line: the weights at (xmin, ymin + 1) less those at (xmin, ymin).
    const F xf = L::ToFloat(xmin), yf = L::ToFloat(ymin);
    const F yf1 = yf + L::Splat(1.0f);
    const F dx = xf - x2;
    auto at = [&](const F& y, F w[3]) __attribute__((always_inline)) {
      const F dy = y2 - y;
      w[0] = (dx * d + dy * b) * k0;
      w[1] = (dx * c + dy * a) * k1;
      w[2] = L::Splat(1.0f) - w[0] - w[1];
    };
    F w0[3], w1[3];
    at(yf, w0);
    at(yf1, w1);
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) step[i] = L::Pick(outerY, i == 0 ? alongX0 : (i == 1 ? alongX1 : alongX2), w1[i] - w0[i]);
  }
  const F length = step[0] * step[0] + step[1] * step[1] + step[2] * step[2];
  const int32_t refused = ~L::Mask(nearAll & (length >= L::Splat(kTinyStep))) & L::kAll;
  const I noCentre = (centreLoX > centreHiX) | (centreLoY > centreHiY);
  const I outside = (xmax < zero) | (xmin > L::SplatInt(o.width - 1)) | (ymax < zero) |
                    (ymin > L::SplatInt(o.height - 1));
  const int32_t empty = L::Mask(noCentre | outside);

  // The corners sorted along the outer axis, their values carried with
  // them: SortCornersAlong's three exchanges where its comparison holds.
  F along[3], across[3], sortedStep[3];
  I order[3], texelAlong[3], texelAcross[3];
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    along[i] = L::Pick(outerY, py[i], px[i]);
    across[i] = L::Pick(outerY, px[i], py[i]);
    sortedStep[i] = step[i];
    order[i] = L::SplatInt(i);
    texelAlong[i] = L::PickInt(outerY, ty[i], tx[i]);
    texelAcross[i] = L::PickInt(outerY, tx[i], ty[i]);
  }
  auto exchange = [&](int i, int j) __attribute__((always_inline)) {
    const I m = along[j] < along[i];
    auto swap = [&](auto& x, auto& y) __attribute__((always_inline)) {
      const auto xi = x, yj = y;
      if constexpr (std::is_same_v<std::remove_reference_t<decltype(x)>, F>) {
        x = L::Pick(m, yj, xi);
        y = L::Pick(m, xi, yj);
      } else {
        x = L::PickInt(m, yj, xi);
        y = L::PickInt(m, xi, yj);
      }
    };
    swap(along[i], along[j]);
    swap(across[i], across[j]);
    swap(sortedStep[i], sortedStep[j]);
    swap(order[i], order[j]);
    swap(texelAlong[i], texelAlong[j]);
    swap(texelAcross[i], texelAcross[j]);
  };
  exchange(0, 1);
  exchange(1, 2);
  exchange(0, 1);
  // The edges: the first end's coordinates, the gaps to the second, and
  // where both ends lie in one line the least and greatest of their
  // texels across (Min and Max answer as the walk's comparisons).
  constexpr int kEdgeEnds[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  F edgeOuterGap[3], edgeInnerGap[3], edgeFlatLo[3], edgeFlatHi[3];
  I edgeFlat[3];
#pragma GCC unroll 3
  for (int e = 0; e < 3; ++e) {
    const int p = kEdgeEnds[e][0], q = kEdgeEnds[e][1];
    edgeOuterGap[e] = along[q] - along[p];
    edgeInnerGap[e] = across[q] - across[p];
    edgeFlat[e] = texelAlong[p] == texelAlong[q];
    const F a0 = L::ToFloat(texelAcross[p]), a1 = L::ToFloat(texelAcross[q]);
    edgeFlatLo[e] = L::Min(a0, a1);
    edgeFlatHi[e] = L::Max(a1, a0);
  }
  // The lines: the sorted corners' texels held within the target and the
  // centres' range along the outer axis.
  const I outerSize = L::PickInt(outerY, L::SplatInt(o.height), L::SplatInt(o.width));
  I lineLo = texelAlong[0], lineHi = texelAlong[2];
  lineLo = L::PickInt(lineLo < zero, zero, lineLo);
  const I lastLine = outerSize - one;
  lineHi = L::PickInt(lineHi > lastLine, lastLine, lineHi);
  const I centreAlongLo = L::PickInt(outerY, centreLoY, centreLoX);
  const I centreAlongHi = L::PickInt(outerY, centreHiY, centreHiX);
  lineLo = L::PickInt(lineLo < centreAlongLo, centreAlongLo, lineLo);
  lineHi = L::PickInt(lineHi > centreAlongHi, centreAlongHi, lineHi);
  const int32_t noLines = L::Mask(lineLo > lineHi);
  L::StoreInt(su.outerLo, lineLo);
  // The corner lights times 255, held within 0..255 (a NaN stays NaN).
  // The texture coordinates' steps: the sums from 0 in the corners' order.
  F cornerU[3], cornerV[3], cornerLight[3];
  F du = L::Splat(0.0f), dv = L::Splat(0.0f);
  {
    const F full = L::Splat(255.0f);
    const F nothing = L::Splat(0.0f);
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) {
      const F v = field(15 + i) * full;
      cornerLight[i] = L::Pick(v < nothing, nothing, L::Pick(v > full, full, v));
      cornerU[i] = field(9 + 2 * i);
      cornerV[i] = field(10 + 2 * i);
      du = du + step[i] * cornerU[i];
      dv = dv + step[i] * cornerV[i];
    }
  }
  // The straight walk: a line's span as the walk of lines finds it
  // (PlainLines' edge crossings, span ends and weights at the span's start,
  // every operation the scalar one), its step across to the centres' range
  // and the texels after it, in the lanes; for the first line and, where
  // some lane has two, for the next.
  {
    const F oneF = L::Splat(1.0f), zeroF = L::Splat(0.0f);
    auto clamp01 = [&](const F& v) __attribute__((always_inline)) {
      return L::Pick(v < zeroF, zeroF, L::Pick(v > oneF, oneF, v));
    };
    const I innerSize = L::PickInt(outerY, L::SplatInt(o.width), L::SplatInt(o.height));
    const F inLoV = L::Splat(FloatAbove(kStrict ? 0.0001 : -0.0001));
    const F inHiV = L::Splat(FloatBelow(kStrict ? 0.9999 : 1.0001));
    const F pz[3] = {gather(0, 2), gather(1, 2), gather(2, 2)};
    // Line n (0 the first, 1 the next) into the straight fields of line n;
    // answers the lanes the straight walk can take for it.
    I lineBits[2];  // each line's straightBits, as stored
    auto lineLanes = [&](const int n, const I& line) __attribute__((always_inline)) {
      const F lineF = L::ToFloat(line);
      // Each edge's crossing of the line: its two ends' texels across when
      // flat, else the clamped crossing (a flat edge's division is not used).
      F crossLo[3], crossHi[3];
#pragma GCC unroll 3
      for (int e = 0; e < 3; ++e) {
        const int p = kEdgeEnds[e][0];
        const F t = clamp01((lineF - along[p]) / edgeOuterGap[e]);
        const F v = across[p] + t * edgeInnerGap[e];
        crossLo[e] = L::Pick(edgeFlat[e], edgeFlatLo[e], v);
        crossHi[e] = L::Pick(edgeFlat[e], edgeFlatHi[e], v);
      }
      // The lines up to the middle corner's take edges 0 and 1, the others 1 and 2.
      const I firstPair = ~(line > texelAlong[1]);
      F lo = L::ToFloat(innerSize), hi = L::Splat(-1.0f);
      auto take = [&](const F& v0, const F& v1) __attribute__((always_inline)) {
        lo = L::Pick(v0 < lo, v0, lo);
        hi = L::Pick(v1 > hi, v1, hi);
      };
      take(L::Pick(firstPair, crossLo[0], crossLo[1]), L::Pick(firstPair, crossHi[0], crossHi[1]));
      take(L::Pick(firstPair, crossLo[1], crossLo[2]), L::Pick(firstPair, crossHi[1], crossHi[2]));
      I start = L::Trunc(lo), end = L::Trunc(hi);
      const I lastInner = innerSize - one;
      start = L::PickInt(start < zero, zero, start);
      end = L::PickInt(end > lastInner, lastInner, end);
      const I walked = ~(start > lastInner);
      // The weights and texture coordinates at the span's start (CornerWeights::At).
      const F xf = L::ToFloat(L::PickInt(outerY, start, line));
      const F yf = L::ToFloat(L::PickInt(outerY, line, start));
      const F w0 = ((xf - x2) * d + (y2 - yf) * b) * k0;
      const F w1 = ((xf - x2) * c + (y2 - yf) * a) * k1;
      const F w2 = oneF - w0 - w1;
      const F w[3] = {w0, w1, w2};
      F cu = zeroF, cv = zeroF;
#pragma GCC unroll 3
      for (int i = 0; i < 3; ++i) {
        cu = cu + w[i] * cornerU[i];
        cv = cv + w[i] * cornerV[i];
      }
      // The sorted corners' weights; which corner each sorted one is.
      I isCorner[3][2];  // [sorted][corner 0, 1]: all ones where it is
      F sorted[3];
#pragma GCC unroll 3
      for (int j = 0; j < 3; ++j) {
        isCorner[j][0] = order[j] == zero;
        isCorner[j][1] = order[j] == one;
        sorted[j] = L::Pick(isCorner[j][0], w0, L::Pick(isCorner[j][1], w1, w2));
      }
      const F stepA = sortedStep[0], stepC = sortedStep[2];
      // One step across where the span starts short of the centres' range.
      const I centreInnerLo = L::PickInt(outerY, centreLoX, centreLoY);
      const I centreInnerHi = L::PickInt(outerY, centreHiX, centreHiY);
      auto stepAcross = [&](const I& m, F (&wt)[3], F& u, F& v) __attribute__((always_inline)) {
        const F wa = wt[0] + stepA, wc = wt[2] + stepC;
        wt[0] = L::Pick(m, wa, wt[0]);
        wt[2] = L::Pick(m, wc, wt[2]);
        wt[1] = L::Pick(m, oneF - wa - wc, wt[1]);
        u = L::Pick(m, u + du, u);
        v = L::Pick(m, v + dv, v);
      };
      auto short_ = [&](const I& k) __attribute__((always_inline)) { return ~(k > end) & (k < centreInnerLo); };
      const I skip = short_(start);
      stepAcross(skip, sorted, cu, cv);
      const I first = start - skip;
      const I last = L::PickInt(end > centreInnerHi, centreInnerHi, end);
      // At most two texels from the first on, no second step short of them.
      const I fits = ~short_(first) & ((last - first) < L::SplatInt(2));
      I bits = walked & L::SplatInt(4);
      L::StoreInt(su.straightFirst[n], first);
      const I notCorner01[2] = {~(isCorner[0][0] | isCorner[0][1]), ~(isCorner[1][0] | isCorner[1][1])};
#pragma GCC unroll 3
      for (int j = 0; j < 2; ++j) {
        if (j == 1) {
          // Where no lane walks a second texel none reads its fields: they
          // are left unset (the common case of triangles below a texel).
          if (L::Mask(~((first + one) > last) & walked) == 0) break;
          stepAcross(all, sorted, cu, cv);
        }
        I outsideAny = zero;
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) outsideAny |= (sorted[i] < inLoV) | (sorted[i] > inHiV);
        const I texel = first + L::SplatInt(j);
        const I held = ~(texel > last);
        const I shaded = ~outsideAny & held & walked;
        bits |= shaded & L::SplatInt(1 << j);
        const I texelX = L::PickInt(outerY, texel, line), texelY = L::PickInt(outerY, line, texel);
        const int t = 2 * n + j;
        L::StoreInt(su.straightIndex[t], texelY * L::SplatInt(o.stride) + texelX);
        // TexelLockSlot: the tile's ((y >> 3) * 33 + (x >> 3)), as 32 y + y.
        const I tileY = texelY >> L::SplatInt(3);
        const I slot = o.lockTiles ? (tileY << L::SplatInt(5)) + tileY + (texelX >> L::SplatInt(3)) : line + texel;
        L::StoreInt(su.straightSlot[t], slot & L::SplatInt(kTexelLockCount - 1));
        L::Store(su.straightU[t], cu);
        L::Store(su.straightV[t], cv);
        if constexpr (kPixelLanes) L::StoreInt(su.straightPixel[t], colourFilter_.template PixelOffsets<L>(cu, cv));
        // The weights by corner: corner i's is that of the sorted corner that is i.
        F tw[3];
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
          const I is0 = i == 2 ? notCorner01[0] : isCorner[0][i];
          const I is1 = i == 2 ? notCorner01[1] : isCorner[1][i];
          tw[i] = L::Pick(is0, sorted[0], L::Pick(is1, sorted[1], sorted[2]));
          if constexpr (Shader::kReadsTexelPlace) L::Store(su.straightWeight[t][i], tw[i]);
        }
        const F depth = tw[0] * pz[0] + tw[1] * pz[1] + tw[2] * pz[2];
        L::Store(su.straightDepth[t], clamp01(depth));
        const F coverage = tw[0] * L::Splat(plainCornerAlpha_[0]) + tw[1] * L::Splat(plainCornerAlpha_[1]) +
                           tw[2] * L::Splat(plainCornerAlpha_[2]);
        const F heldCoverage = clamp01(coverage);
        if constexpr (kCoverageInLanes) {
          // UnitToByte: times 255, held within 0..255, truncated.
          const F full = L::Splat(255.0f);
          F byte = heldCoverage * full;
          byte = L::Pick(byte > zeroF, byte, zeroF);
          byte = L::Pick(byte < full, byte, full);
          L::StoreInt(su.straightCoverageByte[t], L::Trunc(byte));
        } else {
          L::Store(su.straightCoverage[t], heldCoverage);
        }
        if constexpr (kIntensity) {
          F sum = zeroF;
#pragma GCC unroll 3
          for (int i = 0; i < 3; ++i) sum = sum + tw[i] * cornerLight[i];
          I light = L::Trunc(sum * L::Splat(1.0001f));
          const I full = L::SplatInt(255);
          light = L::PickInt(light < zero, zero, L::PickInt(light > full, full, light));
          L::StoreInt(su.straightLight[t], light);
        }
      }
      L::StoreInt(su.straightBits[n], bits);
      lineBits[n] = bits;
      return fits | ~walked;
    };
    const I firstLanes = lineLanes(0, lineLo);
    I straightLanes = (lineLo == lineHi) & firstLanes;
    // Two lines: the next one too, where some lane may take it.
    const I pair = ((lineLo + one) == lineHi) & firstLanes;
    su.secondLine = 0;
    const I texelBits = L::SplatInt(3);
    I texels = lineBits[0] & texelBits;
    if (L::Mask(pair) != 0) {
      const I both = pair & lineLanes(1, lineLo + one);
      straightLanes |= both;
      su.secondLine = L::Mask(both);
      texels |= ((lineBits[1] & texelBits) << L::SplatInt(2)) & both;
    }
    L::StoreInt(su.straightTexels, texels);
    su.straight = L::Mask(straightLanes);
  }
  L::StoreInt(su.outerY, outerY);
  refusedLanes = refused;
  drawnLanes = ~(refused | empty | noLines) & L::kAll;
  // What the walk of lines reads of the rest (PlainLines from the lanes),
  // stored only where some lane drawn is not straight: a batch of tiny
  // triangles mostly has none.
  if (drawnLanes & ~su.straight) {
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) L::StoreInt(su.order[i], order[i]);
    L::Store(su.stepFirst, sortedStep[0]);
    L::Store(su.stepLast, sortedStep[2]);
#pragma GCC unroll 3
    for (int e = 0; e < 3; ++e) {
      const int p = kEdgeEnds[e][0];
      L::Store(su.edgePo[e], along[p]);
      L::Store(su.edgePi[e], across[p]);
      L::Store(su.edgeOuterGap[e], edgeOuterGap[e]);
      L::Store(su.edgeInnerGap[e], edgeInnerGap[e]);
      L::StoreInt(su.edgeFlat[e], edgeFlat[e]);
      L::Store(su.edgeFlatLo[e], edgeFlatLo[e]);
      L::Store(su.edgeFlatHi[e], edgeFlatHi[e]);
    }
    L::StoreInt(su.outerHi, lineHi);
    L::StoreInt(su.middleOuter, texelAlong[1]);
#pragma GCC unroll 3
    for (int i = 0; i < 3; ++i) L::Store(su.light[i], cornerLight[i]);
    L::Store(su.du, du);
    L::Store(su.dv, dv);
    L::Store(su.px[2], px[2]);
    L::Store(su.py[2], py[2]);
    L::Store(su.a, a);
    L::Store(su.b, b);
    L::Store(su.c, c);
    L::Store(su.d, d);
    L::Store(su.k0, k0);
    L::Store(su.k1, k1);
    L::StoreInt(su.centreLo[0], centreLoX);
    L::StoreInt(su.centreLo[1], centreLoY);
    L::StoreInt(su.centreHi[0], centreHiX);
    L::StoreInt(su.centreHi[1], centreHiY);
  }
#endif
}
#pragma GCC diagnostic pop

template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
typename QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::PlainTarget
QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::PlainTargetOfBlock() const {
  const QTV_RasterizeOptions& o = *this;
  PlainTarget t;
  t.destPixels = o.destPixels;
  t.sourcePixels = o.sourcePixels;
  t.colourOut = o.colourOut;
  t.coverageOut = o.coverageOut;
  t.colourOutStride = o.colourOutStride;
  t.locks = o.lockTable;
  t.lockTiles = o.lockTiles;
  t.priority = static_cast<Value*>(o.priorityBuffer);
  t.priorityOrder = o.priorityOrder;
  t.width = o.width;
  t.height = o.height;
  t.stride = o.stride;
  t.bpp = o.bytesPerPixel;
  t.drawOrder = o.drawOrder;
  t.colourImage = o.colourImage.pixels && o.colourImage.width > 0 && o.colourImage.height > 0;
  t.pixelLanes = false;
  if constexpr (kPixelLanes) t.pixelLanes = t.colourImage && colourFilter_.OffsetsInLanes();
  return t;
}

template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
template <int kUVStride, bool kLanes, class SetUp>
int32_t QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::PlainLines(
    const SetUp& su, int32_t lane, const float (&position)[3][3], const float* __restrict uv,
    const float* light, const float* __restrict cornerAlpha, const PlainTarget& target, const ColorFilter& filter) {
  if constexpr (!kPlainInstance) {
    return -1;
  } else {
    using namespace qtv_raster;
    QTV_RasterizeOptions& o = *this;
    const int32_t width = target.width;
    const int32_t height = target.height;
    const int32_t stride = target.stride;
    const bool colourImage = target.colourImage;
    QTV_TexelLock* const locks = target.locks;
    const bool lockTiles = target.lockTiles;
    const int32_t at = lane;
    // From the lanes only corner 2's position is read (the weights' origin);
    // the lanes leave the other corners, the texels and steps unstored.
    float px[3] = {0.0f, 0.0f, su.px[2][at]};
    float py[3] = {0.0f, 0.0f, su.py[2][at]};
    int32_t tx[3] = {0, 0, 0};
    int32_t ty[3] = {0, 0, 0};
    if constexpr (!kLanes) {
      for (int i = 0; i < 2; ++i) px[i] = su.px[i][at], py[i] = su.py[i][at];
      for (int i = 0; i < 3; ++i) tx[i] = su.tx[i][at], ty[i] = su.ty[i][at];
    }
    const float pz[3] = {position[0][2], position[1][2], position[2][2]};
    const int32_t centreLo[2] = {su.centreLo[0][at], su.centreLo[1][at]};
    const int32_t centreHi[2] = {su.centreHi[0][at], su.centreHi[1][at]};
    const bool outerY = su.outerY[at] != 0;
    const int32_t step = outerY ? 1 : stride;
    const int32_t bpp = target.bpp;
    qtv_raster::CornerWeights weights;
    weights.x2 = px[2];
    weights.y2 = py[2];
    weights.a = su.a[at];
    weights.b = su.b[at];
    weights.c = su.c[at];
    weights.d = su.d[at];
    weights.k0 = su.k0[at];
    weights.k1 = su.k1[at];
    for (int i = 0; i < 3; ++i) weights.step[i] = kLanes ? 0.0f : su.step[i][at];
    const float* const dw = weights.step;
    const float* outerOf = outerY ? py : px;
    const float* innerOf = outerY ? px : py;
    const int32_t* texelOuterOf = outerY ? ty : tx;
    const int32_t* texelInnerOf = outerY ? tx : ty;
    int s[3];
    if constexpr (kLanes) {
      for (int i = 0; i < 3; ++i) s[i] = su.order[i][at];
    } else {
      qtv_raster::SortCornersAlong(outerOf, s);
    }

    uint8_t* const destPixels = target.destPixels;
    uint8_t* const sourcePixels = target.sourcePixels;
    uint8_t* const colourOut = target.colourOut;
    const int64_t colourOutStride = target.colourOutStride;
    uint8_t* const coverageOut = target.coverageOut;
    float cornerLight[3];
    if constexpr (kLanes) {
      for (int i = 0; i < 3; ++i) cornerLight[i] = su.light[i][at];
    } else {
      for (int i = 0; i < 3; ++i) {
        float v = light[i] * 255.0f;
        cornerLight[i] = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
      }
    }

    const int32_t innerSize = outerY ? width : height;
    const int axisOuter = outerY ? 1 : 0;
    const int32_t centreInnerLo = centreLo[1 - axisOuter], centreInnerHi = centreHi[1 - axisOuter];
    int32_t outerLo, outerHi;
    if constexpr (kLanes) {
      outerLo = su.outerLo[at];
      outerHi = su.outerHi[at];
    } else {
      const int32_t outerSize = outerY ? height : width;
      outerLo = texelOuterOf[s[0]], outerHi = texelOuterOf[s[2]];
      if (outerLo < 0) outerLo = 0;
      if (outerHi > outerSize - 1) outerHi = outerSize - 1;
      if (outerLo < centreLo[axisOuter]) outerLo = centreLo[axisOuter];
      if (outerHi > centreHi[axisOuter]) outerHi = centreHi[axisOuter];
      if (outerLo > outerHi) return 0;
    }
    const uint8_t* const rootTable = kSquareRoot ? SquareRootTable() : nullptr;
    Value* const priority = target.priority;
    int32_t* const priorityOrder = target.priorityOrder;
    const int32_t drawOrder = target.drawOrder;
    uint8_t painted = 0;
    const int32_t middleOuter = kLanes ? su.middleOuter[at] : texelOuterOf[s[1]];
    constexpr float inLo = FloatAbove(kStrict ? 0.0001 : -0.0001);
    constexpr float inHi = FloatBelow(kStrict ? 0.9999 : 1.0001);
    // The edges as RasterizeOwnTriangle walks them (no margin: no slopes).
    struct Edge {
      float po, pi, outerGap, innerGap;
      bool flat;
      float flatLo, flatHi;
    } edges[3];
    const int edgeEnds[3][2] = {{s[0], s[1]}, {s[0], s[2]}, {s[1], s[2]}};
    // The lines up to the middle corner's take the first two edges, the
    // lines after it the last two: only the edges of the lines walked.
    const int firstEdge = outerLo <= middleOuter ? 0 : 1;
    const int lastEdge = outerHi > middleOuter ? 2 : 1;
    // From the lanes the line walk reads the set-up's edges as they are.
    if constexpr (!kLanes) {
      for (int e = firstEdge; e <= lastEdge; ++e) {
        Edge& edge = edges[e];
        const int p = edgeEnds[e][0], q = edgeEnds[e][1];
        edge.po = outerOf[p];
        edge.pi = innerOf[p];
        edge.outerGap = outerOf[q] - edge.po;
        edge.innerGap = innerOf[q] - edge.pi;
        edge.flat = texelOuterOf[p] == texelOuterOf[q];
        if (edge.flat) {
          const float a0 = static_cast<float>(texelInnerOf[p]), a1 = static_cast<float>(texelInnerOf[q]);
          edge.flatLo = a0 < a1 ? a0 : a1;
          edge.flatHi = a1 > a0 ? a1 : a0;
        } else {
          edge.flatLo = edge.flatHi = 0.0f;
        }
      }
    }
    float dcu = 0.0f, dcv = 0.0f;
    if constexpr (kLanes) {
      dcu = su.du[at];
      dcv = su.dv[at];
    } else {
      for (int i = 0; i < 3; ++i) {
        dcu += dw[i] * uv[i * kUVStride];
        dcv += dw[i] * uv[i * kUVStride + 1];
      }
    }
    const int ia = s[0], ib = s[1], ic = s[2];
    const float stepA = kLanes ? su.stepFirst[at] : dw[ia], stepC = kLanes ? su.stepLast[at] : dw[ic];
    float* const texelWeight = o.texelWeight;
    int32_t* const innerCoord = outerY ? &o.texelX : &o.texelY;
    int32_t* const outerCoord = outerY ? &o.texelY : &o.texelX;

    for (int32_t line = outerLo; line <= outerHi; ++line) {
      const float lineF = static_cast<float>(line);
      float lo = static_cast<float>(innerSize), hi = -1.0f;
      auto edgeCrossing = [&](int e) __attribute__((always_inline)) {
        float v0, v1;
        const Edge& edge = edges[e];
        if (kLanes ? su.edgeFlat[e][at] != 0 : edge.flat) {
          v0 = kLanes ? su.edgeFlatLo[e][at] : edge.flatLo;
          v1 = kLanes ? su.edgeFlatHi[e][at] : edge.flatHi;
        } else {
          const float po = kLanes ? su.edgePo[e][at] : edge.po;
          const float outerGap = kLanes ? su.edgeOuterGap[e][at] : edge.outerGap;
          const float pi = kLanes ? su.edgePi[e][at] : edge.pi;
          const float innerGap = kLanes ? su.edgeInnerGap[e][at] : edge.innerGap;
          const float t = Clamp01((lineF - po) / outerGap);
          v0 = v1 = pi + t * innerGap;
        }
        if (v0 < lo) lo = v0;
        if (v1 > hi) hi = v1;
      };
      if (line <= middleOuter) {
        edgeCrossing(0);
        edgeCrossing(1);
      } else {
        edgeCrossing(1);
        edgeCrossing(2);
      }
      // lo and hi lie between the corners (or are the inner size and -1).
      int32_t start = static_cast<int32_t>(lo), end = static_cast<int32_t>(hi);
      if (start < 0) start = 0;
      if (end > innerSize - 1) end = innerSize - 1;
      if (start > innerSize - 1) continue;
      const int32_t x = outerY ? start : line;
      const int32_t y = outerY ? line : start;
      int32_t index = y * stride + x;
      int64_t byteOffset = static_cast<int64_t>(index) * bpp;
      const int64_t byteStep = static_cast<int64_t>(step) * bpp;
      float w[3];
      weights.At(static_cast<float>(x), static_cast<float>(y), w);
      float cu = 0.0f, cv = 0.0f;
      for (int i = 0; i < 3; ++i) {
        cu += w[i] * uv[i * kUVStride];
        cv += w[i] * uv[i * kUVStride + 1];
      }
      bool insideSeen = false;
      float wa = w[ia], wb = w[ib], wc = w[ic];
      if constexpr (Shader::kReadsTexelPlace) *outerCoord = line;
      int32_t k = start;
      for (; k < centreInnerLo && k <= end; ++k) {
        wa += stepA;
        wc += stepC;
        wb = 1.0f - wa - wc;
        cu += dcu;
        cv += dcv;
        index += step;
        byteOffset += byteStep;
      }
      if (end > centreInnerHi) end = centreInnerHi;
      for (; k <= end; ++k) {
        const bool outside = (wa < inLo) | (wa > inHi) | (wb < inLo) | (wb > inHi) | (wc < inLo) | (wc > inHi);
        if (outside) {
          if (insideSeen) break;
        } else {
          insideSeen = true;
          QTV_TexelLock* const slot =
              locks ? &locks[TexelLockSlot(outerY ? k : line, outerY ? line : k, lockTiles)] : nullptr;
          if (slot) LockTexel(*slot);
          if constexpr (Shader::kReadsTexelPlace) {
            *innerCoord = k;
            o.colourU = cu;
            o.colourV = cv;
            if constexpr (kAlphaFromColour) {
              o.alphaU = cu;
              o.alphaV = cv;
            }
            texelWeight[ia] = wa;
            texelWeight[ib] = wb;
            texelWeight[ic] = wc;
          }
          float tw[3];
          tw[ia] = wa;
          tw[ib] = wb;
          tw[ic] = wc;
          do {
            float priorityValue = 0.0f;
            if (priority) {
              priorityValue = Clamp01(tw[0] * pz[0] + tw[1] * pz[1] + tw[2] * pz[2]);
              if (priority[index] > priorityValue) break;
              if (priorityOrder && priority[index] == priorityValue && priorityOrder[index] > drawOrder) break;
            }
            if constexpr (Shader::kReadsTexelPlace) {
              o.texelIndex = index;
              o.texelByteOffset = static_cast<int32_t>(byteOffset);
              o.texelIndex3 = index * 3;
            }
            float coverage = Clamp01(tw[0] * cornerAlpha[0] + tw[1] * cornerAlpha[1] + tw[2] * cornerAlpha[2]);
            if constexpr (kIntensity) {
              float sum = 0.0f;
              for (int i = 0; i < 3; ++i) sum += tw[i] * cornerLight[i];
              const int32_t t = static_cast<int32_t>(sum * 1.0001f);  // 0 .. 255.03
              o.texelIntensity = static_cast<uint8_t>(t < 0 ? 0 : (t > 255 ? 255 : t));
            }
            if (colourImage) {
              if constexpr (Shader::kReadsTexelPlace) {
                o.colourTexelX = cu * filter.widthF;
                o.colourTexelY = cv * filter.heightF;
              }
              filter.SampleColour(cu, cv, o.texelColour, &o.texelAlpha);
              if constexpr (ColorFilter::kChannels == 4 && !kRawCoverage && !kSquareRoot)
                coverage *= QTV_ByteToUnitTable[o.texelAlpha];
            }
            if (colourOut) {
              uint8_t* out = colourOut + static_cast<int64_t>(index) * colourOutStride;
              out[0] = o.texelColour[0];
              out[1] = o.texelColour[1];
              out[2] = o.texelColour[2];
            }
            uint8_t coverageByte = UnitToByte(coverage);
            if constexpr (kSquareRoot) coverageByte = rootTable[coverageByte];
            this->ShadeTexel(coverageByte, destPixels + byteOffset, sourcePixels ? sourcePixels + byteOffset : nullptr);
            if (priority) {
              priority[index] = priorityValue;
              if (priorityOrder) priorityOrder[index] = drawOrder;
            }
            if (coverageOut) coverageOut[index] = o.texelIntensity;
            painted |= coverageByte;
          } while (false);
          if (slot) UnlockTexel(*slot);
        }
        wa += stepA;
        wc += stepC;
        wb = 1.0f - wa - wc;
        cu += dcu;
        cv += dcv;
        index += step;
        byteOffset += byteStep;
      }
    }
    return painted != 0 ? 1 : 0;
  }
}

template <class Shader, class ColorFilter, class AlphaFilter, class Value, uint32_t Flags>
template <bool kWholeTarget, class SetUp>
void QTV_RasterizerTemplateF<Shader, ColorFilter, AlphaFilter, Value, Flags>::PlainStraightTexels(
    const SetUp& su, int32_t lane, const PlainTarget& target, const ColorFilter& filter, QTV_TexelLock*& held) {
  if constexpr (kPlainInstance) {
    using namespace qtv_raster;
    const int32_t at = lane;
    QTV_RasterizeOptions& o = *this;
    constexpr bool kPlace = Shader::kReadsTexelPlace;
    const bool outerY = su.outerY[at] != 0;
    int32_t* const innerCoord = outerY ? &o.texelX : &o.texelY;
    // With the whole target each array below is known to be there.
    constexpr bool kW = kWholeTarget;
    QTV_TexelLock* const locks = target.locks;
    Value* const priority = target.priority;
    int32_t* const priorityOrder = target.priorityOrder;
    const int32_t drawOrder = target.drawOrder;
    float* const texelWeight = o.texelWeight;
    // Texel j of line n (t = 2 n + j), which the lane shades.
    auto texel = [&]([[maybe_unused]] const int32_t n, [[maybe_unused]] const int32_t j,
                     const int32_t t) __attribute__((always_inline)) {
      const int32_t index = su.straightIndex[t][at];
      const int64_t byteOffset = static_cast<int64_t>(index) * (kW ? kWholeTargetPixelBytes : target.bpp);
      const float cu = su.straightU[t][at], cv = su.straightV[t][at];
      QTV_TexelLock* const slot = kW || locks ? &locks[su.straightSlot[t][at]] : nullptr;
      const bool kept = kW || (slot && target.lockTiles);
      if (kept) {
        if (slot != held) {
          if (held) UnlockTexel(*held);
          LockTexel(*slot);
          held = slot;
        }
      } else if (!kW && slot) {
        LockTexel(*slot);
      }
      if constexpr (kPlace) {
        *innerCoord = su.straightFirst[n][at] + j;
        o.colourU = cu;
        o.colourV = cv;
        if constexpr (kAlphaFromColour) {
          o.alphaU = cu;
          o.alphaV = cv;
        }
        for (int i = 0; i < 3; ++i) texelWeight[i] = su.straightWeight[t][i][at];
      }
      do {
        const float priorityValue = su.straightDepth[t][at];
        if (kW || priority) {
          // A nearer texel (the common case) takes one comparison; the
          // others, NaN among them, the two tests of the walk of lines.
          const float stored = priority[index];
          if (!(stored < priorityValue)) {
            if (stored > priorityValue) break;
            if ((kW || priorityOrder) && stored == priorityValue && priorityOrder[index] > drawOrder) break;
          }
        }
        if constexpr (kPlace) {
          o.texelIndex = index;
          o.texelByteOffset = static_cast<int32_t>(byteOffset);
          o.texelIndex3 = index * 3;
        }
        float coverage = kCoverageInLanes ? 0.0f : su.straightCoverage[t][at];
        if constexpr (kIntensity) o.texelIntensity = static_cast<uint8_t>(su.straightLight[t][at]);
        if (kW || target.colourImage) {
          if constexpr (kPlace) {
            o.colourTexelX = cu * filter.widthF;
            o.colourTexelY = cv * filter.heightF;
          }
          if constexpr (kPixelLanes) {
            if (kW || target.pixelLanes)
              filter.ColourOfPixel(filter.pixels + su.straightPixel[t][at], o.texelColour, &o.texelAlpha);
            else
              filter.SampleColour(cu, cv, o.texelColour, &o.texelAlpha);
          } else {
            filter.SampleColour(cu, cv, o.texelColour, &o.texelAlpha);
          }
          if constexpr (ColorFilter::kChannels == 4 && !kRawCoverage && !kSquareRoot)
            coverage *= QTV_ByteToUnitTable[o.texelAlpha];
        }
        // The texel's colour and light are read before the bytes below are
        // written (any of which could otherwise be one of them, read again).
        const uint8_t intensity = o.texelIntensity;
        if (kW || target.colourOut) {
          uint8_t* out =
              target.colourOut + static_cast<int64_t>(index) * (kW ? kWholeTargetColourBytes : target.colourOutStride);
          const uint8_t red = o.texelColour[0], green = o.texelColour[1], blue = o.texelColour[2];
          out[0] = red;
          out[1] = green;
          out[2] = blue;
        }
        uint8_t coverageByte =
            kCoverageInLanes ? static_cast<uint8_t>(su.straightCoverageByte[t][at]) : UnitToByte(coverage);
        if constexpr (kSquareRoot) coverageByte = SquareRootTable()[coverageByte];
        this->ShadeTexel(coverageByte, target.destPixels + byteOffset,
                         target.sourcePixels ? target.sourcePixels + byteOffset : nullptr);
        if (kW || priority) {
          priority[index] = priorityValue;
          if (kW || priorityOrder) priorityOrder[index] = drawOrder;
        }
        if (kW || target.coverageOut) target.coverageOut[index] = intensity;
      } while (false);
      if (!kW && slot && !kept) UnlockTexel(*slot);
    };
    if constexpr (kPlace) {
      // The first line, then the next where the lane takes two; the line
      // is set as each walked line begins.
      const int32_t lines = 1 + ((su.secondLine >> at) & 1);
      for (int32_t n = 0; n < lines; ++n) {
        const int32_t bits = su.straightBits[n][at];
        if (!(bits & 4)) continue;
        *(outerY ? &o.texelY : &o.texelX) = su.outerLo[at] + n;
#pragma GCC unroll 2
        for (int32_t j = 0; j < 2; ++j)
          if ((bits >> j) & 1) texel(n, j, 2 * n + j);
      }
    } else {
      // The texels shaded in the same order, straight from their bits.
      for (uint32_t left = static_cast<uint32_t>(su.straightTexels[at]); left != 0; left &= left - 1) {
        const int32_t t = __builtin_ctz(left);
        texel(t >> 1, t & 1, t);
      }
    }
  }
}

// The overdraw pass's instance (0x81): white corners mark every covered texel 255.
using QTV_OverdrawRasterizer =
    QTV_RasterizerTemplateF<QTV_Shader_GreyScale_Replace, MapFilter_Closest_ClampB<1>, MapFilter_DoNothingB, float, 0x81>;

template <class Shader, uint32_t Flags>
using QTV_PaintRasterizer = QTV_RasterizerTemplateF<Shader, MapFilter_Linear_RepeatB<4>,
                                                    MapFilter_Alpha_Linear_Clamp_ZeroOutOfRangeB, unsigned char, Flags>;
template <class Shader, uint32_t Flags>
using QTV_PaintRasterizer_ColorDepth3 =
    QTV_RasterizerTemplateF<Shader, MapFilter_Linear_RepeatB<3>, MapFilter_Alpha_Linear_Clamp_ZeroOutOfRangeB,
                            unsigned char, Flags>;

// One UV triangle of the overdraw pass, through the 0x81 instance.
bool QTV_RasterizeOverdrawTriangle(const QTV_RasterizeOptions& options);
