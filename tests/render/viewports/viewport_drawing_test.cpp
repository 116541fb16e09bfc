// The drawing entry under a headless GL context: the drawing kind and path
// chosen for a viewport, the main-viewport-only quick render and the picture cache.
#include <gtest/gtest.h>

#include "graphics/QTV_GL_Draw.h"
#include "layers/QTV_LayerManager.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "qtv_gl_test_context.h"
#include "qtv_test_managers.h"
#include "render/render_support.h"
#include "render/viewports/viewport_scene.h"
#include "renderer/QTV_RenderPathChoice.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "utilities/QTV_UtilityManager.h"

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
  // While the view moves behind a software rasteriser (the headless
  // context is one), the material maps stay on the software path and the
  // shaded kinds go to it; without the drawing kind of its own (the display
  // group flash) a view stays on GL.
  ASSERT_TRUE(QTV_IsCurrentGLSoftwareRasterizer()) << glGetString(GL_RENDERER);
  viewports_->navigating = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.displayMode);
    v->DisplayMode = c.displayMode;
    EXPECT_EQ(Draw(0), QTV_ViewportManager::kRendered);
    EXPECT_EQ(Data(0).RenderMode, c.renderMode);
    EXPECT_EQ(Data(0).RenderPath, QTV_ViewportRenderData::kSoftwarePath);
    // The painting tools' unlit colours and light map are kept for the maps' view only.
    EXPECT_EQ(Data(0).KeepUnlitAndShade, c.displayMode == 3);
  }
  v->DisplayMode = 4;
  viewports_->displayGroupFlash = true;
  EXPECT_EQ(Draw(0), QTV_ViewportManager::kRendered);
  EXPECT_EQ(Data(0).RenderMode, 1);
  EXPECT_EQ(Data(0).RenderPath, QTV_ViewportRenderData::kOpenGLPath);
  viewports_->displayGroupFlash = false;
  viewports_->navigating = false;
}

