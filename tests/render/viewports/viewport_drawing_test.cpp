// The drawing entry under a headless GL context: the drawing kind and path
// chosen for a viewport, the main-viewport-only quick render and the picture cache.
#include <gtest/gtest.h>

#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "qtv_gl_test_context.h"
#include "qtv_test_managers.h"
#include "render/render_support.h"
#include "render/viewports/viewport_scene.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_ViewportRenderData.h"

namespace {

class ViewportDrawingTest : public ViewportScene {
 protected:
  void SetUp() override {
    ViewportScene::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(gl_.IsCurrent());
    EnsureMathTables();
    AddObject("Quad", Quad());
    viewports_->SetCanvasSize(64, 64);
    viewports_->SetViewportConfiguration(4);
    viewports_->RestoreViewportLayout(false);
    viewports_->OnAllViewportsChanged();
  }

  void TearDown() override {
    QTV_SetCurrentViewportView(nullptr);
    CurrentViewportMatrix = nullptr;
    ViewportScene::TearDown();
  }

  // Draws the viewport as the canvas would in a new paint.
  int32_t Draw(int32_t n) {
    ++engine_->repaintCounter;
    QTV_Viewport* v = viewports_->GetViewport(n);
    glViewport(v->ScreenX, 64 - v->ScreenY - v->ScreenHeight, v->ScreenWidth, v->ScreenHeight);
    return viewports_->DrawViewport(v);
  }

  QTV_ViewportRenderData& Data(int32_t n) { return *viewports_->GetRenderData(viewports_->GetViewport(n)); }

  QTV_GLTestContext gl_{64, 64};
};

TEST_F(ViewportDrawingTest, DisplayModesChooseTheDrawingKindAndPath) {
  struct Case {
    int32_t displayMode;
    int32_t renderMode;
    int32_t path;
  } cases[] = {{3, 11, QTV_ViewportRenderData::kSoftwarePath}, {1, 1, QTV_ViewportRenderData::kOpenGLPath},
               {2, 2, QTV_ViewportRenderData::kOpenGLPath},    {5, 5, QTV_ViewportRenderData::kOpenGLPath},
               {0, 4, QTV_ViewportRenderData::kOpenGLPath},    {9, 4, QTV_ViewportRenderData::kOpenGLPath}};
  QTV_Viewport* v = viewports_->GetViewport(0);
  for (const Case& c : cases) {
    v->DisplayMode = c.displayMode;
    v->RaiseRedrawLevel(2);
    EXPECT_EQ(Draw(0), QTV_ViewportManager::kRendered) << c.displayMode;
    EXPECT_EQ(Data(0).RenderMode, c.renderMode) << c.displayMode;
    EXPECT_EQ(Data(0).RenderPath, c.path) << c.displayMode;
  }
  // While the view moves, the material maps take the GL path.
  v->DisplayMode = 3;
  viewports_->navigating = true;
  EXPECT_EQ(Draw(0), QTV_ViewportManager::kRendered);
  EXPECT_EQ(Data(0).RenderPath, QTV_ViewportRenderData::kOpenGLPath);
  viewports_->navigating = false;
}

// A software picture is kept by its render data: the cache takes it without
// copying the canvas into tiles, and a cached draw shows it pixel for pixel.
TEST_F(ViewportDrawingTest, CachedSoftwarePictureIsDrawnFromTheRenderDataPixelForPixel) {
  QTV_Viewport* v = viewports_->GetViewport(0);
  v->DisplayMode = 3;
  v->RaiseRedrawLevel(2);
  QTV_Renderer4::SetCanvasClientHeight(64);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(Draw(0), QTV_ViewportManager::kRendered);
  ASSERT_EQ(Data(0).RenderPath, QTV_ViewportRenderData::kSoftwarePath);
  glFinish();
  const int32_t y = 64 - v->ScreenY - v->ScreenHeight;
  const std::vector<unsigned char> rendered = gl_.ReadRGBA(v->ScreenX, y, v->ScreenWidth, v->ScreenHeight);
  ASSERT_TRUE(v->HasCachedImage());
  EXPECT_TRUE(v->ImageCache.tiles->empty()) << "no copy of the canvas";

  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(Draw(0), QTV_ViewportManager::kDrawnFromCache);
  glFinish();
  EXPECT_EQ(gl_.ReadRGBA(v->ScreenX, y, v->ScreenWidth, v->ScreenHeight), rendered);
  QTV_Renderer4::SetCanvasClientHeight(0);
}

TEST_F(ViewportDrawingTest, QuickRenderShowsInTheMainViewportOnly) {
  viewports_->specialDisplayMode = 3;
  viewports_->GetViewport(1)->DisplayMode = 2;
  viewports_->GetViewport(1)->ClearShadingFlags(QTV_Viewport::kUseViewportDefault);
  Draw(0);
  EXPECT_EQ(Data(0).RenderMode, 9);
  EXPECT_FALSE(Data(0).UseDisplayLists);
  Draw(1);
  EXPECT_EQ(Data(1).RenderMode, 2);
  viewports_->specialDisplayMode = 0;
}

TEST_F(ViewportDrawingTest, AnUnchangedPictureComesFromTheCache) {
  QTV_Viewport* v = viewports_->GetViewport(0);
  v->RaiseRedrawLevel(2);
  EXPECT_EQ(Draw(0), QTV_ViewportManager::kRendered);
  EXPECT_EQ(v->RedrawLevel, 0);
  EXPECT_TRUE(v->HasCachedImage());
  EXPECT_EQ(Draw(0), QTV_ViewportManager::kDrawnFromCache);
  // A moving view renders again and keeps the redraw level.
  viewports_->navigating = true;
  v->RaiseRedrawLevel(1);
  EXPECT_EQ(Draw(0), QTV_ViewportManager::kRendered);
  EXPECT_EQ(v->RedrawLevel, 1);
  viewports_->navigating = false;
  // A partial change keeps the pixels.
  EXPECT_EQ(Draw(0), QTV_ViewportManager::kRendered);
  EXPECT_NE(Data(0).Flags & QTV_ViewportRenderData::kChangedNodesOnly, 0u);
  // A viewport without area is not drawn.
  v->SetScreenRect(0, 0, 0, 10);
  EXPECT_EQ(viewports_->DrawViewport(v), QTV_ViewportManager::kDrawnNothing);
}

TEST_F(ViewportDrawingTest, OverlaysDrawTheOriginAxesAndLeaveTheMatrixStacks) {
  ShowOrigin = true;
  QTV_Viewport* v = viewports_->GetViewport(0);
  GLint before = 0, after = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &before);
  viewports_->DrawViewportOverlays(v);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
  EXPECT_EQ(before, after);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ShowOrigin = false;
}

