/*
 * Checks the pixels that software renders leave for the brush tile, resolution and image plane
 * views, and how touch-up renders are held back and reported. The fixture plugs its own brush tile
 * and touch-up managers into the shared registry, and tests look them up there to read their
 * counters. A view test adds a quad, aims the camera with QuadView, renders through
 * RenderSoftware, which waits for the render thread, and then reads single pixels. The settings
 * and heat colour tests at the end draw nothing.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "managers/QTV_TouchupRenderManagerInterface.h"
#include "rasterizer/QTV_BrushTileMapping.h"
#include "render/renderer/renderer_scene.h"
#include "renderer/QTV_RenderManager.h"
#include "renderer/QTV_RendererNodes.h"
#include "renderer/QTV_RendererRasterizers.h"

namespace {

// A brush tile manager whose tiling maps a point's x and y straight to brush
// coordinates and whose brush picture is one colour.
class FlatBrushTiles : public QTV_BrushTileManagerInterface, public QTV_BrushTileMapping {
 public:
  FlatBrushTiles() {
    colour.SetDimensions(8, 8, 3);
    // The commas join the three channel writes into one statement, so the loop needs no braces: 8
    // x 8 = 64 pixels of 3 bytes.
    for (int i = 0; i < 64; ++i) colour.GetPixels()[i * 3] = 10, colour.GetPixels()[i * 3 + 1] = 20, colour.GetPixels()[i * 3 + 2] = 30;
    alpha.SetDimensions(8, 8, 1);
    std::memset(alpha.GetPixels(), 255, 64);
  }
  void SetupForViewport(QTV_Viewport*) override { ++setups; }
  QTV_BrushTileMap GetTileMap() const override {
    QTV_BrushTileMap map;
    map.directMapping = true;
    return map;
  }
  // Goes through GetTileMap, so a caller that takes the map and one that maps point by point get
  // the same brush coordinates.
  void MapPoint(QTV_Viewport*, float out[3], const float point[3], const float reference[3]) override {
    GetTileMap().MapPoint(out, point, reference);
  }
  QTV_ImageMap* GetBrushColorImage() override { return &colour; }
  QTV_ImageMap* GetBrushAlphaImage() override { return &alpha; }

  QTV_ImageMap colour, alpha;
  int setups = 0;
};

// Counts the finish notices, which lets a test tell a pending notice from a delivered one and one
// delivery from two.
class CountingTouchupManager : public QTV_TouchupRenderManagerInterface {
 public:
  void OnTouchupRenderFinished() override { ++finished; }
  int finished = 0;
};

class RendererViewsTest : public RendererScene {
 protected:
  void RegisterManagers() override {
    // The base registers first, so the two factories below are the last ones set for their slots.
    RendererScene::RegisterManagers();
    QTV_Managers::SetFactory(QTV_Managers::eBrushTile, [](QTV_Managers& registry) -> QTV_Manager* {
      auto* manager = new FlatBrushTiles;
      // The registry's typed pointer is filled here as well as returning the manager, so both ways
      // of reaching it lead to one object.
      registry.brushTileManager = manager;
      return manager;
    });
    QTV_Managers::SetFactory(QTV_Managers::eTouchupRender,
                             [](QTV_Managers&) -> QTV_Manager* { return new CountingTouchupManager; });
  }
  void TearDown() override {
    // Factories are set through static calls and would outlast this fixture, so both slots are
    // cleared before the base tears down.
    QTV_Managers::SetFactory(QTV_Managers::eBrushTile, nullptr);
    QTV_Managers::SetFactory(QTV_Managers::eTouchupRender, nullptr);
    RendererScene::TearDown();
  }
};

TEST_F(RendererViewsTest, BrushTileViewShowsTheBrushThroughTheTiling) {
  AddObject("quad", Quad());
  auto& tiles = *dynamic_cast<FlatBrushTiles*>(QTV_Managers::Find(QTV_Managers::eBrushTile));
  QTV_ViewportRenderData data;
  QTV_Renderer4 renderer;
  RenderSoftware(renderer, QuadView(data, 7));
  EXPECT_GE(tiles.setups, 1);
  // The quad begins at the view's middle, x = 32: pixel 40 lies on it and must show the brush
  // colour opaque, while pixel 10 lies left of it and keeps alpha 0.
  const uint8_t* p = Pixel(data, 40, 20);
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 30);
  EXPECT_EQ(p[3], 255);
  EXPECT_EQ(Pixel(data, 10, 20)[3], 0);
}

TEST_F(RendererViewsTest, BrushTilePreviewIsASoftwareRenderOfTheCamera) {
  AddObject("quad", Quad());
  QTV_ViewportRenderData view;
  // Mode 4 does not reach the preview, which is handed the camera alone; the brush colour below
  // therefore comes from the preview's own choice of view.
  QuadView(view, 4);
  QTV_ImageMap preview;
  ASSERT_TRUE(QTV_RenderManagerInterface::Get().RenderBrushTilePreview(&view.Camera, preview));
  ASSERT_EQ(preview.GetWidth(), 64);
  ASSERT_EQ(preview.GetBytesPerPixel(), 4);
  const uint8_t* p = preview.GetPixels() + (20 * 64 + 40) * 4;
  EXPECT_EQ(p[0], 10);
  EXPECT_EQ(p[3], 255);
  QTV_Viewport empty;
  // A viewport without area has no pixels to draw, and the call must report that by returning
  // false.
  empty.SetScreenRect(0, 0, 0, 0);
  EXPECT_FALSE(QTV_RenderManagerInterface::Get().RenderBrushTilePreview(&empty, preview));
}

TEST_F(RendererViewsTest, ResolutionVisualizerCodesTheTexelUnderEachPixel) {
  QTV_Object* quad = AddObject("quad", Quad());
  GiveMaterial(quad, SolidSource(100, 100, 1, 2, 3));
  QTV_ViewportRenderData data;
  QTV_Renderer4 renderer;
  RenderSoftware(renderer, QuadView(data, 8));
  // Pixel (40, 10): u = 8.5 / 64, v = 10.5 / 64 (the quad reaches past the right edge).
  uint8_t expected[3];
  // The expected colour is computed without the material's pixels, from the map size and the
  // position: 8.5 / 64 x 100 = 13.3 and 10.5 / 64 x 100 = 16.4, a point inside texel (13, 16).
  MapFilter_ResolutionVisualizer::Sample(expected, nullptr, 100, 100, 8.5f / 64.0f, 10.5f / 64.0f);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(Pixel(data, 40, 10)[c], expected[c]) << c;
  EXPECT_EQ(Pixel(data, 40, 10)[3], 255);
}

TEST_F(RendererViewsTest, ImagePlaneSeenFromBehindOnlyWhenDoubleSided) {
  MeshData back = Quad();
  // Reversing the corner order turns the quad's face away from the camera; the texture corners are
  // reversed in step with it.
  back.polygons = {{0, 3, 2, 1}};
  back.polygonUVs = {{0, 3, 2, 1}};
  QTV_Object* plane = AddObject("plane", back);
  plane->GetMesh()->ReferenceObject = true;
  GiveMaterial(plane, SolidSource(2, 2, 5, 6, 7));
  QTV_ViewportRenderData data;
  QTV_Renderer4 renderer;
  RenderSoftware(renderer, QuadView(data, 8));  // image planes draw their own way in any mode
  EXPECT_EQ(Pixel(data, 40, 20)[3], 0);
  plane->RenderDoubleSided = true;
  // The same data is rendered again with its camera unchanged, so the double-sided flag alone
  // accounts for the plane appearing.
  RenderSoftware(renderer, data);
  EXPECT_EQ(Pixel(data, 40, 20)[0], 5);
  EXPECT_EQ(Pixel(data, 40, 20)[3], 255);
}

TEST_F(RendererViewsTest, TouchupRenderEndReachesTheToolsOnTheIdlePass) {
  AddObject("quad", Quad());
  QTV_RenderManagerInterface& render = QTV_RenderManagerInterface::Get();
  QTV_Renderer4* renderer = render.CreateTouchupRenderer();
  QTV_ViewportRenderData* data = render.CreateTouchupRenderData();
  // These are assertions that end the test, because both pointers are dereferenced below.
  ASSERT_NE(renderer, nullptr);
  ASSERT_NE(data, nullptr);
  RenderSoftware(*renderer, QuadView(*data, 10));
  auto& touchup = *dynamic_cast<CountingTouchupManager*>(QTV_Managers::Find(QTV_Managers::eTouchupRender));
  // RenderSoftware has already waited for the thread, so a count of 0 means the notice is pending,
  // not that the render is still running.
  EXPECT_EQ(touchup.finished, 0);  // not on the render thread
  render.OnIdle();
  EXPECT_EQ(touchup.finished, 1);
  // A second idle pass finds nothing pending; a notice left in place would be counted again here.
  render.OnIdle();
  EXPECT_EQ(touchup.finished, 1);
  // A reader of the render runs the pending notice itself, once.
  RenderSoftware(*renderer, QuadView(*data, 10));
  EXPECT_TRUE(render.RunPendingTouchupRenderNotice());
  EXPECT_EQ(touchup.finished, 2);
  EXPECT_FALSE(render.RunPendingTouchupRenderNotice());
  render.OnIdle();
  EXPECT_EQ(touchup.finished, 2);
  render.DestroyTouchupRenderer(renderer);
  render.DestroyTouchupRenderData(data);
}

TEST_F(RendererViewsTest, AHeldTouchupRendererStartsTheWaitingRenderAtTheLastRelease) {
  AddObject("quad", Quad());
  QTV_TouchupRenderer renderer;
  QTV_ViewportRenderData data;
  renderer.Hold();
  // Holds nest: two of them need two releases before a render may start.
  renderer.Hold();
  EXPECT_TRUE(renderer.IsHeld());
  RenderSoftware(renderer, QuadView(data, 10));
  EXPECT_EQ(data.RenderedPixels.GetWidth(), 0);  // painting still reads the old picture
  EXPECT_FALSE(renderer.IsRenderInProgress());
  renderer.Release();
  // Waiting here makes the next check meaningful: a render wrongly started by the first release
  // would have finished and set the width to 64.
  renderer.WaitForRenderThread();
  EXPECT_EQ(data.RenderedPixels.GetWidth(), 0);
  // No new render call is made; the request kept since the hold is what fills the picture now.
  renderer.Release();
  renderer.WaitForRenderThread();
  EXPECT_FALSE(renderer.IsHeld());
  EXPECT_EQ(data.RenderedPixels.GetWidth(), 64);
  renderer.Release();  // an unmatched release changes nothing
  EXPECT_FALSE(renderer.IsHeld());
  RenderSoftware(renderer, QuadView(data, 10));  // not held: at once
  EXPECT_EQ(data.RenderedPixels.GetWidth(), 64);
}

TEST_F(RendererViewsTest, RenderManagerSettingsAndDefaults) {
  QTV_RenderManager* manager = QTV_RenderManager::GetRenderManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_FLOAT_EQ(manager->RenderQuality, 0.8f);
  EXPECT_TRUE(manager->RenderColorMaps);
  EXPECT_FALSE(manager->RenderMixColors);
  EXPECT_FALSE(manager->IsViewDependent());
  // The three values set here differ from the defaults, so the checks after the reset cannot pass
  // unless it really writes them.
  manager->RenderQuality = 0.1f;
  manager->RenderDoubleSided = true;
  manager->GlobalBumpStrength = -3.0f;
  // Reading through the interface a flag set on the concrete manager shows that both give access
  // to the same setting.
  EXPECT_TRUE(QTV_RenderManagerInterface::Get().GetRenderDoubleSided());
  manager->ResetToDefaults();
  EXPECT_FLOAT_EQ(manager->RenderQuality, 0.8f);
  EXPECT_FALSE(manager->RenderDoubleSided);
  EXPECT_FLOAT_EQ(manager->GlobalBumpStrength, 1.0f);
}

TEST(HeatColors, BlueToRed) {
  // 0 and 255 are the two ends of the scale; component 0 is red and 2 is blue. Green near 0 at the
  // hot end rules out a scale that finishes in yellow or white.
  const float* cold = QTV_HeatColor(0);
  const float* hot = QTV_HeatColor(255);
  EXPECT_GT(cold[2], cold[0]);
  EXPECT_GT(hot[0], hot[2]);
  EXPECT_NEAR(hot[1], 0.0f, 1e-5f);
}

}  // namespace
