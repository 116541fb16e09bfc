// The manager tree's hotkey groups and the readable texts of a hotkey.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/QTV_Trace.h"
#include "hotkeys/QTV_HotkeyManager.h"
#include "objects/QTV_TreeGroup.h"

namespace {

// One rewrite rule: everything up to the end of prefix is dropped and readable is put before the
// rest, so an empty readable just strips the prefix.
struct ReadablePrefix {
  const char* prefix;
  const char* readable;
};

constexpr ReadablePrefix kReadablePrefixes[] = {
    {"SetViewportShadingOption_", ""}, {"SetBrushAdjustmentMode_", "AdjustBrush"},
    {"OnSelectSecondaryMenu_", "Menu_"}, {"SetActionPanelMode_", ""},
    {"ChangeViewportSetup_", ""},      {"SetViewportDisplayMode_", ""},
    {"CentreViewport_", "CenterViewport_"},
};

struct PresetPrefix {
  const char* command;
  const char* prefix;
};

constexpr PresetPrefix kPresetPrefixes[] = {
    {"UseToolPreset", "Tool Preset-"},
    {"UseViewportPreset", "Viewport Preset-"},
    {"UseBrushTilePreset", "Brush Tile Preset-"},
    {"ApplySelectionPresets", "Selection Preset-"},
};

}  // namespace

// Rules are tried in table order and the first hit wins. The prefix may stand anywhere in the
// name, and text before it is lost too: "SetBrushAdjustmentMode_Size" becomes "AdjustBrushSize". A
// name without a prefix comes back unchanged.
std::string QTV_HotkeyManager::GetReadableCommandName(const std::string& command) {
  for (const ReadablePrefix& entry : kReadablePrefixes) {
    const size_t at = command.find(entry.prefix);
    if (at != std::string::npos) return entry.readable + command.substr(at + std::strlen(entry.prefix));
  }
  return command;
}

bool QTV_HotkeyManager::CompareHotkeysByCommand(const HotkeyInfo* a, const HotkeyInfo* b) {
  // std::string compares its characters as unsigned bytes.
  return a->eventCommand < b->eventCommand;
}

// The special commands are matched against the readable name, not eventCommand, so a new prefix
// rule that alters one of them would stop the match. "UseToolPreset" with auxName01 "Soft" gives
// "Tool Preset-Soft".
void HotkeyInfo::UpdateDescription() {
  commandText = QTV_HotkeyManager::GetReadableCommandName(eventCommand);
  if (commandText == "SetCurrentTool" || commandText == "ToolCheckBoxChecked" ||
      commandText == "SetViewportDisplayTextureChannel") {
    commandText = auxName01;
  } else {
    for (const PresetPrefix& entry : kPresetPrefixes)
      if (commandText == entry.command) {
        commandText = entry.prefix + auxName01;
        break;
      }
  }
  keyText.clear();
  // The order is fixed: modifiers 3 gives "SHIFT+CTRL+".
  if (modifiers & 1) keyText += "SHIFT+";
  if (modifiers & 2) keyText += "CTRL+";
  if (modifiers & 4) keyText += "ALT+";
  std::string key;
  if (keyCode >= 33 && keyCode <= 126) {
    key.assign(1, static_cast<char>(keyCode));
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "KEYCODE=%d", keyCode);
    key = text;
    // The numeric text is already in key, so it is what shows if the lookup leaves key as it is.
    QTV_HotkeyManager::GetKeyName(keyCode, key);
  }
  keyText += key;
  description = commandText + " ( " + keyText + " )";
  // The "%s" is needed because the key can be a percent sign (code 37), which must not be read as
  // a format.
  SetName("%s", description.c_str());
}

void QTV_HotkeyManager::UpdateManagerGroup() {
  QTV_TRACE("QTV_HotkeyManager::UpdateManagerGroup", 1);
  QTV_TreeGroup::ClearMembersRecursive(topGroup);
  std::vector<HotkeyInfo*> editable;
  std::vector<HotkeyInfo*> reservedList;
  for (auto& entry : hotkeyTable) {
    HotkeyInfo* hotkey = entry.second;
    QTV_ValidateGarbageCollectionItem(hotkey, "QTV_HotkeyManager::UpdateManagerGroup");
    if (hotkey->eventCommand == "DummyEvent") continue;
    (hotkey->reserved ? reservedList : editable).push_back(hotkey);
  }
  // Sorted by eventCommand, so the order does not depend on the descriptions, which are rebuilt
  // afterwards.
  std::sort(editable.begin(), editable.end(), &CompareHotkeysByCommand);
  std::sort(reservedList.begin(), reservedList.end(), &CompareHotkeysByCommand);
  for (HotkeyInfo* hotkey : editable) {
    hotkey->UpdateDescription();
    editableGroup->AddMember(hotkey);
  }
  for (HotkeyInfo* hotkey : reservedList) {
    hotkey->UpdateDescription();
    reservedGroup->AddMember(hotkey);
  }
}
