// The utility manager: operations across objects.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_UtilityManager : public QTV_Manager {
 public:
  QTV_UtilityManager() = default;
  ~QTV_UtilityManager() override = default;

  void OnIdle() override;
};
