// The stroke's undo recording of its painted area: cells to blocks, the
// whole-map copies taken over, and a round trip through compaction and replay
// of a fake stroke on a map with a mask.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brushes/QTV_PaintBrush_Base.h"
#include "maps/QTV_MaterialMapSource.h"
#include "paint/QTV_UndoNodePaint.h"
#include "platform/QTV_OS.h"
#include "qtv_process_scope.h"
#include "qtv_test_paging_store.h"
#include "rasterizer/QTV_AffectedCells.h"

namespace {

std::vector<std::string>& Warnings() {
  static std::vector<std::string> v;
  return v;
}

class PaintUndoAreaTest : public testing::Test {
 protected:
  void SetUp() override {
    Warnings().clear();
    QTV_OS::SetWarningHandler([](const QTV_String& t) { Warnings().push_back(t.c_str()); });
    QTV_OS::SetRepeatHandler([](const QTV_String& t) { Warnings().push_back(t.c_str()); });
    QTV_OS::PrintHint("%s", "");
  }
  void TearDown() override {
    for (QTV_MaterialMapSource* s : sources_) delete s;
  }

  // A w x h map with a deterministic pattern, and a mask when asked.
  QTV_MaterialMapSource* MakeMap(int32_t w, int32_t h, bool mask, uint8_t seed = 0) {
    auto* source = new QTV_MaterialMapSource(false);
    source->SetDimensions(w, h, 3);
    uint8_t* p = source->GetPixels();
    for (int64_t i = 0; i < int64_t{w} * h * 3; ++i) p[i] = static_cast<uint8_t>(i * 7 + seed);
    if (mask) {
      source->GetMask().SetDimensions(w, h, 1);
      uint8_t* m = source->GetMask().GetPixels();
      for (int64_t i = 0; i < int64_t{w} * h; ++i) m[i] = static_cast<uint8_t>(i * 13 + seed);
    }
    sources_.push_back(source);
    return source;
  }
  static void CopyInto(QTV_ImageMap& copy, QTV_ImageMap& from) { copy.Copy(from); }
  static std::vector<uint8_t> Bytes(QTV_ImageMap& map) {
    const uint8_t* p = map.GetPixels();
    return p ? std::vector<uint8_t>(p, p + map.GetByteCount()) : std::vector<uint8_t>();
  }

