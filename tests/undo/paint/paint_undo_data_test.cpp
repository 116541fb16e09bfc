// The paint undo data: paint maps per map source, sizes for the budget, the
// cut of blocks out of the whole-map copies, and the pruning of paint maps
// whose map source is gone.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <vector>

#include "maps/QTV_MaterialMapSource.h"
#include "paint/QTV_UndoNodePaint.h"
#include "qtv_process_scope.h"
#include "qtv_test_paging_store.h"

namespace {

class PaintUndoDataTest : public testing::Test {
 protected:
  void TearDown() override {
    for (QTV_MaterialMapSource* s : sources_) delete s;
  }
  QTV_MaterialMapSource* MakeMap(int32_t w, int32_t h) {
    auto* source = new QTV_MaterialMapSource(false);
    source->SetDimensions(w, h, 3);
    sources_.push_back(source);
    return source;
  }
  // A paint map holding a whole-map copy of w x h with a pattern (and a mask).
  static void FillCopy(QTV_Undo_Node_Paint_Map* map, int32_t w, int32_t h, bool mask) {
    map->wholeMapImage.SetDimensions(w, h, 3);
    uint8_t* p = map->wholeMapImage.GetPixels();
    for (int64_t i = 0; i < int64_t{w} * h * 3; ++i) p[i] = static_cast<uint8_t>(i % 251);
    if (mask) {
      map->wholeMapMask.SetDimensions(w, h, 1);
      uint8_t* m = map->wholeMapMask.GetPixels();
      for (int64_t i = 0; i < int64_t{w} * h; ++i) m[i] = static_cast<uint8_t>(i % 241);
    }
  }

  QTV_ProcessStateScope processState_;
  QTV_TestPagingStore paging_;
  std::vector<QTV_MaterialMapSource*> sources_;
};

TEST_F(PaintUndoDataTest, OnePaintMapPerMapSource) {
  QTV_MaterialMapSource* a = MakeMap(32, 16);
  QTV_MaterialMapSource* b = MakeMap(8, 8);
  QTV_Undo_Node_Paint data;
  EXPECT_EQ(data.GetPixelBytes(), 0u);
  EXPECT_EQ(data.GetMemorySize(), data.GetRecordBytes()) << "an empty step counts its own records only";
  EXPECT_EQ(data.GetPaintMap(a, false), nullptr);
  EXPECT_TRUE(data.maps.empty());
  QTV_Undo_Node_Paint_Map* mapA = data.GetPaintMap(a, true);
  ASSERT_NE(mapA, nullptr);
  EXPECT_EQ(mapA->mapSourceId, static_cast<int32_t>(a->GetID()));
  EXPECT_EQ(mapA->layerKey, 0);
  EXPECT_EQ(mapA->width, 32);
  EXPECT_EQ(mapA->height, 16);
  EXPECT_EQ(data.GetPaintMap(a, true), mapA);
  QTV_Undo_Node_Paint_Map* mapB = data.GetPaintMap(b, true);
  EXPECT_NE(mapB, mapA);
  EXPECT_EQ(data.maps.size(), 2u);
  EXPECT_EQ(data.GetPaintMap(nullptr, true), nullptr);
}

struct SizeCase {
  bool mask;
  uint32_t before, after;
};

TEST_F(PaintUndoDataTest, MemorySizeCountsCopiesThenBlocksWithTheirRecords) {
  // A 10 x 20 block on a 100 x 50 map: before compaction the whole-map copies'
  // pixels count (3 or 4 bytes a pixel), afterwards the block's 800 or 600
  // bytes; the records that keep them count on top.
  const SizeCase cases[] = {{true, 100 * 50 * 4, 800}, {false, 100 * 50 * 3, 600}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.mask);
    QTV_MaterialMapSource* source = MakeMap(100, 50);
    QTV_Undo_Node_Paint data;
    QTV_Undo_Node_Paint_Map* map = data.GetPaintMap(source, true);
    FillCopy(map, 100, 50, c.mask);
    map->AddBlock(5, 7, 10, 20);
    EXPECT_EQ(data.GetPixelBytes(), c.before);
    EXPECT_GE(data.GetRecordBytes(), sizeof(QTV_Undo_Node_Paint) + sizeof(QTV_Undo_Node_Paint_Map) +
                                         sizeof(QTV_Undo_Node_Paint_SparceBlock));
    EXPECT_EQ(data.GetMemorySize(), c.before + data.GetRecordBytes());
    EXPECT_EQ(data.memorySize, data.GetMemorySize());
    data.Compact();
    EXPECT_EQ(data.GetPixelBytes(), c.after);
    EXPECT_EQ(data.GetMemorySize(), c.after + data.GetRecordBytes());
    EXPECT_EQ(map->blocks[0]->maskImage.GetWidth(), c.mask ? 10 : 0);
    // Paged out, the block's pixels still count; so does the store's record of them.
    EXPECT_TRUE(map->blocks[0]->colourImage.HasVirtualMemoryBlock());
    EXPECT_EQ(data.GetPixelBytes(), c.after);
    EXPECT_EQ(data.GetMemorySize(), data.GetByteCount());
  }
}

