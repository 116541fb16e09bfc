// The geometry brushes on the touch-up stroke: their rows, the line's bar,
// the flood fill over the view's rendered picture, the rubber band's end and
// the fitting of the brush image over a shape.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/QTV_Math.h"
#include "framework/QTV_Parameter.h"
#include "geometry/QTV_FloodFillBrush.h"
#include "geometry/QTV_LineBrush.h"
#include "geometry/QTV_ShapeBrush.h"
#include "render/viewports/viewport_scene.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "texts/QTV_UITextTable.h"
#include "tiles/QTV_BrushTileManager.h"

namespace {

// Adds the shape and tile managers to the viewport scene. Tests either draw through a real
// viewport from FrontView or use view_, whose size and rendered picture are filled in by hand.
class GeometryBrushTest : public ViewportScene {
 protected:
  void RegisterManagers() override {
    ViewportScene::RegisterManagers();
    QTV_RegisterBrushShapeManager();
    QTV_RegisterBrushTileManager();
  }
  void SetUp() override {
    ViewportScene::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // lines below could use an engine that was not set up.
    if (HasFatalFailure()) return;
    shapes_ = dynamic_cast<QTV_BrushShapeManager*>(engine_->managers->brushShapeManager);
    tiles_ = QTV_BrushTileManager::GetActive();
    ASSERT_NE(shapes_, nullptr);
    ASSERT_NE(tiles_, nullptr);
    QTV_ResetPaintFamilySettings();
  }
  void TearDown() override {
    // r4s points at the fixture's own data_, which is destroyed before view_ (members go in
    // reverse order), so the link is cut first.
    view_.r4s = nullptr;
    ViewportScene::TearDown();
  }
  uint8_t* Overlay(int32_t w, int32_t h) {
    shapes_->StrokeOverlay.SetDimensions(w, h, 1);
    return shapes_->StrokeOverlay.GetPixels();
  }
  // The overlay has one byte per pixel, so the count of non-zero bytes is the count of marked
  // pixels.
  int64_t OverlayCount() {
    int64_t n = 0;
    for (uint64_t i = 0; i < shapes_->StrokeOverlay.GetByteCount(); ++i) n += shapes_->StrokeOverlay.GetPixels()[i] != 0;
    return n;
  }
  // Separators are left out, so positions in this list can differ from those in GetParameters();
  // rowInsertionIndex is used only with the latter.
  static std::vector<std::string> Labels(QTV_Tool& tool) {
    std::vector<std::string> labels;
    for (QTV_Parameter* row : tool.GetParameters())
      if (row->kind != QTV_PARAMETER_SEPARATOR) labels.push_back(row->GetName());
    return labels;
  }
  // A rendered picture of w x h: a grey object over columns x0..x1, rows y0..y1.
  void Render(int32_t w, int32_t h, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    data_.RenderedPixels.SetDimensions(w, h, 4);
    data_.UnlitRenderedPixels.SetDimensions(w, h, 3);
    data_.DepthBuffer.SetSizeAndType(w, h, QTV_DEPTH_FLOAT);
    uint8_t* unlit = data_.UnlitRenderedPixels.GetPixels();
    float* depth = data_.DepthBuffer.GetDataFloat();
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // x1 and y1 are exclusive: columns 10 to 30 make an object 20 pixels wide.
        const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
        depth[y * w + x] = inside ? 0.5f : 0.0f;
        // Object and background get the same colour, so only the depth, 0.5 against 0, tells them
        // apart.
        for (int c = 0; c < 3; ++c) unlit[(y * w + x) * 3 + c] = 120;
      }
    view_.r4s = &data_;
  }

  // Both pointers are borrowed from the managers, looked up in SetUp and not deleted here.
  QTV_BrushShapeManager* shapes_ = nullptr;
  QTV_BrushTileManager* tiles_ = nullptr;
  QTV_Viewport view_;
  QTV_ViewportRenderData data_;
};

