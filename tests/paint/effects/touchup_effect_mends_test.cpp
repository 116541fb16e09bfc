// Faults the touch-up effects must not have: drift at zero amounts, NaN
// weights, writes the user did not ask for, reads outside the planes, shared
// state read mid-stroke, and a noise generator that serialises the workers.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "base/QTV_Random.h"
#include "effects/QTV_EffectShaders.h"
#include "effect_scene.h"
#include "effects/QTV_TouchupEffects.h"
#include "maps/QTV_ImageMap.h"
#include "qtv_test_data.h"

namespace {

// A 32 x 32 patch of Spot's texture as the read image of a scene.
EffectScene SpotPatch() {
  QTV_ImageMap texture;
  EffectScene scene(32, 32, 3);
  if (!texture.LoadFromFile(QTV_TestDataFile("/models/spot/spot_texture.png").c_str())) {
    ADD_FAILURE() << "spot_texture.png did not load";
    return scene;
  }
  const uint8_t* pixels = texture.GetPixels();
  const int32_t bpp = texture.GetBytesPerPixel(), width = texture.GetWidth();
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x)
      for (int c = 0; c < 3; ++c)
        scene.ReadAt(x, y)[c] = pixels[((static_cast<int64_t>(y) + 300) * width + x + 200) * bpp + c];
  scene.write = scene.read;
  return scene;
}

TEST(TouchupEffectMends, ZeroAmountStrokesLeaveSpotsTextureByteIdentical) {
  const uint8_t white[3] = {255, 255, 255}, black[3] = {0, 0, 0};
  const struct {
    const char* name;
    int32_t effect;
    const uint8_t* brush;
  } strengthZero[] = {
      {"contrast up", 26, white},       {"contrast down", 35, white}, {"natural contrast up", 27, white},
      {"natural contrast down", 36, white}, {"highlight", 28, white}, {"shade", 37, white},
      {"hue up", 13, white},            {"hue down", 20, white},
  };
  for (const auto& c : strengthZero) {
    EffectScene scene = SpotPatch();
    scene.stroke.strength = 0.0f;
    scene.Paint(c.effect, c.brush, 255);
    EXPECT_EQ(scene.write, scene.read) << c.name;
  }
  // Saturation rules where the ramp is 0, saturation down by a black brush.
  for (int32_t effect : {12, 14}) {
    EffectScene scene = SpotPatch();
    for (uint8_t& r : scene.stroke.ramp) r = 0;
    scene.Paint(effect, white, 255);
    EXPECT_EQ(scene.write, scene.read) << effect;
  }
  {
    EffectScene scene = SpotPatch();
    scene.Paint(19, black, 255);
    EXPECT_EQ(scene.write, scene.read) << "saturation down";
  }
  // Tone drift with equal colours.
  {
    EffectScene scene = SpotPatch();
    const float colour[4] = {0.8f, 0.3f, 0.1f, 1.0f};
    for (int c = 0; c < 4; ++c) scene.stroke.primaryColour[c] = scene.stroke.secondaryColour[c] = colour[c];
    scene.Paint(16, black, 255);
    EXPECT_EQ(scene.write, scene.read) << "tone drift";
  }
  // Colorize and hue-to-target with each texel's own colour as the brush colour.
  for (int32_t effect : {7, 15}) {
    EffectScene scene = SpotPatch();
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 32; ++x) {
        QTV_RasterizeOptions o = scene.Options(0, scene.ReadAt(x, y), 255);
        const float corners[3][2] = {{float(x), float(y)}, {float(x) + 1.0f, float(y)}, {float(x) + 1.0f, float(y) + 1.0f}};
        for (int i = 0; i < 3; ++i) {
          o.vertexPosition[i][0] = o.vertexAlphaCoord[i][0] = corners[i][0];
          o.vertexPosition[i][1] = o.vertexAlphaCoord[i][1] = corners[i][1];
        }
        QTV_RasterizeTouchupEffect(effect, o, scene.stroke);
      }
    EXPECT_EQ(scene.write, scene.read) << effect;
  }
}

TEST(TouchupEffectMends, HighlightRemoverAtLightnessZeroWeighsByEqualThresholds) {
  float lower = -1.0f, upper = -1.0f;
  QTV_HighlightRemoverThresholds(0.0f, lower, upper);
  EXPECT_EQ(lower, 0.0f);
  EXPECT_EQ(upper, 0.0f);
  const uint8_t black[3] = {0, 0, 0}, dim[3] = {3, 3, 3}, grey[3] = {90, 90, 90};
  EXPECT_EQ(GetHighlightWeight(black, 0.0f, 0.0f), 0.0f);
  EXPECT_EQ(GetHighlightWeight(dim, 0.0f, 0.0f), 1.0f);
  EXPECT_EQ(GetHighlightWeight(grey, 0.5f, 0.5f), 0.0f);
  EXPECT_EQ(GetHighlightWeight(grey, 0.3f, 0.3f), 1.0f);
  // Painted: the offset image says 40 too bright everywhere; black stays, grey loses 40.
  EffectScene scene;
  scene.stroke.settings.lightness = 0.0f;
  scene.brushWidth = scene.brushHeight = 8;
  scene.brushImage.assign(8 * 8 * 4, 0);
  for (int32_t i = 0; i < 64; ++i)
    scene.brushImage[i * 4] = scene.brushImage[i * 4 + 1] = scene.brushImage[i * 4 + 2] = 167,
                          scene.brushImage[i * 4 + 3] = 255;
  for (int32_t i = 0; i < 64; ++i)
    for (int c = 0; c < 3; ++c) scene.read[i * 3 + c] = i % 2 ? 90 : 0;
  scene.write = scene.read;
  const uint8_t white[3] = {255, 255, 255};
  scene.Paint(30, white, 255);
  for (int32_t i = 0; i < 64; ++i) ASSERT_EQ(scene.write[i * 3], i % 2 ? 50 : 0) << i;
}