#if defined(__GLIBC__)
// A stroke of many small blocks keeps more in the records of its blocks than
// in their pixels: what the data counts covers what it takes from the heap,
// measured by the C library, once its pixels are paged out.
TEST_F(PaintUndoDataTest, CountCoversWhatTheRecordsTakeFromTheHeap) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator keeps its books apart from the C library's heap figures";
#endif
#endif
  QTV_MaterialMapSource* source = MakeMap(256, 256);
  QTV_VirtualMemory_Flush();
  const size_t before = mallinfo2().uordblks;
  auto* data = new QTV_Undo_Node_Paint;
  QTV_Undo_Node_Paint_Map* map = data->GetPaintMap(source, true);
  FillCopy(map, 256, 256, true);
  for (int32_t i = 0; i < 2000; ++i) map->AddBlock((i * 7) % 250, (i * 13) % 250, 3, 2);
  data->Compact();
  QTV_VirtualMemory_Flush();  // the paging thread frees the pixels it wrote
  const size_t taken = mallinfo2().uordblks - before;
  const uint64_t counted = data->GetMemorySize();
  EXPECT_EQ(data->GetPixelBytes(), 2000u * 3 * 2 * 4);
  EXPECT_GE(counted, taken) << "taken from the heap " << taken;
  EXPECT_LE(counted, taken * 3 / 2) << "taken from the heap " << taken;
  delete data;
}
#endif

TEST_F(PaintUndoDataTest, CompactCutsBlocksOutOfTheCopy) {
  QTV_MaterialMapSource* source = MakeMap(100, 40);
  QTV_Undo_Node_Paint data;
  QTV_Undo_Node_Paint_Map* map = data.GetPaintMap(source, true);
  FillCopy(map, 100, 40, true);
  std::vector<uint8_t> copy(map->wholeMapImage.GetPixels(), map->wholeMapImage.GetPixels() + 100 * 40 * 3);
  std::vector<uint8_t> mask(map->wholeMapMask.GetPixels(), map->wholeMapMask.GetPixels() + 100 * 40);
  map->AddBlock(5, 7, 10, 20);
  map->AddBlock(95, 35, 8, 8);    // reaches beyond the copy: cut to 5 x 5
  map->AddBlock(120, 0, 4, 4);    // wholly outside: dropped
  data.Compact();
  EXPECT_EQ(map->wholeMapImage.GetWidth(), 0);
  EXPECT_EQ(map->wholeMapImage.GetHeight(), 0);
  EXPECT_EQ(map->wholeMapMask.GetWidth(), 0);
  EXPECT_FALSE(map->HasWholeMapCopy());
  ASSERT_EQ(map->blocks.size(), 2u);
  QTV_Undo_Node_Paint_SparceBlock* block = map->blocks[0];
  const uint8_t* colour = block->colourImage.GetPixels();
  const uint8_t* maskBytes = block->maskImage.GetPixels();
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(maskBytes, nullptr);
  // The first row starts at byte (7 x 100 + 5) x 3 = 2115 of the copy.
  EXPECT_EQ(std::memcmp(colour, copy.data() + 2115, 30), 0);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(std::memcmp(colour + i * 30, copy.data() + ((7 + i) * 100 + 5) * 3, 30), 0) << i;
    EXPECT_EQ(std::memcmp(maskBytes + i * 10, mask.data() + (7 + i) * 100 + 5, 10), 0) << i;
  }
  EXPECT_EQ(map->blocks[1]->width, 5);
  EXPECT_EQ(map->blocks[1]->height, 5);
  // A second run finds no copy and changes nothing.
  const uint64_t bytes = data.GetByteCount();
  data.Compact();
  EXPECT_EQ(data.GetByteCount(), bytes);
}

TEST_F(PaintUndoDataTest, CompactUsesTheCopysOwnWidth) {
  // The map source was resized after the stroke: the copy keeps its 64 x 32.
  QTV_MaterialMapSource* source = MakeMap(64, 32);
  QTV_Undo_Node_Paint data;
  QTV_Undo_Node_Paint_Map* map = data.GetPaintMap(source, true);
  FillCopy(map, 64, 32, true);
  std::vector<uint8_t> copy(map->wholeMapImage.GetPixels(), map->wholeMapImage.GetPixels() + 64 * 32 * 3);
  map->AddBlock(50, 20, 14, 12);
  source->SetDimensions(16, 8, 3);
  data.Compact();
  const uint8_t* colour = map->blocks[0]->colourImage.GetPixels();
  ASSERT_NE(colour, nullptr);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(std::memcmp(colour + i * 14 * 3, copy.data() + ((20 + i) * 64 + 50) * 3, 14 * 3), 0) << i;
}

TEST_F(PaintUndoDataTest, PaintMapsOfDeletedSourcesArePruned) {
  QTV_MaterialMapSource* a = MakeMap(8, 8);
  QTV_MaterialMapSource* b = MakeMap(8, 8);
  QTV_Undo_Node_Paint data;
  EXPECT_TRUE(data.PruneDeadMaps());  // no paint map: still valid
  data.GetPaintMap(a, true);
  data.GetPaintMap(b, true)->AddBlock(0, 0, 2, 2);
  auto* zero = new QTV_Undo_Node_Paint_Map();
  data.maps.push_back(zero);  // id 0 names no map source
  EXPECT_TRUE(data.PruneDeadMaps());
  EXPECT_EQ(data.maps.size(), 2u);

  const int32_t idB = static_cast<int32_t>(b->GetID());
  std::erase(sources_, a);
  delete a;
  EXPECT_TRUE(data.PruneDeadMaps());
  ASSERT_EQ(data.maps.size(), 1u);
  EXPECT_EQ(data.maps[0]->mapSourceId, idB);

  std::erase(sources_, b);
  delete b;
  EXPECT_FALSE(data.PruneDeadMaps());
  EXPECT_TRUE(data.maps.empty());
}

}  // namespace
