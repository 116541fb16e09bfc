// The stroke's source pictures: the checker, the brush picture stretched over
// the view, the hole fill, the depth-aware blur, the stamp and smudge dab
// steps (alone and run by the overlay worker), the pictures built at the
// press and the picture each effect paints from.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "base/QTV_Math.h"
#include "brushes/QTV_TouchupBrushKinds.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "qtv_engine_scene.h"
#include "qtv_test_managers.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "tiles/QTV_BrushTileManager.h"
#include "touchup/QTV_OverlayWorkhorse.h"
#include "touchup/QTV_TouchupBrush.h"
#include "touchup/QTV_TouchupSourceImages.h"
#include "viewports/QTV_Viewport.h"

namespace {

using Rgba = std::array<int, 4>;

Rgba PixelAt(const uint8_t* pixels, int32_t width, int32_t x, int32_t y) {
  const uint8_t* p = pixels + (y * width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

void EnsureTables() {
  if (!QTV_DivideBy255Table || !QTV_ContrastTable) QTV_InitializeMathLookupTables();
}

// ---- Free steps ---------------------------------------------------------------

TEST(TouchupBlur, PassesAndNeighbourWeights) {
  struct Pass {
    float strength;
    int32_t passes;
  } passes[] = {{0.0f, 1}, {0.5f, 5}, {1.0f, 20}};
  for (const Pass& p : passes) EXPECT_EQ(QTV_TouchupBlurPassCount(p.strength), p.passes) << p.strength;
  struct Weight {
    float gap;
    int32_t weight;
  } weights[] = {{0.0f, 255}, {0.005f, 255}, {0.0125f, 127}, {0.02f, 0}, {-0.02f, 0}};
  for (const Weight& w : weights) EXPECT_EQ(QTV_TouchupBlurWeight(0.5f, 0.5f + w.gap), w.weight) << w.gap;
}

TEST(TouchupBlur, MixesSurfaceNeighboursAndKeepsTheBackground) {
  // 3 x 1: background, white surface, black surface; then a surface pixel
  // whose block has alpha 0 throughout.
  std::vector<uint8_t> pixels = {9, 9, 9, 0, 255, 255, 255, 255, 0, 0, 0, 255};
  const float depth[3] = {0.0f, 0.5f, 0.5f};
  ASSERT_TRUE(QTV_BlurRenderedPixels(pixels.data(), depth, 3, 1, 1));
  EXPECT_EQ(PixelAt(pixels.data(), 3, 0, 0), (Rgba{9, 9, 9, 0}));  // no surface: kept
  EXPECT_EQ(PixelAt(pixels.data(), 3, 1, 0), (Rgba{127, 127, 127, 255}));
  EXPECT_EQ(PixelAt(pixels.data(), 3, 2, 0), (Rgba{127, 127, 127, 255}));
  // A neighbour 0.02 deeper does not count.
  std::vector<uint8_t> apart = {255, 255, 255, 255, 0, 0, 0, 255};
  const float far[2] = {0.5f, 0.52f};
  ASSERT_TRUE(QTV_BlurRenderedPixels(apart.data(), far, 2, 1, 20));
  EXPECT_EQ(PixelAt(apart.data(), 2, 0, 0), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(PixelAt(apart.data(), 2, 1, 0), (Rgba{0, 0, 0, 255}));
  std::vector<uint8_t> clear = {10, 20, 30, 0, 40, 50, 60, 0};
  const float near[2] = {0.5f, 0.5f};
  ASSERT_TRUE(QTV_BlurRenderedPixels(clear.data(), near, 2, 1, 3));
  EXPECT_EQ(PixelAt(clear.data(), 2, 0, 0), (Rgba{10, 20, 30, 0}));
  EXPECT_EQ(PixelAt(clear.data(), 2, 1, 0), (Rgba{40, 50, 60, 0}));
}

TEST(TouchupSourcePictures, HoleFillBleedsOnePixelIntoTheBackground) {
  // 4 x 1: surface 100, surface 200, background, background.
  std::vector<uint8_t> pixels = {100, 100, 100, 255, 200, 200, 200, 255, 0, 0, 0, 7, 0, 0, 0, 7};
  const float depth[4] = {0.5f, 0.5f, 0.0f, 0.0f};
  QTV_FillDepthHoles(pixels.data(), depth, 4, 1);
  EXPECT_EQ(PixelAt(pixels.data(), 4, 0, 0), (Rgba{100, 100, 100, 255}));
  EXPECT_EQ(PixelAt(pixels.data(), 4, 2, 0), (Rgba{200, 200, 200, 7}));  // alpha kept
  EXPECT_EQ(PixelAt(pixels.data(), 4, 3, 0), (Rgba{0, 0, 0, 7}));        // no surface beside it
}

TEST(TouchupSourcePictures, SamplesAndStretching) {
  const uint8_t picture[8] = {0, 0, 0, 255, 200, 100, 50, 255};  // 2 x 1
  uint8_t out[4];
  SampleRGBABilinearClamp(out, picture, 2, 1, 1.5f, 0.5f);  // the second pixel's centre
  EXPECT_EQ((Rgba{out[0], out[1], out[2], out[3]}), (Rgba{200, 100, 50, 255}));
  SampleRGBABilinearClamp(out, picture, 2, 1, 1.0f, 0.5f);  // half way
  EXPECT_EQ((Rgba{out[0], out[1], out[2], out[3]}), (Rgba{100, 50, 25, 255}));
  SampleRGBABilinearClamp(out, picture, 2, 1, -5.0f, 9.0f);  // clamped
  EXPECT_EQ((Rgba{out[0], out[1], out[2], out[3]}), (Rgba{0, 0, 0, 255}));
  // A 1 x 1 picture fills the whole view.
  const uint8_t one[4] = {12, 34, 56, 78};
  std::vector<uint8_t> view(5 * 3 * 4, 0);
  QTV_StretchPictureOverView(one, 1, 1, view.data(), 5, 3);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(PixelAt(view.data(), 5, x, y), (Rgba{12, 34, 56, 78})) << x << "," << y;
}

TEST(TouchupSourcePictures, CheckerSquaresAndRebuildOnResize) {
  const uint8_t* p = QTV_GetCheckerBackgroundPixels(16, 8);
  ASSERT_NE(p, nullptr);
  // Without an engine the two colours are white and light grey; the lower
  // left square has the second colour.
  EXPECT_EQ(PixelAt(p, 16, 0, 0), (Rgba{204, 204, 204, 255}));
  EXPECT_EQ(PixelAt(p, 16, 3, 3), (Rgba{204, 204, 204, 255}));
  EXPECT_EQ(PixelAt(p, 16, 4, 0), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(PixelAt(p, 16, 0, 4), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(PixelAt(p, 16, 4, 4), (Rgba{204, 204, 204, 255}));
  const uint8_t* q = QTV_GetCheckerBackgroundPixels(6, 6);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(PixelAt(q, 6, 5, 0), (Rgba{255, 255, 255, 255}));
  EXPECT_EQ(QTV_GetCheckerBackgroundPixels(0, 6), nullptr);
}

// An 8 x 8 touch-up picture under a 4 x 4 dab of full weight.
struct DabScene {
  QTV_ImageMap touchup;
  std::vector<uint8_t> brush;
  std::vector<float> weights;
  QTV_OverlayDab dab;
  DabScene() {
    EnsureTables();
    touchup.SetDimensions(8, 8, 4);
    for (int32_t i = 0; i < 64; ++i) {
      uint8_t* p = touchup.GetPixels() + i * 4;
      p[0] = static_cast<uint8_t>(i * 4), p[1] = 100, p[2] = 50, p[3] = 255;
    }
    brush.assign(16 * 4, 0);
    for (int32_t i = 0; i < 16; ++i) brush[i * 4] = 255, brush[i * 4 + 3] = 255;
    weights.assign(16, 1.0f);
    dab.overlayWidth = dab.overlayHeight = 8;
    dab.touchupImage = &touchup;
    dab.brushImage = brush.data();
    dab.shapeWidth = dab.shapeHeight = 4;
    dab.dabWeights = weights.data();
  }
  Rgba At(int32_t x, int32_t y) { return PixelAt(touchup.GetPixels(), 8, x, y); }
};

TEST(TouchupDabSteps, StampHalfOutsideChangesOnlyThePixelsInside) {
  DabScene scene;
  scene.weights[0] = 0.5f;  // the stamp's lower-left pixel at half weight
  // Centre at pixel (0, 4): the stamp covers columns -2..1, rows 2..5.
  TouchupBrush_StampBrushImage_CallBack(scene.dab, -1.0f, 0.0f, -1.0f, 0.0f);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const int32_t i = y * 8 + x;
      const bool inside = x <= 1 && y >= 2 && y <= 5;
      const Rgba expected = inside ? Rgba{255, 0, 0, 255} : Rgba{i * 4, 100, 50, 255};
      EXPECT_EQ(scene.At(x, y), expected) << x << "," << y;
    }
  // A picture of another size than the overlay skips the dab.
  DabScene other;
  other.dab.overlayWidth = 16;
  TouchupBrush_StampBrushImage_CallBack(other.dab, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(other.At(4, 4), (Rgba{36 * 4, 100, 50, 255}));
}

TEST(TouchupDabSteps, SmudgeDragsFromThePreviousDab) {
  DabScene still;
  TouchupBrush_Smudge_CallBack(still.dab, 0.0f, 0.0f, 0.0f, 0.0f);
  for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(still.At(i % 8, i / 8), (Rgba{i * 4, 100, 50, 255})) << i;
  // The previous dab one pixel to the left (0.25 in normalised units over 8
  // pixels): each pixel under the dab takes its left neighbour's colour.
  DabScene moved;
  TouchupBrush_Smudge_CallBack(moved.dab, -0.25f, 0.0f, 0.0f, 0.0f);
  for (int32_t y = 2; y < 6; ++y)
    for (int32_t x = 2; x < 6; ++x) EXPECT_EQ(moved.At(x, y), (Rgba{(y * 8 + x - 1) * 4, 100, 50, 255})) << x << "," << y;
  EXPECT_EQ(moved.At(6, 3), (Rgba{(3 * 8 + 6) * 4, 100, 50, 255}));
}

// ---- The brush's pictures -----------------------------------------------------------

// Answers the info for every viewport.
class AnyViewports : public TestViewportManager {
 public:
  bool GetViewportInfo(const QTV_Viewport*, QTV_ViewportInfo& out) override {
    out = info;
    return true;
  }
};

class TouchupSourceImagesTest : public EngineScene {
 protected:
  TouchupSourceImagesTest() : EngineScene("touchup_source_images") {}
  void RegisterManagers() override {
    QTV_RegisterBrushShapeManager();
    QTV_RegisterBrushTileManager();
    QTV_RegisterMapManager();
  }
  void SetUp() override {
    EngineScene::SetUp();
    if (HasFatalFailure()) return;
    EnsureTables();
    QTV_ResetPaintFamilySettings();
    viewports_.info = QTV_ViewportInfo{8, 4, 0.5f, 2.0f};
    shapes_ = dynamic_cast<QTV_BrushShapeManager*>(engine_->managers->brushShapeManager);
    tiles_ = dynamic_cast<QTV_BrushTileManager*>(engine_->managers->brushTileManager);
    ASSERT_NE(shapes_, nullptr);
    ASSERT_NE(tiles_, nullptr);
    viewport_.SetScreenRect(0, 0, 8, 4);
    viewport_.r4s = &render_;
    render_.RenderedPixels.SetDimensions(8, 4, 4);
    render_.UnlitRenderedPixels.SetDimensions(8, 4, 3);
    for (int32_t i = 0; i < 32; ++i) {
      uint8_t* u = render_.UnlitRenderedPixels.GetPixels() + i * 3;
      u[0] = static_cast<uint8_t>(i), u[1] = 80, u[2] = 160;
    }
    render_.DepthBuffer.SetSizeAndType(8, 4, QTV_DEPTH_FLOAT);
    for (int32_t i = 0; i < 32; ++i) render_.DepthBuffer.GetDataFloat()[i] = (i % 8) == 7 ? 0.0f : 0.5f;
    shapes_->StrokeOverlay.SetDimensions(8, 4, 1);
    shapes_->StrokeOverlay.Fill(0);
  }
  void TearDown() override {
    TOverlay_Workhorse::Get().StopAndReleaseBuffers();
    viewport_.r4s = nullptr;
    QTV_ResetPaintFamilySettings();
    EngineScene::TearDown();
  }
  // Loads a 2 x 1 brush picture (red, blue).
  void LoadPicture(bool tiled) {
    const uint8_t rgba[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    ASSERT_TRUE(tiles_->SetBrushImagePixels(rgba, 2, 1, 4));
    tiles_->TileBrushTexture = tiled;
  }

  AnyViewports viewports_;
  EngineManager<QTV_ViewportManagerInterface, &QTV_Managers::viewportManager> viewportSlot_{QTV_Managers::eViewport,
                                                                                  &viewports_};
  QTV_ViewportRenderData render_;
  QTV_Viewport viewport_;
  QTV_BrushShapeManager* shapes_ = nullptr;
  QTV_BrushTileManager* tiles_ = nullptr;
};

TEST_F(TouchupSourceImagesTest, ColourEffectsPaintTheBrushColourOverAZeroedPicture) {
  for (int i = 0; i < 3; ++i) engine_->primaryPaintColour[i] = i == 1 ? 0.5f : 0.0f;
  engine_->primaryPaintColour[3] = 1.0f;
  QTV_TouchupBrush brush;
  brush.SetBlendMode(8);  // Multiply
  brush.strokeSnapshot = QTV_TakeTouchupStrokeSnapshot(brush.GetStrength());
  brush.GenerateOverlayImage(&viewport_);
  ASSERT_EQ(brush.TouchupImage.GetWidth(), 8);
  ASSERT_EQ(brush.TouchupImage.GetHeight(), 4);
  for (int32_t i = 0; i < 32; ++i)
    EXPECT_EQ(PixelAt(brush.TouchupImage.GetPixels(), 8, i % 8, i / 8), (Rgba{0, 127, 0, 255})) << i;
  // An effect that reads no colour keeps the freshly sized picture at zero.
  QTV_TouchupBrush other;
  other.SetBlendMode(39);  // Noise
  other.GenerateOverlayImage(&viewport_);
  ASSERT_EQ(other.TouchupImage.GetByteCount(), 32u * 4);
  for (uint64_t i = 0; i < other.TouchupImage.GetByteCount(); ++i) ASSERT_EQ(other.TouchupImage.GetPixels()[i], 0) << i;
  // An overlay of another size than the render writes nothing.
  shapes_->StrokeOverlay.SetDimensions(4, 4, 1);
  brush.TouchupImage.Fill(3);
  brush.GenerateColorImage(&viewport_);
  EXPECT_EQ(brush.TouchupImage.GetPixels()[0], 3);
}

TEST_F(TouchupSourceImagesTest, EraseShowsTheSecondaryColourUntilAnImageLayerExists) {
  for (int i = 0; i < 3; ++i) engine_->secondaryPaintColour[i] = i == 2 ? 1.0f : 0.25f;
  QTV_TouchupBrush brush;
  brush.SetBlendMode(45);
  brush.GenerateOverlayImage(&viewport_);
  ASSERT_EQ(brush.TouchupImage.GetWidth(), 8);
  EXPECT_EQ(PixelAt(brush.TouchupImage.GetPixels(), 8, 5, 3), (Rgba{63, 63, 255, 255}));
  // With an image layer the erased surface shows the checker.
  QTV_MapManager* maps = QTV_GetMapManager();
  ASSERT_NE(maps, nullptr);
  maps->GetImageLayerGroup()->AddMember(new QTV_MapLayer());
  brush.GenerateOverlayImage(&viewport_);
  const uint8_t* checker = QTV_GetCheckerBackgroundPixels(8, 4);
  ASSERT_NE(checker, nullptr);
  for (int32_t i = 0; i < 32; ++i)
    EXPECT_EQ(PixelAt(brush.TouchupImage.GetPixels(), 8, i % 8, i / 8), PixelAt(checker, 8, i % 8, i / 8)) << i;
  EXPECT_NE(PixelAt(checker, 8, 0, 0), PixelAt(checker, 8, 4, 0));
}

TEST_F(TouchupSourceImagesTest, StampModeTakesTheUnlitViewWithHolesFilled) {
  LoadPicture(false);
  shapes_->BrushShapeImage.SetDimensions(3, 3, 1);
  shapes_->BrushShapeImage.Fill(255);
  shapes_->OverlayValid = true;  // the overlay fits the current viewport: the shape stays
  viewports_.current = &viewport_;
  QTV_TouchupBrush brush;
  brush.SetBlendMode(8);
  ASSERT_TRUE(brush.UsesWorkhorseTouchupImages());
  EXPECT_EQ(brush.GetOverlayDabAction(), QTV_OverlayDabAction::kStamp);
  brush.GenerateStampImages(&viewport_);
  ASSERT_EQ(brush.TouchupImage.GetWidth(), 8);
  ASSERT_EQ(brush.TouchupAlphaMaskImage.GetWidth(), 8);
  EXPECT_EQ(PixelAt(brush.TouchupImage.GetPixels(), 8, 2, 1), (Rgba{10, 80, 160, 255}));
  // Column 7 has no surface: the mean of its surface neighbours (column 6).
  EXPECT_EQ(PixelAt(brush.TouchupImage.GetPixels(), 8, 7, 1), (Rgba{14, 80, 160, 255}));
  EXPECT_EQ(brush.TouchupAlphaMaskImage.GetPixels()[5], 255);
  ASSERT_EQ(brush.BrushImage.GetWidth(), shapes_->BrushShapeImage.GetWidth());
  ASSERT_EQ(brush.BrushImage.GetBytesPerPixel(), 4);
  // Every effect samples the stamped picture.
  for (int32_t effect : {0, 8, 29, 39}) {
    brush.SetBlendMode(effect);
    EXPECT_EQ(brush.GetBrushTileImage(), &brush.TouchupImage) << effect;
  }
  // Without the unlit view: the box, and no touch-up picture built.
  render_.UnlitRenderedPixels.SetDimensions(0, 0, 3);
  QTV_TouchupBrush bare;
  bare.SetBlendMode(8);
  bare.GenerateStampImages(&viewport_);
  EXPECT_EQ(bare.TouchupImage.GetPixels(), nullptr);
}

TEST_F(TouchupSourceImagesTest, EachEffectPaintsFromItsPicture) {
  QTV_TouchupBrush brush;
  struct Case {
    int32_t effect;
    bool picture;  // the brush picture (else TouchupImage or none)
    bool none;
  } cases[] = {{0, true, false}, {8, true, false}, {45, true, false}, {39, false, true}, {40, false, true},
               {4, false, false}, {44, false, false}};
  LoadPicture(true);
  for (const Case& c : cases) {
    brush.SetBlendMode(c.effect);
    QTV_ImageMap* expected = c.none ? nullptr : (c.picture ? tiles_->GetBrushImage() : &brush.TouchupImage);
    EXPECT_EQ(brush.GetBrushTileImage(), expected) << c.effect;
  }
  // Without a touch-up renderer the render-reading effects get none.
  brush.SetBlendMode(41);
  EXPECT_EQ(brush.GetBrushTileImage(), nullptr);
  // The eraser never applies the brush picture.
  QTV_EraserBrush eraser;
  eraser.SetBlendMode(45);
  EXPECT_EQ(eraser.GetBrushTileImage(), nullptr);
}

TEST_F(TouchupSourceImagesTest, SmudgeRendersAtTheStencilsSize) {
  viewports_.info = QTV_ViewportInfo{640, 320, 0.5f, 2.0f};
  QTV_TouchupBrush brush;
  int32_t width = 0, height = 0, expectedWidth = 0, expectedHeight = 0;
  brush.SetBlendMode(3);
  brush.GetOverlayBufferSize(&viewport_, width, height);
  QTV_GetStencilBufferSize(viewports_.info, &brush, expectedWidth, expectedHeight);
  EXPECT_EQ(width, expectedWidth);
  EXPECT_EQ(height, expectedHeight);
  brush.SetBlendMode(8);
  brush.GetOverlayBufferSize(&viewport_, width, height);
  QTV_ComputeTouchupOverlaySize(640, 320, 1.0f, expectedWidth, expectedHeight);
  EXPECT_EQ(width, expectedWidth);
  EXPECT_EQ(height, expectedHeight);
}

// A brush stamping its picture through the overlay worker.
class StampingBrush : public QTV_TouchupBrush {
 public:
  bool UsesWorkhorseTouchupImages() override { return true; }
};

TEST_F(TouchupSourceImagesTest, TheWorkerStampsThePictureAfterEachDab) {
  viewports_.info = QTV_ViewportInfo{64, 32, 0.5f, 2.0f};
  shapes_->BrushShapeImage.SetDimensions(3, 3, 1);
  shapes_->BrushShapeImage.Fill(255);
  StampingBrush brush;
  brush.SetDensity(1.0f);
  brush.TouchupImage.SetDimensions(64, 32, 4);
  brush.TouchupImage.Fill(20);
  brush.TouchupAlphaMaskImage.SetDimensions(64, 32, 1);
  brush.BrushImage.SetDimensions(3, 3, 4);
  for (int32_t i = 0; i < 9; ++i) {
    uint8_t* p = brush.BrushImage.GetPixels() + i * 4;
    p[0] = 200, p[1] = 20, p[2] = 20, p[3] = 255;
  }
  TOverlay_Workhorse& worker = TOverlay_Workhorse::Get();
  ASSERT_TRUE(worker.Start(&brush, &viewport_));
  // At full density the last dab is left to the picture pass: two points.
  worker.AddPoint(&brush, QTV_OverlayPoint{0.0f, 0.0f, 1.0f, 0});
  worker.AddPoint(&brush, QTV_OverlayPoint{0.25f, 0.0f, 1.0f, 1});
  worker.FinishAndWait();
  QTV_ImageMap overlay;
  ASSERT_TRUE(worker.GetOverlayAlpha(&overlay, nullptr, &brush.TouchupImage, &brush.TouchupAlphaMaskImage, nullptr,
                                     true));
  int32_t stamped = 0;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const Rgba p = PixelAt(brush.TouchupImage.GetPixels(), 64, x, y);
      const bool under = overlay.GetPixels()[y * 64 + x] != 0;
      if (under) {
        ++stamped;
        EXPECT_GT(p[0], 20) << x << "," << y;
        EXPECT_EQ(p[3], 20) << x << "," << y;  // alpha untouched
      } else {
        EXPECT_EQ(p, (Rgba{20, 20, 20, 20})) << x << "," << y;
      }
    }
  EXPECT_GE(stamped, 9);
}

}  // namespace
