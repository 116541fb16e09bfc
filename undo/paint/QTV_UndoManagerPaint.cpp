// The undo manager's paint-undo operations and its compaction: the pass over
// one list that shrinks recorded nodes in time slices, and the worker that
// runs the passes in the background.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/QTV_Locks.h"
#include "base/QTV_Thread.h"
#include "base/QTV_Timer.h"
#include "base/QTV_Trace.h"
#include "manager/QTV_UndoManager.h"
#include "paint/QTV_OptimizeUndoWorkhorse.h"
#include "paint/QTV_UndoNodePaint.h"
#include "maps/QTV_ImageMap.h"
#include "maps/QTV_MaterialMapSource.h"
#include "nodes/QTV_UndoData.h"
#include "objects/QTV_ObjectManager.h"
#include "selections/QTV_Selection.h"

// ---- Paint data ----

QTV_BaseClass* QTV_UndoManager::CreatePaintData() { return new QTV_Undo_Node_Paint(); }

QTV_Undo_Node_Paint* QTV_UndoManager::GetLastPaintUndoData() {
  QTV_Undo_Node* last = QTV_Undo_Node::GetLastInChain(firstNode_[eUndoList]);
  return last ? dynamic_cast<QTV_Undo_Node_Paint*>(last->GetData()) : nullptr;
}

void QTV_UndoManager::ReplayPaintData(QTV_BaseClass* data, QTV_BaseClass* inverse) {
  auto* paint = dynamic_cast<QTV_Undo_Node_Paint*>(data);
  if (!paint) return;
  auto* inversePaint = dynamic_cast<QTV_Undo_Node_Paint*>(inverse);
  for (QTV_Undo_Node_Paint_Map* map : paint->maps) {
    QTV_MaterialMapSource* source = map ? QTV_FindLiveMapSource(map->mapSourceId) : nullptr;
    if (!source) continue;
    QTV_ReplayPaintMap(*map, *source, inversePaint);
  }
}

bool QTV_UndoManager::IsStillValid(QTV_Undo_Node* node) {
  if (!node) return false;
  switch (node->kind) {
    case 1001: case 1002: case 1004: case 1007: case 1011: case 1013: case 1014: case 1015: case 1016:
      return node->objectId > 0 && QTV_BaseClassA::GetByID(static_cast<uint32_t>(node->objectId)) != nullptr;
    case kUndoPaint: {
      auto* paint = dynamic_cast<QTV_Undo_Node_Paint*>(node->GetData());
      return !paint || paint->PruneDeadMaps();
    }
    default:
      return true;
  }
}

// ---- Compaction ----

namespace {

// The work of a paint node; false when the slice ran out before every block
// was paged out (the node stays uncompacted).
bool CompactPaintNode(QTV_Undo_Node_Paint* paint, const QTV_Timer& timer, float slice) {
  paint->Compact();
  for (QTV_Undo_Node_Paint_Map* map : paint->maps) {
    for (QTV_Undo_Node_Paint_SparceBlock* block : map->blocks) {
      block->colourImage.PageOut();
      if (timer.GetSeconds() > slice) return false;
      block->maskImage.PageOut();
      if (timer.GetSeconds() > slice) return false;
    }
  }
  return true;
}

}  // namespace

bool QTV_UndoManager::OptimizeUndoNodes(List list, double slice) {
  bool worked = false;
  const float limit = static_cast<float>(slice);
  QTV_Undo_Node* p = nullptr;
  {
    ThreadLockerGuard guard(&undoLock_);
    p = firstNode_[list];
  }
  QTV_Timer timer;
  timer.Start();
  while (p) {
    undoLock_.Lock();
    // A node whose lock a filling stroke holds is passed over; a later pass
    // returns to it. Waiting here could deadlock with a stroke that needs the
    // undo lock while it holds the node.
    if (!p->TryLock()) {
      QTV_Undo_Node* next = p->next;
      undoLock_.Unlock();
      p = next;
      continue;
    }
    if (!IsStillValid(p)) {
      QTV_Undo_Node* previous = p->previous;
      QTV_Undo_Node* next = p->next;
      p->Unlock();
      if (firstNode_[list] == p) firstNode_[list] = next;
      if (previous) previous->next = next;
      if (next) next->previous = previous;
      p->previous = nullptr;
      p->next = nullptr;
      delete p;
      memoryToRelease_ = true;
      undoLock_.Unlock();
      worked = true;
      p = next;
      continue;
    }
    if (p->compacted || !p->complete) {
      QTV_Undo_Node* next = p->next;
      p->Unlock();
      undoLock_.Unlock();
      p = next;
      continue;
    }
    bool outOfTime = false;
    // Kinds that are never marked compacted count as work only while they
    // still have something to page out.
    bool changed = true;
    QTV_BaseClass* data = p->GetData();
    switch (p->kind) {
      case kUndoHotSelection:
        if (auto* selection = dynamic_cast<QTV_Selection*>(data)) {
          if (!p->firstPassDone) {
            p->firstPassDone = true;
            if (!selection->IsCompressed()) selection->Compress();
          } else {
            selection->PageOut("OptimizeUndoNodes");
            p->compacted = true;
          }
        } else if (p->firstPassDone) {
          p->compacted = true;
        } else {
          p->firstPassDone = true;
        }
        break;
      case kUndoPaint:
        if (auto* paint = dynamic_cast<QTV_Undo_Node_Paint*>(data)) {
          memoryToRelease_ = true;
          if (CompactPaintNode(paint, timer, limit))
            p->compacted = true;
          else
            outOfTime = true;
        } else {
          changed = false;
        }
        break;
      case kUndoMapSource:
        if (auto* copy = dynamic_cast<QTV_MaterialMapSource*>(data)) {
          QTV_ImageMap& image = *copy;
          if (!image.HasVirtualMemoryBlock()) image.PageOut();
          outOfTime = timer.GetSeconds() > limit;
          if (!outOfTime && !copy->GetMask().HasVirtualMemoryBlock()) copy->GetMask().PageOut();
        }
        p->compacted = !outOfTime;
        break;
      case kUndoDisplayGroupFlags: {
        auto* groups = dynamic_cast<QTV_DisplayGroupAssignment_UndoNode*>(data);
        changed = groups && !groups->IsPagedOut();
        if (changed) groups->PageOut();
        break;
      }
      case kUndoPolygonMaterials:
      case kUndoPolygonGroups: {
        auto* array = dynamic_cast<QTV_UintArrayNode*>(data);
        changed = array && !array->IsPagedOut();
        if (changed) array->PageOut();
        break;
      }
      default:
        changed = false;
        break;
    }
    // The budget counts what the data holds now: blocks cut, selections
    // compressed, copies released.
    p->RefreshSize();
    worked = worked || changed;
    if (outOfTime || timer.GetSeconds() > limit) {
      p->Unlock();
      undoLock_.Unlock();
      return true;
    }
    QTV_Undo_Node* next = p->next;
    p->Unlock();
    undoLock_.Unlock();
    p = next;
  }
  return worked;
}

