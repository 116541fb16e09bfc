// The map manager: image maps and their map sources.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_MapManager : public QTV_Manager {
 public:
  QTV_MapManager() = default;
  ~QTV_MapManager() override = default;

  void Initialize() override;
  void StopBackgroundWork() override;
};
