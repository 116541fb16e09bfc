// The background pass over the pick trees of changed octrees.
#include "spatial/QTV_PickTreesAhead.h"

#include "base/QTV_Logger.h"
#include "base/QTV_Thread.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "spatial/QTV_OctreeMeshContainer.h"

namespace {

// The pass, once made: Stop looks here, so that it makes nothing.
std::atomic<QTV_PickTreesAhead*> g_pickTreesAhead{nullptr};

}  // namespace

QTV_PickTreesAhead& QTV_PickTreesAhead::Get() {
  static QTV_PickTreesAhead* const pass = [] {
    auto* made = new QTV_PickTreesAhead;
    g_pickTreesAhead.store(made, std::memory_order_release);
    return made;
  }();
  return *pass;
}

bool QTV_PickTreesAhead::Start(const std::vector<QTV_OctreeMeshContainer*>& octrees) {
  std::vector<QTV_OctreeMeshContainer*> pending;
  bool toMake = false;
  for (QTV_OctreeMeshContainer* octree : octrees) {
    if (!octree || !octree->ArePickTreesPending()) continue;
    pending.push_back(octree);
    toMake = toMake || octree->HasPickTreesToMake();
  }
  if (pending.empty()) return false;
  QTV_TRACE("QTV_PickTreesAhead::Start", 2);
  // A refit changes a tree in place: no pick of the view-dependent workers
  // may be walking it meanwhile (their stop ends a running pass too).
  if (toMake) {
    QTV_Engine* engine = QTV_Engine::GetInstance();
    if (engine && engine->managers) engine->managers->StopViewDependentWork();
  }
  Stop();
  // A pass that has just ended may still be returning. A pause asked for
  // before now is kept: it holds the new pass at its first check point.
  WaitForThread();
  octrees_ = std::move(pending);
  cancel_.store(false, std::memory_order_relaxed);
  busy_.store(true, std::memory_order_release);
  StartThread(&QTV_PickTreesAhead::ThreadFunc, "QTV_PickTreesAhead::ThreadFunc");
  // Only a thread that could not be launched leaves the worker not running
  // (a pass that has ended keeps it running until the next stop).
  if (!IsRunning()) {
    busy_.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

void QTV_PickTreesAhead::Stop() {
  QTV_PickTreesAhead* pass = g_pickTreesAhead.load(std::memory_order_acquire);
  if (!pass || !pass->IsBusy()) return;
  if (pass->GetThreadId() == QTV_CurrentThreadId()) return;
  QTV_TRACE("QTV_PickTreesAhead::Stop", 2);
  pass->cancel_.store(true, std::memory_order_relaxed);
  pass->RequestStop(true);
  pass->busy_.store(false, std::memory_order_release);
}

void QTV_PickTreesAhead::Wait() {
  if (GetThreadId() == QTV_CurrentThreadId()) return;
  WaitForThread();
}

void QTV_PickTreesAhead::WakeForRequest() {
  // A stop asked for through the worker itself (a pause of every worker
  // stops this one) ends the leaves not begun too.
  if (IsStopRequested()) cancel_.store(true, std::memory_order_relaxed);
}

int QTV_PickTreesAhead::ThreadFunc(void* worker) {
  auto* self = static_cast<QTV_PickTreesAhead*>(worker);
  self->Run();
  self->octrees_.clear();
  self->busy_.store(false, std::memory_order_release);
  self->MarkFinished();
  return 0;
}

void QTV_PickTreesAhead::Run() {
  QTV_TRACE("QTV_PickTreesAhead::Run", 2);
  QTV_RegisterThreadName("QTV_PickTreesAhead::Run", QTV_CurrentThreadId());
  for (QTV_OctreeMeshContainer* octree : octrees_) {
    if (ShouldStop() || cancel_.load(std::memory_order_relaxed)) return;
    octree->MakePickTrees(&cancel_);
  }
}
