// The image samplers of the rasterizer templates. Each filter is set up once
// per triangle with its image (Setup) and then samples it per texel:
// SampleColour fills the texel colour (and the alpha for four channels),
// SampleAlpha answers one byte. Pixels lie at (y * W + x) * N bytes.
//
// A filter reads only its image whatever coordinate it is handed: any float,
// NaN and the infinities included, lands on a texel. Coordinates are wrapped
// or clamped in float before the one conversion to an index, so that the
// conversion stays defined; NaN counts as 0.
#pragma once

#include <cmath>
#include <cstdint>

#include "rasterizer/QTV_RasterizeOptions.h"

// The set-up values of one image: sizes as floats, their inverses (0 below
// one texel), half the inverses and the last index (also as a float).
struct QTV_MapFilterSetup {
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  float widthF = 0.0f;
  float heightF = 0.0f;
  float inverseWidth = 0.0f;
  float inverseHeight = 0.0f;
  float halfTexelU = 0.0f;
  float halfTexelV = 0.0f;
  int32_t lastX = 0;
  int32_t lastY = 0;
  float lastXF = 0.0f;
  float lastYF = 0.0f;

  bool setUp = false;  // the fields describe `pixels`, `width` and `height`

  // Everything follows from the image alone: a filter set up for the same
  // image already holds what a new setup would compute.
  __attribute__((always_inline)) void Setup(const QTV_RasterImage& image) {
    if (setUp && pixels == image.pixels && width == image.width && height == image.height) return;
    Describe(image);
  }
  // The fields of `image`, computed afresh.
  void Describe(const QTV_RasterImage& image) {
    setUp = true;
    pixels = image.pixels;
    width = image.width;
    height = image.height;
    widthF = static_cast<float>(width);
    heightF = static_cast<float>(height);
    inverseWidth = widthF < 1.0f ? 0.0f : 1.0f / widthF;
    inverseHeight = heightF < 1.0f ? 0.0f : 1.0f / heightF;
    halfTexelU = inverseWidth * 0.5f;
    halfTexelV = inverseHeight * 0.5f;
    lastX = width - 1;
    lastY = height - 1;
    lastXF = static_cast<float>(lastX);
    lastYF = static_cast<float>(lastY);
  }
  bool Usable() const { return pixels && width > 0 && height > 0; }
};

// Samples nothing; as alpha filter it answers 0.
struct MapFilter_DoNothingB : QTV_MapFilterSetup {
  static constexpr int kChannels = 0;
  void SampleColour(float, float, uint8_t*, uint8_t*) const {}
  uint8_t SampleAlpha(float, float) const { return 0; }
};

// The nearest pixel, coordinates clamped to the image.
template <int N>
struct MapFilter_Closest_ClampB : QTV_MapFilterSetup {
  static constexpr int kChannels = N;
  // trunc(u * W) and trunc(v * H) clamped to the image; the clamp comes
  // first, in float (NaN to 0), which gives the same texel for every finite
  // coordinate.
  const uint8_t* Pixel(float u, float v) const {
    float xf = u * widthF;
    float yf = v * heightF;
    xf = xf > 0.0f ? xf : 0.0f;
    xf = xf < lastXF ? xf : lastXF;
    yf = yf > 0.0f ? yf : 0.0f;
    yf = yf < lastYF ? yf : lastYF;
    const int32_t x = static_cast<int32_t>(xf);
    const int32_t y = static_cast<int32_t>(yf);
    return pixels + (static_cast<int64_t>(y) * width + x) * N;
  }
  void SampleColour(float u, float v, uint8_t* colour, uint8_t* alpha) const { ColourOfPixel(Pixel(u, v), colour, alpha); }
  uint8_t SampleAlpha(float u, float v) const { return *Pixel(u, v); }
  // What SampleColour answers for coordinates that land on the pixel at p.
  void ColourOfPixel(const uint8_t* p, uint8_t* colour, uint8_t* alpha) const {
    for (int i = 0; i < (N < 3 ? N : 3); ++i) colour[i] = p[i];
    if constexpr (N == 4) *alpha = p[3];
  }
  // Pixel's byte offsets from `pixels` for lanes of coordinates (L: the
  // rasterizer's vector lanes), each lane's clamps and conversion the
  // scalar ones; only for an image of fewer than 2^31 bytes (OffsetsInLanes),
  // whose offsets a lane's 32 bits hold.
  static constexpr bool kPixelLanes = true;
  bool OffsetsInLanes() const { return static_cast<int64_t>(width) * height * N < (int64_t{1} << 31); }
  template <class L>
  __attribute__((always_inline)) typename L::I PixelOffsets(const typename L::F& u, const typename L::F& v) const {
    const typename L::F zero = L::Splat(0.0f);
    typename L::F xf = u * L::Splat(widthF);
    typename L::F yf = v * L::Splat(heightF);
    xf = L::Pick(xf > zero, xf, zero);
    xf = L::Pick(xf < L::Splat(lastXF), xf, L::Splat(lastXF));
    yf = L::Pick(yf > zero, yf, zero);
    yf = L::Pick(yf < L::Splat(lastYF), yf, L::Splat(lastYF));
    return (L::Trunc(yf) * L::SplatInt(width) + L::Trunc(xf)) * L::SplatInt(N);
  }
};

