// The render manager: the renderer's settings.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_RenderManager : public QTV_Manager {
 public:
  QTV_RenderManager() = default;
  ~QTV_RenderManager() override = default;

  void ResetToDefaults() override;
};
