// The compaction pass over the undo lists and its worker: paint nodes cut and
// paged out, incomplete and busy nodes passed over, nodes of deleted map
// sources dropped, selection nodes in two visits, slices, and the paging
// store left empty when the lists are cleared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "manager/QTV_UndoManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"
#include "objects/QTV_Object.h"
#include "paint/QTV_OptimizeUndoWorkhorse.h"
#include "paint/QTV_UndoNodePaint.h"
#include "qtv_engine_scene.h"
#include "qtv_test_paging_store.h"

namespace {

class PaintUndoCompactionTest : public EngineScene {
 protected:
  PaintUndoCompactionTest() : EngineScene("paint_undo_compaction") {}

  void SetUp() override {
    EngineScene::SetUp();
    if (HasFatalFailure()) return;
    engine_->undoLimit = 1024;
    manager_ = std::make_unique<QTV_UndoManager>();
  }
  void TearDown() override {
    if (manager_) {
      manager_->StopOptimizeWorker();
      manager_->ClearUndoList();
      manager_->ClearRedoList();
    }
    manager_.reset();
    for (QTV_MaterialMapSource* s : sources_) delete s;
    sources_.clear();
    EngineScene::TearDown();
  }

  QTV_MaterialMapSource* MakeMap(int32_t w, int32_t h, bool mask) {
    auto* source = new QTV_MaterialMapSource(false);
    source->SetDimensions(w, h, 3);
    std::memset(source->GetPixels(), 40, size_t(source->GetByteCount()));
    if (mask) {
      source->GetMask().SetDimensions(w, h, 1);
      std::memset(source->GetMask().GetPixels(), 90, size_t(w) * h);
    }
    sources_.push_back(source);
    return source;
  }
  void DeleteMap(QTV_MaterialMapSource* source) {
    std::erase(sources_, source);
    delete source;
  }
  // What the touch-up brush does: records the node, fills it under its lock
  // with a whole-map copy and blocks per map, and marks it complete unless
  // told otherwise. The undo lock comes before a node's lock, so the node is
  // looked up before its lock is taken.
  QTV_Undo_Node* FakeStroke(const std::vector<QTV_MaterialMapSource*>& maps, int blocks, bool complete = true) {
    QTV_Undo_Node* node = manager_->AddPaintUndo("Paint");
    if (!node) return nullptr;
    EXPECT_EQ(manager_->GetLastUndoNode(), node);
    QTV_Undo_Node_Paint* data = manager_->GetLastPaintUndoData();
    EXPECT_NE(data, nullptr);
    if (!data) return node;
    {
      ThreadLockerGuard guard(node);
      for (QTV_MaterialMapSource* source : maps) {
        QTV_Undo_Node_Paint_Map* map = data->GetPaintMap(source, true);
        map->wholeMapImage.Copy(*source);
        if (source->GetMask().GetWidth() > 0) map->wholeMapMask.Copy(source->GetMask());
        for (int b = 0; b < blocks; ++b) map->AddBlock(b * 3, b * 2, 10, 20);
      }
    }
    if (complete) manager_->CompletePaintUndo(node);
    return node;
  }
  // Whether the worker has compacted the node, asked under the undo lock.
  bool IsCompacted(QTV_Undo_Node* node) {
    ThreadLockerGuard guard(&manager_->GetUndoLock());
    return node->compacted;
  }
  // Waits until the worker has compacted the node, at most until `deadline`.
  bool WaitUntilCompacted(QTV_Undo_Node* node, std::chrono::steady_clock::time_point deadline) {
    while (!IsCompacted(node) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return IsCompacted(node);
  }
  static QTV_Undo_Node_Paint* Paint(QTV_Undo_Node* node) { return dynamic_cast<QTV_Undo_Node_Paint*>(node->GetData()); }
  int NodeCount() { return manager_->GetNodeCount(QTV_UndoManager::eUndoList); }

  QTV_TestPagingStore paging_;
  std::unique_ptr<QTV_UndoManager> manager_;
  std::vector<QTV_MaterialMapSource*> sources_;
};

TEST_F(PaintUndoCompactionTest, PaintNodeIsCompactedOnlyWhenComplete) {
  QTV_MaterialMapSource* source = MakeMap(100, 80, true);
  QTV_Undo_Node* node = FakeStroke({source}, 1, false);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->kind, kUndoPaint);
  manager_->OptimizeUndoList(1.0);
  EXPECT_FALSE(node->compacted);
  EXPECT_TRUE(Paint(node)->maps[0]->HasWholeMapCopy());

