// The navigation manager: camera navigation.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_EventViewport;

class QTV_NavigationManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_NavigationManagerInterface& Get() { return QTV_Managers::Get<QTV_NavigationManagerInterface>(QTV_Managers::eNavigation); }

  QTV_NavigationManagerInterface() = default;
  ~QTV_NavigationManagerInterface() override = default;

  void ResetToDefaults() override;

  // ---- General-operation events ----
  // Records the viewport's camera so that the change that follows can be
  // undone. Nothing by default.
  virtual void SaveCameraForUndo(QTV_EventViewport* viewport) {}

  // ---- tool switch and stroke preparation ----
  // Clears the camera-motion flag, so a view still moving stops before a tool works on the scene.
  virtual void ClearCameraMotion();
};
