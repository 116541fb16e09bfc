// The image samplers of the rasterizer templates. Each filter is set up once
// per triangle with its image (Setup) and then samples it per texel:
// SampleColour fills the texel colour (and the alpha for four channels),
// SampleAlpha answers one byte. Pixels lie at (y * W + x) * N bytes.
#pragma once

#include <cstdint>

#include "rasterizer/QTV_RasterizeOptions.h"

// The set-up values of one image: sizes as floats, their inverses (0 below
// one texel), half the inverses and the last index.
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

  void Setup(const QTV_RasterImage& image) {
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
  const uint8_t* Pixel(float u, float v) const {
    int32_t x = static_cast<int32_t>(u * widthF);
    int32_t y = static_cast<int32_t>(v * heightF);
    x = x < 0 ? 0 : (x > lastX ? lastX : x);
    y = y < 0 ? 0 : (y > lastY ? lastY : y);
    return pixels + (static_cast<int64_t>(y) * width + x) * N;
  }
  void SampleColour(float u, float v, uint8_t* colour, uint8_t* alpha) const {
    const uint8_t* p = Pixel(u, v);
    for (int i = 0; i < (N < 3 ? N : 3); ++i) colour[i] = p[i];
    if constexpr (N == 4) *alpha = p[3];
  }
  uint8_t SampleAlpha(float u, float v) const { return *Pixel(u, v); }
};

// Bilinear with wrap-around, sampled half a texel down and to the left.
template <int N>
struct MapFilter_Linear_RepeatB : QTV_MapFilterSetup {
  static constexpr int kChannels = N;
  // A coordinate wrapped into 0..1: -0.25 becomes 0.75.
  static float Wrap(float t) {
    if (t < 0.0f) {
      const float m = -t;
      t = 1.0f - (m - static_cast<float>(static_cast<int64_t>(m)));
    }
    return t - static_cast<float>(static_cast<int64_t>(t));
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
    // Rounding can land a wrapped coordinate on the size itself.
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
  uint8_t SampleAlpha(float u, float v) const {
    float x = (u - halfTexelU) * widthF;
    float y = (v - halfTexelV) * heightF;
    const float maxX = static_cast<float>(lastX);
    const float maxY = static_cast<float>(lastY);
    if (x > maxX) x = maxX;
    if (!(x >= 0.0f)) x = 0.0f;
    if (y > maxY) y = maxY;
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
