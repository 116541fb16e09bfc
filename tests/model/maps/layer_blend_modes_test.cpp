#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/QTV_Math.h"
#include "maps/QTV_LayerBlendModes.h"
#include "maps/QTV_MapLayer.h"

namespace {

// Blend type numbers as the files store them.
enum Type {
  kNormal = 0, kLighten, kDarken, kLightenOnly, kDarkenOnly, kMultiply, kOverlay, kScreen, kHardLight, kSoftLight,
  kDodge, kBurn, kExclusion, kDifference, kHue, kHueUp, kHueDown, kLightness, kSaturation, kSaturationUp,
  kSaturationDown, kRgbUp, kRgbDown, kColor, kContrastUp, kContrastDown, kNaturalContrastUp, kNaturalContrastDown,
  kHighlight, kShade
};

bool IsAmountType(int type) {
  return type == kHueUp || type == kHueDown || (type >= kContrastUp && type <= kShade);
}

// Composite and layer planes of `count` pixels in one row.
struct Planes {
  explicit Planes(size_t count) : colour(count * 3), alpha(count), layerColour(count * 3), layerAlpha(count) {}
  std::vector<uint8_t> colour, alpha, layerColour, layerAlpha;
};

// Runs the compositor of `type` over the whole row of planes.
void Composite(int type, float strength, Planes& p) {
  QTV_MapLayer layer;
  layer.BlendType = type;
  layer.Strength = strength;
  const int32_t n = static_cast<int32_t>(p.alpha.size());
  layer.GetBlendFunction()(&layer, p.colour.data(), p.alpha.data(), p.layerColour.data(), p.layerAlpha.data(), 0, 0,
                           n, 1, n, 1);
}

// ---- The reference: each rule as written, the quotients in double precision ----

double Floor255(double v) { return std::floor(v / 255.0); }
double Trunc255(double v) { return std::trunc(v / 255.0); }
int Clamp(double v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v); }
int ContrastCurve(int row, int value) { return QTV_ContrastTable[row * 256 + value]; }

// The strength byte g, single precision.
int StrengthByte(float strength) {
  const float v = strength * 255.0f;
  return v >= 255.0f ? 255 : v > 0.0f ? static_cast<int>(v) : 0;
}

// The contrast-curve row of an amount mode: 127 +- floor(a / 2), a = floor(mean x g / 255).
int ContrastRow(const uint8_t* s, int g, bool up) {
  const int a = static_cast<int>(Floor255(std::floor((s[0] + s[1] + s[2]) / 3.0) * g));
  return up ? 127 + a / 2 : 127 - a / 2;
}

// The target byte of a per-channel type.
int ChannelTarget(int type, int d, int s, const uint8_t* layer, int g) {
  switch (type) {
    case kNormal: return s;
    case kLightenOnly: return d > s ? d : s;
    case kDarkenOnly: return d < s ? d : s;
    case kMultiply: return static_cast<int>(Floor255(d * s));
    case kOverlay: {
      const double m = Floor255(d * s), t = 255 - Floor255((255 - d) * (255 - s));
      return static_cast<int>(Floor255((255 - d) * m + d * t));
    }
    case kScreen: return static_cast<int>(255 - Floor255((255 - d) * (255 - s)));
    case kHardLight: return Clamp(d + 2.0 * (s - 127));
    case kSoftLight: return Clamp(d + std::floor((s - 127) / 2.0));
    case kDodge: {
      const double t = std::min(std::trunc(255.0 * d / (256 - s)), 255.0);
      return static_cast<int>(std::trunc(std::min(d, 8) * t / 8));
    }
    case kBurn: {
      const double t = std::min(std::trunc(255.0 * (255 - d) / (s + 1)), 255.0);
      return static_cast<int>(255 - std::trunc(std::min(255 - d, 8) * t / 8));
    }
    case kExclusion: return static_cast<int>(d + Trunc255(s * (255.0 - 2 * d)));
    case kDifference: return std::abs(d - s);
    case kRgbUp: return std::min(d + s, 255);
    case kRgbDown: return std::max(d - s, 0);
    case kContrastUp: return ContrastCurve(ContrastRow(layer, g, true), d);
    case kContrastDown: return ContrastCurve(ContrastRow(layer, g, false), d);
  }
  ADD_FAILURE() << "no channel rule for type " << type;
  return d;
}