// Bilinear with wrap-around, sampled half a texel down and to the left.
template <int N>
struct MapFilter_Linear_RepeatB : QTV_MapFilterSetup {
  static constexpr int kChannels = N;
  // A coordinate wrapped into 0..1: -0.25 becomes 0.75. From 2^23 on every
  // float is whole and wraps to 0, so the select that sends those, NaN and
  // the infinities to 0 changes no finite result and keeps the conversions
  // within int32_t.
  static float Wrap(float t) {
    t = std::fabs(t) < 8388608.0f ? t : 0.0f;
    if (t < 0.0f) {
      const float m = -t;
      t = 1.0f - (m - static_cast<float>(static_cast<int32_t>(m)));
    }
    return t - static_cast<float>(static_cast<int32_t>(t));
  }
  void Sample(float u, float v, float out[4]) const {
    const float su = Wrap(u - halfTexelU);
    const float sv = Wrap(v - halfTexelV);
    const float xs = su * widthF;
    const float ys = sv * heightF;
    int32_t x0 = static_cast<int32_t>(xs);
    int32_t y0 = static_cast<int32_t>(ys);
    int32_t x1 = static_cast<int32_t>(Wrap(u - halfTexelU + inverseWidth) * widthF);
    int32_t y1 = static_cast<int32_t>(Wrap(v - halfTexelV + inverseHeight) * heightF);
    const float fx = xs - static_cast<float>(x0);
    const float fy = ys - static_cast<float>(y0);
    // Rounding can land a wrapped coordinate on the size itself; a wrapped
    // coordinate is never negative.
    if (x0 > lastX) x0 = lastX;
    if (x1 > lastX) x1 = lastX;
    if (y0 > lastY) y0 = lastY;
    if (y1 > lastY) y1 = lastY;
    const uint8_t* p00 = pixels + (static_cast<int64_t>(y0) * width + x0) * N;
    const uint8_t* p10 = pixels + (static_cast<int64_t>(y0) * width + x1) * N;
    const uint8_t* p01 = pixels + (static_cast<int64_t>(y1) * width + x0) * N;
    const uint8_t* p11 = pixels + (static_cast<int64_t>(y1) * width + x1) * N;
    for (int i = 0; i < N; ++i)
      out[i] = (p00[i] * (1.0f - fx) + p10[i] * fx) * (1.0f - fy) + (p01[i] * (1.0f - fx) + p11[i] * fx) * fy;
  }
  void SampleColour(float u, float v, uint8_t* colour, uint8_t* alpha) const {
    float s[4];
    Sample(u, v, s);
    for (int i = 0; i < (N < 3 ? N : 3); ++i) colour[i] = static_cast<uint8_t>(static_cast<int32_t>(s[i]));
    if constexpr (N == 4) *alpha = static_cast<uint8_t>(static_cast<int32_t>(s[3]));
  }
  uint8_t SampleAlpha(float u, float v) const {
    float s[4];
    Sample(u, v, s);
    return static_cast<uint8_t>(static_cast<int32_t>(s[0]));
  }
};

// Bilinear over one byte, the sample position kept within the image.
struct MapFilter_Alpha_Linear_Clamp_ZeroOutOfRangeB : QTV_MapFilterSetup {
  static constexpr int kChannels = 1;
  void SampleColour(float u, float v, uint8_t* colour, uint8_t*) const { colour[0] = SampleAlpha(u, v); }
  // Inlined into every walk that samples it: the paint walks call it once a
  // texel, and a call there costs as much as the sample.
  __attribute__((always_inline)) uint8_t SampleAlpha(float u, float v) const {
    float x = (u - halfTexelU) * widthF;
    float y = (v - halfTexelV) * heightF;
    // Clamped in float before the conversion; NaN gives 0.
    if (x > lastXF) x = lastXF;
    if (!(x >= 0.0f)) x = 0.0f;
    if (y > lastYF) y = lastYF;
    if (!(y >= 0.0f)) y = 0.0f;
    const int32_t x0 = static_cast<int32_t>(x);
    const int32_t y0 = static_cast<int32_t>(y);
    const float fx = x - static_cast<float>(x0);
    const float fy = y - static_cast<float>(y0);
    const int32_t x1 = x0 == lastX ? x0 : x0 + 1;
    const int32_t y1 = y0 == lastY ? y0 : y0 + 1;
    const uint8_t* r0 = pixels + static_cast<int64_t>(y0) * width;
    const uint8_t* r1 = pixels + static_cast<int64_t>(y1) * width;
    const float value = (r0[x0] * (1.0f - fx) + r0[x1] * fx) * (1.0f - fy) + (r1[x0] * (1.0f - fx) + r1[x1] * fx) * fy;
    return static_cast<uint8_t>(static_cast<int32_t>(value));
  }
};

// Type arguments of the flagless template; it samples no image.
struct MapFilter_Alpha_Closest_Clamp_ZeroOutOfRange {};
struct MapFilter {};
