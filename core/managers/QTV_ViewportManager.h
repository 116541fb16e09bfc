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
};
