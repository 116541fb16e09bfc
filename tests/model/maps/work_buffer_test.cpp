#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/QTV_Errors.h"
#include "maps/QTV_ImageMapBufferWorkhorse.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_TreeGroup.h"
#include "qtv_test_managers.h"

namespace {

class WorkBufferTest : public testing::Test {
 protected:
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

void FillPattern(QTV_ImageMap& map) {
  uint8_t* pixels = map.GetPixels();
  for (uint64_t i = 0; i < map.GetByteCount(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 3);
}

bool SameMap(QTV_ImageMap& a, QTV_ImageMap& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
         a.GetBytesPerPixel() == b.GetBytesPerPixel() &&
         std::memcmp(a.GetPixels(), b.GetPixels(), a.GetByteCount()) == 0;
}

std::string ErrorOf(void (*body)()) {
  try {
    body();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no error>";
}

// A map tree of map sources without image layers (each source is its own data).
struct MapTree {
  MapTree() : owner(std::make_unique<QTV_TreeGroup>()) {}
  QTV_MaterialMapSource* Add(int width, int height, bool paintTarget) {
    auto* source = new QTV_MaterialMapSource();
    source->SetDimensions(width, height, 3);
    FillPattern(*source);
    source->SetPaintTarget(paintTarget);
    owner->AddMember(source);
    return source;
  }
  std::unique_ptr<QTV_TreeGroup> owner;
};

// Runs the worker once and waits for the run to end.
template <class Worker>
void RunOnce(Worker& worker) {
  worker.StartProcessing();
  worker.FinishWorkIfNecessary();
}

// An image-map item whose Process is scripted by the test.
class ScriptedItem : public QTV_ParallelData_ImageMap {
 public:
  ScriptedItem(QTV_ImageMap* source, QTV_Workhorse* owner) : QTV_ParallelData_ImageMap(source, owner) {}
  bool Process() override {
    ++processed;
    if (holdInProcess) {
      entered = true;
      while (!released) std::this_thread::yield();
    }
    if (invalidateWhileProcessing) Invalidate();
    if (stopOwner) GetOwner()->RequestStop(false);
    if (QTV_ImageMap* source = GetSource()) result_.Copy(*source);
    return true;
  }
  std::atomic<int> processed{0};
  std::atomic<bool> holdInProcess{false}, entered{false}, released{false};
  bool invalidateWhileProcessing = false;
  bool stopOwner = false;
};

class ScriptedWorker : public QTV_ParallelData_ImageMap_Workhorse<ScriptedItem> {
 public:
  ~ScriptedWorker() override { Retire(); }
};

}  // namespace

TEST_F(WorkBufferTest, ItemValidity) {
  std::unique_ptr<QTV_ImageMap> source(MakeMap(2, 2, 5));
  QTV_ImageMapBuffer buffer(source.get(), nullptr);
  EXPECT_EQ(buffer.GetSourceID(), source->GetID());
  EXPECT_FALSE(buffer.IsValid()) << "an item starts invalid";
  EXPECT_TRUE(buffer.Refresh());
  EXPECT_TRUE(buffer.IsValid());
  EXPECT_TRUE(SameMap(buffer.GetResult(), *source));
  buffer.Invalidate();
  EXPECT_FALSE(buffer.IsValid());

  // A resized source fails the size check, which invalidates the item.
  buffer.Refresh();
  source->SetDimensions(3, 2, 3);
  EXPECT_TRUE(buffer.IsProcessed());
  EXPECT_FALSE(buffer.IsValid());
  EXPECT_FALSE(buffer.IsProcessed());
  buffer.Refresh();
  EXPECT_TRUE(buffer.IsValid());
  EXPECT_EQ(buffer.GetResult().GetWidth(), 3);

  // A vanished source clears the flag; Process then fails and keeps the result.
  source.reset();
  EXPECT_FALSE(buffer.IsValid());
  EXPECT_FALSE(buffer.IsProcessed());
  EXPECT_FALSE(buffer.Process());
  EXPECT_EQ(buffer.GetResult().GetWidth(), 3);

  QTV_ImageMapBuffer none(nullptr, nullptr);
  EXPECT_EQ(none.GetSourceID(), 0u);
  EXPECT_FALSE(none.Refresh());
  EXPECT_FALSE(none.IsValid());

  // The base item processes nothing.
  std::unique_ptr<QTV_ImageMap> other(MakeMap(1, 1, 0));
  QTV_ParallelData_ImageMap plain(other.get(), nullptr);
  EXPECT_FALSE(plain.Process());
}

TEST_F(WorkBufferTest, InvalidateDuringProcessIsNotLost) {
  std::unique_ptr<QTV_ImageMap> source(MakeMap(2, 2, 9));
  ScriptedItem item(source.get(), nullptr);
  item.invalidateWhileProcessing = true;
  EXPECT_TRUE(item.Refresh());
  EXPECT_FALSE(item.IsValid()) << "the invalidation that came while processing stands";
  item.invalidateWhileProcessing = false;
  EXPECT_TRUE(item.Refresh());
  EXPECT_TRUE(item.IsValid());
}

TEST_F(WorkBufferTest, UnsetVariableRaises) {
  EXPECT_EQ(ErrorOf([] { QTV_ThreadSafeVariable<unsigned int>().Get(); }), "QTV_ThreadSafeVariable not initialized");
  EXPECT_EQ(ErrorOf([] { QTV_ThreadSafeVariable<bool>().Get(); }), "QTV_ThreadSafeVariable not initialized");
  QTV_ThreadSafeVariable<bool> flag;
  flag.Set(true);
  EXPECT_TRUE(flag.Get());
}

TEST_F(WorkBufferTest, NoPaintTargetRunEndsAtOnce) {
  MapTree tree;
  tree.Add(4, 4, false);
  QTV_ImageMapBufferWorkhorse worker;
  worker.SetSourceTrees(tree.owner.get(), nullptr);
  EXPECT_FALSE(worker.CanBePaused());
  EXPECT_FALSE(worker.IsCancelled());
  RunOnce(worker);
  EXPECT_EQ(worker.GetDataCount(), 0u);
  EXPECT_TRUE(worker.IsAllDataValid());
  EXPECT_FALSE(worker.IsWorkPending());
  EXPECT_FALSE(worker.IsRunning());
}

TEST_F(WorkBufferTest, RunCopiesPaintTargetsAndFollowsChanges) {
  MapTree tree;
  QTV_MaterialMapSource* a = tree.Add(4, 3, true);
  QTV_MaterialMapSource* b = tree.Add(2, 2, true);
  QTV_MaterialMapSource* c = tree.Add(2, 2, false);
  QTV_ImageMapBufferWorkhorse worker;
  worker.SetSourceTrees(tree.owner.get(), nullptr);

  // Listed sources without items: work is pending, nothing is created yet.
  EXPECT_FALSE(worker.IsAllDataValid());
  EXPECT_TRUE(worker.IsWorkPending());
  EXPECT_EQ(worker.GetData(a, false), nullptr);

  RunOnce(worker);
  // Each source and its mask: four items.
  EXPECT_EQ(worker.GetDataCount(), 4u);
  EXPECT_TRUE(worker.IsAllDataValid());
  EXPECT_FALSE(worker.IsWorkPending());
  ASSERT_NE(worker.GetData(a, false), nullptr);
  EXPECT_TRUE(SameMap(worker.GetData(a, false)->GetResult(), *a));
  EXPECT_TRUE(SameMap(worker.GetData(b, false)->GetResult(), *b));
  EXPECT_EQ(worker.GetData(c, false), nullptr);
  EXPECT_NE(worker.GetData(&a->GetMask(), false), nullptr);

  // A resized source is recomputed at its new size by the next run.
  a->SetDimensions(5, 5, 3);
  FillPattern(*a);
  EXPECT_FALSE(worker.IsAllDataValid());
  RunOnce(worker);
  EXPECT_TRUE(worker.IsAllDataValid());
  EXPECT_TRUE(SameMap(worker.GetData(a, false)->GetResult(), *a));

  // An invalidated item is copied again; the others are left alone.
  QTV_ImageMapBuffer* bItem = worker.GetData(b, false);
  const uint8_t before = bItem->GetResult().GetPixels()[0];
  b->GetPixels()[0] = static_cast<uint8_t>(before + 1);
  worker.InvalidateDataFor(b);
  EXPECT_FALSE(bItem->IsValid());
  RunOnce(worker);
  EXPECT_EQ(bItem->GetResult().GetPixels()[0], static_cast<uint8_t>(before + 1));

  // Removing the paint-target flag drops the buffers at the next prune.
  b->SetPaintTarget(false);
  worker.PruneData();
  EXPECT_EQ(worker.GetData(b, false), nullptr);
  EXPECT_EQ(worker.GetDataCount(), 2u);
}

TEST_F(WorkBufferTest, InvalidateAllData) {
  MapTree tree;
  QTV_MaterialMapSource* a = tree.Add(8, 8, true);
  QTV_ImageMapBufferWorkhorse worker;
  worker.SetSourceTrees(tree.owner.get(), nullptr);
  RunOnce(worker);
  ASSERT_TRUE(worker.IsAllDataValid());
  worker.StartProcessing();
  worker.InvalidateAllData();
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_TRUE(worker.IsCancelled());
  EXPECT_FALSE(worker.GetData(a, false)->IsValid());
  EXPECT_TRUE(worker.IsWorkPending());
  RunOnce(worker);
  EXPECT_FALSE(worker.IsCancelled());
  EXPECT_FALSE(worker.IsWorkPending());
}

TEST_F(WorkBufferTest, SnapshotKeepsPrunedItemsAlive) {
  MapTree tree;
  QTV_MaterialMapSource* a = tree.Add(2, 2, true);
  QTV_ImageMapBufferWorkhorse worker;
  worker.SetSourceTrees(tree.owner.get(), nullptr);
  worker.CreateMissingData();
  std::vector<std::shared_ptr<QTV_ImageMapBuffer>> snapshot;
  worker.SnapshotData(snapshot);
  ASSERT_EQ(snapshot.size(), 2u);
  a->SetPaintTarget(false);
  worker.PruneData();
  EXPECT_EQ(worker.GetDataCount(), 0u);
  // The run's snapshot still owns the items: they can be refreshed safely.
  for (auto& item : snapshot) {
    EXPECT_TRUE(item->IsIntact());
    EXPECT_TRUE(item->Refresh());
  }
}

TEST_F(WorkBufferTest, StopBetweenItemsLeavesTheRestUntouched) {
  MapTree tree;
  tree.Add(2, 2, true);
  tree.Add(2, 2, true);
  ScriptedWorker worker;
  worker.SetSourceTrees(tree.owner.get(), nullptr);
  worker.CreateMissingData();
  std::vector<std::shared_ptr<ScriptedItem>> items;
  worker.SnapshotData(items);
  ASSERT_EQ(items.size(), 2u);
  items[0]->stopOwner = true;
  RunOnce(worker);
  EXPECT_EQ(items[0]->processed, 1);
  EXPECT_TRUE(items[0]->IsValid());
  EXPECT_EQ(items[1]->processed, 0);
  EXPECT_FALSE(items[1]->IsValid());
  // A new start begins from a fresh snapshot and finishes the rest.
  items[0]->stopOwner = false;
  RunOnce(worker);
  EXPECT_EQ(items[0]->processed, 1);
  EXPECT_EQ(items[1]->processed, 1);
  EXPECT_TRUE(worker.IsAllDataValid());
}

// An invalidation that comes while the run processes the item neither waits
// for that processing nor is lost to it.
TEST_F(WorkBufferTest, InvalidationDuringARunStands) {
  MapTree tree;
  QTV_MaterialMapSource* a = tree.Add(2, 2, true);
  ScriptedWorker worker;
  worker.SetSourceTrees(tree.owner.get(), nullptr);
  worker.CreateMissingData();
  ScriptedItem* item = worker.GetData(a, false);
  ASSERT_NE(item, nullptr);
  item->holdInProcess = true;
  worker.StartProcessing();
  while (!item->entered) std::this_thread::yield();
  worker.InvalidateDataFor(a);  // returns while the run is inside Process
  item->released = true;
  worker.FinishWorkIfNecessary();
  EXPECT_EQ(item->processed, 1);
  EXPECT_FALSE(item->IsValid());
  EXPECT_TRUE(worker.IsWorkPending());
  item->holdInProcess = false;
  RunOnce(worker);
  EXPECT_TRUE(item->IsValid());
}

// The image-map worker lists the paint-target sources' maps only.
TEST_F(WorkBufferTest, ImageMapWorkerListsPaintTargets) {
  MapTree tree;
  QTV_MaterialMapSource* a = tree.Add(2, 2, true);
  tree.Add(2, 2, false);
  ScriptedWorker worker;
  worker.SetSourceTrees(tree.owner.get(), nullptr);
  worker.CollectSources();
  ASSERT_EQ(worker.GetSources().size(), 1u);
  EXPECT_EQ(worker.GetSources().count(a->GetID()), 1u);
  // Without trees and without a map manager there is nothing to list.
  ScriptedWorker alone;
  alone.CollectSources();
  EXPECT_TRUE(alone.GetSources().empty());
  EXPECT_TRUE(alone.IsAllDataValid());
}

// Map sources a, b (paint targets) and c (not) under the map tree; one image layer.
TEST_F(WorkBufferTest, CollectSourcesTakesThePaintTargetsLayerData) {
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
  ASSERT_TRUE(c->GetLayerData(cData, layer, true));

  QTV_ImageMapBufferWorkhorse worker;
  worker.SetSourceTrees(maps, layers);
  worker.RegisterSource(c);  // emptied by the rebuild
  worker.CollectSources();
  // a's copy and its mask; b has no copy for the layer, so the rebuild ends there.
  ASSERT_EQ(worker.GetSources().size(), 2u);
  EXPECT_EQ(worker.GetSources().count(aData->GetID()), 1u);
  EXPECT_EQ(worker.GetSources().count(aData->GetMask().GetID()), 1u);

  QTV_MaterialMapSource* bData = nullptr;
  ASSERT_TRUE(b->GetLayerData(bData, layer, true));
  worker.CollectSources();
  EXPECT_EQ(worker.GetSources().size(), 4u);
  RunOnce(worker);
  EXPECT_TRUE(worker.IsAllDataValid());
  EXPECT_NE(worker.GetData(bData, false), nullptr);
  worker.InvalidateAllData();  // no run may outlive the trees
  mapsOwner.reset();
  layersOwner.reset();
}

TEST_F(WorkBufferTest, ManagerGetMapBuffer) {
  QTV_MapManager manager;
  std::unique_ptr<QTV_ImageMap> map(MakeMap(3, 2, 0));
  FillPattern(*map);
  QTV_ImageMapBufferWorkhorse& worker = manager.GetMapBufferWorker();

  // Without a buffer: only-if-ready gives null and creates nothing.
  EXPECT_EQ(manager.GetMapBuffer(map.get(), true), nullptr);
  EXPECT_EQ(worker.GetDataCount(), 0u);
  EXPECT_EQ(manager.GetMapBuffer(nullptr, false), nullptr);

  // Otherwise an exact copy, made at once.
  QTV_ImageMap* buffer = manager.GetMapBuffer(map.get(), false);
  ASSERT_NE(buffer, nullptr);
  EXPECT_NE(buffer, map.get());
  EXPECT_TRUE(SameMap(*buffer, *map));
  EXPECT_EQ(manager.GetMapBuffer(map.get(), true), buffer);

  // Invalidated: not ready, then copied again.
  map->GetPixels()[4] ^= 0xFF;
  manager.InvalidateMapBuffer(map.get());
  manager.InvalidateMapBuffer(nullptr);
  EXPECT_EQ(manager.GetMapBuffer(map.get(), true), nullptr);
  EXPECT_EQ(manager.GetMapBuffer(map.get(), false), buffer);
  EXPECT_TRUE(SameMap(*buffer, *map));

  // Resized: copied again at the new size.
  map->SetDimensions(4, 4, 1);
  FillPattern(*map);
  EXPECT_EQ(manager.GetMapBuffer(map.get(), true), nullptr);
  EXPECT_TRUE(SameMap(*manager.GetMapBuffer(map.get(), false), *map));
}

TEST_F(WorkBufferTest, ManagerStartsWorkOnlyForPaintBrushes) {
  // A tool manager stand-in that answers whether a paint brush is current.
  class PaintToolManager : public QTV_ToolManagerInterface {
   public:
    bool IsPaintBrushCurrent() override { return paintBrush; }
    bool paintBrush = false;
  } tools;
  StandaloneManager slot(QTV_Managers::eTool, &tools);

  QTV_MapManager manager;
  MapTree tree;
  QTV_MaterialMapSource* a = tree.Add(2, 2, true);
  QTV_ImageMapBufferWorkhorse& worker = manager.GetMapBufferWorker();
  worker.SetSourceTrees(tree.owner.get(), nullptr);

  manager.StartMapBufferWork();
  worker.FinishWorkIfNecessary();
  EXPECT_EQ(worker.GetDataCount(), 0u) << "no paint brush: no run";

  tools.paintBrush = true;
  manager.StartMapBufferWork();
  worker.FinishWorkIfNecessary();
  EXPECT_TRUE(worker.IsAllDataValid());
  EXPECT_NE(manager.GetMapBuffer(a, true), nullptr);

  manager.StopMapBufferWork();
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_EQ(manager.GetMapBuffer(a, true), nullptr) << "stopping invalidates every buffer";
}