TEST_F(GeometryBrushTest, RowsOfTheThreeBrushes) {
  const std::string thickness = QTV_UITextTable::GetText(421);
  const std::string type = QTV_UITextTable::GetText(665);
  QTV_CombinedGeometryBrush shape;
  QTV_ConnectedLineBrush line;
  QTV_FloodFillBrush fill;
  for (QTV_GeometryBrush* brush : std::initializer_list<QTV_GeometryBrush*>{&shape, &line, &fill}) {
    brush->BuildInterface();
    // No blend-mode list, Density, Spacing, Size or Angle row.
    for (QTV_Parameter* row : brush->GetParameters()) {
      EXPECT_NE(row->callback, &QTV_TouchupBrush::OnBlendModeListEvent) << brush->GetName();
      // Rows are matched by the address of the value they edit, not by label, so a renamed row
      // would still be caught.
      for (const void* v : {static_cast<const void*>(brush->DensityValue()), static_cast<const void*>(brush->SpacingValue()),
                            static_cast<const void*>(brush->SizeValue()), static_cast<const void*>(brush->AngleValue())})
        EXPECT_NE(row->value, v) << brush->GetName() << " " << row->GetName();
    }
  }
  const std::vector<std::string> s = Labels(shape);
  // The index and end() - 3 reads below need enough rows; a short list stops the test here instead
  // of reading out of bounds.
  ASSERT_GE(s.size(), 5u);
  EXPECT_EQ(shape.GetParameters()[shape.rowInsertionIndex]->GetName(), type);
  EXPECT_EQ(shape.GetParameters()[shape.rowInsertionIndex + 1]->GetName(), thickness);
  EXPECT_EQ(std::vector<std::string>(s.end() - 3, s.end()),
            (std::vector<std::string>{QTV_UITextTable::GetText(1626), QTV_UITextTable::GetText(1628),
                                      QTV_UITextTable::GetText(1468)}));
  EXPECT_EQ(line.GetParameters()[line.rowInsertionIndex]->GetName(), thickness);
  const std::vector<std::string> l = Labels(line);
  EXPECT_EQ(std::count(l.begin(), l.end(), type), 0);
  EXPECT_EQ(std::vector<std::string>(l.end() - 2, l.end()),
            (std::vector<std::string>{QTV_UITextTable::GetText(1471), QTV_UITextTable::GetText(1468)}));
  const std::vector<std::string> f = Labels(fill);
  EXPECT_EQ(f.back(), QTV_UITextTable::GetText(931));
  EXPECT_EQ(std::count(f.begin(), f.end(), thickness), 0);
}

TEST_F(GeometryBrushTest, TwoClickedPointsGiveASquareEndedBar) {
  QTV_Viewport* v = FrontView(200, 100);
  Overlay(200, 100);
  QTV_ConnectedLineBrush line;
  line.thickness = 0.2f;
  // Points are in -1..1 across the viewport: x = -0.5 in a width of 200 is column (-0.5 + 1) / 2 x
  // 200 = 50.
  line.AddStrokePoint(new QTV_Brush_Point(-0.5f, 0.0f));
  line.AddStrokePoint(new QTV_Brush_Point(0.5f, 0.0f));
  line.ProcessOverlayGeometric(v);
  const QTV_ImageMap& o = shapes_->StrokeOverlay;
  auto at = [&](int32_t x, int32_t y) { return const_cast<QTV_ImageMap&>(o).GetPixels()[y * 200 + x]; };
  int32_t tall = 0;
  for (int32_t y = 0; y < 100; ++y) tall += at(100, y) != 0;
  // thickness x H / 2 = 10 pixels, its two edge rows included.
  EXPECT_GE(tall, 10);
  EXPECT_LE(tall, 11);
  // Square ends at columns 50 and 150.
  for (int32_t y = 0; y < 100; ++y) {
    // The checks lie two columns outside the ends and one inside, which leaves the rounding of the
    // end columns themselves open.
    EXPECT_EQ(at(48, y), 0) << y;
    EXPECT_EQ(at(152, y), 0) << y;
  }
  EXPECT_NE(at(51, 50), 0);
  EXPECT_NE(at(149, 50), 0);
  // One point: nothing.
  delete line.GetStrokePoints().back();
  line.GetStrokePoints().pop_back();
  // The overlay still holds the bar from the first call, so a count of 0 also shows that this call
  // clears it.
  line.ProcessOverlayGeometric(v);
  EXPECT_EQ(OverlayCount(), 0);
}

TEST_F(GeometryBrushTest, RubberBandEndIsTheMouseInItsViewport) {
  FrontView(400, 200);
  // Two side-by-side viewports: viewport 0 on the right half.
  viewports_->SetViewportConfiguration(1);
  viewports_->RestoreViewportLayout(false);
  viewports_->UpdateLayout();
  // A viewport away from the canvas origin.
  QTV_Viewport* v = nullptr;
  // Takes the first visible viewport with an offset. At the origin, canvas and viewport
  // coordinates agree, and a missing offset would go unnoticed.
  for (int32_t i = 0; i < 4 && !v; ++i) {
    QTV_Viewport* c = viewports_->GetViewport(i);
    if (c && c->Shown && (c->ScreenX > 0 || c->ScreenY > 0) && c->ScreenWidth > 0) v = c;
  }
  ASSERT_NE(v, nullptr);
  viewports_->SetMousePosition(v, v->ScreenWidth / 4, v->ScreenHeight / 4);
  QTV_ConnectedLineBrush line;
  // 9 lies outside the -1..1 range, so an output left unwritten would fail the comparisons.
  float end[2] = {9, 9};
  ASSERT_TRUE(line.GetRubberBandEnd(v, end));
  // The expected values repeat the integer division used to place the mouse, so odd sizes round
  // alike. A quarter across and down gives about -0.5 and, with y turned upward, 0.5.
  EXPECT_FLOAT_EQ(end[0], 2.0f * (static_cast<float>(v->ScreenWidth / 4) / v->ScreenWidth) - 1.0f);
  EXPECT_FLOAT_EQ(end[1], 2.0f * (1.0f - static_cast<float>(v->ScreenHeight / 4) / v->ScreenHeight) - 1.0f);
}