// The colour of an HLS triple, or the composite's own colour when the triple
// is the composite's own (the byte round trip is not lossless).
void FromHls(const uint8_t* d, const uint8_t* dHls, const int* hls, uint8_t* out) {
  if (hls[0] == dHls[0] && hls[1] == dHls[1] && hls[2] == dHls[2]) {
    std::memcpy(out, d, 3);
    return;
  }
  const uint8_t bytes[3] = {uint8_t(hls[0]), uint8_t(hls[1]), uint8_t(hls[2])};
  HSLToRGBBytes(out, bytes);
}

// The target colour of an HLS type; false where Highlight or Shade leave the colour.
bool HlsTarget(int type, const uint8_t* d, const uint8_t* s, int g, uint8_t* out) {
  uint8_t h[3], hs[3];
  RGBToHSLBytes(h, d);
  RGBToHSLBytes(hs, s);
  const int sum = s[0] + s[1] + s[2];
  const double mean = std::floor(sum / 3.0), ninth = std::floor(sum / 9.0);
  const int H = h[0], L = h[1], S = h[2];
  const int fullRamp = 255;
  int t[3] = {H, L, S};
  bool applies = true;
  switch (type) {
    case kHue: t[0] = hs[0]; break;
    case kHueUp: t[0] = (H + static_cast<int>(Floor255(ninth * g))) & 255; break;
    case kHueDown: t[0] = (H - static_cast<int>(Floor255(ninth * g))) & 255; break;
    case kLightness: t[1] = hs[1], t[2] = static_cast<int>(Floor255(S * QTV_MidtoneWeightTable[L])); break;
    case kSaturation: t[2] = (S + static_cast<int>(Trunc255((hs[2] - S) * fullRamp))) & 255; break;
    case kSaturationUp: t[2] = std::min(S + static_cast<int>(Floor255(mean * fullRamp)), 255); break;
    case kSaturationDown: t[2] = std::max(S - static_cast<int>(mean), 0); break;
    case kColor: t[0] = hs[0], t[2] = hs[2]; break;
    case kNaturalContrastUp: t[1] = ContrastCurve(ContrastRow(s, g, true), L); break;
    case kNaturalContrastDown: t[1] = ContrastCurve(ContrastRow(s, g, false), L); break;
    case kHighlight:
      t[1] = ContrastCurve(ContrastRow(s, g, true), L);
      applies = t[1] >= L;
      break;
    case kShade:
      t[1] = ContrastCurve(ContrastRow(s, g, true), L);
      applies = t[1] <= L;
      break;
    default: ADD_FAILURE() << "no HLS rule for type " << type;
  }
  FromHls(d, h, t, out);
  return applies;
}

bool IsHlsType(int type) {
  return (type >= kHue && type <= kSaturationDown) || type == kColor || type >= kNaturalContrastUp;
}

// One pixel as the compositor of `type` must leave it.
void ReferencePixel(int type, int g, const uint8_t* s, int sA, uint8_t* d, uint8_t* dA) {
  const int o = IsAmountType(type) ? sA : static_cast<int>(Floor255(sA * g));
  if (o == 0) return;
  if (type == kLighten || type == kDarken) {
    const int lift = static_cast<int>(Floor255(std::floor((s[0] + s[1] + s[2]) / 3.0) * o));
    for (int c = 0; c < 3; ++c)
      d[c] = static_cast<uint8_t>(type == kLighten ? std::min(d[c] + lift, 255) : std::max(d[c] - lift, 0));
  } else {
    int target[3];
    bool applies = true;
    if (IsHlsType(type)) {
      uint8_t t[3];
      applies = HlsTarget(type, d, s, g, t);
      for (int c = 0; c < 3; ++c) target[c] = t[c];
    } else {
      for (int c = 0; c < 3; ++c) target[c] = ChannelTarget(type, d[c], s[c], s, g);
    }
    if (applies) {
      for (int c = 0; c < 3; ++c)
        d[c] = static_cast<uint8_t>(d[c] + Trunc255((target[c] - d[c]) * static_cast<double>(o)));
    }
  }
  *dA = static_cast<uint8_t>(*dA + Floor255((255 - *dA) * o));
}

// "(r, g, b) alpha a".
std::string Text(const uint8_t* rgb, int alpha) {
  return "(" + std::to_string(rgb[0]) + ", " + std::to_string(rgb[1]) + ", " + std::to_string(rgb[2]) + ") alpha " +
         std::to_string(alpha);
}