// With a paint brush current, drawing a view starts the copies of the maps a
// stroke can paint into their work buffers, so that the next press finds
// them made; with another tool nothing is copied.
class PaintingTools : public QTV_ToolManagerInterface {
 public:
  bool IsPaintBrushCurrent() override { return painting; }
  static inline bool painting = true;
};

class ViewportDrawingMapBufferTest : public ViewportDrawingTest {
 protected:
  void RegisterManagers() override {
    ViewportDrawingTest::RegisterManagers();
    QTV_RegisterMapManager();
    QTV_Managers::SetFactory(QTV_Managers::eTool, [](QTV_Managers&) -> QTV_Manager* { return new PaintingTools; });
  }
};

TEST_F(ViewportDrawingMapBufferTest, DrawingAViewPreparesThePaintTargetsWorkBuffers) {
  QTV_MapManager* maps = QTV_GetMapManager();
  ASSERT_NE(maps, nullptr);
  QTV_MaterialMapSource* map = maps->CreateMapSource();
  map->SetDimensions(16, 8, 3);
  for (int32_t i = 0; i < 16 * 8 * 3; ++i) map->GetPixels()[i] = static_cast<uint8_t>(i);
  map->SetPaintTarget(true);
  QTV_Viewport* v = viewports_->GetViewport(0);
  for (bool painting : {false, true}) {
    SCOPED_TRACE(painting ? "paint brush" : "another tool");
    PaintingTools::painting = painting;
    v->RaiseRedrawLevel(2);
    ASSERT_EQ(Draw(0), QTV_ViewportManager::kRendered);
    QTV_ImageMap* buffer = maps->GetMapBuffer(map, true);
    if (!painting) {
      EXPECT_EQ(buffer, nullptr);
      continue;
    }
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->GetByteCount(), map->GetByteCount());
    EXPECT_EQ(std::memcmp(buffer->GetPixels(), map->GetPixels(), map->GetByteCount()), 0);
  }
  maps->StopMapBufferWork();
}

}  // namespace
