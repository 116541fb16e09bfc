// The hotkey manager: the hotkey table.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_HotkeyManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_HotkeyManager& Get() { return QTV_Managers::Get<QTV_HotkeyManager>(QTV_Managers::eHotkey); }

  QTV_HotkeyManager() = default;
  ~QTV_HotkeyManager() override = default;

  void ResetToDefaults() override;
};