// Runs the compositor over the planes and compares every pixel with the
// reference; reports the first few differences with their inputs.
void ExpectReference(int type, float strength, Planes& p) {
  const Planes before = p;
  Composite(type, strength, p);
  const int g = StrengthByte(strength);
  int failures = 0;
  for (size_t i = 0; i < p.alpha.size() && failures < 5; ++i) {
    uint8_t d[3] = {before.colour[i * 3], before.colour[i * 3 + 1], before.colour[i * 3 + 2]};
    uint8_t dA = before.alpha[i];
    ReferencePixel(type, g, &p.layerColour[i * 3], p.layerAlpha[i], d, &dA);
    if (std::memcmp(d, &p.colour[i * 3], 3) == 0 && dA == p.alpha[i]) continue;
    ++failures;
    ADD_FAILURE() << QTV_LayerBlendTypeName(type) << " strength " << strength << " pixel " << i << ": composite "
                  << Text(&before.colour[i * 3], before.alpha[i]) << ", layer "
                  << Text(&p.layerColour[i * 3], p.layerAlpha[i]) << ": expected " << Text(d, dA) << ", got "
                  << Text(&p.colour[i * 3], p.alpha[i]);
  }
}

// A stroke's saturation ramp in the shared table while the test runs: the
// compositors must not read it.
struct StrokeRampScope {
  StrokeRampScope() { QTV_BuildRampTable(1.0f); }
  ~StrokeRampScope() { QTV_BuildRampTable(0.0f); }
};

class LayerBlendModesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QTV_DivideBy255Table || !QTV_ContrastTable || !QTV_MidtoneWeightTable) QTV_InitializeMathLookupTables();
  }
  uint32_t seed_ = 20240611u;
  uint8_t Next() {
    seed_ = seed_ * 1664525u + 1013904223u;
    return static_cast<uint8_t>(seed_ >> 24);
  }
  void Fill(std::vector<uint8_t>& bytes) {
    for (uint8_t& b : bytes) b = Next();
  }
};

}  // namespace

TEST_F(LayerBlendModesTest, NamesOfTheThirtyTypes) {
  const struct {
    int type;
    const char* name;
    const char* shortName;
  } rows[] = {
      {0, "Normal", "Norm"},          {1, "Lighten", "Light."},
      {3, "Light Only", "Light Only"}, {4, "Dark Only", "Dark Only"},
      {8, "Hard Light", "Hard L."},   {14, "Hue", "Hue"},
      {15, "Hue Up", "Hue.Up"},       {17, "Lightness", "Ltness"},
      {21, "RGB Up", "RGB.Up"},       {23, "Color", "Color"},
      {25, "Contrast Down", "Con.Down"}, {27, "Natural Contrast Down", "Nt.Con.Down"},
      {29, "Shade", "Shade"},         {30, "undef", "undef"},
      {-1, "undef", "undef"},         {INT32_MIN, "undef", "undef"},
  };
  for (const auto& row : rows) {
    EXPECT_STREQ(QTV_LayerBlendTypeName(row.type), row.name) << row.type;
    EXPECT_STREQ(QTV_LayerBlendTypeShortName(row.type), row.shortName) << row.type;
  }
  std::set<std::string> names, shortNames;
  for (int type = 0; type < kLayerBlendTypeCount; ++type) {
    names.insert(QTV_LayerBlendTypeName(type));
    shortNames.insert(QTV_LayerBlendTypeShortName(type));
    EXPECT_EQ(QTV_LayerBlendTypeIsAmount(type), IsAmountType(type)) << type;
  }
  EXPECT_EQ(names.size(), 30u);
  EXPECT_EQ(shortNames.size(), 30u);
  EXPECT_EQ(names.count("undef"), 0u);
  EXPECT_FALSE(QTV_LayerBlendTypeIsAmount(30));
}

TEST_F(LayerBlendModesTest, EachTypeHasItsOwnCompositorAndOthersCompositeAsNormal) {
  const QTV_LayerBlendFunction expected[] = {
      &BlendMapLayer_Normal, &BlendMapLayer_Lighten, &BlendMapLayer_Darken, &BlendMapLayer_LightenOnly,
      &BlendMapLayer_DarkenOnly, &BlendMapLayer_Multiply, &BlendMapLayer_Overlay, &BlendMapLayer_Screen,
      &BlendMapLayer_HardLight, &BlendMapLayer_SoftLight, &BlendMapLayer_Dodge, &BlendMapLayer_Burn,
      &BlendMapLayer_Exclusion, &BlendMapLayer_Difference, &BlendMapLayer_Hue, &BlendMapLayer_HueUp,
      &BlendMapLayer_HueDown, &BlendMapLayer_Lightness, &BlendMapLayer_Saturation, &BlendMapLayer_SaturationUp,
      &BlendMapLayer_SaturationDown, &BlendMapLayer_RgbUp, &BlendMapLayer_RgbDown, &BlendMapLayer_Color,
      &BlendMapLayer_ContrastUp, &BlendMapLayer_ContrastDown, &BlendMapLayer_NaturalContrastUp,
      &BlendMapLayer_NaturalContrastDown, &BlendMapLayer_Highlight, &BlendMapLayer_Shade};
  static_assert(sizeof(expected) / sizeof(expected[0]) == kLayerBlendTypeCount);
  QTV_MapLayer layer;
  for (int type = 0; type < kLayerBlendTypeCount; ++type) {
    layer.BlendType = type;
    EXPECT_EQ(layer.GetBlendFunction(), expected[type]) << QTV_LayerBlendTypeName(type);
    EXPECT_EQ(QTV_LayerBlendCompositor(type), expected[type]) << type;
  }
  for (int type : {30, -1, 1000, INT32_MIN}) {
    layer.BlendType = type;
    EXPECT_EQ(layer.GetBlendFunction(), &BlendMapLayer_Normal) << type;
  }
}

