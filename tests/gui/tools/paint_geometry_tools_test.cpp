// The geometry brushes, the retouch brush and the brush tile setup tool in the
// main window over Spot with its texture, driven through the canvas: each
// stroke changes the texture map (or the tiling) and Undo restores it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "brushes/QTV_TouchupBrushKinds.h"
#include "engine/QTV_Engine.h"
#include "geometry/QTV_FloodFillBrush.h"
#include "geometry/QTV_LineBrush.h"
#include "geometry/QTV_ShapeBrush.h"
#include "gui/frame/main_window_scene.h"
#include "manager/QTV_UndoManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "managers/QTV_IOManagerInterface.h"
#include "qtv_test_data.h"
#include "texts/QTV_UITextTable.h"
#include "tiles/QTV_BrushTileManager.h"
#include "tiles/QTV_TileSetupTool.h"
#include "touchup/QTV_OverlayWorkhorse.h"

namespace {

class PaintGeometryToolsTest : public MainWindowScene {
 protected:
  void SetUp() override {
    MainWindowScene::SetUp();
    if (HasFatalFailure()) return;
    ShowFirstViewportAlone();
    QTV_IOManagerInterface::Get().OpenFile(WriteTexturedSpot().c_str());
    ASSERT_EQ(CountObjects(), 1);
    view_ = viewports_->GetViewport(0);
    view_->SetDisplayMode(3);  // Textured
    viewports_->OnAllViewportsChanged();
    CanvasScreenshot();
    map_ = TheMap();
    ASSERT_NE(map_, nullptr);
    ASSERT_NE(map_->GetPixels(), nullptr);
    for (int i = 0; i < 4; ++i) engine_->primaryPaintColour[i] = i == 1 || i == 3 ? 1.0f : 0.0f;  // green
    if (QTV_BrushTileManager* tiles = QTV_BrushTileManager::GetActive()) tiles->TileBrushTexture = false;
  }
  void TearDown() override {
    input_.MouseMove(wxPoint(5, 5));
    RestoreOverlays();
    viewports_->RestoreViewportLayout(false);
    PumpPending();
    MainWindowScene::TearDown();
  }

  QTV_MaterialMapSource* TheMap() {
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      if (!object || !object->GetMesh()) continue;
      for (QTV_MaterialMapBinding* binding : object->GetMesh()->GetMaterialContainer().GetMapList())
        if (binding && binding->ResolveMapSource()) return binding->ResolveMapSource();
    }
    return nullptr;
  }
  std::vector<uint8_t> Bytes() { return std::vector<uint8_t>(map_->GetPixels(), map_->GetPixels() + map_->GetByteCount()); }
  static int64_t Differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int64_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
  }
  // Pixel of viewport 0 at the fraction (fx, fy) of its width and height (y down).
  wxPoint At(float fx, float fy) {
    return ScreenPointIn(0, static_cast<int>(fx * view_->ScreenWidth), static_cast<int>(fy * view_->ScreenHeight));
  }
  // A press at the first point, moves through the others, a release at the last.
  void Stroke(std::initializer_list<std::pair<float, float>> points, bool release = true) {
    PumpFor(400);  // no double click with the last press
    auto it = points.begin();
    input_.MouseMove(At(it->first, it->second));
    PumpPending();
    input_.MouseDown();
    PumpPending();
    for (++it; it != points.end(); ++it) {
      for (int step = 1; step <= 4; ++step) {
        const auto prev = *(it - 1);
        const float t = static_cast<float>(step) / 4.0f;
        input_.MouseMove(At(prev.first + (it->first - prev.first) * t, prev.second + (it->second - prev.second) * t));
        PumpPending();
      }
    }
    if (release) {
      input_.MouseUp();
      EXPECT_TRUE(PumpUntil([&] { return canvas()->IsIdle(); }));
    } else {
      HoldAt(*(points.end() - 1));
    }
    PumpPending();
  }
  // The canvas hands a drag to the tool at most once per painted frame and
  // drops the motions between paints, so the last one of a quick drag may not
  // reach the tool (the release carries its own position). A held drag
  // steps a pixel aside and back, each step after a paint, until the tool
  // holds the drag's last position.
  void HoldAt(std::pair<float, float> point) {
    const int px = static_cast<int>(point.first * view_->ScreenWidth);
    const int py = static_cast<int>(point.second * view_->ScreenHeight);
    const auto toolAt = [&](int x, int y) {
      float nx = 0.0f, ny = 0.0f;
      view_->ScreenToNormalized(x, y, nx, ny);
      QTV_Tool* tool = tools_->GetCurrentTool();
      return tool && std::fabs(tool->currentX - nx) < 1e-4f && std::fabs(tool->currentY - ny) < 1e-4f;
    };
    const auto stepTo = [&](int x, int y) {
      EXPECT_TRUE(PumpUntil([] { return QTV::GUI::GLCanvas::IsFrameDrawn(); }));
      input_.MouseMove(ScreenPointIn(0, x, y));
      return PumpUntil([&] { return toolAt(x, y); }, 1000);
    };
    PumpPending();
    for (int attempt = 0; attempt < 5 && !toolAt(px, py); ++attempt)
      if (stepTo(px + 1, py)) stepTo(px, py);
    ASSERT_TRUE(toolAt(px, py)) << "the tool never took the drag's last position";
  }
  void Click(float fx, float fy) { Stroke({{fx, fy}}); }
  // The stroke changed the map; Undo gives its bytes back.
  void ExpectPaintedAndUndone(const std::vector<uint8_t>& before, int64_t atLeast) {
    const std::vector<uint8_t> after = Bytes();
    EXPECT_GE(Differences(before, after), atLeast);
    Undo();
    PumpPending();
    EXPECT_EQ(Differences(before, Bytes()), 0);
  }

  // The newest undo step replayed, as Edit - Undo does.
  void Undo() {
    QTV_UndoManager* undo = QTV_UndoManager::GetInstance();
    ASSERT_NE(undo, nullptr);
    undo->Undo();
  }

  QTV_Viewport* view_ = nullptr;
  QTV_MaterialMapSource* map_ = nullptr;
};

