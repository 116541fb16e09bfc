// The viewport manager: the four views and their layouts.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_ViewportManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_ViewportManager& Get() { return QTV_Managers::Get<QTV_ViewportManager>(QTV_Managers::eViewport); }

  QTV_ViewportManager() = default;
  ~QTV_ViewportManager() override = default;

  void OnIdle() override;
  void ResetToDefaults() override;

  // ---- Engine ----
  // The scene defaults: every viewport shows the "Color" channel in display mode 3.
  virtual void ResetViewportDisplay() {}
  // The scene defaults: every viewport's first restore mark, AutoView and
  // ViewLocked cleared and its current preset index -1.
  virtual void ResetViewportMarks() {}
  // The flag of a view change that the idle pass still has to announce; false when none.
  virtual bool IsViewChangePending() { return false; }
  virtual void ClearViewChangePending() {}
};
