// The subdivision manager: subdivision levels.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_SubDManager : public QTV_Manager {
 public:
  QTV_SubDManager() = default;
  ~QTV_SubDManager() override = default;
};
