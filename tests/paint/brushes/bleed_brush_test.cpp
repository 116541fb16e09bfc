// The bleed brush: the stroke's bleed rule on a small map (texels inside the
// layout never change, the nearest covered texel's colour within the radii,
// ties to the first in scan order) and the "Bleed Highlighted Maps" button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/QTV_Math.h"
#include "brushes/QTV_BleedBrush.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "model/maps/map_manager_scene.h"
#include "platform/QTV_OS.h"
#include "rasterizer/QTV_RasterizeOptions.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int32_t kSide = 8;

class BleedBrushTest : public MapManagerScene {
 protected:
  void SetUp() override {
    MapManagerScene::SetUp();
    if (HasFatalFailure()) return;
    if (!QTV_DivideBy255Table || !QTV_ContrastTable) QTV_InitializeMathLookupTables();
    QTV_ResetPaintFamilySettings();
    map_.assign(kSide * kSide * 3, 0);
    for (int32_t i = 0; i < kSide * kSide; ++i) map_[i * 3] = map_[i * 3 + 1] = map_[i * 3 + 2] = 10;
    layout_.assign(kSide * kSide, 0);
  }
  // Texel (x, y) inside the layout with colour (r, r, r).
  void Cover(int32_t x, int32_t y, uint8_t r) {
    layout_[y * kSide + x] = 0xFF;
    std::fill_n(&map_[(y * kSide + x) * 3], 3, r);
  }
  // The bleed stroke over the whole map at full weight.
  std::vector<uint8_t> Stroke(QTV_BleedBrush& brush) {
    std::vector<uint8_t> dest = map_, source = map_;
    const float corners[2][3][2] = {{{0, 0}, {8, 0}, {8, 8}}, {{0, 0}, {8, 8}, {0, 8}}};
    for (const auto& triangle : corners) {
      QTV_RasterizeOptions o;
      o.width = o.stride = o.height = kSide;
      o.bytesPerPixel = 3;
      o.destPixels = dest.data();
      o.sourcePixels = source.data();
      o.coverage = layout_.data();
      for (int i = 0; i < 3; ++i) {
        o.vertexPosition[i][0] = triangle[i][0];
        o.vertexPosition[i][1] = triangle[i][1];
        for (int c = 0; c < 4; ++c) o.vertexColour[i][c] = 1.0f;
      }
      brush.RasterizeTriangle(&o);
    }
    return dest;
  }
  static uint8_t Red(const std::vector<uint8_t>& m, int32_t x, int32_t y) { return m[(y * kSide + x) * 3]; }

  std::vector<uint8_t> map_, layout_;
};

TEST_F(BleedBrushTest, RowsDefaultsAndColour) {
  QTV_BleedBrush brush;
  EXPECT_EQ(brush.GetName(), "Bleed UV Seams Brush");
  EXPECT_EQ(brush.innerRadius, 1.0f);
  EXPECT_EQ(brush.outerRadius, 16.0f);
  EXPECT_EQ(brush.GetDensity(), 1.0f);
  brush.AddToolParameters();
  EXPECT_EQ(brush.GetParameterByValue(brush.DensityValue()), nullptr);
  EXPECT_EQ(brush.GetParameter(QTV_UITextTable::GetText(837)), nullptr);
  std::vector<std::string> tail;
  for (QTV_Parameter* row : brush.GetParameters()) tail.push_back(row->GetName());
  tail.erase(tail.begin(), tail.end() - 5);
  EXPECT_EQ(tail, (std::vector<std::string>{"Inner Radius", "Outer Radius", "Bleed RGB Channels", "Bleed Alpha Mask",
                                           "Bleed Highlighted Maps"}));
  float colour[4] = {0, 0, 0, 0};
  brush.PrepareRasterizeOptions(colour);
  for (float c : colour) EXPECT_EQ(c, 1.0f);
}

TEST_F(BleedBrushTest, NearestCoveredTexelWithinTheRadiiGivesItsColour) {
  Cover(2, 2, 200);
  QTV_BleedBrush brush;
  const std::vector<uint8_t> bled = Stroke(brush);
  EXPECT_EQ(Red(bled, 2, 2), 200);  // inside the layout: unchanged
  EXPECT_EQ(Red(bled, 3, 2), 10);   // d2 = 1: not beyond the inner radius
  EXPECT_EQ(Red(bled, 2, 1), 10);
  EXPECT_EQ(Red(bled, 3, 3), 200);  // d2 = 2
  EXPECT_EQ(Red(bled, 7, 7), 200);  // d2 = 50 < 256
  // An outer radius at or below the inner one bleeds nothing.
  for (float outer : {1.0f, 0.5f}) {
    brush.outerRadius = outer;
    EXPECT_EQ(Stroke(brush), map_) << outer;
  }
  // A short outer radius stops the spill: d2 = 18 is not below 16.
  brush.outerRadius = 4.0f;
  const std::vector<uint8_t> near = Stroke(brush);
  EXPECT_EQ(Red(near, 4, 4), 200);  // d2 = 8
  EXPECT_EQ(Red(near, 5, 5), 10);   // d2 = 18
}

