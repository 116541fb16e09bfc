// The brush tile manager: the brush tiles.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_BrushTileManager : public QTV_Manager {
 public:
  QTV_BrushTileManager() = default;
  ~QTV_BrushTileManager() override = default;

  void ResetToDefaults() override;
};
