// The hotkey manager: construction, registration, the table, key presses,
// assignment and the hotkey actions.
#include "hotkeys/QTV_HotkeyManager.h"

#include <vector>

#include "base/QTV_Trace.h"
#include "base/QTV_Utilities.h"
#include "base/String_Functions.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "objects/QTV_TreeGroup.h"
#include "platform/QTV_OS.h"
#include "presets/QTV_PresetManager.h"
#include "selections/QTV_SelectionManager.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr const char* kNoRename = "manager/noRename";
constexpr float kRepeatSeconds = 0.05f;
constexpr int32_t kDeleteOneText = 304;
constexpr int32_t kDeleteSeveralText = 1062;
constexpr int32_t kResetAllText = 1708;
constexpr int32_t kAssignedText = 1777;
constexpr int32_t kNotAssignedText = 1778;
constexpr int32_t kTiltText = 148;
constexpr int32_t kDepthText = 99;
constexpr int32_t kArmedLabelPrompt = 1771;
constexpr int32_t kArmedLabelNote = 1772;
constexpr int32_t kArmedItemPrompt = 1773;
constexpr int32_t kArmedItemNote = 1774;

// The registry keeps the pointer under its concrete type, while the caller gets the same object as
// a QTV_Manager.
QTV_Manager* CreateHotkeyManager(QTV_Managers& registry) {
  QTV_HotkeyManager* manager = new QTV_HotkeyManager;
  registry.hotkeyManager = manager;
  return manager;
}

// The preset group tree a preset command works on; null for other commands
// and while the group does not exist.
QTV_TreeGroup* PresetGroupForCommand(const std::string& command) {
  // Selection presets belong to the selection manager, so they are answered before the preset
  // manager is asked for and do not depend on it being there.
  if (command == "ApplySelectionPresets") {
    QTV_SelectionManager* selections = QTV_GetSelectionManager();
    return selections ? selections->GetPresetTree() : nullptr;
  }
  QTV_PresetManager* presets = QTV_PresetManager::GetActive();
  if (!presets) return nullptr;
  if (command == "UseToolPreset") return presets->GetGroup(QTV_PresetManager::eTool);
  if (command == "UseViewportPreset") return presets->GetGroup(QTV_PresetManager::eViewport);
  if (command == "UseBrushTilePreset") return presets->GetGroup(QTV_PresetManager::eBrushTile);
  return nullptr;
}

// Keep this list in step with PresetGroupForCommand: a command named only here would get a null
// group and fail as if its preset were missing.
bool IsPresetCommand(const std::string& command) {
  return command == "UseToolPreset" || command == "UseViewportPreset" || command == "UseBrushTilePreset" ||
         command == "ApplySelectionPresets";
}

// Walks the group and its subgroups, setting the highlight on members whose name matches without
// regard to case and clearing it on the others. A node that is not a group ends the descent.
void HighlightPresetByName(QTV_TreeNode* node, const char* name) {
  auto* group = dynamic_cast<QTV_TreeGroup*>(node);
  if (!group) return;
  for (QTV_BaseClass* member : group->GetMembers())
    if (member && member->IsIntact()) member->SetHighlighted(StrCmpNoCase(member->GetName().c_str(), name) == 0);
  for (QTV_TreeNode* child = group->GetFirstChild(); child; child = child->GetNextSibling())
    HighlightPresetByName(child, name);
}