TEST(ViewportRenderPathChoice, SoftwareRasterizersAreKnownByTheirRendererNames) {
  struct Case {
    const char* name;
    bool software;
  } cases[] = {{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
               {"Gallium 0.4 on softpipe", true},
               {"Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)", true},
               {"Software Rasterizer", true},
               {"Mesa DRI swrast", true},
               {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
               {"LLVMPIPE", true},
               {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
               {"AMD Radeon RX 6800 (navi21, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
               {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
               {"", false},
               {nullptr, false}};
  for (const Case& c : cases)
    EXPECT_EQ(QTV_IsSoftwareRasterizerName(c.name), c.software) << (c.name ? c.name : "(none)");
}

// The material maps, the brush tile and the resolution view draw on the
// software path when still and while moving behind a software rasteriser;
// through a hardware driver a moving view takes GL. The shaded kinds (display
// group colours, material colours, shiny grey, concave shading) are GL's when
// still and the software path's while moving behind a software rasteriser.
// The hot selection and the quick render are GL's.
TEST(ViewportRenderPathChoice, ThePathByDrawingKindMotionAndDriver) {
  constexpr int32_t kSoft = QTV_ViewportRenderData::kSoftwarePath, kGL = QTV_ViewportRenderData::kOpenGLPath;
  struct Case {
    int32_t mode;
    int32_t still, movingSoftware, movingHardware;
    bool shaded;
  } cases[] = {{11, kSoft, kSoft, kGL, false}, {7, kSoft, kSoft, kGL, false}, {8, kSoft, kSoft, kGL, false},
               {1, kGL, kSoft, kGL, true},     {2, kGL, kSoft, kGL, true},    {4, kGL, kSoft, kGL, true},
               {5, kGL, kSoft, kGL, true},     {6, kGL, kGL, kGL, false},     {9, kGL, kGL, kGL, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    for (bool software : {false, true}) EXPECT_EQ(QTV_ChooseRenderPath(c.mode, false, software), c.still);
    EXPECT_EQ(QTV_ChooseRenderPath(c.mode, true, true), c.movingSoftware);
    EXPECT_EQ(QTV_ChooseRenderPath(c.mode, true, false), c.movingHardware);
    EXPECT_EQ(QTV_IsShadedRenderMode(c.mode), c.shaded);
  }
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

// A software render draws only the changed nodes over the picture its
// render data holds; after a GL picture (a drag's first step over a shaded
// view) or one of another kind it draws every node.
TEST_F(ViewportDrawingTest, ASoftwareStepAfterAnotherPathsPictureDrawsEverything) {
  QTV_Viewport* v = viewports_->GetViewport(0);
  struct Case {
    int32_t displayMode;
    bool navigating;
    bool changedOnly;
  } steps[] = {{3, true, false}, {3, true, true}, {4, false, true},
               {4, true, false}, {4, true, true}, {3, true, false}};
  for (const Case& c : steps) {
    SCOPED_TRACE(std::to_string(c.displayMode) + (c.navigating ? " moving" : " still"));
    v->DisplayMode = c.displayMode;
    viewports_->navigating = c.navigating;
    v->ClearRedrawLevel();
    v->RaiseRedrawLevel(1);
    ASSERT_EQ(Draw(0), QTV_ViewportManager::kRendered);
    EXPECT_EQ(Data(0).ChangedNodesOnly(), c.changedOnly);
  }
  viewports_->navigating = false;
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

// The canvas's fill under a viewport (here magenta, over a canvas cleared
// to another colour each frame) is left out where a software picture of the
// whole viewport goes over it, and the pixels are those of the frame drawn
// with the fill; any other drawing gets the fill first.
class ViewportUnderlayTest : public ViewportDrawingTest {
 protected:
  void SetUp() override {
    ViewportDrawingTest::SetUp();
    QTV_Renderer4::SetCanvasClientHeight(64);
  }
  void TearDown() override {
    QTV_Renderer4::SetCanvasClientHeight(0);
    ViewportDrawingTest::TearDown();
  }

  // Draws viewport 0 over a canvas cleared to `clear`, as the canvas does,
  // with the GL viewport moved by `portShift` pixels; answers how many times
  // the fill was drawn, the pixels of the viewport in `pixels`.
  int32_t DrawOverFill(const float (&clear)[3], int32_t portShift, std::vector<unsigned char>& pixels) {
    ++engine_->repaintCounter;
    QTV_Viewport* v = viewports_->GetViewport(0);
    const int32_t y = 64 - v->ScreenY - v->ScreenHeight;
    glViewport(v->ScreenX + portShift, y, v->ScreenWidth, v->ScreenHeight);
    glClearColor(clear[0], clear[1], clear[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    int32_t fills = 0;
    drawn_ = viewports_->DrawViewport(v, [&] {
      ++fills;
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      glPushMatrix();
      glLoadIdentity();
      glDisable(GL_TEXTURE_2D);
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_LIGHTING);
      glDisable(GL_BLEND);
      glColor3ub(255, 0, 255);
      glBegin(GL_QUADS);
      glVertex2f(-1.0f, -1.0f);
      glVertex2f(1.0f, -1.0f);
      glVertex2f(1.0f, 1.0f);
      glVertex2f(-1.0f, 1.0f);
      glEnd();
      PopViewportMatrices();
    });
    if (v->ScreenWidth > 0 && v->ScreenHeight > 0)
      pixels = gl_.ReadRGBA(v->ScreenX, y, v->ScreenWidth, v->ScreenHeight);
    return fills;
  }

  int32_t drawn_ = -1;  // what the last DrawOverFill's drawing answered
};

TEST_F(ViewportUnderlayTest, AWholeSoftwarePictureLeavesOutTheFillUnderItWithTheSamePixels) {
  QTV_Viewport* v = viewports_->GetViewport(0);
  const float blue[3] = {0, 0, 1}, red[3] = {1, 0, 0};
  GLint depth = 0, depthAfter = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);

  // The first software render makes its picture buffer: the fill goes under it.
  v->DisplayMode = 3;
  v->RaiseRedrawLevel(2);
  std::vector<unsigned char> filled, skipped;
  EXPECT_EQ(DrawOverFill(blue, 0, filled), 1);
  ASSERT_EQ(Data(0).RenderPath, QTV_ViewportRenderData::kSoftwarePath);
  // The same picture again, its buffer made: no fill, the same pixels.
  v->RaiseRedrawLevel(2);
  EXPECT_EQ(DrawOverFill(red, 0, skipped), 0);
  ASSERT_EQ(Data(0).RenderPath, QTV_ViewportRenderData::kSoftwarePath);
  EXPECT_EQ(skipped, filled);
  // A moving view (software as well behind this rasteriser) likewise.
  viewports_->navigating = true;
  v->RaiseRedrawLevel(1);
  EXPECT_EQ(DrawOverFill(blue, 0, skipped), 0);
  EXPECT_EQ(skipped, filled);
  viewports_->navigating = false;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
  EXPECT_EQ(depthAfter, depth);

  // Drawings that do not cover every pixel of the GL viewport with a
  // software picture get the fill, once, before them.
  struct Case {
    const char* name;
    int32_t displayMode;
    int32_t redrawLevel;
    int32_t portShift;
    int32_t result;
  } cases[] = {
      {"GL path", 1, 2, 0, QTV_ViewportManager::kRendered},
      {"software picture beside the GL viewport", 3, 2, 8, QTV_ViewportManager::kRendered},
      {"picture cache", 3, 0, 0, QTV_ViewportManager::kDrawnFromCache},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v->DisplayMode = c.displayMode;
    v->ClearRedrawLevel();
    if (c.redrawLevel > 0) v->RaiseRedrawLevel(c.redrawLevel);
    std::vector<unsigned char> pixels;
    EXPECT_EQ(DrawOverFill(blue, c.portShift, pixels), 1);
    EXPECT_EQ(drawn_, c.result);
  }
  // A viewport without area draws nothing but its fill.
  v->SetScreenRect(0, 0, 0, 10);
  std::vector<unsigned char> none;
  EXPECT_EQ(DrawOverFill(blue, 0, none), 1);
  EXPECT_EQ(drawn_, QTV_ViewportManager::kDrawnNothing);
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

// The maps' image layers are composited once a paint, by the first textured
// view: the other views of that paint do not walk the maps again, the next
// paint does.
class ViewportDrawingLayersTest : public ViewportDrawingTest {
 protected:
  void RegisterManagers() override {
    ViewportDrawingTest::RegisterManagers();
    QTV_RegisterMapManager();
    QTV_RegisterLayerManager();
    QTV_RegisterUtilityManager();
  }
  // The viewport drawn in the paint under way (the counter not advanced).
  int32_t DrawInThisPaint(int32_t n) {
    QTV_Viewport* v = viewports_->GetViewport(n);
    v->RaiseRedrawLevel(2);
    glViewport(v->ScreenX, 64 - v->ScreenY - v->ScreenHeight, v->ScreenWidth, v->ScreenHeight);
    return viewports_->DrawViewport(v);
  }
};

TEST_F(ViewportDrawingLayersTest, TheLayersAreCompositedOnceAPaintForEveryTexturedView) {
  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_LayerManager* layers = QTV_LayerManager::GetActive();
  ASSERT_NE(maps, nullptr);
  ASSERT_NE(layers, nullptr);
  QTV_MaterialMapSource* map = maps->CreateMapSource();
  map->SetDimensions(16, 16, 3);
  map->ClearToColorRGBA(1, 0, 0, 1);
  layers->CreateNewImageLayer();
  map->ResetTileGrid();
  ASSERT_EQ(map->GetPendingTileCount(), QTV_MaterialMapSource::kTileCount);
  for (int32_t n = 0; n < QTV_ViewportManager::kViewportCount; ++n) viewports_->GetViewport(n)->SetDisplayMode(3);

  ++engine_->repaintCounter;
  ASSERT_EQ(DrawInThisPaint(0), QTV_ViewportManager::kRendered);
  EXPECT_EQ(map->GetPendingTileCount(), 0) << "the first textured view composites the layers";
  // Made pending again within the paint: the paint's later views leave it.
  map->ResetTileGrid();
  for (int32_t n = 1; n < QTV_ViewportManager::kViewportCount; ++n) {
    ASSERT_EQ(DrawInThisPaint(n), QTV_ViewportManager::kRendered) << "view " << n;
    EXPECT_EQ(map->GetPendingTileCount(), QTV_MaterialMapSource::kTileCount) << "view " << n;
  }
  // The next paint composites again, from whichever view it draws first.
  ++engine_->repaintCounter;
  ASSERT_EQ(DrawInThisPaint(2), QTV_ViewportManager::kRendered);
  EXPECT_EQ(map->GetPendingTileCount(), 0);
}

// A moving view records no display list (the first step of a drag would pay
// for every node's); the next still picture records them.
class DragTools : public QTV_ToolManagerInterface {
 public:
  bool IsDeformDragInProgress() override { return deforming; }
  bool IsSelecting() const override { return selecting; }
  static inline bool deforming = false;
  static inline bool selecting = false;
};

class ViewportDrawingDragTest : public ViewportDrawingTest {
 protected:
  void RegisterManagers() override {
    ViewportDrawingTest::RegisterManagers();
    QTV_Managers::SetFactory(QTV_Managers::eTool, [](QTV_Managers&) -> QTV_Manager* { return new DragTools; });
  }
  void TearDown() override {
    DragTools::deforming = false;
    DragTools::selecting = false;
    viewports_->navigating = false;
    ViewportDrawingTest::TearDown();
  }
  // The nodes of the last render and how many of them hold a valid list.
  int32_t ValidLists(int32_t& nodes) {
    nodes = static_cast<int32_t>(Data(0).Nodes.size());
    int32_t valid = 0;
    for (QTV_OctreeNode<int>* node : Data(0).Nodes) valid += node->displayList && node->displayList->IsValid();
    return valid;
  }
};

// Behind the software rasteriser of the headless context, a camera or
// deformer drag over the shiny grey draws on the software path, and a
// selection stroke's hot selection through GL.
TEST_F(ViewportDrawingDragTest, AMovingViewRecordsNoDisplayListsAndTheNextStillPictureDoes) {
  struct Case {
    const char* label;
    bool navigating, deforming, selecting;
    int32_t path;
  } cases[] = {{"camera drag", true, false, false, QTV_ViewportRenderData::kSoftwarePath},
               {"deformer drag", false, true, false, QTV_ViewportRenderData::kSoftwarePath},
               {"selection stroke", false, false, true, QTV_ViewportRenderData::kOpenGLPath}};
  QTV_Viewport* v = viewports_->GetViewport(0);
  v->DisplayMode = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QTV_InvalidateDisplayLists();
    viewports_->navigating = c.navigating;
    DragTools::deforming = c.deforming;
    DragTools::selecting = c.selecting;
    for (int step = 0; step < 2; ++step) {
      v->RaiseRedrawLevel(2);
      ASSERT_EQ(Draw(0), QTV_ViewportManager::kRendered);
      ASSERT_EQ(Data(0).RenderPath, c.path);
      int32_t nodes = 0;
      EXPECT_EQ(ValidLists(nodes), 0) << "step " << step;
      EXPECT_GT(nodes, 0);
    }
    viewports_->navigating = false;
    DragTools::deforming = false;
    DragTools::selecting = false;
    v->RaiseRedrawLevel(2);
    ASSERT_EQ(Draw(0), QTV_ViewportManager::kRendered);
    int32_t nodes = 0;
    EXPECT_EQ(ValidLists(nodes), nodes);
    EXPECT_GT(nodes, 0);
  }
}

// A deform drag's first step draws the whole picture and keeps it; every
// later step of the same drag redraws only where the moved vertices changed
// it. A still picture ends the drag: the next drag starts whole again.
TEST_F(ViewportDrawingDragTest, ADeformDragsLaterStepsRedrawOnlyWhatTheMovedVerticesChanged) {
  QTV_Viewport* v = viewports_->GetViewport(0);
  v->DisplayMode = 4;
  QTV_RootClassQueue<QTV_Object*> queue = manager_->GetObjectQueue(0);
  ASSERT_FALSE(queue.empty());
  QTV_Object* object = queue;
  QTV_Mesh* mesh = object->GetMesh();
  ASSERT_NE(mesh, nullptr);
  auto step = [&](bool deforming) {
    DragTools::deforming = deforming;
    if (deforming) {
      // The drag's motion: a vertex moves, its normals and boxes follow.
      mesh->GetDisplayedPositions()[0][2] += 0.05f;
      mesh->CalculateNormals(true);
      mesh->GetOctreeContainer().RefitBounds();
    }
    v->RaiseRedrawLevel(2);
    EXPECT_EQ(Draw(0), QTV_ViewportManager::kRendered);
    EXPECT_EQ(Data(0).RenderPath, QTV_ViewportRenderData::kSoftwarePath);
    return Data(0).LastRenderPartial;
  };
  for (int drag = 0; drag < 2; ++drag) {
    SCOPED_TRACE(drag);
    EXPECT_FALSE(step(true)) << "the drag's first step";
    EXPECT_TRUE(Data(0).KeptPicture.valid);
    EXPECT_TRUE(step(true)) << "the second step";
    EXPECT_TRUE(step(true)) << "the third step";
    DragTools::deforming = false;
    v->RaiseRedrawLevel(2);
    ASSERT_EQ(Draw(0), QTV_ViewportManager::kRendered);
    EXPECT_FALSE(Data(0).LastRenderPartial);
  }
}

}  // namespace