TEST_F(LayerBlendModesTest, PixelsWorkedByHand) {
  const struct {
    const char* what;
    int type;
    float strength;
    uint8_t d[3], dA, s[3], sA;
    uint8_t out[3], outA;
  } cases[] = {
      {"Normal alpha 255 over a cleared tile", kNormal, 1.0f, {0, 0, 0}, 0, {200, 100, 50}, 255, {200, 100, 50}, 255},
      // SQ(s x 128), premultiplied.
      {"Normal alpha 128 over a cleared tile", kNormal, 1.0f, {0, 0, 0}, 0, {200, 100, 50}, 128, {100, 50, 25}, 128},
      {"Normal strength above 1", kNormal, 1.5f, {0, 0, 0}, 0, {200, 100, 50}, 128, {100, 50, 25}, 128},
      {"Normal strength below 0", kNormal, -0.2f, {1, 2, 3}, 4, {200, 100, 50}, 255, {1, 2, 3}, 4},
      {"Normal strength 0.5 (127)", kNormal, 0.5f, {100, 0, 50}, 255, {200, 100, 0}, 255, {149, 49, 26}, 255},
      {"Burn s 255 on black", kBurn, 1.0f, {0, 0, 0}, 255, {255, 255, 255}, 255, {1, 1, 1}, 255},
      {"Burn on white", kBurn, 1.0f, {255, 255, 255}, 255, {0, 90, 255}, 255, {255, 255, 255}, 255},
      {"Dodge on black", kDodge, 1.0f, {0, 0, 0}, 255, {0, 128, 255}, 255, {0, 0, 0}, 255},
      {"SoftLight s 127", kSoftLight, 1.0f, {0, 128, 250}, 255, {127, 127, 127}, 255, {0, 128, 250}, 255},
      {"SoftLight s 0 and 255", kSoftLight, 1.0f, {100, 100, 30}, 255, {0, 255, 0}, 255, {36, 164, 0}, 255},
      {"HardLight s 127", kHardLight, 1.0f, {0, 128, 250}, 255, {127, 127, 127}, 255, {0, 128, 250}, 255},
      {"HardLight s 255 clamps", kHardLight, 1.0f, {10, 0, 200}, 255, {255, 255, 0}, 255, {255, 255, 0}, 255},
      // B = 55; the change -145 is halved toward zero.
      {"Exclusion d 200, s 255, weight 128", kExclusion, 1.0f, {200, 200, 200}, 255, {255, 255, 255}, 128,
       {128, 128, 128}, 255},
      {"Lighten one grey lift, clamped", kLighten, 1.0f, {10, 250, 100}, 255, {60, 90, 120}, 255, {100, 255, 190}, 255},
      {"Darken one grey lift, clamped", kDarken, 1.0f, {10, 250, 100}, 255, {60, 90, 120}, 255, {0, 160, 10}, 255},
      {"Multiply half alpha", kMultiply, 1.0f, {200, 200, 200}, 64, {100, 100, 100}, 128, {139, 139, 139}, 159},
      {"transparent layer pixel", kScreen, 1.0f, {1, 2, 3}, 4, {200, 100, 50}, 0, {1, 2, 3}, 4},
  };
  for (const auto& c : cases) {
    Planes p(1);
    std::memcpy(p.colour.data(), c.d, 3);
    p.alpha[0] = c.dA;
    std::memcpy(p.layerColour.data(), c.s, 3);
    p.layerAlpha[0] = c.sA;
    Composite(c.type, c.strength, p);
    EXPECT_EQ(p.colour, std::vector<uint8_t>(c.out, c.out + 3)) << c.what;
    EXPECT_EQ(p.alpha[0], c.outA) << c.what;
  }
}

