// The render manager: the renderer's settings.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_RenderManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_RenderManager& Get() { return QTV_Managers::Get<QTV_RenderManager>(QTV_Managers::eRender); }

  QTV_RenderManager() = default;
  ~QTV_RenderManager() override = default;

  void ResetToDefaults() override;
};
