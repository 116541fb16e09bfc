/*
 * Keeps the camera records of two lists moving in step: a camera is captured onto the undo list
 * before it changes, and undoing applies the newest record while the camera it replaces goes onto
 * the other list, so redo is the same walk with the lists exchanged. Both pastes save to the undo
 * list first and can be undone in the same way; copies fill the clipboards and touch neither list.
 * The lists hold raw pointers, so each path that drops a record also deletes it.
 */
#include "viewports/QTV_NavigationManager.h"

#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

constexpr int kUndoingText = 608;
constexpr int kRedoingText = 609;

QTV_Manager* CreateNavigationManager(QTV_Managers& registry) {
  auto* manager = new QTV_NavigationManager;
  registry.navigationManager = manager;
  return manager;
}

}  // namespace

void QTV_RegisterNavigationManager() {
  QTV_Managers::SetFactory(QTV_Managers::eNavigation, &CreateNavigationManager);
}

QTV_NavigationManager* QTV_GetNavigationManager() {
  return dynamic_cast<QTV_NavigationManager*>(QTV_Managers::Find(QTV_Managers::eNavigation));
}

QTV_NavigationManager::QTV_NavigationManager() { SetName("%s", "QTV_NavigationManager"); }

QTV_NavigationManager::~QTV_NavigationManager() { ClearCameraHistory(); }

void QTV_NavigationManager::ClearCameraMotion() {
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->ClearViewChangePending();
}

void QTV_NavigationManager::PushCamera(QTV_Viewport* viewport, CameraList& list) {
  auto* record = new QTV_ViewportPresetData;
  record->CaptureFromViewport(viewport);
  list.push_front(record);
}

void QTV_NavigationManager::ClearCameraList(CameraList& list) {
  for (QTV_ViewportPresetData* record : list) delete record;
  list.clear();
}

void QTV_NavigationManager::ClearCameraHistory() {
  ClearCameraList(undoList_);
  ClearCameraList(redoList_);
}

void QTV_NavigationManager::SaveCameraForUndo(QTV_EventViewport* viewport) {
  // Another kind of event viewport casts to null, which the overload below ignores.
  SaveCameraForUndo(dynamic_cast<QTV_Viewport*>(viewport));
}

void QTV_NavigationManager::SaveCameraForUndo(QTV_Viewport* viewport) {
  if (viewport) PushCamera(viewport, undoList_);
}

void QTV_NavigationManager::BeginNavigation(QTV_Viewport* viewport) {
  // The redo records belong to the cameras that the coming drag replaces, so they go before the
  // new undo record is added.
  ClearCameraList(redoList_);
  SaveCameraForUndo(viewport);
}

// With frame stamps 7, 7, 7, 7, 5 from the front, one call restores the four records stamped 7 and
// leaves 5 for the next.
void QTV_NavigationManager::StepBack(CameraList& from, CameraList& to, int message) {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  while (!from.empty()) {
    QTV_ViewportPresetData* record = from.front();
    from.pop_front();
    QTV_Viewport* viewport = viewports ? viewports->GetViewport(record->ViewportIndex) : nullptr;
    if (!viewport) {
      delete record;
      // The popped record is in neither list by now and is deleted by itself. A record whose
      // viewport can't be found discards both histories, not just its own step.
      ClearCameraHistory();
      break;
    }
    // The present camera has to be captured before the record is applied, or the opposite step
    // would only restore the same view.
    PushCamera(viewport, to);
    record->ApplyToViewport(viewport, false);
    // Read before the delete, as the comparison below still needs it.
    const int32_t stamp = record->FrameStamp;
    delete record;
    if (from.empty() || from.front()->FrameStamp != stamp) break;
  }
  QTV_OS::PrintMessageNoRepeat("%s", QTV_UITextTable::GetText(message));
  if (viewports) viewports->OnAllViewportsChanged();
}

void QTV_NavigationManager::UndoNavigation() { StepBack(undoList_, redoList_, kUndoingText); }

void QTV_NavigationManager::RedoNavigation() { StepBack(redoList_, undoList_, kRedoingText); }

void QTV_NavigationManager::CopyViewportCamera() {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  QTV_Viewport* viewport = viewports ? viewports->GetCurrentViewport() : nullptr;
  if (!viewport) return;
  oneCamera.CaptureFromViewport(viewport);
  oneCameraCopied = true;
  QTV_PostEvent(eEventCurrentCameraCopied);
}

void QTV_NavigationManager::PasteViewportCamera() {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  QTV_Viewport* viewport = viewports ? viewports->GetCurrentViewport() : nullptr;
  if (!oneCameraCopied || !viewport) return;
  PushCamera(viewport, undoList_);
  oneCamera.ApplyToViewport(viewport, false);
  QTV_PostEvent(eEventCurrentCameraCopied);
  viewports->UpdateLinkedViewports();
  viewports->OnAllViewportsChanged();
}

void QTV_NavigationManager::CopyAllViewportCameras() {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports) return;
  for (int32_t i = 0; i < QTV_ViewportManager::kViewportCount; ++i)
    allCameras[i].CaptureFromViewport(viewports->GetViewport(i));
  allCamerasCopied = true;
  QTV_PostEvent(eEventAllCamerasCopied);
}

void QTV_NavigationManager::PasteAllViewportCameras() {
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!viewports) return;
  // Without an earlier copy no camera changes and nothing is recorded, yet the linked viewports,
  // the redraw and the event are still handled below.
  if (allCamerasCopied) {
    for (int32_t i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
      QTV_Viewport* viewport = viewports->GetViewport(i);
      PushCamera(viewport, undoList_);
      allCameras[i].ApplyToViewport(viewport, false);
    }
  }
  viewports->UpdateLinkedViewports();
  viewports->OnAllViewportsChanged();
  QTV_PostEvent(eEventAllCamerasCopied);
}