TEST_F(PaintGeometryToolsTest, RectangleDragPaintsTheMapAndUndoRestoresIt) {
  auto* shape = dynamic_cast<QTV_CombinedGeometryBrush*>(Tool(QTV_UITextTable::GetText(406)));
  ASSERT_NE(shape, nullptr);
  Use(shape);
  shape->shapeType = QTV_CombinedGeometryBrush::kRectangle;
  const std::vector<uint8_t> before = Bytes();
  Stroke({{0.45f, 0.45f}, {0.55f, 0.55f}});
  // Green painted where the rectangle lies over Spot.
  const std::vector<uint8_t> after = Bytes();
  int64_t green = 0;
  for (size_t i = 0; i + 2 < after.size(); i += map_->GetBytesPerPixel())
    if (after[i] != before[i] || after[i + 1] != before[i + 1])
      green += after[i] == 0 && after[i + 1] == 255 && after[i + 2] == 0;
  EXPECT_GT(green, 50);
  ExpectPaintedAndUndone(before, 50);
}

// While a rectangle or an ellipse is dragged out with an untiled brush image,
// the preview shows the image under its outline: the rectangle's whole area,
// the ellipse's area cut at its curve (the corners of its box stay clear).
TEST_F(PaintGeometryToolsTest, TheShapePreviewShowsTheBrushImageUnderItsOutline) {
  auto* shape = dynamic_cast<QTV_CombinedGeometryBrush*>(Tool(QTV_UITextTable::GetText(406)));
  ASSERT_NE(shape, nullptr);
  QTV_BrushTileManager* tiles = QTV_BrushTileManager::GetActive();
  ASSERT_NE(tiles, nullptr);
  std::vector<uint8_t> picture(32 * 32 * 4);
  for (size_t i = 0; i < picture.size(); i += 4) {
    picture[i] = 230, picture[i + 1] = 20, picture[i + 2] = 210, picture[i + 3] = 255;
  }
  Use(shape);
  shape->SetStrength(1.0f);
  struct Case {
    const char* name;
    int32_t type;
    bool brushImage;
    bool cornerShowsImage;  // a point inside the drag's box near its corner
  } cases[] = {{"rectangle", QTV_CombinedGeometryBrush::kRectangle, true, true},
               {"ellipse", QTV_CombinedGeometryBrush::kEllipse, true, false},
               {"rectangle without a brush image", QTV_CombinedGeometryBrush::kRectangle, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.brushImage) {
      ASSERT_TRUE(tiles->SetBrushImagePixels(picture.data(), 32, 32, 4));
    } else {
      tiles->ClearBrushImage();
    }
    tiles->TileBrushTexture = false;
    shape->shapeType = c.type;
    EXPECT_EQ(shape->ShowsBrushImageInPreview(), c.brushImage);
    Stroke({{0.3f, 0.3f}, {0.7f, 0.7f}}, false);  // held: the preview shows
    const wxImage shot = CanvasScreenshot();
    const auto showsImage = [&](float fx, float fy) {
      const int x = view_->ScreenX + static_cast<int>(fx * view_->ScreenWidth);
      const int y = view_->ScreenY + static_cast<int>(fy * view_->ScreenHeight);
      return std::abs(shot.GetRed(x, y) - 230) < 12 && std::abs(shot.GetGreen(x, y) - 20) < 12 &&
             std::abs(shot.GetBlue(x, y) - 210) < 12;
    };
    int inside = 0, total = 0;
    for (float fy = 0.4f; fy <= 0.6f; fy += 0.02f)
      for (float fx = 0.4f; fx <= 0.6f; fx += 0.02f, ++total) inside += showsImage(fx, fy);
    if (c.brushImage)
      EXPECT_EQ(inside, total) << "the middle of the shape shows the brush image";
    else
      EXPECT_EQ(inside, 0);
    EXPECT_EQ(showsImage(0.32f, 0.32f), c.cornerShowsImage);
    EXPECT_EQ(showsImage(0.68f, 0.68f), c.cornerShowsImage);
    EXPECT_FALSE(showsImage(0.2f, 0.5f)) << "outside the drag";
    EXPECT_FALSE(showsImage(0.5f, 0.8f)) << "outside the drag";
    input_.MouseUp();
    EXPECT_TRUE(PumpUntil([&] { return canvas()->IsIdle(); }));
    PumpPending();
    Undo();
    PumpPending();
  }
  tiles->ClearBrushImage();
}

