// The hover manager's requests and its thread: one short-lived thread of the
// lowest priority per request, cancelled through a flag and waited for before
// a newer request starts and whenever the viewports' background work stops.
#include "viewports/QTV_ViewportHoverManager.h"

#include <cstring>

#include "base/QTV_Thread.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "spatial/QTV_PickTreesAhead.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
#include "viewports/QTV_ViewportPicking.h"

namespace {

QTV_Manager* CreateViewportHoverManager(QTV_Managers& registry) {
  auto* manager = new QTV_ViewportHoverManager;
  registry.viewportHoverManager = manager;
  return manager;
}

// The camera values a pick reads, copied so that the thread never touches
// the live viewport.
void CopyPickCamera(const QTV_Viewport& from, QTV_Viewport& to) {
  std::memcpy(to.ViewProjectionMatrix, from.ViewProjectionMatrix, sizeof(to.ViewProjectionMatrix));
  std::memcpy(to.ModelViewMatrix, from.ModelViewMatrix, sizeof(to.ModelViewMatrix));
  std::memcpy(to.ProjectionMatrix, from.ProjectionMatrix, sizeof(to.ProjectionMatrix));
  std::memcpy(to.ViewDirection, from.ViewDirection, sizeof(to.ViewDirection));
  to.ScreenWidth = from.ScreenWidth;
  to.ScreenHeight = from.ScreenHeight;
  to.Aspect = from.Aspect;
  to.UpdateFrustumPlanes();
}

// A view moving interactively, or a stroke, drag or edit in progress.
bool ViewOrSceneInMotion() {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (viewports && viewports->IsNavigating()) return true;
  return QTV_ToolManagerInterface::Get().IsEditInProgress();
}

}  // namespace

void QTV_RegisterViewportHoverManager() {
  QTV_Managers::SetFactory(QTV_Managers::eViewportHover, &CreateViewportHoverManager);
}

QTV_ViewportHoverManager* QTV_GetViewportHoverManager() {
  return dynamic_cast<QTV_ViewportHoverManager*>(QTV_Managers::Find(QTV_Managers::eViewportHover));
}

QTV_ViewportHoverManager::QTV_ViewportHoverManager() : camera_(new QTV_Viewport) {
  SetName("%s", "QTV_ViewportHoverManager");
}

QTV_ViewportHoverManager::~QTV_ViewportHoverManager() {
  StopBackgroundWork();
  delete camera_;
}

// ---------------------------------------------------------------------------
// Requests

void QTV_ViewportHoverManager::SetHoverPosition(QTV_Viewport* viewport, int32_t x, int32_t y) {
  if (viewport == currentViewport && x == currentX && y == currentY) return;
  bool start = false;
  {
    ThreadLockerGuard guard(&lock);
    if (busy) {
      cancelRequested = true;
      pendingRequest = true;
      pendingViewport = viewport;
      pendingX = x;
      pendingY = y;
    } else {
      pendingRequest = false;
      start = true;
    }
  }
  if (!start) return;
  currentViewport = viewport;
  currentX = x;
  currentY = y;
  StartHoverThread();
}

void QTV_ViewportHoverManager::StartHoverThread() {
  // Octrees and visible-polygon lists are brought up to date here, on the
  // interface thread; the thread only reads them.
  targets_.clear();
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
    for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      QTV_Mesh* mesh = object->GetMesh();
      if (!mesh) continue;
      if (!mesh->GetOctreeContainer().IsBuilt()) mesh->GetOctreeContainer().BuildOctree();
      mesh->GetLookupsContainer().GetVisiblePolygonCount();
      targets_.push_back({mesh, object->RenderDoubleSided, static_cast<int32_t>(object->GetID())});
    }
  }
  skipPick_ = ViewOrSceneInMotion();
  if (currentViewport) CopyPickCamera(*currentViewport, *camera_);
  {
    ThreadLockerGuard guard(&lock);
    busy = true;
    cancelRequested = false;
  }
  {
    std::lock_guard<std::mutex> running(runningMutex_);
    ++threadsRunning_;
  }
  threadStarted = true;
  if (!QTV_LaunchThread(&threadId, &ThreadFuncStatic, this, QTV_THREAD_PRIORITY_LOWEST,
                        "QTV_ViewportHoverManager::ThreadFuncStatic")) {
    // No thread: the request ends at once with nothing under the mouse.
    {
      ThreadLockerGuard guard(&lock);
      hoverObjectId = 0;
      hoverPolygon = -1;
    }
    OnThreadFinished();
    std::lock_guard<std::mutex> running(runningMutex_);
    --threadsRunning_;
  }
}

