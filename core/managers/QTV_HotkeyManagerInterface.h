// What other subsystems ask of the hotkey manager (tools library): the key
// presses handed over by the event filter, arming a command for hotkey
// assignment and the hotkey actions. The library's QTV_HotkeyManager derives
// from this interface; without it the operations do nothing or answer the
// neutral value.
#pragma once

#include <cstdint>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_HotkeyManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_HotkeyManagerInterface& Get() {
    return QTV_Managers::Get<QTV_HotkeyManagerInterface>(QTV_Managers::eHotkey);
  }

  QTV_HotkeyManagerInterface() = default;
  ~QTV_HotkeyManagerInterface() override = default;

  void ResetToDefaults() override;

  // A key press (key code, modifier bits 1 Shift, 2 Ctrl, 4 Alt); true when
  // it was consumed. Neutral: false.
  virtual bool ProcessHotkey(int32_t keyCode, int32_t modifiers, bool prompt);
  // The next key press binds the command with this value. Neutral: nothing.
  virtual void ArmAssignment(const char* command, int32_t value);
  virtual void DisarmAssignment();
  // Whether a command waits for its key. Neutral: false.
  virtual bool IsArmed() const;
  // The next key press is not taken as a hotkey. Neutral: nothing.
  virtual void IgnoreNextHotkey();
  // The hotkey actions; neutral: nothing.
  virtual void DeleteHighlightedHotkeys();
  virtual void ResetAllHotkeys();
  // Refills the manager tree's hotkey groups. Neutral: nothing.
  virtual void UpdateManagerGroup();
};