  QTV_ProcessStateScope processState_;
  QTV_TestPagingStore paging_;
  std::vector<QTV_MaterialMapSource*> sources_;
};

TEST_F(PaintUndoAreaTest, BlocksAreOnePixelLargerAndCutAtTheEdge) {
  QTV_MaterialMapSource* source = MakeMap(100, 100, false);
  QTV_ImageMap copy;
  copy.Copy(*source);
  QTV_AffectedCells& grid = QTV_AffectedCells::Get();
  grid.SetupForMap(100, 100);  // 4 x 4 cells of 25 pixels
  grid.MarkCell(0, 0);
  grid.MarkCell(3, 3);  // ends at the last column and row
  QTV_Undo_Node_Paint data;
  SetupUndoForTotalAffectedArea(&data, source, &copy, nullptr);
  ASSERT_EQ(data.maps.size(), 1u);
  QTV_Undo_Node_Paint_Map* map = data.maps[0];
  ASSERT_EQ(map->blocks.size(), 2u);
  EXPECT_EQ((std::vector<int32_t>{map->blocks[0]->x, map->blocks[0]->y, map->blocks[0]->width,
                                  map->blocks[0]->height}),
            (std::vector<int32_t>{0, 0, 26, 26}));
  EXPECT_EQ((std::vector<int32_t>{map->blocks[1]->x, map->blocks[1]->y, map->blocks[1]->width,
                                  map->blocks[1]->height}),
            (std::vector<int32_t>{75, 75, 25, 25}));
  // The copy's pixels were taken over, not copied; the grid is consumed.
  EXPECT_EQ(copy.GetWidth(), 0);
  EXPECT_EQ(map->wholeMapImage.GetWidth(), 100);
  EXPECT_TRUE(grid.GetMarkedList().empty());
  EXPECT_FALSE(grid.IsMarked(0, 0));
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(PaintUndoAreaTest, NothingRecordedWithoutDataOrCopy) {
  QTV_MaterialMapSource* source = MakeMap(64, 64, true);
  QTV_AffectedCells::Get().SetupForMap(64, 64);
  QTV_AffectedCells::Get().MarkCell(1, 1);
  QTV_ImageMap copy;
  copy.Copy(*source);
  SetupUndoForTotalAffectedArea(nullptr, source, &copy, nullptr);
  EXPECT_EQ(copy.GetWidth(), 64);  // untouched
  EXPECT_TRUE(Warnings().empty());

  // A map with a mask whose mask copy is missing, or no copy at all: the
  // stroke cannot be undone, and the user is told.
  QTV_Undo_Node_Paint data;
  SetupUndoForTotalAffectedArea(&data, source, &copy, nullptr);
  SetupUndoForTotalAffectedArea(&data, source, nullptr, nullptr);
  EXPECT_TRUE(data.maps.empty());
  EXPECT_EQ(copy.GetWidth(), 64);
  ASSERT_FALSE(Warnings().empty());
  EXPECT_NE(Warnings()[0].find("cannot be undone"), std::string::npos);
  // Without a map manager the brush form finds no ready copy either.
  Warnings().clear();
  SetupUndoForTotalAffectedArea(nullptr, &data, source);
  EXPECT_TRUE(data.maps.empty());
}

// A fake stroke: the map's pre-stroke copies go to the undo data with the
// painted cells, then the map is painted inside those cells.
struct FakeStroke {
  static void Run(QTV_Undo_Node_Paint& data, QTV_MaterialMapSource* source,
                  const std::vector<std::pair<int, int>>& cells, uint8_t value) {
    QTV_ImageMap image, mask;
    image.Copy(*source);
    if ((source->GetMask().GetWidth() > 0)) mask.Copy(source->GetMask());
    QTV_AffectedCells& grid = QTV_AffectedCells::Get();
    grid.SetupForMap(source->GetWidth(), source->GetHeight());
    for (auto [c, r] : cells) grid.MarkCell(c, r);
    // Paint inside each cell (the blocks cover them with one pixel to spare).
    const int32_t w = source->GetWidth(), h = source->GetHeight();
    uint8_t* p = source->GetPixels();
    uint8_t* m = source->GetMaskPixels();
    for (auto [c, r] : cells) {
      const int32_t x0 = w * c / grid.GetWidth(), x1 = w * (c + 1) / grid.GetWidth();
      const int32_t y0 = h * r / grid.GetHeight(), y1 = h * (r + 1) / grid.GetHeight();
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
          std::memset(p + (int64_t{y} * w + x) * 3, value, 3);
          if (m) m[int64_t{y} * w + x] = value;
        }
    }
    SetupUndoForTotalAffectedArea(&data, source, &image, (source->GetMask().GetWidth() > 0) ? &mask : nullptr);
  }
};

TEST_F(PaintUndoAreaTest, RoundTripOnA512MapWithMask) {
  QTV_MaterialMapSource* source = MakeMap(512, 512, true);
  const std::vector<uint8_t> before = Bytes(*source), maskBefore = Bytes(source->GetMask());
  QTV_Undo_Node_Paint data;
  FakeStroke::Run(data, source, {{0, 0}, {1, 0}, {5, 5}, {12, 12}, {3, 9}, {3, 10}}, 200);
  const std::vector<uint8_t> after = Bytes(*source), maskAfter = Bytes(source->GetMask());
  ASSERT_NE(before, after);
  // Before compaction the whole-map copies' pixels count: 512 x 512 x (3 + 1).
  EXPECT_EQ(data.GetPixelBytes(), 512u * 512u * 4u);
  EXPECT_EQ(data.GetMemorySize(), data.GetPixelBytes() + data.GetRecordBytes());

  data.Compact();
  QTV_Undo_Node_Paint_Map* map = data.maps[0];
  EXPECT_EQ(map->wholeMapImage.GetWidth(), 0);
  EXPECT_EQ(map->wholeMapImage.GetHeight(), 0);
  EXPECT_EQ(map->wholeMapMask.GetWidth(), 0);
  uint64_t expected = 0;
  for (auto* block : map->blocks) {
    EXPECT_TRUE(block->colourImage.HasVirtualMemoryBlock());
    expected += uint64_t(block->width) * block->height * 4;
  }
  EXPECT_EQ(data.GetPixelBytes(), expected);
  EXPECT_EQ(data.GetMemorySize(), expected + data.GetRecordBytes());

  // Undo: the pre-stroke bytes, the inverse holds the post-stroke bytes.
  QTV_Undo_Node_Paint inverse;
  QTV_ReplayPaintMap(*map, *source, &inverse);
  EXPECT_EQ(Bytes(*source), before);
  EXPECT_EQ(Bytes(source->GetMask()), maskBefore);
  ASSERT_EQ(inverse.maps.size(), 1u);
  EXPECT_EQ(inverse.maps[0]->mapSourceId, map->mapSourceId);
  EXPECT_EQ(inverse.maps[0]->blocks.size(), map->blocks.size());
  // Redo.
  QTV_ReplayPaintMap(*inverse.maps[0], *source, nullptr);
  EXPECT_EQ(Bytes(*source), after);
  EXPECT_EQ(Bytes(source->GetMask()), maskAfter);
}

TEST_F(PaintUndoAreaTest, WholeMapCopyIsSwappedBackBeforeCompaction) {
  QTV_MaterialMapSource* source = MakeMap(128, 96, true);
  const std::vector<uint8_t> before = Bytes(*source);
  QTV_Undo_Node_Paint data;
  FakeStroke::Run(data, source, {{1, 1}}, 9);
  const std::vector<uint8_t> after = Bytes(*source);
  QTV_Undo_Node_Paint inverse;
  QTV_ReplayPaintMap(*data.maps[0], *source, &inverse);
  EXPECT_EQ(Bytes(*source), before);
  EXPECT_TRUE(inverse.maps[0]->HasWholeMapCopy());
  QTV_ReplayPaintMap(*inverse.maps[0], *source, nullptr);
  EXPECT_EQ(Bytes(*source), after);
}

TEST_F(PaintUndoAreaTest, MapResizedBetweenStrokeCompactionAndUndo) {
  // Resized between stroke and compaction: the cut follows the copy's width.
  QTV_MaterialMapSource* source = MakeMap(200, 200, true);
  const std::vector<uint8_t> before = Bytes(*source);
  QTV_Undo_Node_Paint data;
  FakeStroke::Run(data, source, {{4, 4}, {0, 0}}, 1);
  source->ResizeMap(60, 50);
  data.Compact();
  QTV_Undo_Node_Paint_Map* map = data.maps[0];
  ASSERT_EQ(map->blocks.size(), 2u);
  QTV_Undo_Node_Paint_SparceBlock* first = map->blocks[0];
  const uint8_t* cut = first->colourImage.GetPixels();
  ASSERT_NE(cut, nullptr);
  const int32_t x = first->x, y = first->y;
  EXPECT_EQ(std::memcmp(cut, before.data() + (int64_t{y} * 200 + x) * 3, first->width * 3), 0);

  // Replay into the smaller map writes only inside it.
  QTV_Undo_Node_Paint inverse;
  QTV_ReplayPaintMap(*map, *source, &inverse);
  EXPECT_EQ(source->GetWidth(), 60);
  for (auto* block : inverse.maps[0]->blocks) {
    EXPECT_LE(block->x + block->width, 60);
    EXPECT_LE(block->y + block->height, 50);
  }
  // Grown again: the blocks reach only what they hold.
  source->ResizeMap(400, 400);
  QTV_ReplayPaintMap(*map, *source, nullptr);
  EXPECT_EQ(source->GetWidth(), 400);
}

TEST_F(PaintUndoAreaTest, OverlappingBlocksKeepTheFirstRecordedPixels) {
  QTV_MaterialMapSource* source = MakeMap(20, 10, false);
  QTV_Undo_Node_Paint data;
  QTV_Undo_Node_Paint_Map* map = data.GetPaintMap(source, true);
  QTV_Undo_Node_Paint_SparceBlock* a = map->AddBlock(0, 0, 4, 2);
  QTV_Undo_Node_Paint_SparceBlock* b = map->AddBlock(2, 0, 4, 2);
  a->colourImage.SetDimensions(4, 2, 3);
  a->colourImage.Fill(11);
  b->colourImage.SetDimensions(4, 2, 3);
  b->colourImage.Fill(22);
  map->ReplayBlocks(*source, nullptr, nullptr);
  const uint8_t* p = source->GetPixels();
  EXPECT_EQ(p[3 * 3], 11);  // column 3: both blocks, the first wins
  EXPECT_EQ(p[4 * 3], 22);  // column 4: only the second
  EXPECT_EQ(p[6 * 3], static_cast<uint8_t>(6 * 3 * 7));  // outside both
}

}  // namespace
