// The touch-up effects painted over a hand-filled triangle pair: every texel
// of the 8 x 8 map gets the rule's colour, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect_scene.h"
#include "effects/QTV_EffectShaders.h"
#include "effects/QTV_TouchupEffects.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"
#include "base/QTV_Random.h"

namespace {

using Rgb = std::array<int, 3>;

enum : int32_t {
  kColorize = 7, kMultiply = 8, kOverlay = 9, kRgbUp = 11, kSaturationUp = 12, kHueUp = 13,
  kSaturationToTarget = 14, kHueToTarget = 15, kToneDrift = 16, kHueDown = 20, kLighten = 22,
  kLightnessToTarget = 24, kDodge = 25, kContrastUp = 26, kHighlight = 28, kDarken = 32, kBurn = 34,
  kContrastDown = 35, kShade = 37,
};

struct ColourCase {
  const char* name;
  int32_t effect;
  Rgb brush;
  int32_t opacity;
  float strength;
  Rgb base;
  Rgb expected;
  float cutoff = 0.1f;
};

// Paints the case over a map of one base colour; every texel must match.
void ExpectEveryTexel(const ColourCase& c, EffectScene& scene) {
  const uint8_t base[3] = {uint8_t(c.base[0]), uint8_t(c.base[1]), uint8_t(c.base[2])};
  const uint8_t brush[3] = {uint8_t(c.brush[0]), uint8_t(c.brush[1]), uint8_t(c.brush[2])};
  scene.Fill(base);
  scene.stroke.strength = c.strength;
  scene.stroke.settings.lowSaturationCutoff = c.cutoff;
  scene.stroke.BuildRamp();
  EXPECT_EQ(scene.Paint(c.effect, brush, c.opacity), c.opacity > 0) << c.name;
  int wrong = 0;
  for (int32_t y = 0; y < scene.height; ++y)
    for (int32_t x = 0; x < scene.width; ++x) {
      const uint8_t* p = scene.WriteAt(x, y);
      if (Rgb{p[0], p[1], p[2]} != c.expected && wrong++ == 0)
        ADD_FAILURE() << c.name << " at " << x << "," << y << ": " << int(p[0]) << "," << int(p[1]) << ","
                      << int(p[2]);
    }
  EXPECT_EQ(wrong, 0) << c.name;
}

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr float kHalf = 127.5f / 255.0f;  // opacity byte 127

TEST(TouchupEffects, ChannelRulesPaintEveryTexel) {
  const ColourCase cases[] = {
      {"multiply", kMultiply, {100, 100, 100}, 255, 1.0f, {200, 200, 200}, {78, 78, 78}},
      {"multiply A 128", kMultiply, {100, 100, 100}, 128, 1.0f, {200, 200, 200}, {139, 139, 139}},
      {"overlay 255", kOverlay, {255, 255, 255}, 255, 1.0f, {128, 128, 128}, {191, 191, 191}},
      {"overlay 0", kOverlay, {0, 0, 0}, 255, 1.0f, {128, 128, 128}, {64, 64, 64}},
      {"overlay 128", kOverlay, {128, 128, 128}, 255, 1.0f, {128, 128, 128}, {128, 128, 128}},
      {"lighten A 100", kLighten, kWhite, 100, 1.0f, {10, 10, 10}, {110, 110, 110}},
      {"dodge", kDodge, kWhite, 255, 1.0f, {1, 2, 7}, {31, 63, 223}},
      {"burn", kBurn, kBlack, 255, 1.0f, {248, 250, 254}, {32, 96, 224}},
      {"darken A 100", kDarken, kWhite, 100, 1.0f, {150, 80, 255}, {50, 0, 155}},
      {"rgb up", kRgbUp, {100, 100, 100}, 255, 1.0f, {200, 100, 0}, {255, 200, 100}},
  };
  for (const ColourCase& c : cases) {
    EffectScene scene;
    ExpectEveryTexel(c, scene);
  }
}

TEST(TouchupEffects, ToneCurveRulesPaintEveryTexel) {
  const ColourCase cases[] = {
      {"contrast up", kContrastUp, kWhite, 255, 1.0f, {100, 128, 200}, {0, 142, 255}},
      {"contrast up A 128", kContrastUp, kWhite, 128, 1.0f, {100, 128, 200}, {50, 135, 227}},
      {"contrast down", kContrastDown, kWhite, 255, 1.0f, {0, 128, 255}, {123, 127, 131}},
      {"highlight 0.5", kHighlight, kWhite, 255, kHalf, {200, 150, 150}, {243, 231, 231}},
      {"shade 124", kShade, kWhite, 255, 1.0f, {124, 124, 124}, {21, 21, 21}},
      {"shade 127", kShade, kWhite, 255, 1.0f, {127, 127, 127}, {112, 112, 112}},
      {"shade 128", kShade, kWhite, 255, 1.0f, {128, 128, 128}, {128, 128, 128}},
      {"shade 200", kShade, kWhite, 255, 1.0f, {200, 150, 150}, {200, 150, 150}},
  };
  for (const ColourCase& c : cases) {
    EffectScene scene;
    ExpectEveryTexel(c, scene);
  }
}

TEST(TouchupEffects, HslRulesPaintEveryTexel) {
  // Hue 250 (255, 0, 40) turned up by 10 steps (strength 30 / 255) wraps to 4.
  uint8_t turned[3];
  const uint8_t hue4[3] = {4, 127, 255};
  HSLToRGBBytes(turned, hue4);
  const ColourCase cases[] = {
      {"colorize", kColorize, {255, 0, 0}, 255, 1.0f, {128, 128, 128}, {255, 1, 1}},
      {"hue up", kHueUp, kWhite, 255, 1.0f, {255, 0, 0}, {0, 254, 0}},
      {"hue down", kHueDown, kWhite, 255, 1.0f, {255, 0, 0}, {6, 0, 254}},
      {"hue wraps", kHueUp, kWhite, 255, 30.5f / 255.0f, {255, 0, 40}, {turned[0], turned[1], turned[2]}},
      {"hue to blue", kHueToTarget, {0, 0, 255}, 255, 1.0f, {255, 0, 0}, {0, 0, 254}},
      {"lightness to black A 128", kLightnessToTarget, kBlack, 128, 1.0f, {200, 100, 50}, {100, 50, 25}},
      {"saturation up, full ramp", kSaturationUp, kWhite, 255, 1.0f, {140, 120, 100}, {240, 119, 0}, 0.0f},
      {"saturation up grey, cutoff", kSaturationUp, kWhite, 255, 1.0f, {128, 128, 128}, {128, 128, 128}},
  };
  for (const ColourCase& c : cases) {
    EffectScene scene;
    ExpectEveryTexel(c, scene);
  }
  // Saturation 13 toward black's 0 under the 0.1 cutoff keeps 7.
  EffectScene scene;
  const uint8_t base13[3] = {134, 121, 121};
  uint8_t hls[3], expected[3];
  RGBToHSLBytes(hls, base13);
  ASSERT_EQ(hls[2], 13);
  hls[2] = 7;
  HSLToRGBBytes(expected, hls);
  ExpectEveryTexel({"saturation to black", kSaturationToTarget, kBlack, 255, 1.0f, {134, 121, 121},
                    {expected[0], expected[1], expected[2]}},
                   scene);
}

TEST(TouchupEffects, ToneDriftTakesTheStrokeColours) {
  EffectScene scene;
  scene.stroke.primaryColour[0] = 1.0f, scene.stroke.primaryColour[1] = scene.stroke.primaryColour[2] = 0.0f;
  for (int c = 0; c < 3; ++c) scene.stroke.secondaryColour[c] = 1.0f;
  ExpectEveryTexel({"tone drift red on white", kToneDrift, kBlack, 255, 1.0f, {100, 100, 100}, {228, 0, 0}}, scene);
  for (int c = 0; c < 3; ++c) scene.stroke.secondaryColour[c] = scene.stroke.primaryColour[c];
  ExpectEveryTexel({"tone drift equal colours", kToneDrift, kBlack, 255, 1.0f, {255, 0, 0}, {255, 0, 0}}, scene);
}

// ---- Replace, smudge, blur, erase --------------------------------------------------

TEST(TouchupEffects, ReplaceSmudgeBlurAndEraseOverTheAlphaPlanes) {
  const uint8_t paint[3] = {200, 40, 90};
  const uint8_t grey[3] = {60, 60, 60};
  for (int32_t opacity : {0, 1, 100, 255}) {
    // Normal over a transparent texel: the paint whatever A, the alpha grows to A.
    EffectScene normal;
    normal.alphaPlanes = true;
    normal.Fill(grey);
    normal.alphaRead.assign(normal.alphaRead.size(), 0);
    normal.Paint(0, paint, opacity);
    EXPECT_EQ(Rgb({normal.WriteAt(3, 4)[0], normal.WriteAt(3, 4)[1], normal.WriteAt(3, 4)[2]}), (Rgb{200, 40, 90}))
        << opacity;
    EXPECT_EQ(normal.alphaWrite[4 * 8 + 3], opacity);
    // Lock Alpha Mask leaves the alpha.
    EffectScene locked = normal;
    locked.alphaWrite.assign(locked.alphaWrite.size(), 33);
    locked.stroke.lockAlphaMask = true;
    locked.Paint(0, paint, opacity);
    EXPECT_EQ(locked.alphaWrite[4 * 8 + 3], 33) << opacity;
    EXPECT_EQ(locked.WriteAt(3, 4)[0], 200) << opacity;
  }
  // Smudge over a transparent texel: alpha SQ(B x A).
  EffectScene smudge;
  smudge.alphaPlanes = true;
  smudge.Fill(grey);
  smudge.alphaRead.assign(smudge.alphaRead.size(), 0);
  for (int t = 0; t < 2; ++t) {
    QTV_RasterizeOptions o = smudge.Options(t, paint, 200);
    o.texelAlpha = 100;
    TouchupBrush_RasterizeTriangle_Smudge(o, smudge.stroke);
  }
  EXPECT_EQ(smudge.alphaWrite[2 * 8 + 5], 100 * 200 / 255);
  EXPECT_EQ(smudge.WriteAt(5, 2)[0], 200);
  // Blur without alpha planes: black toward white at 127 for A 64, 180 for A 128.
  for (auto [opacity, expected] : {std::pair{64, 127}, std::pair{128, 180}, std::pair{255, 255}}) {
    EffectScene blur;
    const uint8_t white[3] = {255, 255, 255};
    blur.Paint(2, white, opacity);
    EXPECT_EQ(blur.WriteAt(1, 6)[0], expected) << opacity;
  }
  // Erase: alpha 200 at A 128 becomes 100; the colour is not touched.
  EffectScene erase;
  erase.alphaPlanes = true;
  erase.Fill(grey);
  erase.alphaRead.assign(erase.alphaRead.size(), 200);
  erase.alphaWrite = erase.alphaRead;
  erase.Paint(45, paint, 128);
  EXPECT_EQ(erase.alphaWrite[7 * 8 + 7], 100);
  EXPECT_EQ(erase.WriteAt(7, 7)[0], 60);
  // Without an alpha plane Erase paints the colour it is given (the secondary colour).
  EffectScene eraseColour;
  eraseColour.Fill(grey);
  const uint8_t secondary[3] = {255, 255, 255};
  eraseColour.Paint(45, secondary, 255);
  EXPECT_EQ(Rgb({eraseColour.WriteAt(0, 0)[0], eraseColour.WriteAt(0, 0)[1], eraseColour.WriteAt(0, 0)[2]}),
            (Rgb{255, 255, 255}));
}

// ---- Neighbourhood effects and noise -----------------------------------------------

TEST(TouchupEffects, NeighbourhoodEffectsAndNoise) {
  // Despeckle: a white texel among black ones becomes black.
  EffectScene despeckle;
  for (int c = 0; c < 3; ++c) despeckle.ReadAt(3, 3)[c] = 255;
  despeckle.write = despeckle.read;
  despeckle.Paint(40, despeckle.ReadAt(0, 0), 255);
  EXPECT_EQ(despeckle.WriteAt(3, 3)[0], 0);
  EXPECT_EQ(despeckle.WriteAt(0, 0)[0], 0);
  // PixelBlur: the covered window 10, 11, 11 gives 10 (truncated mean).
  EffectScene pixelBlur;
  pixelBlur.coverage.assign(pixelBlur.coverage.size(), 0);
  const int32_t covered[3][3] = {{0, 0, 10}, {1, 0, 11}, {0, 1, 11}};
  for (auto& k : covered) {
    pixelBlur.coverage[k[1] * 8 + k[0]] = 255;
    for (int c = 0; c < 3; ++c) pixelBlur.ReadAt(k[0], k[1])[c] = static_cast<uint8_t>(k[2]);
  }
  pixelBlur.write = pixelBlur.read;
  const uint8_t any[3] = {0, 0, 0};
  pixelBlur.Paint(4, any, 255);
  EXPECT_EQ(pixelBlur.WriteAt(0, 0)[0], 10);
  // Noise at strength 1: grey texels stay grey, within -96..94 of 128.
  EffectScene noise;
  const uint8_t grey[3] = {128, 128, 128};
  noise.Fill(grey);
  const uint8_t white[3] = {255, 255, 255};
  noise.Paint(39, white, 255);
  int moved = 0;
  for (int32_t i = 0; i < 64; ++i) {
    const uint8_t* p = &noise.write[i * 3];
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
    EXPECT_GE(p[0], 128 - 96);
    EXPECT_LE(p[0], 128 + 94);
    moved += p[0] != 128;
  }
  EXPECT_GT(moved, 32);
  // The window radius: trunc(x * 100) in single precision, at least 1.
  const std::pair<float, int32_t> radii[] = {{0.0f, 1}, {0.005f, 1}, {0.01f, 1}, {0.03f, 3}, {0.159f, 15}, {0.2f, 20}};
  for (auto [setting, radius] : radii) EXPECT_EQ(QTV_TouchupWindowRadius(setting), radius) << setting;
}

TEST(TouchupEffects, EdgeEnhanceAndEmbossCompareTheBrushImageWindow) {
  // A brush image the map's size: black with one bright pixel at (4, 4).
  auto scene = [] {
    EffectScene s;
    s.brushWidth = s.brushHeight = 8;
    s.brushImage.assign(8 * 8 * 4, 0);
    for (int32_t i = 0; i < 64; ++i) s.brushImage[i * 4 + 3] = 255;
    for (int c = 0; c < 3; ++c) s.brushImage[(4 * 8 + 4) * 4 + c] = 90;
    const uint8_t grey[3] = {100, 100, 100};
    s.Fill(grey);
    return s;
  };
  // EdgeEnhance, 3 x 3 window: mean 270 / 9 = 30, L 270: d = -240 lifts the bright texel to 255.
  EffectScene edge = scene();
  const uint8_t white[3] = {255, 255, 255};
  edge.Paint(41, white, 255);
  EXPECT_EQ(edge.WriteAt(4, 4)[0], 255);
  EXPECT_EQ(edge.WriteAt(3, 4)[0], 70);  // mean 30 against 0: d = 30
  EXPECT_EQ(edge.WriteAt(0, 0)[0], 100);
  // Emboss: g = 127 - trunc(4 x 255 x gap / 255).
  EffectScene emboss = scene();
  emboss.Paint(42, white, 255);
  EXPECT_EQ(emboss.WriteAt(0, 0)[0], 127);
  EXPECT_EQ(emboss.WriteAt(4, 4)[0], 255);
  EXPECT_EQ(emboss.WriteAt(3, 4)[0], 7);
}

TEST(TouchupEffects, SaturationFillerFillsAndTakesOffsets) {
  // One pass at "Sample Radius" 0.01: a grey picture has offset 127 wherever
  // drawn; an undrawn pixel is filled with the secondary colour, alpha 0.
  const int32_t w = 6, h = 5;
  std::vector<uint8_t> pixels(w * h * 4);
  std::vector<float> depth(w * h, 0.5f);
  for (int32_t i = 0; i < w * h; ++i) pixels[i * 4] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = 80, pixels[i * 4 + 3] = 200;
  depth[0] = 0.0f;
  const uint8_t fill[3] = {255, 255, 255};
  QTV_GenerateHighlightOffsets(pixels.data(), w, h, 4, depth.data(), QTV_TouchupWindowRadius(0.01f), 0.54f, fill);
  EXPECT_EQ(pixels[0], 80 - 255 + 127 < 0 ? 0 : 80 - 255 + 127);
  for (int32_t i = 1; i < w * h; ++i) ASSERT_EQ(pixels[i * 4], 127) << i;
  for (int32_t i = 0; i < w * h; ++i) ASSERT_EQ(pixels[i * 4 + 3], 200) << i;
  // A highlight among darker pixels: its offset shows the excess.
  std::vector<uint8_t> spot(w * h * 4, 0);
  std::vector<float> drawn(w * h, 0.5f);
  for (int32_t i = 0; i < w * h; ++i) spot[i * 4] = spot[i * 4 + 1] = spot[i * 4 + 2] = 60;
  for (int c = 0; c < 3; ++c) spot[(2 * w + 2) * 4 + c] = 255;
  QTV_GenerateHighlightOffsets(spot.data(), w, h, 4, drawn.data(), 1, 0.54f, fill);
  EXPECT_EQ(spot[(2 * w + 2) * 4], 255);  // 255 - 60 + 127 clamps
  EXPECT_EQ(spot[0], 127);
}

TEST(TouchupEffects, EffectTableAndShaderFactory) {
  int routines = 0;
  for (int32_t id = 0; id < kTouchupEffectCount; ++id) routines += QTV_TouchupEffectHasRoutine(id);
  EXPECT_EQ(routines, 38);
  const std::pair<int32_t, uint32_t> flags[] = {{0, 0x52A3D9}, {44, 0x52A3D9}, {3, 0x52A3D9}, {4, 0x52A3D9},
                                                {45, 0x52A3D9}, {2, 0xD2A3D9}, {8, 0x52A3DD}, {37, 0x52A3DD},
                                                {1, 0}, {43, 0}};
  for (auto [id, f] : flags) EXPECT_EQ(QTV_TouchupEffectFlags(id), f) << id;
  EXPECT_FALSE(QTV_RasterizeTouchupEffect(1, QTV_RasterizeOptions(), QTV_TouchupStrokeSnapshot()));
  EXPECT_FALSE(QTV_RasterizeTouchupEffect(99, QTV_RasterizeOptions(), QTV_TouchupStrokeSnapshot()));
  EXPECT_STREQ(QTV_TouchupEffectName(8), "RasterizeTriangle_Multiply");

  // What each shader does to the brush colour (0.3, 0.4, 0.5, strength 0.05).
  const struct {
    int32_t id;
    std::array<float, 4> expected;
  } colours[] = {
      {0, {0.3f, 0.4f, 0.5f, 0.05f}},  {2, {0.3f, 0.4f, 0.5f, 0.05f}},  {8, {0.3f, 0.4f, 0.5f, 0.05f}},
      {22, {1.0f, 1.0f, 1.0f, 0.05f}}, {12, {1.0f, 1.0f, 1.0f, 0.05f}}, {30, {1.0f, 1.0f, 1.0f, 0.05f}},
      {13, {1.0f, 1.0f, 1.0f, 1.0f}},  {37, {1.0f, 1.0f, 1.0f, 1.0f}},  {39, {1.0f, 1.0f, 1.0f, 1.0f}},
      {41, {1.0f, 1.0f, 1.0f, 1.0f}},  {42, {1.0f, 1.0f, 1.0f, 0.5f}},  {45, {0.3f, 0.4f, 0.5f, 0.05f}},
  };
  for (const auto& c : colours) {
    std::unique_ptr<QTV_Shader> shader(QTV_CreateEffectShader(c.id));
    ASSERT_NE(shader, nullptr);
    QTV_BrushColourFloat colour{0.3f, 0.4f, 0.5f, 0.05f};
    shader->ModifyBrushColorFloat(colour);
    EXPECT_EQ((std::array<float, 4>{colour.r, colour.g, colour.b, colour.opacity}), c.expected) << c.id;
  }
  QTV_Shader_Blur blur;
  QTV_BrushColourFloat colour{0.3f, 0.4f, 0.5f, 0.05f};
  blur.ModifyBrushColorFloat(colour);
  EXPECT_EQ(colour.opacity, 0.05f / 0.1f);
}

// A run paints as its routine does: over the same pictures, with and without
// alpha planes and a brush picture, the triangles drawn one after another
// through one run (its record's corners changed in place) leave the same
// bytes and answers as the routine with a copy of each record. Noise draws
// its seeds in the same sequence.
TEST(TouchupEffects, EveryRunPaintsAsItsRoutine) {
  struct Variant {
    bool alphaPlanes, brushImage;
    int32_t bytesPerPixel;
  } variants[] = {{false, false, 3}, {true, false, 3}, {true, true, 3}, {true, true, 4}};
  const uint8_t rgb[3] = {200, 90, 30};
  for (const Variant& v : variants)
    for (int32_t id = 0; id < kTouchupEffectCount; ++id) {
      auto scene = [&] {
        EffectScene s(12, 10, v.bytesPerPixel);
        for (size_t i = 0; i < s.read.size(); ++i) s.read[i] = static_cast<uint8_t>((i * 37 + i / 7) % 251);
        s.write = s.read;
        for (size_t i = 0; i < s.alphaRead.size(); ++i) s.alphaRead[i] = static_cast<uint8_t>((i * 53) % 256);
        s.alphaWrite = s.alphaRead;
        for (size_t i = 0; i < s.overlay.size(); ++i) s.overlay[i] = static_cast<uint8_t>(255 - (i * 11) % 200);
        s.alphaPlanes = v.alphaPlanes;
        if (v.brushImage) {
          s.brushWidth = 6, s.brushHeight = 5;
          s.brushImage.resize(6 * 5 * 4);
          for (size_t i = 0; i < s.brushImage.size(); ++i) s.brushImage[i] = static_cast<uint8_t>((i * 29) % 256);
        }
        s.stroke.strength = 0.7f;
        return s;
      };
      EffectScene byRoutine = scene(), byRun = scene();
      QTV_RandomSeed(2468);
      std::vector<bool> routineAnswers;
      for (int t : {0, 1, 0})
        routineAnswers.push_back(QTV_RasterizeTouchupEffect(id, byRoutine.Options(t, rgb, 180), byRoutine.stroke));
      QTV_RandomSeed(2468);
      std::unique_ptr<QTV_TouchupEffectRun> run =
          QTV_MakeTouchupEffectRun(id, byRun.Options(0, rgb, 180), byRun.stroke);
      EXPECT_EQ(run != nullptr, QTV_TouchupEffectHasRoutine(id)) << id;
      if (!run) continue;
      std::vector<bool> runAnswers;
      for (int t : {0, 1, 0}) {
        const QTV_RasterizeOptions corners = byRun.Options(t, rgb, 180);
        QTV_RasterizeOptions& o = run->Options();
        std::memcpy(o.vertexPosition, corners.vertexPosition, sizeof(o.vertexPosition));
        std::memcpy(o.vertexColourCoord, corners.vertexColourCoord, sizeof(o.vertexColourCoord));
        std::memcpy(o.vertexAlphaCoord, corners.vertexAlphaCoord, sizeof(o.vertexAlphaCoord));
        std::memcpy(o.vertexColour, corners.vertexColour, sizeof(o.vertexColour));
        runAnswers.push_back(run->Draw());
      }
      const std::string what = std::to_string(id) + (v.alphaPlanes ? " alpha" : "") + (v.brushImage ? " brush" : "") +
                               " " + std::to_string(v.bytesPerPixel);
      EXPECT_EQ(runAnswers, routineAnswers) << what;
      EXPECT_EQ(byRun.write, byRoutine.write) << what;
      EXPECT_EQ(byRun.alphaWrite, byRoutine.alphaWrite) << what;
    }
  EXPECT_EQ(QTV_MakeTouchupEffectRun(99, QTV_RasterizeOptions(), QTV_TouchupStrokeSnapshot()), nullptr);
}

}  // namespace

