// The navigation manager: the camera undo history, separate from the edit
// undo, and the camera clipboards. Its records are viewport cameras
// (QTV_ViewportPresetData); an undo step is the run of newest records that
// share one frame stamp, so every camera captured between two repaints (the
// four of one paste of all viewports) comes back together.
//
// Interface thread only; no lock.
#pragma once

#include <cstdint>
#include <deque>

#include "managers/QTV_NavigationManagerInterface.h"
#include "viewports/QTV_ViewportPresetData.h"

class QTV_Viewport;

class QTV_NavigationManager : public QTV_NavigationManagerInterface {
 public:
  using CameraList = std::deque<QTV_ViewportPresetData*>;  // owned, newest first

  QTV_NavigationManager();
  ~QTV_NavigationManager() override;

  // Empties both camera lists; the clipboards stay.
  void ResetToDefaults() override { ClearCameraHistory(); }
  // The viewport manager's camera-motion flag is cleared.
  void ClearCameraMotion() override;

  // The viewport's camera at the front of the undo list (nothing for null);
  // the redo list stays.
  void SaveCameraForUndo(QTV_EventViewport* viewport) override;
  void SaveCameraForUndo(QTV_Viewport* viewport);
  // A navigation drag starts: the redo list is emptied, then the viewport's
  // camera is saved for undo.
  void BeginNavigation(QTV_Viewport* viewport);
  // One step back or forward; prints "Undoing Navigation" or "Redoing
  // Navigation" and redraws the viewports even when nothing was recorded.
  void UndoNavigation();
  void RedoNavigation();
  bool CanUndoNavigation() const { return !undoList_.empty(); }
  bool CanRedoNavigation() const { return !redoList_.empty(); }
  bool CanUndo() const { return CanUndoNavigation(); }
  bool CanRedo() const { return CanRedoNavigation(); }
  // The current viewport's camera to and from the one-camera clipboard.
  void CopyViewportCamera();
  void PasteViewportCamera();
  // The four cameras to and from the four-camera clipboard; the paste is one undo step.
  void CopyAllViewportCameras();
  void PasteAllViewportCameras();
  void ClearCameraHistory();

  const CameraList& GetUndoList() const { return undoList_; }
  const CameraList& GetRedoList() const { return redoList_; }

  // ---- Fields, in this order ----
  bool allCamerasCopied = false;
  QTV_ViewportPresetData allCameras[4];
  bool oneCameraCopied = false;
  QTV_ViewportPresetData oneCamera;

 private:
  static void PushCamera(QTV_Viewport* viewport, CameraList& list);
  static void ClearCameraList(CameraList& list);
  // Takes the newest step of `from` back, saving the present cameras to `to`.
  void StepBack(CameraList& from, CameraList& to, int message);

  CameraList undoList_;
  CameraList redoList_;
};

// Registers the manager's factory in the navigation slot of the registry.
void QTV_RegisterNavigationManager();
// The engine's navigation manager, or null when the slot holds another.
QTV_NavigationManager* QTV_GetNavigationManager();
