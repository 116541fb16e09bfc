// The preset manager: named presets for tools, brush tiles and viewports.
// So far it holds only the manager operations its work will override.
#pragma once

#include "QTV_Manager.h"

class QTV_PresetManager : public QTV_Manager {
 public:
  QTV_PresetManager() = default;
  ~QTV_PresetManager() override = default;

  void ResetToDefaults() override;
};