namespace {

// The paint, smudge and blur steps against their rules worked out here, over
// every source alpha at once (a 16 x 16 map whose read alpha is the texel's
// index), for a table of opacities, colours and switches: the weight is
// Curve[source alpha][A] (smudge takes the curve of that again below 255,
// blur its square root), each channel base + T[(colour - base) x weight], and
// the alpha s + T[(255 - s) x A] for paint, s + T[(image alpha - s) x A] for
// smudge and s + T[(image alpha - s) x root(A)] for blur, unless locked.
TEST(TouchupEffects, PaintSmudgeAndBlurFollowTheirRulesOverEverySourceAlpha) {
  constexpr int32_t kNormal = 0, kBlur = 2, kSmudge = 3;
  struct Case {
    int32_t effect;
    int32_t opacity;
    std::array<uint8_t, 3> colour;
    bool lockAlpha;
    uint8_t imageAlpha;
  } cases[] = {
      {kNormal, 255, {200, 40, 90}, false, 0},  {kNormal, 254, {0, 255, 17}, false, 0},
      {kNormal, 128, {255, 255, 255}, false, 0}, {kNormal, 77, {3, 140, 250}, true, 0},
      {kNormal, 1, {255, 0, 128}, false, 0},    {kSmudge, 255, {10, 220, 60}, false, 100},
      {kSmudge, 200, {250, 5, 128}, false, 30}, {kSmudge, 64, {90, 90, 200}, true, 255},
      {kBlur, 255, {255, 255, 255}, false, 90},  {kBlur, 100, {20, 200, 140}, false, 200},
      {kBlur, 9, {0, 0, 0}, true, 0},
  };
  const uint8_t* root = qtv_raster::SquareRootTable();
  for (const Case& c : cases) {
    EffectScene scene(16, 16);  // builds the math tables
    const uint8_t* T = QTV_DivideBy255Table + kDivideBy255TableOffset;
    scene.alphaPlanes = true;
    for (size_t i = 0; i < scene.read.size(); ++i) scene.read[i] = static_cast<uint8_t>((i * 89 + i / 5) % 256);
    scene.write = scene.read;
    for (size_t i = 0; i < scene.alphaRead.size(); ++i) scene.alphaRead[i] = static_cast<uint8_t>(i);
    scene.alphaWrite.assign(scene.alphaWrite.size(), 7);
    scene.stroke.lockAlphaMask = c.lockAlpha;
    for (int t = 0; t < 2; ++t) {
      QTV_RasterizeOptions o = scene.Options(t, c.colour.data(), c.opacity);
      o.texelAlpha = c.imageAlpha;
      QTV_RasterizeTouchupEffect(c.effect, o, scene.stroke);
    }
    const int32_t A = c.opacity;
    int wrong = 0;
    for (int32_t i = 0; i < 256; ++i) {
      const int32_t s = scene.alphaRead[i];
      int32_t w = QTV_PowerCurveTable[s * 256 + A];
      if (c.effect == kSmudge && w != 255) w = QTV_PowerCurveTable[s * 256 + w];
      if (c.effect == kBlur) w = root[w];
      std::array<int, 4> expected{};
      for (int ch = 0; ch < 3; ++ch) {
        const int32_t base = scene.read[i * 3 + ch];
        expected[ch] = static_cast<uint8_t>(base + T[(c.colour[ch] - base) * w]);
      }
      const int32_t target = c.effect == kNormal ? 255 : c.imageAlpha;
      const int32_t alphaWeight = c.effect == kBlur ? root[A] : A;
      expected[3] = c.lockAlpha ? 7 : static_cast<uint8_t>(s + T[(target - s) * alphaWeight]);
      const std::array<int, 4> got{scene.write[i * 3], scene.write[i * 3 + 1], scene.write[i * 3 + 2],
                                   scene.alphaWrite[i]};
      if (got != expected && wrong++ < 3)
        ADD_FAILURE() << "effect " << c.effect << " A " << A << " texel " << i << ": " << got[0] << "," << got[1]
                      << "," << got[2] << " alpha " << got[3] << ", expected " << expected[0] << "," << expected[1]
                      << "," << expected[2] << " alpha " << expected[3];
    }
    EXPECT_EQ(wrong, 0) << "effect " << c.effect << " A " << A;
  }
}

}  // namespace
