// The touch-up brush: its construction, the overlay size rule, the brush
// colour through the effect's shader, the dispatch over the effect table and
// the second-pass decision.
#include <gtest/gtest.h>

#include <vector>

#include "effects/QTV_TouchupEffects.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "paint/effects/effect_scene.h"
#include "platform/QTV_OS.h"
#include "qtv_engine_scene.h"
#include "texts/QTV_UITextTable.h"
#include "tiles/QTV_BrushTileManager.h"
#include "touchup/QTV_TouchupBrush.h"

namespace {

// Runs each brush test inside an engine scene that registers the brush tile manager, since the
// second-pass decision depends on that manager's picture and tiling switch. Paint family settings
// outlive a single brush, so they are reset on both sides of a test, and Alt and Shift start
// released. The tests then set modes, strength and density on a fresh brush and read back its
// decisions, colours or painted pixels.
class TouchupBrushTest : public EngineScene {
 protected:
  TouchupBrushTest() : EngineScene("touchup_brush") {}
  void RegisterManagers() override { QTV_RegisterBrushTileManager(); }
  void SetUp() override {
    EngineScene::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before the scene is used.
    if (HasFatalFailure()) return;
    QTV_ResetPaintFamilySettings();
    QTV_OS::SetAltPressed(false);
    QTV_OS::SetShiftPressed(false);
  }
  void TearDown() override {
    QTV_ResetPaintFamilySettings();
    EngineScene::TearDown();
  }
  // Gives null when the slot is empty or holds another manager type, so callers assert on the
  // result first.
  QTV_BrushTileManager* Tiles() { return dynamic_cast<QTV_BrushTileManager*>(engine_->managers->brushTileManager); }
};

TEST_F(TouchupBrushTest, ConstructionNameRangeAndFlags) {
  QTV_TouchupBrush brush;
  EXPECT_EQ(brush.GetName(), QTV_UITextTable::GetText(843));
  EXPECT_EQ(brush.GetFirstBlendMode(), 2);
  EXPECT_EQ(brush.GetLastBlendMode(), 39);
  // The starting mode 0 lies outside the 2 to 39 range reported above.
  EXPECT_EQ(brush.GetBlendMode(), 0);
  for (uint32_t bit : {0x400u, 0x40000u, 0x20000u}) EXPECT_TRUE(brush.HasFlag(bit)) << bit;
  EXPECT_TRUE(brush.ClearsPointsAtPress && brush.UsesMousePointWorker && brush.ShowsCursorStamp);
  EXPECT_FALSE(brush.BrushImagePass || brush.overlayRefreshed);
  EXPECT_EQ(brush.PaintUndoData, nullptr);
  EXPECT_EQ(brush.ClickedPointsMode, 0);
  // Enter and Escape do nothing: the plain brush collects no clicked points.
  EXPECT_FALSE(brush.CollectsClickedPoints());
  EXPECT_TRUE(brush.HandleShapeClick(nullptr, 0, 0, 0.1f, 0.1f));
}

TEST(TouchupOverlaySize, FollowsTheViewWithinTheCap) {
  struct Case {
    int32_t w, h;
    float scale;
    int32_t width, height;
  } cases[] = {{2560, 1440, 1.0f, 1920, 1080}, {2560, 1440, 0.5f, 960, 540},
               {1279, 720, 1.0f, 1272, 720},   {1001, 500, 1.0f, 1000, 499}};
  for (const Case& c : cases) {
    // Starting at -1 makes an output that was never written fail the comparison.
    int32_t w = -1, h = -1;
    QTV_ComputeTouchupOverlaySize(c.w, c.h, c.scale, w, h);
    EXPECT_EQ(w, c.width) << c.w << "x" << c.h << " at " << c.scale;
    EXPECT_EQ(h, c.height) << c.w << "x" << c.h << " at " << c.scale;
  }
}

TEST_F(TouchupBrushTest, BrushColourGoesThroughTheEffectShader) {
  // The primary colour becomes (1, 0.25, 0.25, 1) and the secondary (0.125, 0.125, 0.5, 0.125).
  // Neither alpha equals an expected 0.05, so that value can only come from the Strength.
  for (int i = 0; i < 4; ++i) {
    engine_->primaryPaintColour[i] = i == 0 ? 1.0f : (i == 3 ? 1.0f : 0.25f);
    engine_->secondaryPaintColour[i] = i == 2 ? 0.5f : 0.125f;
  }
  QTV_TouchupBrush brush;
  brush.SetStrength(0.05f);
  struct Case {
    int32_t mode;
    float r, g, b, a;
  } cases[] = {
      {2, 1.0f, 0.25f, 0.25f, 0.5f},        // Blur: ten times the Strength
      {42, 1.0f, 1.0f, 1.0f, 0.5f},         // Emboss: white, ten times
      {22, 1.0f, 1.0f, 1.0f, 0.05f},        // Lighten: white, the Strength
      {13, 1.0f, 1.0f, 1.0f, 1.0f},         // Hue Up: white, full
      {45, 0.125f, 0.125f, 0.5f, 0.05f},    // Erase: the secondary colour
      {0, 1.0f, 0.25f, 0.25f, 0.05f},       // Normal: the primary colour
  };
  for (const Case& c : cases) {
    brush.SetBlendMode(c.mode);
    brush.strokeSnapshot = QTV_TakeTouchupStrokeSnapshot(brush.GetStrength());
    float colour[4];
    brush.PrepareRasterizeOptions(colour);
    EXPECT_FLOAT_EQ(colour[0], c.r) << c.mode;
    EXPECT_FLOAT_EQ(colour[1], c.g) << c.mode;
    EXPECT_FLOAT_EQ(colour[2], c.b) << c.mode;
    EXPECT_FLOAT_EQ(colour[3], c.a) << c.mode;
  }
  // The stroke snapshot still dates from Strength 0.05, which would give 0.5 after the factor of
  // ten. The expected 1.0 shows that the current Strength counts and that 10 * 0.2 = 2 is held at
  // 1.
  brush.SetStrength(0.2f);
  brush.SetBlendMode(2);
  float colour[4];
  brush.PrepareRasterizeOptions(colour);
  EXPECT_FLOAT_EQ(colour[3], 1.0f);
}

TEST_F(TouchupBrushTest, DispatchPaintsOnlyThroughAnEffectRoutine) {
  QTV_TouchupBrush brush;
  const uint8_t grey[3] = {100, 100, 100}, red[3] = {255, 0, 0};
  for (int32_t mode : {1, 5, 6, 17, 21, 31, 38, 43, 46, -1}) {
    EffectScene scene;
    scene.Fill(grey);
    // Written to the field directly, so even -1 reaches the dispatch without passing through
    // SetBlendMode.
    brush.blendMode = mode;
    brush.strokeSnapshot = scene.stroke;
    QTV_RasterizeOptions options = scene.Options(0, red, 255);
    EXPECT_FALSE(brush.RasterizeTriangle(&options)) << mode;
    // The return value alone would not reveal a stray write, so the pixels are compared as well.
    EXPECT_EQ(scene.write, scene.read) << mode;
  }
  for (int32_t mode : {0, 44}) {
    EffectScene scene;
    // Red over grey differs in every channel, so any visible paint separates the two buffers.
    scene.Fill(grey);
    brush.blendMode = mode;
    brush.strokeSnapshot = scene.stroke;
    QTV_RasterizeOptions options = scene.Options(0, red, 255);
    EXPECT_TRUE(brush.RasterizeTriangle(&options)) << mode;
    EXPECT_NE(scene.write, scene.read) << mode;
  }
  EXPECT_FALSE(brush.RasterizeTriangle(nullptr));
}

TEST_F(TouchupBrushTest, SecondPassOnlyForAStampedPictureAtFullDensity) {
  QTV_BrushTileManager* tiles = Tiles();
  ASSERT_NE(tiles, nullptr);
  QTV_TouchupBrush brush;
  EXPECT_FALSE(brush.NeedsBrushImagePass());  // no picture
  const std::vector<uint8_t> pixels(16 * 16 * 4, 200);
  ASSERT_TRUE(tiles->SetBrushImagePixels(pixels.data(), 16, 16, 4));
  // Tiling is switched off explicitly because only a stamped picture qualifies for the second
  // pass.
  tiles->TileBrushTexture = false;
  brush.SetDensity(1.0f);
  EXPECT_TRUE(brush.UsesWorkhorseTouchupImages());
  EXPECT_TRUE(brush.NeedsBrushImagePass());
  EXPECT_TRUE(brush.ShowsBrushStampAtCursor());
  // Just below full density is already too low, which pins the threshold between this value and
  // 1.0.
  brush.SetDensity(0.99989998f);
  EXPECT_FALSE(brush.NeedsBrushImagePass());
  // Density goes back to full first, so the mode alone accounts for the next refusal.
  brush.SetDensity(1.0f);
  brush.SetBlendMode(3);
  EXPECT_FALSE(brush.NeedsBrushImagePass());  // Smudge
  EXPECT_FALSE(brush.ShowsBrushStampAtCursor());
  // Back to the mode that passed earlier, leaving tiling as the only changed condition.
  brush.SetBlendMode(0);
  tiles->TileBrushTexture = true;  // "Tile Brush Image"
  EXPECT_FALSE(brush.UsesWorkhorseTouchupImages());
  EXPECT_FALSE(brush.NeedsBrushImagePass());
  EXPECT_FALSE(brush.ShowsBrushStampAtCursor());
}

}  // namespace

namespace {

TEST(TextureBrushImage, FreshImageAndItsCopyAreEmpty) {
  QTV_TextureBrushImage image;
  EXPECT_EQ(image.GetWidth(), 0);
  EXPECT_EQ(image.GetHeight(), 0);
  EXPECT_EQ(image.GetByteCount(), 0u);
  QTV_ImageMap copy;
  // The target starts with a real size, so the zeros below prove that copying an empty image
  // shrinks it; a fresh target would pass even if Copy did nothing.
  copy.SetDimensions(2, 2, 1);
  copy.Copy(image);
  EXPECT_EQ(copy.GetWidth(), 0);
  EXPECT_EQ(copy.GetHeight(), 0);
}

}  // namespace
