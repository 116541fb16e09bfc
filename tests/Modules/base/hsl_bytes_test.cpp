#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "base/QTV_Math.h"

namespace {

using Triple = std::array<int, 3>;

Triple ToHls(Triple rgb) {
  const uint8_t in[3] = {uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2])};
  uint8_t out[3];
  RGBToHSLBytes(out, in);
  return {out[0], out[1], out[2]};
}
Triple ToRgb(Triple hls) {
  const uint8_t in[3] = {uint8_t(hls[0]), uint8_t(hls[1]), uint8_t(hls[2])};
  uint8_t out[3];
  HSLToRGBBytes(out, in);
  return {out[0], out[1], out[2]};
}

TEST(HslBytes, ForwardAndBackOfNamedColours) {
  const struct {
    Triple rgb, hls, back;
  } cases[] = {
      {{255, 0, 0}, {0, 127, 255}, {254, 0, 0}},     {{0, 255, 0}, {85, 127, 255}, {0, 254, 0}},
      {{0, 0, 255}, {170, 127, 255}, {0, 0, 254}},   {{255, 255, 0}, {42, 127, 255}, {254, 251, 0}},
      {{255, 0, 255}, {212, 127, 255}, {251, 0, 254}}, {{0, 255, 255}, {127, 127, 255}, {0, 254, 251}},
      {{255, 0, 128}, {235, 127, 255}, {254, 0, 120}}, {{255, 254, 254}, {0, 254, 255}, {255, 253, 253}},
      {{255, 255, 255}, {0, 255, 0}, {255, 255, 255}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{128, 128, 128}, {0, 128, 0}, {128, 128, 128}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToHls(c.rgb), c.hls) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
    EXPECT_EQ(ToRgb(c.hls), c.back) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
  }
}

TEST(HslBytes, GreysRoundTripAndTheEndsOfLightnessIgnoreTheRest) {
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(ToHls({v, v, v}), (Triple{0, v, 0}));
    EXPECT_EQ(ToRgb({0, v, 0}), (Triple{v, v, v}));
  }
  for (int h : {0, 17, 128, 255})
    for (int s : {0, 1, 200, 255}) {
      EXPECT_EQ(ToRgb({h, 255, s}), (Triple{255, 255, 255}));
      EXPECT_EQ(ToRgb({h, 0, s}), (Triple{0, 0, 0}));
      EXPECT_EQ(ToRgb({h, 90, 0}), (Triple{90, 90, 90}));
    }
  for (int l = 1; l < 255; l += 7)
    for (int s = 1; s < 256; s += 31) EXPECT_EQ(ToRgb({255, l, s}), ToRgb({0, l, s}));
}

TEST(HslBytes, HueComponentWrapsOnceAndKeeps360) {
  EXPECT_EQ(HueToRGBComponent(0.2f, 0.8f, 30.0f), ((0.8f - 0.2f) * 30.0f) / 60.0f + 0.2f);
  EXPECT_EQ(HueToRGBComponent(0.2f, 0.8f, 400.0f), HueToRGBComponent(0.2f, 0.8f, 40.0f));
  EXPECT_EQ(HueToRGBComponent(0.2f, 0.8f, -100.0f), HueToRGBComponent(0.2f, 0.8f, 260.0f));
  EXPECT_EQ(HueToRGBComponent(0.2f, 0.8f, 360.0f), 0.2f);
  EXPECT_EQ(HueToRGBComponent(0.2f, 0.8f, 120.0f), 0.8f);
}

// The stated steps in double precision: the forward conversion is integer
// arithmetic, the backward one is redone with doubles.
double ReferenceComponent(double m1, double m2, double hue) {
  if (hue > 360.0)
    hue -= 360.0;
  else if (hue < 0.0)
    hue += 360.0;
  if (hue < 60.0) return ((m2 - m1) * hue) / 60.0 + m1;
  if (hue < 180.0) return m2;
  if (hue < 240.0) return ((m2 - m1) * (240.0 - hue)) / 60.0 + m1;
  return m1;
}
void ReferenceHls(const uint8_t* rgb, uint8_t* hls) {
  const int r = rgb[0], g = rgb[1], b = rgb[2];
  int mx = r, mn = r;
  for (int c : {g, b}) mx = c > mx ? c : mx, mn = c < mn ? c : mn;
  const int sum = mx + mn, l = sum / 2;
  hls[1] = uint8_t(l);
  if (mx == mn) {
    hls[0] = hls[2] = 0;
    return;
  }
  const int d = mx - mn;
  hls[2] = uint8_t(l < 128 ? 255 * d / sum : 255 * d / (510 - sum));
  int raw = 0;
  if (r == mx) raw = 255 * (g - b) / d;
  if (g == mx) raw = 255 * (b - r) / d + 510;
  if (b == mx) raw = 255 * (r - g) / d + 1020;
  hls[0] = uint8_t(raw / 6);
}
// Also answers, per channel, whether the scaled value lies so near a half
// that single precision may round it either way.
void ReferenceRgb(const uint8_t* hls, uint8_t* rgb, bool* nearHalf) {
  nearHalf[0] = nearHalf[1] = nearHalf[2] = false;
  if (hls[1] == 255 || hls[1] == 0 || hls[2] == 0) {
    rgb[0] = rgb[1] = rgb[2] = hls[1];
    return;
  }
  const double h = hls[0] / 255.0 * 360.0, l = hls[1] / 255.0, s = hls[2] / 255.0;
  const double m2 = l <= 0.5 ? (s + 1.0) * l : (s + l) - s * l, m1 = (l + l) - m2;
  const double v[3] = {ReferenceComponent(m1, m2, h + 120.0), ReferenceComponent(m1, m2, h),
                       ReferenceComponent(m1, m2, h - 120.0)};
  for (int c = 0; c < 3; ++c) {
    const double scaled = v[c] * 255.0;
    const int t = int(scaled);
    rgb[c] = uint8_t(scaled - t >= 0.5 ? t + 1 : t);
    nearHalf[c] = std::fabs(scaled - t - 0.5) < 1e-4;
  }
}

// The forward conversion matches exactly; the backward one matches wherever
// the exact value is not within single-precision reach of a half, and there
// lands on one of the two neighbours.
TEST(HslBytes, EveryColourMatchesTheDoubleReference) {
  int forwardMismatches = 0, backMismatches = 0, halves = 0;
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        const uint8_t rgb[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
        uint8_t hls[3], expectedHls[3], back[3], expectedBack[3];
        bool nearHalf[3];
        RGBToHSLBytes(hls, rgb);
        ReferenceHls(rgb, expectedHls);
        forwardMismatches += hls[0] != expectedHls[0] || hls[1] != expectedHls[1] || hls[2] != expectedHls[2];
        HSLToRGBBytes(back, hls);
        ReferenceRgb(hls, expectedBack, nearHalf);
        bool same = true;
        for (int c = 0; c < 3; ++c) {
          if (back[c] == expectedBack[c]) continue;
          if (nearHalf[c] && back[c] == expectedBack[c] + 1) {
            ++halves;
            continue;
          }
          same = false;
        }
        if (!same && backMismatches++ < 5)
          ADD_FAILURE() << "(" << r << "," << g << "," << b << ") back (" << int(back[0]) << "," << int(back[1]) << ","
                        << int(back[2]) << ") reference (" << int(expectedBack[0]) << "," << int(expectedBack[1])
                        << "," << int(expectedBack[2]) << ")";
      }
  EXPECT_EQ(forwardMismatches, 0);
  EXPECT_EQ(backMismatches, 0);
  EXPECT_LT(halves, 100);
}

}  // namespace
