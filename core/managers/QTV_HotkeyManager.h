// The hotkey manager: the hotkey table.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_HotkeyManager : public QTV_Manager {
 public:
  QTV_HotkeyManager() = default;
  ~QTV_HotkeyManager() override = default;

  void ResetToDefaults() override;
};