TEST(TouchupEffectMends, WindowEffectsWithoutABrushImagePaintNothing) {
  const uint8_t white[3] = {255, 255, 255}, grey[3] = {77, 99, 121};
  for (int32_t effect : {29, 41, 42}) {
    EffectScene scene;
    scene.Fill(grey);
    scene.stroke.strength = 1.0f;
    EXPECT_TRUE(scene.Paint(effect, white, 255)) << effect;
    EXPECT_EQ(scene.write, scene.read) << effect;
  }
}

TEST(TouchupEffectMends, PixelBlurHonoursTheAlphaLock) {
  for (bool locked : {false, true}) {
    EffectScene scene;
    scene.alphaPlanes = true;
    for (int32_t i = 0; i < 64; ++i) scene.alphaRead[i] = static_cast<uint8_t>(i * 4);
    scene.alphaWrite = scene.alphaRead;
    scene.stroke.lockAlphaMask = locked;
    const uint8_t any[3] = {0, 0, 0};
    scene.Paint(4, any, 255);
    if (locked)
      EXPECT_EQ(scene.alphaWrite, scene.alphaRead);
    else
      EXPECT_NE(scene.alphaWrite, scene.alphaRead);
  }
}

// Despeckle and PixelBlur address their neighbours by bytes per texel and row
// length: a four-byte map blurs its colours as a three-byte one does and
// keeps its fourth bytes.
TEST(TouchupEffectMends, NeighbourEffectsFollowTheTexelLayout) {
  for (int32_t effect : {4, 40}) {
    EffectScene three(8, 8, 3), four(8, 8, 4);
    for (int32_t i = 0; i < 64; ++i)
      for (int c = 0; c < 4; ++c) {
        const uint8_t v = static_cast<uint8_t>((i * 53 + c * 91) % 256);
        if (c < 3) three.read[i * 3 + c] = v;
        four.read[i * 4 + c] = v;
      }
    three.write = three.read;
    four.write = four.read;
    const uint8_t any[3] = {0, 0, 0};
    three.Paint(effect, any, 200);
    four.Paint(effect, any, 200);
    for (int32_t i = 0; i < 64; ++i) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(four.write[i * 4 + c], three.write[i * 3 + c]) << effect << " " << i;
      ASSERT_EQ(four.write[i * 4 + 3], four.read[i * 4 + 3]);
    }
  }
}

// The saturation rules read the stroke's ramp, never the shared one that
// compositing rewrites.
TEST(TouchupEffectMends, SaturationRulesReadTheStrokeRamp) {
  const uint8_t white[3] = {255, 255, 255}, grey[3] = {128, 128, 128};
  EffectScene scene;
  scene.Fill(grey);
  scene.stroke.settings.lowSaturationCutoff = 0.1f;
  scene.stroke.BuildRamp();
  QTV_BuildRampTable(0.0f);  // compositing's ramp: 255 throughout
  scene.Paint(12, white, 255);
  EXPECT_EQ(scene.write, scene.read);
  // Settings changed after the snapshot do not reach the stroke.
  QTV_TouchupEffectSettings& live = QTV_GetTouchupEffectSettings();
  const QTV_TouchupStrokeSnapshot snapshot = QTV_TakeTouchupStrokeSnapshot(1.0f);
  live.lowSaturationCutoff = 0.0f;
  EXPECT_EQ(snapshot.ramp[0], 0);
  QTV_ResetTouchupEffectSettings();
}

// A Noise triangle draws one seed from the shared generator and nothing more.
TEST(TouchupEffectMends, NoiseDrawsOneSeedFromTheSharedGenerator) {
  auto next = [] {
    std::array<int32_t, 6> values;
    for (int32_t& v : values) v = QTV_RandomInt(1000000);
    return values;
  };
  QTV_RandomSeed(4321);
  QTV_RandomInt(100000);
  const auto expected = next();
  EffectScene scene;
  const uint8_t grey[3] = {128, 128, 128}, white[3] = {255, 255, 255};
  scene.Fill(grey);
  QTV_RandomSeed(4321);
  EXPECT_TRUE(QTV_RasterizeTouchupEffect(39, scene.Options(0, white, 255), scene.stroke));
  EXPECT_EQ(next(), expected);
  EXPECT_NE(scene.write, scene.read);
}

// The shared generator's lock is taken once per painting thread and seeding,
// not once per triangle: many triangles after one seeding draw once from it,
// and the picture a thread paints after a seeding is the same every time.
TEST(TouchupEffectMends, NoiseTrianglesOfOneThreadDrawFromTheSharedGeneratorOnce) {
  auto next = [] {
    std::array<int32_t, 6> values;
    for (int32_t& v : values) v = QTV_RandomInt(1000000);
    return values;
  };
  QTV_RandomSeed(777);
  QTV_RandomInt(100000);
  const auto expected = next();
  const uint8_t grey[3] = {128, 128, 128}, white[3] = {255, 255, 255};
  auto paint = [&] {
    EffectScene scene;
    scene.Fill(grey);
    QTV_RandomSeed(777);
    for (int round = 0; round < 5; ++round)
      for (int triangle : {0, 1}) QTV_RasterizeTouchupEffect(39, scene.Options(triangle, white, 255), scene.stroke);
    EXPECT_EQ(next(), expected) << "ten triangles, one draw";
    return scene.write;
  };
  const std::vector<uint8_t> first = paint();
  EXPECT_EQ(paint(), first);
}

}  // namespace