// ---- The worker ----

QTV_OptimizeUndoWorkhorse::~QTV_OptimizeUndoWorkhorse() { Retire(); }

void QTV_OptimizeUndoWorkhorse::Start() {
  BeforeStart();
  StartThread(
      [](void* data) -> int {
        static_cast<QTV_OptimizeUndoWorkhorse*>(static_cast<QTV_Workhorse*>(data))->ThreadFunc();
        return 0;
      },
      "optimizeUndoWorkhorse->ThreadFunc");
}

bool QTV_OptimizeUndoWorkhorse::RunPass() {
  ThreadLockerGuard guard(&manager_->GetUndoLock());
  const bool undoWork = manager_->OptimizeUndoList(kSliceSeconds);
  const bool redoWork = manager_->OptimizeRedoList(kSliceSeconds);
  return undoWork || redoWork;
}

void QTV_OptimizeUndoWorkhorse::ThreadFunc() {
  int rest = 0;  // milliseconds; 0 while passes find work
  if (!ShouldStop()) {
    for (;;) {
      // The shortest sleep is tens of microseconds: a worker with nothing to
      // compact would keep a core busy, so after passes that found nothing
      // to do it rests instead, longer the longer it stays idle.
      if (rest > 0)
        Rest(rest);
      else
        QTV_YieldAndSleep();
      // A pause or stop requested during the rest is honoured before the pass.
      if (ShouldStop()) break;
      if (RunPass()) {
        rest = 0;
      } else {
        // Settled: what the passes and the budget released goes back to the system.
        manager_->ReleaseFreedMemory();
        rest = std::clamp(rest * 2, kIdleRestMilliseconds, kLongestIdleRestMilliseconds);
      }
    }
  }
  MarkFinished();
}

void QTV_OptimizeUndoWorkhorse::Wake() {
  {
    std::lock_guard<std::mutex> lock(restLock_);
    woken_ = true;
  }
  restSignal_.notify_one();
}

void QTV_OptimizeUndoWorkhorse::Rest(int milliseconds) {
  std::unique_lock<std::mutex> lock(restLock_);
  restSignal_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return woken_; });
  woken_ = false;
}

void QTV_UndoManager::WakeOptimizeWorker() {
  if (optimizeWorker_) static_cast<QTV_OptimizeUndoWorkhorse*>(optimizeWorker_)->Wake();
}

void QTV_UndoManager::CreateOptimizeWorker() {
  if (!optimizeWorker_) optimizeWorker_ = new QTV_OptimizeUndoWorkhorse(this);
}

void QTV_UndoManager::DeleteOptimizeWorker() {
  delete optimizeWorker_;
  optimizeWorker_ = nullptr;
}

void QTV_UndoManager::StartOptimizeWorker() {
  optimizeWorkerWanted_ = true;
  CreateOptimizeWorker();
  auto* worker = static_cast<QTV_OptimizeUndoWorkhorse*>(optimizeWorker_);
  if (!worker->IsRunning()) worker->Start();
}

void QTV_UndoManager::StopOptimizeWorker() {
  optimizeWorkerWanted_ = false;
  if (optimizeWorker_) optimizeWorker_->RequestStop(true);
}

bool QTV_UndoManager::IsOptimizeWorkerRunning() { return optimizeWorker_ && optimizeWorker_->IsRunning(); }

void QTV_UndoManager::Initialize() { StartOptimizeWorker(); }

void QTV_UndoManager::StopBackgroundWork() {
  if (optimizeWorker_) optimizeWorker_->RequestStop(true);
}

void QTV_UndoManager::OnIdle() {
  if (optimizeWorkerWanted_ && !IsOptimizeWorkerRunning()) StartOptimizeWorker();
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) PrepareMorphCopy(objects->GetCurrentMesh());
}

void QTV_UndoManager::PauseOptimizeWorker() {
  if (optimizeWorker_) optimizeWorker_->RequestPause();
}

void QTV_UndoManager::ResumeOptimizeWorker() {
  if (optimizeWorker_) optimizeWorker_->Resume();
}

bool QTV_UndoManager::ReleaseFreedMemory() {
  if (!memoryToRelease_.exchange(false)) return false;
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  return true;
}

bool QTV_UndoManager::OptimizeUndoList(double slice) { return OptimizeUndoNodes(eUndoList, slice); }
bool QTV_UndoManager::OptimizeRedoList(double slice) { return OptimizeUndoNodes(eRedoList, slice); }