TEST_F(LayerBlendModesTest, StrengthZero) {
  // 40 pixels: long enough for the sixteen-byte rows and their tails.
  Planes p(40);
  Fill(p.colour), Fill(p.alpha), Fill(p.layerColour), Fill(p.layerAlpha);
  p.layerAlpha[0] = 255, p.alpha[1] = 0;
  for (int type = 0; type < kLayerBlendTypeCount; ++type) {
    Planes q = p;
    Composite(type, 0.0f, q);
    // Weighted types change nothing; amount types keep the colour (a zero
    // turn or the middle curve) and still raise the alpha by the layer's.
    EXPECT_EQ(q.colour, p.colour) << QTV_LayerBlendTypeName(type);
    for (size_t i = 0; i < p.alpha.size(); ++i) {
      const int expected = IsAmountType(type) ? p.alpha[i] + (255 - p.alpha[i]) * p.layerAlpha[i] / 255 : p.alpha[i];
      ASSERT_EQ(q.alpha[i], expected) << QTV_LayerBlendTypeName(type) << " pixel " << i;
    }
  }
}

TEST_F(LayerBlendModesTest, OnlyTheRectangleIsWritten) {
  // A 21 x 4 plane; each compositor gets empty rectangles, then columns 2..19 of rows 1 and 2.
  constexpr int kWidth = 21, kHeight = 4;
  Planes p(kWidth * kHeight);
  Fill(p.colour), Fill(p.alpha), Fill(p.layerColour);
  std::memset(p.layerAlpha.data(), 255, p.layerAlpha.size());
  std::memset(p.alpha.data(), 0, p.alpha.size());
  QTV_MapLayer layer;
  const int empty[][4] = {{3, 1, 3, 3}, {2, 2, 19, 2}, {5, 1, 4, 3}, {2, 3, 19, 1}};
  for (int type = 0; type < kLayerBlendTypeCount; ++type) {
    layer.BlendType = type;
    Planes q = p;
    for (const auto& r : empty)
      layer.GetBlendFunction()(&layer, q.colour.data(), q.alpha.data(), q.layerColour.data(), q.layerAlpha.data(), r[0],
                               r[1], r[2], r[3], kWidth, kHeight);
    EXPECT_EQ(q.colour, p.colour) << QTV_LayerBlendTypeName(type);
    EXPECT_EQ(q.alpha, p.alpha) << QTV_LayerBlendTypeName(type);
    layer.GetBlendFunction()(&layer, q.colour.data(), q.alpha.data(), q.layerColour.data(), q.layerAlpha.data(), 2, 1,
                             19, 3, kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const bool inside = x >= 2 && x < 19 && y >= 1 && y < 3;
        ASSERT_EQ(q.alpha[y * kWidth + x], inside ? 255 : 0) << QTV_LayerBlendTypeName(type) << " " << x << ", " << y;
        if (!inside) {
          ASSERT_EQ(std::memcmp(&q.colour[(y * kWidth + x) * 3], &p.colour[(y * kWidth + x) * 3], 3), 0)
              << QTV_LayerBlendTypeName(type) << " " << x << ", " << y;
        }
      }
  }
  std::vector<uint8_t> colour = p.colour, alpha = p.alpha;
  ClearLayerBlendRun(colour.data(), alpha.data(), 4, 0, 4, 4, kWidth);
  ClearLayerBlendRun(colour.data(), alpha.data(), 0, 2, kWidth, 2, kWidth);
  EXPECT_EQ(colour, p.colour);
}

TEST_F(LayerBlendModesTest, PerChannelTypesMatchTheirFormulasAtEveryBytePair) {
  // Pixel d x 256 + s: each colour channel holds its own bijection of d and
  // of s, so every channel meets all 65,536 pairs.
  Planes p(256 * 256);
  for (int d = 0; d < 256; ++d)
    for (int s = 0; s < 256; ++s) {
      const size_t i = static_cast<size_t>(d) * 256 + s;
      p.colour[i * 3] = uint8_t(d), p.colour[i * 3 + 1] = uint8_t(255 - d), p.colour[i * 3 + 2] = uint8_t(d ^ 0x5A);
      p.layerColour[i * 3] = uint8_t(s), p.layerColour[i * 3 + 1] = uint8_t(s ^ 0xA5);
      p.layerColour[i * 3 + 2] = uint8_t(255 - s);
      p.alpha[i] = uint8_t(d * 7 + s * 13);
    }
  const int types[] = {kNormal,    kLighten,   kDarken, kLightenOnly, kDarkenOnly, kMultiply,
                       kOverlay,   kScreen,    kHardLight, kSoftLight, kDodge,    kBurn,
                       kExclusion, kDifference, kRgbUp, kRgbDown,     kContrastUp, kContrastDown};
  const struct {
    int layerAlpha;
    float strength;
  } weights[] = {{1, 1.0f}, {128, 1.0f}, {255, 1.0f}, {255, 0.5f}};
  for (int type : types)
    for (const auto& w : weights) {
      Planes q = p;
      std::memset(q.layerAlpha.data(), w.layerAlpha, q.layerAlpha.size());
      ExpectReference(type, w.strength, q);
    }
}

