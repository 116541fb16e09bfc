/*
 * Fills the item panels of the named presets, each starting with the base class's build and the
 * item's heading. The tool preset panel goes on to show two different things: the tool of the
 * inspected preset, and options that belong to the preset manager and apply whichever preset is
 * inspected.
 */
#include "panels/QTV_PresetPanels.h"

#include <string>

#include "managers/QTV_ToolManagerInterface.h"
#include "panels/QTV_PanelSupport.h"
#include "presets/QTV_PresetManager.h"
#include "presets/QTV_ToolPreset.h"

namespace QTV::GUI {

void BrushTilePresetPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  AddItemHeading(item, inspectedCount);
}

void ViewportPresetPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  AddItemHeading(item, inspectedCount);
}

void ToolPresetPanel::BuildForItem(QTV_BaseClass* item) {
  BaseWindowUtilitiesPanel::BuildForItem(item);
  AddItemHeading(item, inspectedCount);
  auto* preset = dynamic_cast<QTV_ToolPreset*>(item);
  // The tool name is shown only for a single preset, as one line could not speak for several. The
  // options below are added even if the item is no tool preset.
  if (preset && inspectedCount < 2) {
    const std::string line = "Tool: " + preset->toolName;
    AddHeading(this, line.c_str(), nullptr, 90, 0);
    AddSeparator(this, nullptr);
  }
  AddSeparator(this, "Addition options to store");

  QTV_PresetManager* presets = QTV_PresetManager::GetActive();
  QTV_Tool* tool = QTV_ToolManagerInterface::Get().GetCurrentTool();
  // The help text is the number after the label, so 272 is explained by 273. A new entry needs
  // such a neighbouring pair.
  const struct {
    int label;
    const char* action;
    bool state;
    bool usable;
  } options[] = {
      {272, "SetToolPresetStoresFadeByAngle", presets && presets->storeFadeByAngle,
       QTV_ToolPreset::CanStoreFadeByAngle(tool)},
      {461, "SetToolPresetsStoreHiddenSurfaceRemoval", presets && presets->storeHiddenSurfaceRemoval,
       QTV_ToolPreset::CanStoreHiddenSurfaceRemoval(tool)},
      {1720, "SetToolPresetsStoreLockAlpha", presets && presets->storeLockAlpha,
       QTV_ToolPreset::CanStoreLockAlpha(tool)},
  };
  for (const auto& option : options) {
    // A box is usable only if the current tool can store the setting and the action can run now.
    // Its tick is shown either way.
    const EventCommand command = ActionCommand(option.action);
    AddCheckBox(this, UIText(option.label), UIText(option.label + 1), command, option.state,
                option.usable && !command.IsEmpty(), 0);
  }
}

}  // namespace QTV::GUI
