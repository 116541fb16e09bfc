// The selection manager: soft selections.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_SelectionManager : public QTV_Manager {
 public:
  QTV_SelectionManager() = default;
  ~QTV_SelectionManager() override = default;
};