TEST_F(LayerBlendModesTest, HlsTypesMatchTheirFormulasOnSampledPairs) {
  StrokeRampScope strokeRamp;
  const int types[] = {kHue, kHueUp, kHueDown, kLightness, kSaturation, kSaturationUp, kSaturationDown, kColor,
                       kNaturalContrastUp, kNaturalContrastDown, kHighlight, kShade};
  for (int type : types)
    // 2^18 pairs per type, a quarter at each strength.
    for (float strength : {1.0f, 0.6f, 0.2f, 0.0f}) {
      Planes p(1 << 16);
      Fill(p.colour), Fill(p.alpha), Fill(p.layerColour), Fill(p.layerAlpha);
      // Greys, blacks and whites among them; some layer alphas 0 and 255.
      for (size_t i = 0; i < p.alpha.size(); i += 7) std::memset(&p.colour[i * 3], p.colour[i * 3], 3);
      for (size_t i = 3; i < p.alpha.size(); i += 11) std::memset(&p.layerColour[i * 3], p.layerColour[i * 3 + 1], 3);
      for (size_t i = 5; i < p.alpha.size(); i += 13) p.layerAlpha[i] = (i & 1) ? 0 : 255;
      ExpectReference(type, strength, p);
    }
}

TEST_F(LayerBlendModesTest, SaturationTypesReadAFullRampWhateverAStrokeBuilt) {
  // A stroke's ramp of cutoff 1 holds 0 for saturations 0 and 1: through it
  // the grey would keep its saturation.
  StrokeRampScope strokeRamp;
  ASSERT_EQ(QTV_RampTable[1], 0);
  Planes p(1);
  const uint8_t grey[3] = {100, 101, 100}, red[3] = {200, 0, 0}, white[3] = {255, 255, 255};
  // Toward the red's saturation; up by the white's mean.
  for (int type : {kSaturation, kSaturationUp}) {
    std::memcpy(p.colour.data(), grey, 3);
    std::memcpy(p.layerColour.data(), type == kSaturation ? red : white, 3);
    p.alpha[0] = 255, p.layerAlpha[0] = 255;
    Composite(type, 1.0f, p);
    uint8_t hls[3];
    RGBToHSLBytes(hls, p.colour.data());
    EXPECT_GT(hls[2], 200) << QTV_LayerBlendTypeName(type);
  }
  EXPECT_EQ(QTV_RampTable[1], 0);
}

TEST_F(LayerBlendModesTest, HlsRunsMatchTheScalarConversionsAtEveryTriple) {
  // Every one of the 2^24 triples, in runs of 4096 and one of 4096 + 7 (the
  // last few through the padded block), each way, also in place.
  constexpr int32_t kRun = 4096;
  std::vector<uint8_t> in((kRun + 7) * 3), out((kRun + 7) * 3), inPlace((kRun + 7) * 3);
  int failures = 0;
  for (int way = 0; way < 2; ++way)
    for (uint32_t first = 0; first < (1u << 24) && failures < 5; first += kRun) {
      const int32_t count = first + kRun == (1u << 24) ? kRun + 7 : kRun;
      for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = (first + static_cast<uint32_t>(i)) & 0xFFFFFFu;
        in[i * 3] = uint8_t(v >> 16), in[i * 3 + 1] = uint8_t(v >> 8), in[i * 3 + 2] = uint8_t(v);
      }
      inPlace = in;
      if (way == 0) {
        QTV_RGBToHSLBytesRun(in.data(), out.data(), count);
        QTV_RGBToHSLBytesRun(inPlace.data(), inPlace.data(), count);
      } else {
        QTV_HSLToRGBBytesRun(in.data(), out.data(), count);
        QTV_HSLToRGBBytesRun(inPlace.data(), inPlace.data(), count);
      }
      for (int32_t i = 0; i < count && failures < 5; ++i) {
        uint8_t expected[3];
        if (way == 0)
          RGBToHSLBytes(expected, &in[i * 3]);
        else
          HSLToRGBBytes(expected, &in[i * 3]);
        if (std::memcmp(expected, &out[i * 3], 3) == 0 && std::memcmp(expected, &inPlace[i * 3], 3) == 0) continue;
        ++failures;
        ADD_FAILURE() << (way == 0 ? "RGB to HLS of " : "HLS to RGB of ") << Text(&in[i * 3], 0) << ": expected "
                      << Text(expected, 0) << ", got " << Text(&out[i * 3], 0) << " and in place "
                      << Text(&inPlace[i * 3], 0);
      }
    }
}

