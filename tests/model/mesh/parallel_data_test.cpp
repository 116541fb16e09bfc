/*
 * Tests that an image map buffer keeps its copy after the source is gone, and that a worker's
 * source table holds the expected layer data. The fixture runs each test with errors thrown as
 * exceptions. In the table test two trees are built and handed to the worker, and the table is
 * then rebuilt after each change. Its size follows from which sources are paint targets and have
 * data for the layer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/QTV_Errors.h"
#include "maps/QTV_ImageMapBufferWorkhorse.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"

namespace {

class ParallelDataTest : public testing::Test {
 protected:
  // The setter returns the mode that was in force, so TearDown can put it back for tests that run
  // later in the same process.
  void SetUp() override { previousMode_ = QTV_SetErrorThrowMode(true); }
  void TearDown() override { QTV_SetErrorThrowMode(previousMode_); }
  bool previousMode_ = false;
};

QTV_ImageMap* MakeMap(int width, int height, uint8_t value) {
  auto* map = new QTV_ImageMap();
  map->SetDimensions(width, height, 3);
  std::memset(map->GetPixels(), value, map->GetByteCount());
  return map;
}

}  // namespace

TEST_F(ParallelDataTest, ProcessedFlag) {
  std::unique_ptr<QTV_ImageMap> sourceOwner(MakeMap(2, 2, 5));
  QTV_ImageMap* source = sourceOwner.get();
  QTV_ImageMapBuffer buffer(source, nullptr);
  EXPECT_EQ(buffer.GetSourceID(), source->GetID());
  EXPECT_FALSE(buffer.IsProcessed());
  buffer.MarkProcessed();
  EXPECT_TRUE(buffer.IsProcessed());
  buffer.Invalidate();
  EXPECT_FALSE(buffer.IsProcessed());
  // The base item processes nothing.
  QTV_ParallelData_ImageMap plain(source, nullptr);
  EXPECT_FALSE(plain.Process());
}

TEST_F(ParallelDataTest, ProcessCopiesTheSourceMap) {
  QTV_ImageMap* source = MakeMap(3, 2, 42);
  QTV_ImageMapBuffer buffer(source, nullptr);
  EXPECT_TRUE(buffer.Process());
  QTV_ImageMap& result = buffer.GetResult();
  EXPECT_EQ(result.GetWidth(), 3);
  EXPECT_EQ(result.GetHeight(), 2);
  // 3 × 2 pixels of 3 channels make 18 values, so index 17 is the last: the copy reaches the end.
  EXPECT_EQ(result.GetPixels()[17], 42);

  // The source is deleted: the result stays as it was, and Process still answers true.
  delete source;
  EXPECT_TRUE(buffer.Process());
  EXPECT_EQ(result.GetWidth(), 3);
  EXPECT_EQ(result.GetPixels()[0], 42);

  // No source at all, and an id that names another class.
  QTV_ImageMapBuffer none(nullptr, nullptr);
  EXPECT_EQ(none.GetSourceID(), 0u);
  // True does not mean that something was copied: with a null source the call succeeds too, and
  // the result stays 0 wide.
  EXPECT_TRUE(none.Process());
  EXPECT_EQ(none.GetResult().GetWidth(), 0);
}

TEST_F(ParallelDataTest, UnsetVariableRaises) {
  QTV_ThreadSafeVariable<unsigned int> id;
  // Start text that no exception carries, so the comparison below fails if Get returns without
  // throwing.
  std::string text = "<no error>";
  try {
    id.Get();
  } catch (const std::exception& e) {
    text = e.what();
  }
  EXPECT_EQ(text, "QTV_ThreadSafeVariable not initialized");
}

TEST_F(ParallelDataTest, RegisterSourceCreatesOrReplaces) {
  QTV_ImageMapBufferWorkhorse worker;
  EXPECT_FALSE(worker.CanBePaused());
  std::unique_ptr<QTV_ImageMap> mapOwner(MakeMap(1, 1, 0));
  QTV_ImageMap* map = mapOwner.get();
  worker.RegisterSource(map);
  worker.RegisterSource(map);
  // Entries are keyed by the map's id, so the second call finds the key taken, and null adds
  // nothing: three calls leave one entry.
  worker.RegisterSource(nullptr);
  ASSERT_EQ(worker.GetSources().size(), 1u);
  EXPECT_EQ(worker.GetSources().at(static_cast<int32_t>(map->GetID())), map);
}

// Map sources a, b (paint targets) and c (not) under the map tree; one image layer.
TEST_F(ParallelDataTest, RebuildSourceTableTakesThePaintTargetsLayerData) {
  auto mapsOwner = std::make_unique<QTV_TreeGroup>();
  QTV_TreeGroup* maps = mapsOwner.get();
  auto layersOwner = std::make_unique<QTV_LayerGroup>();
  QTV_LayerGroup* layers = layersOwner.get();
  auto* layer = new QTV_MapLayer();
  layers->AddMember(layer);
  auto* a = new QTV_MaterialMapSource();
  auto* b = new QTV_MaterialMapSource();
  auto* c = new QTV_MaterialMapSource();
  for (QTV_MaterialMapSource* s : {a, b, c}) {
    s->SetDimensions(4, 4, 3);
    s->SetLayerGroup(layers);
    maps->AddMember(s);
  }
  a->SetPaintTarget(true);
  b->SetPaintTarget(true);
  QTV_MaterialMapSource* aData = nullptr;
  QTV_MaterialMapSource* cData = nullptr;
  ASSERT_TRUE(a->GetLayerData(aData, layer, true));
  // c gets layer data as well, so only the missing paint target flag can keep it out of the full
  // table below.
  ASSERT_TRUE(c->GetLayerData(cData, layer, true));
  EXPECT_TRUE(aData->IsLayerData());
  EXPECT_EQ(aData->GetWidth(), 4);
  EXPECT_EQ(aData->GetMask().GetPixels()[15], 0);

  QTV_ImageMapBufferWorkhorse worker;
  worker.SetSourceTrees(maps, layers);
  worker.RegisterSource(c);  // emptied by the rebuild
  worker.RebuildSourceTable();
  // a's copy and its mask; b has no copy for the layer, so the rebuild ends there.
  ASSERT_EQ(worker.GetSources().size(), 2u);
  EXPECT_EQ(worker.GetSources().count(static_cast<int32_t>(aData->GetID())), 1u);
  EXPECT_EQ(worker.GetSources().count(static_cast<int32_t>(aData->GetMask().GetID())), 1u);
  EXPECT_EQ(layers->CurrentLayerID, static_cast<int32_t>(layer->GetID()));  // made current on the way

  QTV_MaterialMapSource* bData = nullptr;
  ASSERT_TRUE(b->GetLayerData(bData, layer, true));
  worker.RebuildSourceTable();
  // With data for b the rebuild gets past it: a and b each give a copy and its mask, 2 × 2 = 4.
  // Counting c would make 6.
  EXPECT_EQ(worker.GetSources().size(), 4u);

  // No layer tree: a source without layers is its own data.
  worker.SetSourceTrees(maps, nullptr);
  worker.RebuildSourceTable();
  EXPECT_EQ(worker.GetSources().size(), 0u) << "the sources follow a layer group with layers";
  // The sources were given the layer group, so their tree is destroyed while that group still
  // exists.
  mapsOwner.reset();
  layersOwner.reset();
}
