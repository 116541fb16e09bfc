// The layer manager: display groups and image-map layers.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_LayerManager : public QTV_Manager {
 public:
  QTV_LayerManager() = default;
  ~QTV_LayerManager() override = default;

  void ResetToDefaults() override;
};