TEST_F(LayerBlendModesTest, HlsTypesMatchTheirFormulasOverRowsOfEveryLength) {
  // Rows of 1 to 80 pixels and rectangles that start inside the row: the
  // blocks of the hue, lightness and saturation compositors and the lifts of
  // Lighten and Darken end where the rectangle does.
  StrokeRampScope strokeRamp;
  const int types[] = {kLighten,        kDarken, kHue, kHueUp, kHueDown, kLightness, kSaturation, kSaturationUp,
                       kSaturationDown, kColor,  kNaturalContrastUp, kNaturalContrastDown, kHighlight, kShade};
  for (int type : types)
    for (int32_t length = 1; length <= 80; length += 3) {
      Planes p(static_cast<size_t>(length) + 5);
      Fill(p.colour), Fill(p.alpha), Fill(p.layerColour), Fill(p.layerAlpha);
      const Planes before = p;
      QTV_MapLayer layer;
      layer.BlendType = type;
      layer.Strength = 0.7f;
      const int32_t width = static_cast<int32_t>(p.alpha.size());
      layer.GetBlendFunction()(&layer, p.colour.data(), p.alpha.data(), p.layerColour.data(), p.layerAlpha.data(), 2,
                               0, 2 + length, 1, width, 1);
      const int g = StrengthByte(0.7f);
      for (int32_t i = 0; i < width; ++i) {
        uint8_t d[3] = {before.colour[i * 3], before.colour[i * 3 + 1], before.colour[i * 3 + 2]};
        uint8_t dA = before.alpha[i];
        if (i >= 2 && i < 2 + length) ReferencePixel(type, g, &p.layerColour[i * 3], p.layerAlpha[i], d, &dA);
        ASSERT_TRUE(std::memcmp(d, &p.colour[i * 3], 3) == 0 && dA == p.alpha[i])
            << QTV_LayerBlendTypeName(type) << " length " << length << " pixel " << i << ": expected " << Text(d, dA)
            << ", got " << Text(&p.colour[i * 3], p.alpha[i]);
      }
    }
}

namespace {

// Sends the compositors down the path of processors without AVX2 while it lives.
struct NoVectorsScope {
  NoVectorsScope() : previous(QTV_LayerBlendAllowVectors(false)) {}
  ~NoVectorsScope() { QTV_LayerBlendAllowVectors(previous); }
  bool previous;
};

const int kHlsTypes[] = {kHue,          kHueUp, kHueDown, kLightness, kSaturation, kSaturationUp, kSaturationDown,
                         kColor, kNaturalContrastUp, kNaturalContrastDown, kHighlight, kShade};

}  // namespace

TEST_F(LayerBlendModesTest, HlsTypesMatchTheirFormulasOverGradientsOnBothPaths) {
  // Slow composite gradients, so that long runs of pixels keep their colour
  // (Highlight and Shade turned away, a layer of the composite's own colour
  // leaving the triple as it is), and layer alphas of 0 over runs that start
  // and end off the sixteen-pixel blocks; each on the vector path and on the
  // path of processors without it.
  StrokeRampScope strokeRamp;
  constexpr size_t kCount = 6000;
  for (const bool vectors : {true, false}) {
    std::unique_ptr<NoVectorsScope> noVectors(vectors ? nullptr : new NoVectorsScope);
    for (int type : kHlsTypes)
      for (int layerKind = 0; layerKind < 3; ++layerKind)
        for (float strength : {1.0f, 0.45f}) {
          Planes p(kCount);
          Fill(p.alpha), Fill(p.layerAlpha);
          for (size_t i = 0; i < kCount; ++i) {
            for (size_t c = 0; c < 3; ++c) {
              const uint8_t base = static_cast<uint8_t>(i / (c + 3) + 70 * c);
              p.colour[i * 3 + c] = base;
              p.layerColour[i * 3 + c] = layerKind == 0   ? static_cast<uint8_t>(255 - i / (7 - c) + 30 * c)
                                         : layerKind == 1 ? base
                                                          : Next();
            }
            if ((i + 5) / 37 % 3 == 0) p.layerAlpha[i] = 0;
            if (i % 29 == 3) p.layerAlpha[i] = 255;
          }
          SCOPED_TRACE(std::string(vectors ? "vector path" : "block path") + ", layer kind " +
                       std::to_string(layerKind));
          ExpectReference(type, strength, p);
        }
  }
}

