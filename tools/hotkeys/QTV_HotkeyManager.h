// The hotkey manager: the table of key bindings, the dispatch of key presses
// to named actions, hotkey assignment, the built-in bindings and key names,
// the hotkey file and the manager tree's hotkey groups.
//
// A key combination is a toolkit key code and the modifier bits 1 Shift,
// 2 Ctrl and 4 Alt; the table is ordered by (modifiers << 16) | key code.
// Everything runs on the interface thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "base/QTV_String.h"
#include "base/QTV_Timer.h"
#include "managers/QTV_HotkeyManagerInterface.h"
#include "object/QTV_BaseClass.h"

class QTV_TreeGroup;
class QTV_TopTreeGroup;
class QTV_TreeNode;

// One binding of the hotkey table.
class HotkeyInfo : public virtual QTV_BaseClass {
 public:
  HotkeyInfo();
  ~HotkeyInfo() override = default;

  // One "hotKey" block; false (nothing written) with "excludeFromSaving".
  // The hotkey is named by its desc text afterwards.
  bool SaveToStream_Text(FILE* file, bool openBlock) override;
  bool LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) override;

  // Computes commandText, keyText and description and names the hotkey by the latter.
  void UpdateDescription();

  bool reserved = false;
  std::string desc;
  std::string auxName01;
  std::string auxName02;
  std::string keyText;
  std::string description;
  std::string commandText;
  std::string eventCommand;  // empty: binds nothing, never runs, never saved
  int32_t eventID = -1;
  int32_t keyCode = 0;
  int32_t modifiers = 0;
};

class QTV_HotkeyManager : public QTV_HotkeyManagerInterface {
 public:
  QTV_HotkeyManager();
  ~QTV_HotkeyManager() override;

  // The reserved and user-editable defaults, then the hotkey file; the table
  // is not emptied first.
  void ResetToDefaults() override;

  bool ProcessHotkey(int32_t keyCode, int32_t modifiers, bool prompt) override;
  void ArmAssignment(const char* command, int32_t value) override;
  void DisarmAssignment() override;
  bool IsArmed() const override { return armed; }
  void IgnoreNextHotkey() override { ignoreNextHotkey = true; }
  // Asks, then deletes the highlighted hotkeys (none when a reserved one is
  // among them) and rewrites the hotkey file.
  void DeleteHighlightedHotkeys() override;
  // Asks, then puts back the built-in hotkeys alone and rewrites the file.
  void ResetAllHotkeys() override;
  void UpdateManagerGroup() override;

  // Runs the action bound to the key through engine event 5001; false when
  // nothing ran.
  bool RunHotkeyCommand(int32_t keyCode, int32_t modifiers);
  // Binds the key to the command; false when the key is reserved or the
  // command's parameters cannot be resolved. A failure leaves the key's
  // binding as it was, and the file is rewritten only on success.
  bool AssignHotkey(int32_t keyCode, int32_t modifiers, const char* command, int32_t value);
  // The record of the key; with create, a new one when there is none.
  HotkeyInfo* GetHotkey(int32_t keyCode, int32_t modifiers, bool create);

  // ---- built-in bindings and key names ----
  void AddReservedDefault(int32_t keyCode, int32_t modifiers, const char* command);
  void AddEditableDefault(int32_t keyCode, int32_t modifiers, const char* command);
  void AddReservedDefaults();
  void AddEditableDefaults();
  // For a named key code, text becomes the name and the answer is true;
  // otherwise text stays and the answer is false.
  static bool GetKeyName(int32_t keyCode, std::string& text);

  // ---- the hotkey file ----
  void LoadHotkeys();
  void SaveHotkeys();
  // "<settings folder>Hotkeys.ini" and the earlier product's file; empty
  // without a running engine's settings folder.
  static QTV_String GetHotkeyFileName();
  static QTV_String GetEarlierHotkeyFileName();

  // ---- the manager tree ----
  static std::string GetReadableCommandName(const std::string& command);
  static bool CompareHotkeysByCommand(const HotkeyInfo* a, const HotkeyInfo* b);
  QTV_TopTreeGroup* GetTopGroup() const { return topGroup; }
  QTV_TreeGroup* GetEditableGroup() const { return editableGroup; }
  QTV_TreeGroup* GetReservedGroup() const { return reservedGroup; }

  static uint32_t TableKey(int32_t keyCode, int32_t modifiers) {
    return (static_cast<uint32_t>(modifiers) << 16) | static_cast<uint32_t>(keyCode);
  }
  // The program-wide stopwatch that keeps a held key from repeating its
  // action faster than once every 0.05 seconds.
  static QTV_Timer& GetRepeatGate();
  // Scripted presses: the gate reads `seconds` at the next press that reaches
  // it, as if that long had passed since it was last started, instead of the
  // stopwatch's own reading (negative: the stopwatch, as normally).
  static void SetGateReadingForNextPress(float seconds);

  std::map<uint32_t, HotkeyInfo*> hotkeyTable;
  bool ignoreNextHotkey = false;
  int32_t armedEventID = -1;
  bool armed = false;
  std::string armedCommand;

 private:
  // Takes the record out of the tree groups, then destroys it.
  void DestroyHotkey(HotkeyInfo* hotkey);
  void DestroyAllHotkeys();
  // Fills the command's parameter names at assignment; false when it cannot.
  bool ResolveAtAssignment(HotkeyInfo& hotkey, int32_t value);
  // Finds the command's current value at a key press; false with handled
  // telling whether the key press is consumed all the same.
  bool ResolveAtKeyPress(HotkeyInfo& hotkey, bool& handled);

  QTV_TreeGroup* editableGroup = nullptr;
  QTV_TreeGroup* reservedGroup = nullptr;
  QTV_TopTreeGroup* topGroup = nullptr;
};

// Arms the command for hotkey assignment (the menus' "Assign Hotkey"):
// disarms first; with a command, prompts (when asked to) and arms. The label
// names the command in the prompt; empty, the prompt speaks of "this item".
// False when nothing was armed.
bool ArmHotkeyAssignmentForCommand(const char* label, const char* command, int32_t value, bool prompt);

void QTV_RegisterHotkeyManager();