  manager_->CompletePaintUndo(node);
  manager_->OptimizeUndoList(1.0);
  EXPECT_TRUE(node->compacted);
  QTV_Undo_Node_Paint_Map* map = Paint(node)->maps[0];
  EXPECT_EQ(map->wholeMapImage.GetWidth(), 0);
  EXPECT_EQ(map->wholeMapMask.GetHeight(), 0);
  EXPECT_TRUE(map->blocks[0]->colourImage.HasVirtualMemoryBlock());
  EXPECT_TRUE(map->blocks[0]->maskImage.HasVirtualMemoryBlock());
  // The budget now counts the block, 10 x 20 x 4, and the records that keep it.
  EXPECT_EQ(Paint(node)->GetPixelBytes(), 800u);
  EXPECT_EQ(node->size, 800 + int64_t(Paint(node)->GetRecordBytes()));
}

// The pass answers whether it found work, so that the worker rests after a
// pass that had nothing to do instead of spinning over settled lists.
TEST_F(PaintUndoCompactionTest, PassReportsWhetherItFoundWork) {
  EXPECT_FALSE(manager_->OptimizeUndoList(1.0)) << "empty list";
  QTV_MaterialMapSource* source = MakeMap(100, 80, true);
  QTV_Undo_Node* node = FakeStroke({source}, 1, false);
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(manager_->OptimizeUndoList(1.0)) << "only a node still being filled";
  manager_->CompletePaintUndo(node);
  EXPECT_TRUE(manager_->OptimizeUndoList(1.0)) << "the node was compacted";
  EXPECT_FALSE(manager_->OptimizeUndoList(1.0)) << "everything compacted";
  EXPECT_FALSE(manager_->OptimizeRedoList(1.0));
  DeleteMap(source);
  EXPECT_TRUE(manager_->OptimizeUndoList(1.0)) << "the node of a deleted map was dropped";
  EXPECT_EQ(NodeCount(), 0);
  EXPECT_FALSE(manager_->OptimizeUndoList(1.0));
}

// A paint node counts only its empty records while the stroke fills it, its
// whole-map copies once it is complete (the budget trims then, not at the next
// step), and its blocks once compacted and paged out.
TEST_F(PaintUndoCompactionTest, NodeSizeFollowsItsDataAndTheBudgetTrimsOnCompletion) {
  engine_->undoLimit = 1;  // 1 MB
  QTV_MaterialMapSource* small = MakeMap(256, 256, true);
  QTV_MaterialMapSource* large = MakeMap(512, 512, true);
  QTV_Undo_Node* older = FakeStroke({small}, 1);
  ASSERT_NE(older, nullptr);
  const int64_t olderRecords = int64_t(Paint(older)->GetRecordBytes());
  EXPECT_EQ(older->size, 256 * 256 * 4 + olderRecords);
  EXPECT_EQ(manager_->GetListSize(QTV_UndoManager::eUndoList), 256 * 256 * 4 + olderRecords);

  engine_->repaintCounter++;
  QTV_Undo_Node* filling = FakeStroke({large}, 1, false);
  ASSERT_NE(filling, nullptr);
  EXPECT_EQ(filling->size, int64_t(QTV_Undo_Node_Paint().GetRecordBytes())) << "the empty data's records only";
  EXPECT_EQ(NodeCount(), 2) << "an incomplete node does not trim";

  manager_->CompletePaintUndo(filling);
  EXPECT_EQ(filling->size, 512 * 512 * 4 + int64_t(Paint(filling)->GetRecordBytes()));
  EXPECT_EQ(NodeCount(), 1) << "the older step goes as soon as the newer one is complete";
  EXPECT_EQ(manager_->GetFirstNode(QTV_UndoManager::eUndoList), filling);

  manager_->OptimizeUndoList(1.0);
  ASSERT_TRUE(filling->compacted);
  EXPECT_TRUE(Paint(filling)->maps[0]->blocks[0]->colourImage.HasVirtualMemoryBlock());
  const int64_t records = int64_t(Paint(filling)->GetRecordBytes());
  EXPECT_EQ(filling->size, 800 + records) << "blocks only, counted while paged out";
  EXPECT_EQ(manager_->GetListSize(QTV_UndoManager::eUndoList), 800 + records);

  // A node no longer in the list is left alone.
  QTV_Undo_Node stray(kUndoPaint, 0);
  stray.complete = false;
  manager_->CompletePaintUndo(&stray);
  EXPECT_FALSE(stray.complete);
}

TEST_F(PaintUndoCompactionTest, StrokeWithRecordingOffLeavesOlderNodesAlone) {
  QTV_MaterialMapSource* a = MakeMap(32, 32, false);
  QTV_MaterialMapSource* b = MakeMap(48, 48, true);
  QTV_Undo_Node* older = FakeStroke({a}, 1);
  ASSERT_NE(older, nullptr);
  manager_->OptimizeUndoList(1.0);
  ASSERT_TRUE(older->compacted);
  engine_->undoLimit = 0;
  engine_->repaintCounter++;
  EXPECT_EQ(FakeStroke({b}, 2), nullptr);
  EXPECT_EQ(manager_->GetLastUndoNode(), older);
  EXPECT_TRUE(older->complete);
  ASSERT_EQ(Paint(older)->maps.size(), 1u);
  EXPECT_EQ(Paint(older)->maps[0]->blocks.size(), 1u);
  EXPECT_EQ(Paint(older)->GetPaintMap(b, false), nullptr);
}

TEST_F(PaintUndoCompactionTest, NodeHeldByAFillingStrokeIsPassedOver) {
  QTV_MaterialMapSource* source = MakeMap(64, 64, false);
  QTV_Undo_Node* first = FakeStroke({source}, 1);
  engine_->repaintCounter++;
  QTV_Undo_Node* second = FakeStroke({source}, 1);
  ASSERT_TRUE(first && second);
  std::atomic<bool> held{false}, release{false};
  std::thread stroke([&] {
    ThreadLockerGuard guard(first);
    held = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!held) std::this_thread::yield();
  // The pass neither waits for the stroke nor stops at its node.
  manager_->OptimizeUndoList(1.0);
  EXPECT_FALSE(first->compacted);
  EXPECT_TRUE(second->compacted);
  release = true;
  stroke.join();
  manager_->OptimizeUndoList(1.0);
  EXPECT_TRUE(first->compacted);
}

TEST_F(PaintUndoCompactionTest, NodesOfDeletedMapSourcesAreDropped) {
  QTV_MaterialMapSource* a = MakeMap(32, 32, false);
  QTV_MaterialMapSource* b = MakeMap(32, 32, true);
  QTV_MaterialMapSource* c = MakeMap(32, 32, false);
  QTV_Undo_Node* first = FakeStroke({a}, 1);
  engine_->repaintCounter++;
  QTV_Undo_Node* second = FakeStroke({b, c}, 2);
  engine_->repaintCounter++;
  QTV_Undo_Node* third = FakeStroke({c}, 1);
  ASSERT_TRUE(first && second && third);
  manager_->OptimizeUndoList(1.0);
  ASSERT_EQ(NodeCount(), 3);

  DeleteMap(a);
  DeleteMap(b);
  manager_->OptimizeUndoList(1.0);
  EXPECT_EQ(NodeCount(), 2);
  EXPECT_EQ(manager_->GetFirstNode(QTV_UndoManager::eUndoList), second);
  EXPECT_EQ(second->previous, nullptr);
  ASSERT_EQ(Paint(second)->maps.size(), 1u);
  EXPECT_EQ(Paint(second)->maps[0]->mapSourceId, int32_t(c->GetID()));

  // Undo still reaches both remaining steps.
  manager_->Undo();
  manager_->Undo();
  EXPECT_FALSE(manager_->HasUndo());
  EXPECT_TRUE(manager_->HasRedo());
}

TEST_F(PaintUndoCompactionTest, SliceRunningOutLeavesTheNodeForALaterPass) {
  QTV_MaterialMapSource* source = MakeMap(200, 200, true);
  QTV_Undo_Node* node = FakeStroke({source}, 6);
  ASSERT_NE(node, nullptr);
  manager_->OptimizeUndoList(0.0);  // every time test fails at once
  EXPECT_FALSE(node->compacted);
  QTV_Undo_Node_Paint_Map* map = Paint(node)->maps[0];
  EXPECT_FALSE(map->HasWholeMapCopy());  // one Compact runs to its end
  manager_->OptimizeUndoList(1.0);
  EXPECT_TRUE(node->compacted);
  for (auto* block : map->blocks) EXPECT_TRUE(block->colourImage.HasVirtualMemoryBlock());
}

TEST_F(PaintUndoCompactionTest, SelectionNodeTakesTwoVisits) {
  auto* object = new QTV_Object();
  auto* mesh = new QTV_Mesh(object);
  object->SetMesh(mesh);
  BuildMesh(mesh, UnitQuad());
  QTV_Undo_Node* node = manager_->AddUndoStep(object, kUndoHotSelection, "Selection", false);
  ASSERT_NE(node, nullptr);
  manager_->OptimizeUndoList(1.0);
  EXPECT_TRUE(node->firstPassDone);
  EXPECT_FALSE(node->compacted);
  manager_->OptimizeUndoList(1.0);
  EXPECT_TRUE(node->compacted);
  // Its object deleted, the node goes at the next visit.
  delete object;
  manager_->OptimizeUndoList(1.0);
  EXPECT_EQ(NodeCount(), 0);
}

TEST_F(PaintUndoCompactionTest, ClearingTheListsEmptiesThePagingStore) {
  QTV_MaterialMapSource* source = MakeMap(128, 128, true);
  ASSERT_NE(FakeStroke({source}, 3), nullptr);
  engine_->repaintCounter++;
  ASSERT_NE(FakeStroke({source}, 2), nullptr);
  manager_->OptimizeUndoList(1.0);
  manager_->Undo();  // the inverse step lands in the redo list
  manager_->OptimizeRedoList(1.0);
  EXPECT_GT(QTV_TestPagingStore::StoredBlocks(), 0u);
  manager_->ClearUndoList();
  manager_->ClearRedoList();
  EXPECT_EQ(QTV_TestPagingStore::StoredBlocks(), 0u);
}

TEST_F(PaintUndoCompactionTest, WorkerCompactsInTheBackgroundAndPauses) {
  QTV_MaterialMapSource* source = MakeMap(64, 64, true);
  manager_->StartOptimizeWorker();
  QTV_Undo_Node* node = FakeStroke({source}, 2);
  ASSERT_NE(node, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  EXPECT_TRUE(WaitUntilCompacted(node, deadline));

  // Paused for a stroke: a new node waits until the worker resumes.
  manager_->PauseUndoWorker(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the pass under way ends
  engine_->repaintCounter++;
  QTV_Undo_Node* later = FakeStroke({source}, 1);
  ASSERT_NE(later, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(IsCompacted(later));
  manager_->PauseUndoWorker(false);
  EXPECT_TRUE(WaitUntilCompacted(later, deadline));
  manager_->StopOptimizeWorker();
}

#if defined(__GLIBC__)
int64_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// A stroke frees large short-lived buffers while the small records of other
// owners stay between them, so the freed room stays in the heap, resident.
// Once the worker has compacted the stroke's step it hands those pages back
// to the system, and painting does not grow the process by its buffers.
TEST_F(PaintUndoCompactionTest, WorkerHandsFreedHeapPagesBackOnceItHasCompactedAStroke) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizer's allocator hands no freed pages back to the system";
#endif
#endif
  QTV_MaterialMapSource* source = MakeMap(64, 64, true);
  manager_->StartOptimizeWorker();
  // 160 buffers of 120 KB (below the C library's threshold for mapping a
  // block of its own) taken and written; every other one is freed, the rest
  // held by their owners.
  constexpr size_t kBuffer = 120 * 1024;
  constexpr int kBuffers = 160;
  std::vector<void*> buffers(kBuffers);
  for (void*& buffer : buffers) {
    buffer = std::malloc(kBuffer);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 7, kBuffer);
  }
  for (int i = 0; i < kBuffers; i += 2) std::free(std::exchange(buffers[i], nullptr));
  const int64_t freed = int64_t{kBuffers / 2} * int64_t{kBuffer};
  const int64_t before = ResidentBytes();

  QTV_Undo_Node* node = FakeStroke({source}, 30);
  ASSERT_NE(node, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  ASSERT_TRUE(WaitUntilCompacted(node, deadline));
  // Most of the freed room leaves the process soon after.
  while (before - ResidentBytes() < freed / 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(before - ResidentBytes(), freed / 2) << "resident before " << before << ", now " << ResidentBytes();
  manager_->StopOptimizeWorker();
  for (void* buffer : buffers) std::free(buffer);
}
#endif

}  // namespace