TEST_F(LayerBlendModesTest, HlsTypesMatchTheirFormulasAtExtremeColours) {
  // Every pairing of composite and layer colour from a set of extremes:
  // black, white and the greys either side of the middle (the lookups then
  // read the last entries of their tables: lightness 255, the contrast
  // curve's last row under a white layer at full strength), full primaries
  // and secondaries (ties of the largest channel, hues at the ends of their
  // sixths) and their one-step neighbours. The pairs repeat sixteen times,
  // shifted so that each pair meets every lane of a sixteen-pixel block;
  // each on the vector path and on the path of processors without it.
  StrokeRampScope strokeRamp;
  const uint8_t extremes[][3] = {{0, 0, 0},       {255, 255, 255}, {127, 127, 127}, {128, 128, 128}, {255, 0, 0},
                                 {0, 255, 0},     {0, 0, 255},     {255, 255, 0},   {0, 255, 255},   {255, 0, 255},
                                 {254, 255, 255}, {1, 0, 0},       {255, 254, 254}, {0, 1, 1},       {128, 127, 127},
                                 {127, 128, 128}, {255, 128, 0},   {1, 1, 0},       {254, 254, 255}};
  constexpr size_t kColours = sizeof(extremes) / sizeof(extremes[0]);
  constexpr size_t kPairs = kColours * kColours;
  static_assert(kPairs % 2 == 1, "an odd count of pairs shifts each repeat to other lanes");
  const uint8_t layerAlphas[] = {255, 1, 128, 254, 255};
  for (const bool vectors : {true, false}) {
    std::unique_ptr<NoVectorsScope> noVectors(vectors ? nullptr : new NoVectorsScope);
    for (int type : kHlsTypes)
      for (float strength : {1.0f, 0.8f, 0.0f}) {
        Planes p(kPairs * 16);
        for (size_t i = 0; i < p.alpha.size(); ++i) {
          std::memcpy(&p.colour[i * 3], extremes[i % kPairs / kColours], 3);
          std::memcpy(&p.layerColour[i * 3], extremes[i % kColours], 3);
          p.alpha[i] = static_cast<uint8_t>(i % 3 == 0 ? 255 : i % 251);
          p.layerAlpha[i] = layerAlphas[i / kPairs % 5];
        }
        SCOPED_TRACE(vectors ? "vector path" : "block path");
        ExpectReference(type, strength, p);
      }
  }
}

TEST_F(LayerBlendModesTest, HlsTypesMatchTheirFormulasWithoutTheVectorSteps) {
  // The sampled pairs and the rows of every length on the path of processors
  // without AVX2, as on the vector path above.
  StrokeRampScope strokeRamp;
  NoVectorsScope noVectors;
  for (int type : kHlsTypes)
    for (float strength : {1.0f, 0.3f}) {
      Planes p(1 << 14);
      Fill(p.colour), Fill(p.alpha), Fill(p.layerColour), Fill(p.layerAlpha);
      for (size_t i = 0; i < p.alpha.size(); i += 7) std::memset(&p.colour[i * 3], p.colour[i * 3], 3);
      for (size_t i = 5; i < p.alpha.size(); i += 13) p.layerAlpha[i] = (i & 1) ? 0 : 255;
      ExpectReference(type, strength, p);
      for (int32_t length = 1; length <= 70; length += 3) {
        Planes row(static_cast<size_t>(length));
        Fill(row.colour), Fill(row.alpha), Fill(row.layerColour), Fill(row.layerAlpha);
        ExpectReference(type, strength, row);
      }
    }
  // The runs of the byte conversions give the scalar conversions' bytes.
  std::vector<uint8_t> in(3 * 4099), out(in.size()), expected(in.size());
  Fill(in);
  QTV_RGBToHSLBytesRun(in.data(), out.data(), 4099);
  for (size_t i = 0; i < 4099; ++i) RGBToHSLBytes(&expected[i * 3], &in[i * 3]);
  EXPECT_EQ(out, expected);
  QTV_HSLToRGBBytesRun(in.data(), out.data(), 4099);
  for (size_t i = 0; i < 4099; ++i) HSLToRGBBytes(&expected[i * 3], &in[i * 3]);
  EXPECT_EQ(out, expected);
}
