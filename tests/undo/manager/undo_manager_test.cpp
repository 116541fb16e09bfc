/*
 * Checks the undo manager by recording steps on small scenes and reading the two lists back. A
 * recorder appends a node to the undo list, and a repaint closes the step, so nodes recorded
 * without one between them are undone together. Undo replays the newest step and, for kinds that
 * have an inverse, leaves that inverse in the redo list. The engine's undoLimit, in megabytes, is
 * changed within tests: zero turns recording off, and a small value makes the next recording drop
 * old steps. The last tests run the compaction worker on its own thread, so node state is read
 * there under the undo lock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "files/QTV_VirtualMemory.h"
#include "maps/QTV_MaterialMapSource.h"
#include "morphs/QTV_Morph.h"
#include "nodes/QTV_UndoData.h"
#include "selections/QTV_Selection.h"
#include "undo/manager/undo_scene.h"

namespace {

using List = QTV_UndoManager::List;
constexpr List kUndo = QTV_UndoManager::eUndoList;
constexpr List kRedo = QTV_UndoManager::eRedoList;

class UndoManagerTest : public UndoScene {};

TEST_F(UndoManagerTest, RecordingOffAddsNoNodeButStillClearsTheRedoList) {
  QTV_Object* object = AddObject("body", 3);
  // Polygon materials have an inverse, so this step and its Undo leave one entry in the redo list
  // and none in the undo list.
  undo_->AddUndoStep(object, kUndoPolygonMaterials, nullptr, false);
  undo_->Undo();
  ASSERT_TRUE(undo_->HasRedo());
  // Turning recording off does not touch the lists by itself; the redo entry goes with the next
  // recorder that clears that list.
  engine_->undoLimit = 0;

  undo_->AddMorphStrengthUndo("strengths");
  EXPECT_FALSE(undo_->HasRedo()) << "a recorder that clears the redo list still clears it";
  undo_->AddUndoStep(object, kUndoHotSelection, "sel", false);
  undo_->AddPolygonMaterialUndo(object, "materials");
  undo_->AddLayerStateUndo("layers");
  EXPECT_EQ(undo_->AddPaintUndo("Paint"), nullptr);
  EXPECT_EQ(undo_->AddRedoStep(object, kUndoTransform, nullptr), nullptr);
  EXPECT_FALSE(undo_->HasUndo());
  EXPECT_FALSE(undo_->HasRedo());

  log_.warnings.clear();
  undo_->Undo();
  undo_->Redo();
  // With the limit at zero both calls give this message instead of saying that there is nothing to
  // replay.
  const std::string disabled =
      "The undo buffer is disabled. To enable it, set the 'Undo Limit' to a value greater than zero in the "
      "'General Options' window.";
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{disabled, disabled}));
}

TEST_F(UndoManagerTest, EmptyListsSayThereIsNothingToReplay) {
  // Warnings logged while the scene was set up must not count in the exact comparison below.
  log_.warnings.clear();
  undo_->Undo();
  undo_->Redo();
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"There is nothing to undo", "There is nothing to redo"}));
}

TEST_F(UndoManagerTest, ANegativeLimitCountsAsZero) {
  engine_->undoLimit = -5;
  EXPECT_EQ(QTV_UndoManager::GetLimitBytes(), 0);
  undo_->AddLayerStateUndo("layers");
  EXPECT_FALSE(undo_->HasUndo());
  engine_->undoLimit = 4095;
  // 4095 MB is 4293918720 bytes, more than 32 bits with a sign can hold, so the product has to be
  // formed in 64 bits.
  EXPECT_EQ(QTV_UndoManager::GetLimitBytes(), int64_t(4095) * 1048576);
}

// The first half records twice without a repaint and needs one Undo; the second half puts a
// repaint between the same two recordings and needs two.
TEST_F(UndoManagerTest, RecordingsBetweenRepaintsFormOneStep) {
  QTV_Object* object = AddObject("body", 3);
  undo_->AddUndoStep(object, kUndoTransform, nullptr, false);
  undo_->AddUndoStep(object, kUndoPolygonMaterials, nullptr, false);
  undo_->Undo();
  EXPECT_FALSE(undo_->HasUndo()) << "one Undo takes back both";
  EXPECT_EQ(Count(kRedo), 1) << "the transform records no inverse";

  undo_->ClearRedoList();
  undo_->AddUndoStep(object, kUndoTransform, nullptr, false);
  Repaint();
  undo_->AddUndoStep(object, kUndoPolygonMaterials, nullptr, false);
  undo_->Undo();
  // Only the materials step was taken back; the transform recorded before the repaint is still
  // there.
  EXPECT_EQ(Count(kUndo), 1);
  undo_->Undo();
  EXPECT_FALSE(undo_->HasUndo());
}

TEST_F(UndoManagerTest, TheBudgetDropsTheOldestStepsButKeepsASingleStep) {
  engine_->undoLimit = 1;
  // One 4-byte weight per vertex: 153600 vertices make 614400 bytes, which fits the 1 MB budget
  // alone.
  QTV_Object* selected = AddObject("selected", 600 * 1024 / 4);  // 600 KB of weights
  // Three floats per vertex: 262144 vertices make 3145728 bytes, three times the budget.
  QTV_Object* morphed = AddObject("morphed", 3 * 1048576 / 12);  // 3 MB of deltas

  undo_->AddUndoStep(selected, kUndoHotSelection, nullptr, false);
  EXPECT_EQ(undo_->GetListSize(kUndo), 600 * 1024);
  Repaint();
  undo_->AddUndoStep(morphed, kUndoMorph, nullptr, false);
  // Both steps together exceed 1 MB, so the older one goes. The morph step is still too large, but
  // the newest step is never dropped for its own recording.
  ASSERT_EQ(Count(kUndo), 1) << "the selection step was dropped";
  EXPECT_EQ(undo_->GetFirstNode(kUndo)->kind, kUndoMorph);
  EXPECT_EQ(undo_->GetListSize(kUndo), 3 * 1048576) << "a single step above the budget stays";

  Repaint();
  undo_->AddUndoStep(selected, kUndoHotSelection, nullptr, false);
  ASSERT_EQ(Count(kUndo), 1) << "the next step drops it";
  EXPECT_EQ(undo_->GetFirstNode(kUndo)->kind, kUndoHotSelection);
}

// With 300000 vertices even 4 counted bytes per vertex would pass the 1 MB budget, so three
// surviving steps show that these kinds add nothing to the list size.
TEST_F(UndoManagerTest, KindsWithoutCountedDataNeverTrim) {
  engine_->undoLimit = 1;
  QTV_Object* object = AddObject("body", 300000);
  for (int32_t kind : {kUndoTransform, kUndoLayerState, kUndoPolygonMaterials}) {
    undo_->AddUndoStep(object, kind, nullptr, false);
    Repaint();
  }
  EXPECT_EQ(Count(kUndo), 3);
  EXPECT_EQ(undo_->GetListSize(kUndo), 0);
}

TEST_F(UndoManagerTest, BudgetsOf2048MegabytesAndMoreRecordAndTrim) {
  QTV_Object* object = AddObject("morphed", 3 * 1048576 / 12);
  // 2048 MB is 2147483648 bytes, one more than the largest signed 32-bit value. A budget kept in
  // 32 bits would turn negative and trim every older step.
  for (int32_t limit : {2048, 4095}) {
    SCOPED_TRACE(limit);
    // Each limit starts from an empty list, otherwise the second round would count six steps.
    undo_->ClearUndoList();
    engine_->undoLimit = limit;
    for (int i = 0; i < 3; ++i) {
      undo_->AddUndoStep(object, kUndoMorph, nullptr, false);
      Repaint();
    }
    EXPECT_EQ(Count(kUndo), 3) << "nothing is trimmed below the budget";
    EXPECT_EQ(undo_->GetListSize(kUndo), 9 * 1048576);
  }
  // The same steps against a budget they exceed: only the newest stays.
  engine_->undoLimit = 5;
  // The fourth copy brings the list to 12 MB. Dropping one step leaves 9 and dropping two leaves
  // 6, still above 5, so three must go.
  undo_->AddUndoStep(object, kUndoMorph, nullptr, false);
  EXPECT_EQ(Count(kUndo), 1);
}

TEST_F(UndoManagerTest, AWholeMapCopyCountsItsBytes) {
  QTV_MaterialMapSource source;
  source.Initialize(4096, 4096, nullptr);
  source.GetMask().SetDimensions(4096, 4096, 1);
  undo_->AddMapSourceUndo(&source, false);
  ASSERT_EQ(Count(kUndo), 1);
  // 4096 * 4096 pixels at 4 bytes each are 67108864 bytes, or 64 MB.
  EXPECT_EQ(undo_->GetListSize(kUndo), int64_t(4096) * 4096 * 4);
  EXPECT_EQ(utility_.modified, (std::vector<QTV_BaseClass*>{&source}));
}

TEST_F(UndoManagerTest, KindNumbersOutsideTheTableRecordEmptyNodes) {
  QTV_Object* object = AddObject("body", 3);
  // This number gets no node at all, while the numbers in the loop get a node without data.
  EXPECT_EQ(undo_->AddUndoStep(object, 999, nullptr, false), nullptr);
  for (int32_t kind : {1006, 1009, 1018, 2000}) {
    SCOPED_TRACE(kind);
    QTV_Undo_Node* node = undo_->AddUndoStep(object, kind, nullptr, false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetData(), nullptr);
    EXPECT_EQ(node->objectId, int32_t(object->GetID()));
    // An empty node still forms a step: Undo removes it from the list although there is nothing to
    // restore.
    undo_->Undo();
    EXPECT_FALSE(undo_->HasUndo());
    EXPECT_FALSE(undo_->HasRedo()) << "its replay does nothing";
  }
}

TEST_F(UndoManagerTest, AMorphNodeNeedsACurrentMorph) {
  QTV_Object* object = AddObject("body", 3);
  object->GetMesh()->GetMorphContainer().SetCurrentMorph(nullptr);
  // A missing current morph means no node, unlike a missing mesh, which leaves an empty node in
  // the list.
  EXPECT_EQ(undo_->AddUndoStep(object, kUndoMorph, nullptr, false), nullptr);
  EXPECT_FALSE(undo_->HasUndo());
}

TEST_F(UndoManagerTest, MeshSizesAndTransformsDoNotTravelToTheRedoList) {
  QTV_Object* object = AddObject("body", 3);
  EXPECT_EQ(undo_->AddRedoStep(object, kUndoMeshSizes, nullptr), nullptr);
  EXPECT_FALSE(undo_->HasRedo());

  QTV_Mesh* mesh = object->GetMesh();
  mesh->GetTransformContainer().translation[0] = 2.0f;
  undo_->AddUndoStep(object, kUndoTransform, nullptr, false);
  // The recorded 2 must come back over this 7. As no inverse is kept, the 7 cannot be reached
  // again by Redo.
  mesh->GetTransformContainer().translation[0] = 7.0f;
  undo_->Undo();
  EXPECT_EQ(mesh->GetTransformContainer().translation[0], 2.0f);
  log_.warnings.clear();
  undo_->Redo();
  EXPECT_EQ(log_.warnings, (std::vector<std::string>{"There is nothing to redo"}));
}

TEST_F(UndoManagerTest, NodesMissingTheirMeshRecordNothingAndReplayNothing) {
  for (int32_t kind : {kUndoHotSelection, kUndoTransform, kUndoPolygonMaterials, kUndoMeshSizes}) {
    SCOPED_TRACE(kind);
    QTV_Undo_Node* node = undo_->AddUndoStep(nullptr, kind, nullptr, false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetData(), nullptr);
    // A node recorded without an object carries the id -1.
    EXPECT_EQ(node->objectId, -1);
    undo_->Undo();
    EXPECT_FALSE(undo_->HasUndo());
  }
}

TEST_F(UndoManagerTest, AddMorphUndoRecordsTheGivenMorphAndKeepsTheCurrentOne) {
  QTV_Object* object = AddObject("body", 4);
  QTV_MeshMorphContainer& morphs = object->GetMesh()->GetMorphContainer();
  QTV_Morph* current = morphs.GetCurrentMorph();
  ASSERT_NE(current, nullptr);
  QTV_Morph* other = morphs.CreateMorph(morphs.GetMorphGroup());
  // Vertex data is written between BeginUsingMorph and EndUsingMorph. The 5 at vertex 1 marks this
  // morph, so the copy in the node can be told from one of the current morph.
  morphs.BeginUsingMorph(other);
  other->GetVertex(1)[0] = 5.0f;
  morphs.EndUsingMorph(other);

  undo_->AddMorphUndo(object, other, "bake");
  EXPECT_EQ(morphs.GetCurrentMorph(), current);
  ASSERT_EQ(Count(kUndo), 1);
  auto* copy = dynamic_cast<QTV_Morph*>(undo_->GetFirstNode(kUndo)->GetData());
  ASSERT_NE(copy, nullptr);
  // The copy is a morph of its own and points back to its source through the related id.
  EXPECT_EQ(copy->GetRelatedID(), int32_t(other->GetID()));
  EXPECT_EQ(copy->GetVertex(1)[0], 5.0f);
}

TEST_F(UndoManagerTest, RecordersReportTheAssetsTheyProtect) {
  QTV_Object* object = AddObject("body", 3);
  undo_->AddPolygonMaterialUndo(object, nullptr);
  undo_->AddPolygonGroupUndo(object, nullptr);
  EXPECT_EQ(utility_.modified, (std::vector<QTV_BaseClass*>{object, object}));
  undo_->AddMaterialStateUndo(object, nullptr);
  undo_->AddGroupStateUndo(object, nullptr);
  // The two state recorders add nodes but report no modified asset, so the count stays at 2 while
  // the undo list grows to 4.
  EXPECT_EQ(utility_.modified.size(), 2u);
  EXPECT_EQ(Count(kUndo), 4);
}

TEST_F(UndoManagerTest, PaintUndoReturnsTheNodeItRecorded) {
  QTV_Undo_Node* node = undo_->AddPaintUndo("Brush");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node, undo_->GetLastUndoNode());
  EXPECT_EQ(node->kind, kUndoPaint);
  // A paint node starts out incomplete; the caller gets the pointer and can set the flag itself.
  EXPECT_FALSE(node->complete);
  EXPECT_EQ(std::string(node->message.c_str()), "Brush");

  // Recording off: none, and the older node stays as it was.
  node->complete = true;
  engine_->undoLimit = 0;
  // The flag was set to true beforehand so that a call that wrongly reused the last node and reset
  // it would show.
  EXPECT_EQ(undo_->AddPaintUndo("Brush"), nullptr);
  EXPECT_TRUE(node->complete);
  EXPECT_EQ(undo_->GetLastUndoNode(), node);
}

TEST_F(UndoManagerTest, DeletingNodesFreesTheirBlocksInThePagingStore) {
  ASSERT_TRUE(QTV_VirtualMemory_Initialize());
  // The block count is compared with this starting value, not with zero, because the store is
  // shared by the whole process.
  const uint32_t before = QTV_VirtualMemory_GetInfo().storedBlocks;
  QTV_Object* object = AddObject("body", 1000);
  QTV_MaterialMapSource source;
  source.Initialize(64, 64, nullptr);
  source.GetMask().SetDimensions(64, 64, 1);
  undo_->AddUndoStep(object, kUndoHotSelection, nullptr, false);
  undo_->AddUndoStep(object, kUndoMorph, nullptr, false);
  undo_->AddMapSourceUndo(&source, true);
  undo_->AddUndoStep(object, kUndoPolygonMaterials, nullptr, false);
  Repaint();
  // The repaint before this makes it a step of its own, so the Undo below replays one selection
  // and the four earlier nodes stay in the undo list.
  undo_->AddUndoStep(object, kUndoHotSelection, nullptr, false);
  undo_->Undo();  // the inverse selection sits in the redo list
  ASSERT_TRUE(undo_->HasRedo());
  EXPECT_GT(QTV_VirtualMemory_GetInfo().storedBlocks, before);

  undo_->ClearUndoList();
  // The inverse made by Undo holds data too, so clearing the undo list alone would not bring the
  // count back.
  undo_->ClearRedoList();
  QTV_VirtualMemory_Flush();
  EXPECT_EQ(QTV_VirtualMemory_GetInfo().storedBlocks, before);
}

TEST_F(UndoManagerTest, ListsAreChainedOldestFirst) {
  QTV_Object* object = AddObject("body", 3);
  QTV_Undo_Node* a = undo_->AddUndoStep(object, kUndoTransform, "a", false);
  Repaint();
  QTV_Undo_Node* b = undo_->AddUndoStep(object, kUndoTransform, "b", false);
  EXPECT_EQ(undo_->GetFirstNode(kUndo), a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->previous, a);
  EXPECT_EQ(QTV_Undo_Node::GetLastInChain(a), b);
  // One repaint lies between the two recordings, so their step numbers differ by exactly one.
  EXPECT_EQ(a->step + 1, b->step);
  undo_->ClearUndoList();
  // The second call meets an empty list and must do nothing.
  undo_->ClearUndoList();
  EXPECT_FALSE(undo_->HasUndo());
}

// The engine's undo manager with the compaction worker the engine started.
class UndoWorkerTest : public UndoScene {
 protected:
  UndoWorkerTest() : UndoScene(true) {}

  // Whether the worker marks the node compacted within a few seconds.
  bool BecomesCompacted(QTV_Undo_Node* node) {
    // Up to 500 polls of 10 ms, about 5 seconds, ending as soon as the flag is seen. The lock is
    // taken for each poll and released before the sleep, so the worker can get it in between.
    for (int i = 0; i < 500; ++i) {
      if (IsCompacted(node)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  bool IsCompacted(QTV_Undo_Node* node) {
    // The worker sets this flag on its own thread, so it is read under the undo lock.
    ThreadLockerGuard guard(&undo_->GetUndoLock());
    return node->compacted;
  }
  QTV_Undo_Node* RecordMapStep(QTV_MaterialMapSource& source) {
    // Closes the step before it, so each map copy is recorded as a separate step.
    Repaint();
    undo_->AddMapSourceUndo(&source, true);
    return undo_->GetLastUndoNode();
  }
};

TEST_F(UndoWorkerTest, TheEngineRunsTheWorkerUntilItsBackgroundWorkStops) {
  ASSERT_TRUE(QTV_VirtualMemory_Initialize());
  QTV_MaterialMapSource source;
  source.Initialize(32, 32, nullptr);
  // Started with the engine's managers; the engine's first scene reset stops
  // the background work and the first idle pass runs the worker again.
  engine_->managers->OnIdleAll();
  EXPECT_TRUE(undo_->IsOptimizeWorkerRunning());
  QTV_Undo_Node* first = RecordMapStep(source);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(BecomesCompacted(first));

  // Stopped with the background work (a new scene, the exit): nothing is compacted.
  engine_->managers->StopAllBackgroundWork();
  EXPECT_FALSE(undo_->IsOptimizeWorkerRunning());
  QTV_Undo_Node* second = RecordMapStep(source);
  ASSERT_NE(second, nullptr);
  // Gives a worker that was still running time to reach the node before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(IsCompacted(second));

  // The next idle pass starts it again.
  engine_->managers->OnIdleAll();
  EXPECT_TRUE(undo_->IsOptimizeWorkerRunning());
  // This node was recorded while no worker ran, so the restarted worker must also pick up steps
  // that were already in the list.
  EXPECT_TRUE(BecomesCompacted(second));

  // Stopped for good: the idle pass leaves it stopped.
  undo_->StopOptimizeWorker();
  engine_->managers->OnIdleAll();
  EXPECT_FALSE(undo_->IsOptimizeWorkerRunning());
}

TEST_F(UndoWorkerTest, TheWorkerStopsWithTheEngine) {
  // The manager outlives its engine; its worker must not go on walking the
  // lists of a scene that is gone.
  engine_->managers->OnIdleAll();
  ASSERT_TRUE(undo_->IsOptimizeWorkerRunning());
  // The lists are emptied while the engine and its scene still exist.
  undo_->ClearUndoList();
  undo_->ClearRedoList();
  QTV_Engine::DeleteInstance();
  // DeleteInstance destroyed the object, so the fixture's pointer must not be used again.
  engine_ = nullptr;
  EXPECT_FALSE(undo_->IsOptimizeWorkerRunning());
  // Cleared only after the last check, which still reads the manager after its engine is gone.
  undo_ = nullptr;
}

}  // namespace
