// The navigation manager: camera navigation.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_NavigationManager : public QTV_Manager {
 public:
  QTV_NavigationManager() = default;
  ~QTV_NavigationManager() override = default;

  void ResetToDefaults() override;
};