TEST_F(PaintGeometryToolsTest, ClickedLineEndsWithEnter) {
  auto* line = dynamic_cast<QTV_ConnectedLineBrush*>(Tool(QTV_UITextTable::GetText(414)));
  ASSERT_NE(line, nullptr);
  Use(line);
  const std::vector<uint8_t> before = Bytes();
  Click(0.4f, 0.5f);
  Click(0.6f, 0.5f);
  EXPECT_EQ(Differences(before, Bytes()), 0);  // nothing before Enter
  ASSERT_TRUE(app_->GetEventDispatch()->RunActionByName("EnterPressedForTool", -1));
  PumpPending();
  ExpectPaintedAndUndone(before, 50);
}

TEST_F(PaintGeometryToolsTest, FloodFillPaintsTheClickedRegion) {
  auto* fill = dynamic_cast<QTV_FloodFillBrush*>(Tool(QTV_UITextTable::GetText(1000)));
  ASSERT_NE(fill, nullptr);
  Use(fill);
  fill->tolerance = 0.3f;
  CanvasScreenshot();
  const std::vector<uint8_t> before = Bytes();
  log_.warnings.clear();
  Click(0.5f, 0.5f);
  EXPECT_TRUE(log_.warnings.empty()) << log_.warnings.front();
  ExpectPaintedAndUndone(before, 100);
}

TEST_F(PaintGeometryToolsTest, RetouchBlurAndSmudgeChangeTheMap) {
  auto* retouch = dynamic_cast<QTV_RetouchBrush*>(Tool(QTV_UITextTable::GetText(1835)));
  ASSERT_NE(retouch, nullptr);
  Use(retouch);
  for (int32_t effect : {2, 3}) {
    SCOPED_TRACE(effect);
    retouch->SetBlendMode(effect);
    retouch->SetStrength(1.0f);
    CanvasScreenshot();
    const std::vector<uint8_t> before = Bytes();
    Stroke({{0.35f, 0.5f}, {0.5f, 0.45f}, {0.65f, 0.5f}});
    EXPECT_FALSE(TOverlay_Workhorse::Get().IsRunning());
    ExpectPaintedAndUndone(before, 20);
  }
}

TEST_F(PaintGeometryToolsTest, TileButtonAndMoveDragChangeTheTilingAndUndoRestoresIt) {
  auto* tool = dynamic_cast<QTV_TileSetupTool*>(tools_->TileSetupTool);
  ASSERT_NE(tool, nullptr);
  QTV_BrushTileManager* tiles = QTV_BrushTileManager::GetActive();
  ASSERT_NE(tiles, nullptr);
  const std::vector<uint8_t> picture(16 * 16 * 4, 180);
  ASSERT_TRUE(tiles->SetBrushImagePixels(picture.data(), 16, 16, 4));
  tiles->TileBrushTexture = true;
  tiles->SetStyle(1);
  Use(tool);
  // A button press posts its event; the engine's queue runs it.
  const float before[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  tiles->TileRotationMatrix = QTV_TileMatrix::Identity();
  QTVEvent* press = new QTVEvent();
  press->InitWithCallback(&QTV_TileSetupTool::OnTileButton, 0, 9);
  QTV_PostEventObject(press);
  QTV_ProcessEvents();
  PumpPending();
  EXPECT_GT(std::fabs(tiles->TileRotationMatrix.m[2]), 0.5f);
  Undo();
  PumpPending();
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(tiles->TileRotationMatrix.m[i], before[i], 1e-6f) << i;

  // A Move drag moves the centre; Undo puts it back.
  tool->FrameMode = false;
  tool->MoveMode = true;
  tool->SetDepthOn(false);
  const std::vector<float> centre(tiles->TileCentre, tiles->TileCentre + 3);
  Stroke({{0.5f, 0.5f}, {0.7f, 0.4f}});
  EXPECT_NE(std::vector<float>(tiles->TileCentre, tiles->TileCentre + 3), centre);
  Undo();
  PumpPending();
  EXPECT_EQ(std::vector<float>(tiles->TileCentre, tiles->TileCentre + 3), centre);
}

}  // namespace