int QTV_ViewportHoverManager::ThreadFuncStatic(void* data) {
  auto* manager = static_cast<QTV_ViewportHoverManager*>(data);
  manager->ThreadFunc();
  // Notified under the mutex: a waiter may destroy the manager as soon as it
  // sees the count fall, so nothing of it is touched after the unlock.
  std::lock_guard<std::mutex> running(manager->runningMutex_);
  --manager->threadsRunning_;
  manager->runningChanged_.notify_all();
  return 0;
}

void QTV_ViewportHoverManager::ThreadFunc() {
  if (currentViewport) {
    {
      ThreadLockerGuard guard(&lock);
      hoverObjectId = 0;
      hoverPolygon = -1;
    }
    if (!skipPick_ && !QTV_ToolManagerInterface::Get().IsEditInProgress()) {
      float nx = 0.0f, ny = 0.0f;
      camera_->ScreenToNormalized(currentX, currentY, nx, ny);
      int32_t objectId = 0, polygon = -1;
      if (FindPolygonUnderPoint(nx, ny, objectId, polygon)) {
        ThreadLockerGuard guard(&lock);
        if (!cancelRequested) {
          hoverPolygon = polygon;
          hoverObjectId = objectId;
        }
      }
    }
  }
  OnThreadFinished();
}

void QTV_ViewportHoverManager::OnThreadFinished() {
  ThreadLockerGuard guard(&lock);
  busy = false;
}

bool QTV_ViewportHoverManager::FindPolygonUnderPoint(float nx, float ny, int32_t& objectId, int32_t& polygon) {
  objectId = 0;
  polygon = -1;
  QTV_SurfacePick pick;
  std::vector<QTV_OctreeNode<int>*> leaves;
  int32_t pickedObject = 0;
  for (const Target& target : targets_) {
    if (IsCancelRequested()) return false;
    if (QTV_PickMeshSurface(*camera_, target.mesh, target.doubleSided, nx, ny, nullptr, leaves, pick,
                            &cancelRequested))
      pickedObject = target.objectId;
  }
  if (IsCancelRequested() || !pick.mesh || pick.polygon == -1) return false;
  objectId = pickedObject;
  polygon = pick.polygon;
  return true;
}

void QTV_ViewportHoverManager::WaitForThread() {
  if (!threadStarted || QTV_CurrentThreadId() == threadId) return;
  std::unique_lock<std::mutex> running(runningMutex_);
  runningChanged_.wait(running, [this] { return threadsRunning_ == 0; });
}

void QTV_ViewportHoverManager::StopBackgroundWork() {
  // The viewports' other background picking work, the pick trees built
  // ahead, reads what the caller is about to change too.
  QTV_PickTreesAhead::Stop();
  // Before the first request there is nothing to cancel: the empty result stays available.
  if (!threadStarted) return;
  {
    ThreadLockerGuard guard(&lock);
    cancelRequested = true;
  }
  WaitForThread();
}

bool QTV_ViewportHoverManager::IsBusy() {
  ThreadLockerGuard guard(&lock);
  return busy;
}

bool QTV_ViewportHoverManager::GetHoverResult(int32_t& objectId, int32_t& polygon, int32_t& x, int32_t& y,
                                              QTV_Viewport*& viewport) {
  ThreadLockerGuard guard(&lock);
  // While a look-up runs: the interface's empty answer.
  if (busy || cancelRequested) return QTV_ViewportHoverManagerInterface::GetHoverResult(objectId, polygon, x, y, viewport);
  objectId = hoverObjectId;
  polygon = hoverPolygon;
  x = currentX;
  y = currentY;
  viewport = currentViewport;
  return true;
}

void QTV_ViewportHoverManager::UpdateHoverInfo() {
  if (ViewOrSceneInMotion()) return;
  if (pendingRequest) {
    WaitForThread();
    pendingRequest = false;
    currentViewport = pendingViewport;
    currentX = pendingX;
    currentY = pendingY;
    StartHoverThread();
  }
  ShowHoverText();
}
