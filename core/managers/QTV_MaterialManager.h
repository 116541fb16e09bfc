// The material manager: materials and material sets.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_MaterialManager : public QTV_Manager {
 public:
  QTV_MaterialManager() = default;
  ~QTV_MaterialManager() override = default;
};