TEST_F(BleedBrushTest, TiesGoToTheFirstCoveredTexelInScanOrderAndCoveredTexelsNeverChange) {
  Cover(1, 3, 100);  // row 3
  Cover(3, 5, 150);  // row 5
  Cover(3, 3, 250);  // row 3, right of (1, 3)
  QTV_BleedBrush brush;
  brush.innerRadius = 0.5f;
  const std::vector<uint8_t> bled = Stroke(brush);
  // (2, 4): (1, 3), (3, 3) and (3, 5) all at d2 = 2; the lowest row, then the leftmost, wins.
  EXPECT_EQ(Red(bled, 2, 4), 100);
  // (2, 3): (1, 3) and (3, 3) at d2 = 1: the left one.
  EXPECT_EQ(Red(bled, 2, 3), 100);
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x)
      if (layout_[y * kSide + x] == 0xFF) { EXPECT_EQ(Red(bled, x, y), Red(map_, x, y)) << x << "," << y; }
}

TEST_F(BleedBrushTest, TheButtonWithNothingHighlightedWarnsAndRecordsNoStep) {
  QTV_MaterialMapSource* map = NewMap("m", kSide);
  map->GetOverdrawBuffer().Reset(kSide, kSide, 0);
  QTV_BleedBrush brush;
  brush.AddToolParameters();
  QTV_Parameter* button = brush.GetParameter(QTV_UITextTable::GetText(1570));
  ASSERT_NE(button, nullptr);
  QTVEvent press;
  press.InitWithCallback(button->callback, static_cast<int32_t>(button->GetID()), button->userValue);
  EXPECT_TRUE(press.Dispatch());
  const std::vector<std::string> warnings = Warnings();
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), QTV_UITextTable::GetText(1541)), warnings.end());
  EXPECT_TRUE(undo_->sources.empty());
}

TEST_F(BleedBrushTest, TheButtonBleedsEveryHighlightedMapWithOneStepEach) {
  QTV_MaterialMapSource* a = NewMap("a", kSide);
  QTV_MaterialMapSource* b = NewMap("b", kSide);
  QTV_MaterialMapSource* skipped = NewMap("c", kSide);
  for (QTV_MaterialMapSource* m : {a, b, skipped}) {
    std::memcpy(m->GetPixels(), map_.data(), map_.size());
    m->GetOverdrawBuffer().Reset(kSide, kSide, 0);
    m->GetOverdrawBuffer().GetPixelsNoWait()[2 * kSide + 2] = 0xFF;
    std::fill_n(m->GetPixels() + (2 * kSide + 2) * 3, 3, uint8_t{200});
  }
  a->SetHighlighted(true);
  b->SetHighlighted(true);
  QTV_BleedBrush brush;
  ASSERT_TRUE(brush.BleedHighlightedMaps());
  EXPECT_EQ(undo_->sources, (std::vector<QTV_MaterialMapSource*>{a, b}));
  EXPECT_NE(std::find(log_.messages.begin(), log_.messages.end(), "Bled the texture seams for 2 maps"),
            log_.messages.end());
  EXPECT_EQ(a->GetPixels()[(6 * kSide + 6) * 3], 200);
  EXPECT_EQ(skipped->GetPixels()[(6 * kSide + 6) * 3], 10);

  // Escape held: the pass stops, the map keeps its step, nothing is counted.
  for (QTV_MaterialMapSource* m : {a, b}) std::memcpy(m->GetPixels(), map_.data(), map_.size());
  undo_->sources.clear();
  log_ = LineReportLog();
  script_.SetKeyDown(QTV_Key::Escape, true);
  EXPECT_FALSE(brush.BleedHighlightedMaps());
  script_.SetKeyDown(QTV_Key::Escape, false);
  EXPECT_EQ(undo_->sources.size(), 1u);
  EXPECT_NE(std::find(log_.warnings.begin(), log_.warnings.end(), "Bleed operation aborted by the user"),
            log_.warnings.end());
  EXPECT_TRUE(log_.messages.empty());
}

}  // namespace