TEST_F(GeometryBrushTest, FloodFillGrowsOverTheRenderedObjectAndRefusesAnotherSize) {
  view_.ScreenWidth = 40;
  view_.ScreenHeight = 20;
  QTV_FloodFillBrush fill;
  fill.tolerance = 0.0f;
  fill.currentX = 0.0f;  // pixel (20, 9)
  fill.currentY = 0.0f;
  Overlay(40, 20);
  Render(40, 20, 10, 5, 30, 15);
  fill.ProcessOverlayGeometric(&view_);
  // The object and one pixel of growth around it.
  EXPECT_EQ(OverlayCount(), 22 * 12);
  float box[4];
  fill.GetShapeBounds(box[0], box[1], box[2], box[3], 0, 0);
  // The grown area starts at column 9, giving 9 / 40 x 2 - 1 = -0.55, and its last row is 15,
  // giving 0.5.
  EXPECT_FLOAT_EQ(box[0], 9.0f / 40.0f * 2.0f - 1.0f);
  EXPECT_FLOAT_EQ(box[3], 15.0f / 20.0f * 2.0f - 1.0f);

  // A click on the background: the seed grown to 3 x 3.
  fill.currentX = -0.9f;  // pixel (2, 4)
  fill.currentY = -0.5f;
  fill.ProcessOverlayGeometric(&view_);
  // The background has 600 pixels of one colour and depth, so 9 shows that the fill did not spread
  // over it, and that the earlier 264 pixels are gone.
  EXPECT_EQ(OverlayCount(), 9);

  // A rendered picture of another size than the overlay: refused with a warning.
  log_.warnings.clear();
  log_.repeats.clear();
  fill.currentX = fill.currentY = 0.0f;
  // Twice the overlay's size in both directions: equal proportions are not enough for the fill to
  // accept the picture.
  Render(80, 40, 20, 10, 60, 30);
  fill.ProcessOverlayGeometric(&view_);
  EXPECT_EQ(OverlayCount(), 0);
  // The logs were emptied just before, so this counts one message from this call, whichever list
  // it landed in.
  EXPECT_EQ(log_.warnings.size() + log_.repeats.size(), 1u);
  // An empty overlay's fitting bounds are all 0.
  fill.GetShapeBounds(box[0], box[1], box[2], box[3], 0.5f, 0.5f);
  EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(GeometryBrushTest, ShapeBoundsInDragOrderAndTheFit) {
  QTV_Viewport* v = FrontView(200, 200);
  QTV_CombinedGeometryBrush shape;
  // The drag runs from lower right to upper left, so bounds sorted by size would differ from the
  // expected ones: the first x, 0.5, stays greater than the second, -0.5.
  shape.pressX = 0.5f, shape.pressY = -0.25f;
  shape.currentX = -0.5f, shape.currentY = 0.25f;
  float b[4];
  shape.GetShapeBounds(b[0], b[1], b[2], b[3], 0, 0);
  EXPECT_EQ(std::vector<float>(b, b + 4), (std::vector<float>{0.5f, 0.25f, -0.5f, -0.25f}));
  // The first corner lands on image (0, 0), the second on (1, 1).
  tiles_->TileBrushTexture = false;
  ASSERT_TRUE(tiles_->FitBrushImageToShape(v, b[0], b[1], b[2], b[3]));
  EXPECT_TRUE(tiles_->IsBrushImageFittedToShape());
  EXPECT_FLOAT_EQ(tiles_->GetViewportPlaneScaleX(), 1.0f);
  // A click without a drag fits nothing: the image maps unfitted.
  EXPECT_FALSE(tiles_->FitBrushImageToShape(v, 0.5f, 0.25f, 0.5f, -0.25f));
  EXPECT_FALSE(tiles_->IsBrushImageFittedToShape());
  // Dividing by the zero width would leave infinities or NaN in the matrix.
  for (float m : tiles_->DirectMappingMatrix.m) EXPECT_TRUE(std::isfinite(m));
}

}  // namespace