// Besides equal labels, the tilt and depth texts count as the same option in either direction, so
// a hotkey stored under one label still finds a box that now shows the other.
bool SameOptionLabel(const std::string& label, const std::string& wanted) {
  if (StrCmpNoCase(label.c_str(), wanted.c_str()) == 0) return true;
  const char* tilt = QTV_UITextTable::GetText(kTiltText);
  const char* depth = QTV_UITextTable::GetText(kDepthText);
  return (StrCmpNoCase(label.c_str(), tilt) == 0 && StrCmpNoCase(wanted.c_str(), depth) == 0) ||
         (StrCmpNoCase(label.c_str(), depth) == 0 && StrCmpNoCase(wanted.c_str(), tilt) == 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// HotkeyInfo

HotkeyInfo::HotkeyInfo() { SetCustomPropertyBool(kNoRename, true); }

// ---------------------------------------------------------------------------
// Construction

QTV_HotkeyManager::QTV_HotkeyManager() {
  editableGroup = new QTV_TreeGroup;
  reservedGroup = new QTV_TreeGroup;
  topGroup = new QTV_TopTreeGroup;
  editableGroup->SetName("User Editable");
  editableGroup->SetCustomPropertyBool(kNoRename, true);
  reservedGroup->SetName("Reserved");
  reservedGroup->SetCustomPropertyBool(kNoRename, true);
  topGroup->SetName("Hotkeys");
  topGroup->AddChild(editableGroup);
  topGroup->AddChild(reservedGroup);
}

// The groups are emptied before the records are deleted, so that no group is left pointing at a
// destroyed record. The table is what owns the records.
QTV_HotkeyManager::~QTV_HotkeyManager() {
  // The groups list the table's records without owning them.
  QTV_TreeGroup::ClearMembersRecursive(topGroup);
  delete topGroup;
  for (auto& entry : hotkeyTable) delete entry.second;
  hotkeyTable.clear();
}

void QTV_RegisterHotkeyManager() { QTV_Managers::SetFactory(QTV_Managers::eHotkey, &CreateHotkeyManager); }

// Leaves hotkeyTable alone: the caller must erase or overwrite the table's entry itself, or it
// would keep a dangling pointer. A record that never entered the table, such as one rejected by
// LoadHotkeys, can be passed as well.
void QTV_HotkeyManager::DestroyHotkey(HotkeyInfo* hotkey) {
  if (!hotkey) return;
  topGroup->RemoveMember(hotkey);
  delete hotkey;
}

// Empties the table but keeps the three groups, so the manager can be filled again afterwards.
void QTV_HotkeyManager::DestroyAllHotkeys() {
  QTV_TreeGroup::ClearMembersRecursive(topGroup);
  for (auto& entry : hotkeyTable) delete entry.second;
  hotkeyTable.clear();
}

void QTV_HotkeyManager::ResetToDefaults() {
  QTV_TRACE("QTV_HotkeyManager::ResetToDefaults", 1);
  AddReservedDefaults();
  AddEditableDefaults();
  // Loading comes last so that the user's bindings replace the editable defaults, while the
  // reserved records already in place hold against the file.
  LoadHotkeys();
}

QTV_Timer& QTV_HotkeyManager::GetRepeatGate() {
  // A function-local static, so there is one stopwatch for the whole program, created at the first
  // call.
  static QTV_Timer gate;
  return gate;
}

namespace {
// A negative value means that no scripted reading is waiting; ProcessHotkey puts -1 back once it
// has used one.
float g_gateReadingForNextPress = -1.0f;  // interface thread only
}  // namespace

void QTV_HotkeyManager::SetGateReadingForNextPress(float seconds) { g_gateReadingForNextPress = seconds; }

// ---------------------------------------------------------------------------
// The table

HotkeyInfo* QTV_HotkeyManager::GetHotkey(int32_t keyCode, int32_t modifiers, bool create) {
  // Modifiers fill the upper 16 bits and the key code the lower ones: Ctrl+S gives (2 << 16) | 83
  // = 131155, and Ctrl+Shift+S is a separate entry at 196691. Key codes must therefore stay within
  // 0 to 65535.
  const uint32_t key = TableKey(keyCode, modifiers);
  auto found = hotkeyTable.find(key);
  if (found != hotkeyTable.end()) {
    QTV_ValidateGarbageCollectionItem(found->second, "QTV_HotkeyManager::GetHotkey");
    return found->second;
  }
  if (!create) return nullptr;
  auto* hotkey = new HotkeyInfo;
  hotkey->keyCode = keyCode;
  hotkey->modifiers = modifiers;
  // For G without modifiers this reads "keyCode_71_mod_0". Saving uses it as the hotkey's name.
  // The command is still empty, so the record binds nothing until the caller fills it in.
  hotkey->desc = QTV_String::Format("keyCode_%d_mod_%d", keyCode, modifiers).c_str();
  hotkeyTable[key] = hotkey;
  return hotkey;
}

// ---------------------------------------------------------------------------
// Key presses

bool QTV_HotkeyManager::ProcessHotkey(int32_t keyCode, int32_t keyModifiers, bool prompt) {
  QTV_TRACE("QTV_HotkeyManager::ProcessHotkey", 1);
  // Tested before everything else and cleared at once: exactly one press is dropped, and an armed
  // assignment survives it and waits for the press after.
  if (ignoreNextHotkey) {
    ignoreNextHotkey = false;
    return false;
  }
  if (armed) {
    // Local copies, so the assignment works on fixed values whatever happens to the armed members
    // meanwhile.
    const std::string command = armedCommand;
    const int32_t value = armedEventID;
    if (AssignHotkey(keyCode, keyModifiers, command.c_str(), value)) {
      const char* text = QTV_UITextTable::GetText(kAssignedText);
      if (prompt) {
        QTV_OS::ShowMessage("%s", text);
        QTV_OS::PrintMessage("%s", text);
      } else {
        QTV_OS::PrintWarning("%s", text);
      }
    } else {
      const char* text = QTV_UITextTable::GetText(kNotAssignedText);
      if (prompt) QTV_OS::ShowMessage("%s", text);
      QTV_OS::PrintWarning("%s", text);
    }
    // One press uses up the arming whether or not it succeeded. After choosing a reserved key the
    // user has to arm the command again. The press is reported as handled either way, so it does
    // not also run the key's old action.
    DisarmAssignment();
    return true;
  }
  QTV_Timer& gate = GetRepeatGate();
  float since = gate.GetSeconds();
  // A scripted reading is used up here even if the gate turns out not to be running.
  if (g_gateReadingForNextPress >= 0.0f) {
    since = g_gateReadingForNextPress;
    g_gateReadingForNextPress = -1.0f;
  }
  // A gate that is not running lets the press through whatever the reading. Otherwise 0.03 seconds
  // is refused, while 0.05 passes because the comparison is strict.
  if (gate.IsRunning() && since < kRepeatSeconds) return false;
  const int64_t pressedAt = QTV_GetPerformanceCount();
  // A press that was not handled leaves the gate untouched, so an unbound key does not hold up the
  // next bound one.
  if (!RunHotkeyCommand(keyCode, keyModifiers)) return false;
  // From the press, not from the end of its action: an action that ran a
  // window of its own to the end (a file window, cancelled) would otherwise
  // gate the next press typed while it closed.
  gate.Start();
  // An action that took 2 seconds leaves the gate reading about 2.0, and the next press passes at
  // once; one that took 0.01 leaves about 0.04 seconds to wait.
  gate.SetElapsed(static_cast<float>(QTV_GetPerformanceCount() - pressedAt) /
                  static_cast<float>(QTV_GetPerformanceFrequency()));
  return true;
}

// Looks the key up without creating a record, refreshes the command's id, then sends the command
// by name. Pressing unbound keys therefore never grows the table.
bool QTV_HotkeyManager::RunHotkeyCommand(int32_t keyCode, int32_t keyModifiers) {
  HotkeyInfo* hotkey = GetHotkey(keyCode, keyModifiers, false);
  if (!hotkey || hotkey->eventCommand.empty()) return false;
  bool handled = false;
  // Nothing is dispatched here, yet the answer can be true: when the current tool lacks the wanted
  // option, the press is still consumed.
  if (!ResolveAtKeyPress(*hotkey, handled)) return handled;
  QTVEvent event(eEventRunNamedAction);
  event.A[0] = hotkey->eventID;
  event.AddStringParameter(hotkey->eventCommand.c_str(), 0);
  return event.Dispatch();
}

// Turns the names stored at assignment back into a current id and writes it to the record's
// eventID, from which RunHotkeyCommand passes it on. It is the counterpart of ResolveAtAssignment,
// and the two must agree on what auxName01 and auxName02 hold. Commands without a case here run
// with the eventID they already have.
bool QTV_HotkeyManager::ResolveAtKeyPress(HotkeyInfo& hotkey, bool& handled) {
  handled = false;
  const std::string& command = hotkey.eventCommand;
  if (command == "SetViewportDisplayTextureChannel") {
    hotkey.eventID = QTV_GetIdForName(hotkey.auxName01.c_str());
    return true;
  }
  if (command == "SetCurrentTool") {
    QTV_Tool* tool = QTV_ToolManagerInterface::Get().FindTool(hotkey.auxName01.c_str());
    // No tool of that name: handled is still false, so the caller sees the key press as unused.
    if (!tool) return false;
    hotkey.eventID = static_cast<int32_t>(tool->GetID());
    return true;
  }
  if (IsPresetCommand(command)) {
    QTV_TreeGroup* group = PresetGroupForCommand(command);
    const char* name = hotkey.auxName01.c_str();
    QTV_BaseClass* preset = group ? QTV_PresetManager::FindPresetByName(group, name) : nullptr;
    // A missing group and a missing preset both end here with the same warning.
    if (!preset) {
      QTV_OS::PrintWarning("The preset named '%s' does not exist in this project", name);
      return false;
    }
    // Moves the highlight to the preset being applied, so the manager shows which one the key
    // chose.
    HighlightPresetByName(group, name);
    hotkey.eventID = static_cast<int32_t>(preset->GetID());
    return true;
  }
  if (command == "ToolCheckBoxChecked") {
    QTV_Tool* tool = QTV_ToolManagerInterface::Get().GetCurrentTool();
    if (!tool) return false;
    handled = true;  // from here on the key press is consumed, run or not
    QTV_Parameter* row = tool->FindParameterByName(hotkey.auxName01.c_str());
    if (!row) {
      QTV_OS::PrintWarning("The option '%s' is not present in the current tool", hotkey.auxName01.c_str());
      return false;
    }
    QTV_Parameter* option = row;
    // For a box inside a group, auxName01 names the group and auxName02 the box, so a second
    // search through the children is needed. A plain option is already the row that was found.
    if (row->kind == QTV_PARAMETER_CHECKBOX_GROUP) {
      if (hotkey.auxName02.empty()) {
        QTV_OS::PrintWarning("An error occured with this hotkey (#1)");
        return false;
      }
      option = nullptr;
      for (QTV_Parameter* box : row->children)  // the last match wins
        if (box && SameOptionLabel(box->GetName(), hotkey.auxName02)) option = box;
      if (!option) {
        QTV_OS::PrintWarning("An error occured with this hotkey (#2)");
        return false;
      }
    }
    // An option may name an owner other than the current tool, and that owner decides whether it
    // is disabled. Without one the current tool is asked.
    QTV_Tool* owner = option->owner ? option->owner : tool;
    if (owner->IsParameterDisabled(option)) {
      QTV_OS::PrintWarning("The option '%s' is disabled in the current tool", option->GetName().c_str());
      return false;
    }
    hotkey.eventID = static_cast<int32_t>(option->GetID());
    return true;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Assignment

void QTV_HotkeyManager::ArmAssignment(const char* command, int32_t value) {
  armedEventID = value;
  // A null command is stored as empty text, since a std::string cannot be built from a null
  // pointer.
  armedCommand = command ? command : "";
  armed = true;
}

void QTV_HotkeyManager::DisarmAssignment() {
  armedEventID = -1;
  armedCommand.clear();
  armed = false;
}

bool QTV_HotkeyManager::AssignHotkey(int32_t keyCode, int32_t keyModifiers, const char* command, int32_t value) {
  QTV_TRACE("QTV_HotkeyManager::AssignHotkey", 1);
  // Looked up without creating, so a refused or failed assignment adds nothing to the table.
  HotkeyInfo* existing = GetHotkey(keyCode, keyModifiers, false);
  if (existing && existing->reserved) return false;
  // The parameters are resolved on a scratch record, so that a failure leaves
  // the key's binding as it was (and creates no record for a free key).
  HotkeyInfo scratch;
  scratch.eventCommand = command ? command : "";
  scratch.eventID = value;
  if (!ResolveAtAssignment(scratch, value)) return false;
  // An existing record is reused, so its key code, modifiers and desc stay as they are.
  HotkeyInfo* hotkey = existing ? existing : GetHotkey(keyCode, keyModifiers, true);
  hotkey->eventCommand = scratch.eventCommand;
  hotkey->eventID = scratch.eventID;
  // Both names are copied even when empty. Otherwise a key changed from a grouped check box to a
  // plain command would keep the old names and write them to the file.
  hotkey->auxName01 = scratch.auxName01;
  hotkey->auxName02 = scratch.auxName02;
  SaveHotkeys();
  return true;
}

// Replaces an id, which ResolveAtKeyPress looks up afresh at a press, by a name that can be kept
// in the file. Commands without a case need no name and succeed with the value alone.
bool QTV_HotkeyManager::ResolveAtAssignment(HotkeyInfo& hotkey, int32_t value) {
  const std::string& command = hotkey.eventCommand;
  if (command == "SetViewportDisplayTextureChannel") {
    // A value without a registered name cannot be found again after a restart.
    const char* name = QTV_GetNameForId(value);
    if (!name || !name[0]) return false;
    hotkey.auxName01 = name;
    return true;
  }
  if (command == "SetCurrentTool") {
    // The value 0 stands for no object and is not looked up. The cast also rejects an id that
    // belongs to something other than a tool.
    auto* tool = dynamic_cast<QTV_Tool*>(value ? QTV_BaseClassA::GetByID(static_cast<uint32_t>(value)) : nullptr);
    if (!tool) return false;
    hotkey.auxName01 = tool->GetName();
    return true;
  }
  if (IsPresetCommand(command)) {
    QTV_TreeGroup* group = PresetGroupForCommand(command);
    // Preset commands ignore the value passed in and take the preset highlighted at this moment.
    QTV_BaseClass* preset = group ? QTV_PresetManager::FindHighlightedPreset(group) : nullptr;
    if (!preset) {
      QTV_OS::ShowMessage("Please highlight a preset in the manager first");
      return false;
    }
    hotkey.auxName01 = preset->GetName();
    return true;
  }
  if (command == "ToolCheckBoxChecked") {
    if (!QTV_ToolManagerInterface::Get().GetCurrentTool()) return false;
    auto* row = dynamic_cast<QTV_Parameter*>(value ? QTV_BaseClassA::GetByID(static_cast<uint32_t>(value)) : nullptr);
    if (!row) return false;
    // A box in a group is stored by two names, the group's first; an option on its own leaves
    // auxName02 empty. ResolveAtKeyPress relies on this split.
    if (row->parent && row->parent->kind == QTV_PARAMETER_CHECKBOX_GROUP) {
      hotkey.auxName01 = row->parent->GetName();
      hotkey.auxName02 = row->GetName();
    } else {
      hotkey.auxName01 = row->GetName();
    }
    return true;
  }
  return true;
}

bool ArmHotkeyAssignmentForCommand(const char* label, const char* command, int32_t value, bool prompt) {
  QTV_HotkeyManagerInterface& manager = QTV_HotkeyManagerInterface::Get();
  // Done before the command is checked, so a call that fails also ends an earlier arming.
  manager.DisarmAssignment();
  if (!command || !command[0]) return false;
  const bool named = label && label[0];
  const char* longText = QTV_UITextTable::GetText(named ? kArmedLabelPrompt : kArmedItemPrompt);
  const char* note = QTV_UITextTable::GetText(named ? kArmedLabelNote : kArmedItemNote);
  // Only the texts for a labelled command are used as formats. The others are taken as they stand,
  // so nothing is looked for in the argument list.
  const QTV_String longPrompt = named ? QTV_String::Format(longText, label) : QTV_String(longText);
  const QTV_String shortNote = named ? QTV_String::Format(note, label) : QTV_String(note);
  if (prompt) {
    if (!QTV_OS::ConfirmOkCancel("%s", longPrompt.c_str())) return false;
    QTV_OS::PrintMessage("%s", shortNote.c_str());
  } else {
    QTV_OS::PrintWarning("%s", shortNote.c_str());
  }
  // Arming is the last step, so cancelling the prompt leaves nothing waiting for a key.
  manager.ArmAssignment(command, value);
  return true;
}

// ---------------------------------------------------------------------------
// The hotkey actions

void QTV_HotkeyManager::DeleteHighlightedHotkeys() {
  QTV_TRACE("QTV_HotkeyManager::DeleteHighlightedHotkeys", 1);
  // The keys are collected first and erased in a second loop, because erasing an entry during the
  // range loop would invalidate its iterator.
  std::vector<uint32_t> keys;
  int32_t reservedCount = 0;
  for (auto& [key, hotkey] : hotkeyTable) {
    QTV_ValidateGarbageCollectionItem(hotkey, "QTV_HotkeyManager::DeleteHighlightedHotkeys");
    if (!hotkey->IsHighlighted()) continue;
    keys.push_back(key);
    if (hotkey->reserved) ++reservedCount;
  }
  // Decided before the question is asked, so the user is not prompted for a deletion that would
  // not take place.
  if (reservedCount > 0 || keys.empty()) return;
  // One hotkey gets a fixed question; for several, the text is a format that receives the count,
  // cast to int to suit a variadic argument.
  const bool yes = keys.size() == 1
                       ? QTV_OS::Confirm("%s", QTV_UITextTable::GetText(kDeleteOneText))
                       : QTV_OS::Confirm(QTV_UITextTable::GetText(kDeleteSeveralText), static_cast<int>(keys.size()));
  if (!yes) return;
  for (uint32_t key : keys) {
    auto found = hotkeyTable.find(key);
    HotkeyInfo* hotkey = found->second;
    // The entry leaves the table before its record is destroyed, so the table never holds a
    // pointer to a deleted hotkey.
    hotkeyTable.erase(found);
    DestroyHotkey(hotkey);
  }
  SaveHotkeys();
}

void QTV_HotkeyManager::ResetAllHotkeys() {
  QTV_TRACE("QTV_HotkeyManager::ResetAllHotkeys", 1);
  if (!QTV_OS::Confirm("%s", QTV_UITextTable::GetText(kResetAllText))) return;
  // Unlike ResetToDefaults, this empties the table first and then saves instead of loading, so the
  // user's own bindings disappear from the file as well. Nothing is touched until the question has
  // been confirmed.
  DestroyAllHotkeys();
  AddReservedDefaults();
  AddEditableDefaults();
  SaveHotkeys();
}
