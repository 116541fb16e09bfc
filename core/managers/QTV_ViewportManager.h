// The viewport manager: the four views and their layouts.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_ViewportManager : public QTV_Manager {
 public:
  QTV_ViewportManager() = default;
  ~QTV_ViewportManager() override = default;

  void OnIdle() override;
  void ResetToDefaults() override;
};
