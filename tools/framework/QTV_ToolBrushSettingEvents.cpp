// The current tool's brush settings as the wheel and key steps reach them:
// the row that shows each, its bounds and names, and the value through the
// tool's own getter and setter.
#include <string>

#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"

namespace {

// The tool's row of the setting, or null when the tool does not offer it.
QTV_Parameter* SettingRow(QTV_Tool* tool, QTV_BrushSetting setting) {
  // Callers pass CurrentTool unchecked, so this test covers the case of no current tool for them.
  if (!tool) return nullptr;
  switch (setting) {
    // Strength, size and hardness ask the tool's Has method before taking the row. Density and
    // spacing have no such test here, so a null row is what says the tool lacks them.
    case QTV_BrushSetting::Strength: return tool->HasStrengthParameter() ? tool->StrengthParameter() : nullptr;
    case QTV_BrushSetting::Size: return tool->HasSizeParameter() ? tool->SizeParameter() : nullptr;
    case QTV_BrushSetting::Density: return tool->DensityParameter();
    case QTV_BrushSetting::Hardness: return tool->HasHardnessParameter() ? tool->HardnessParameter() : nullptr;
    case QTV_BrushSetting::Spacing: return tool->SpacingParameter();
  }
  return nullptr;
}

}  // namespace

bool QTV_ToolManager::HasBrushSetting(QTV_BrushSetting setting) { return SettingRow(CurrentTool, setting) != nullptr; }

// Reads through the tool's getter and not the row, so a value comes back even for a setting
// without a row; HasBrushSetting tells the two cases apart.
float QTV_ToolManager::GetBrushSettingValue(QTV_BrushSetting setting) {
  QTV_Tool* tool = CurrentTool;
  if (!tool) return 0.0f;
  switch (setting) {
    case QTV_BrushSetting::Strength: return tool->GetStrength();
    case QTV_BrushSetting::Size: return tool->GetSize();
    case QTV_BrushSetting::Density: return tool->GetDensity();
    case QTV_BrushSetting::Hardness: return tool->GetHardness();
    case QTV_BrushSetting::Spacing: return tool->GetSpacing();
  }
  return 0.0f;
}

// Nothing is clamped here; the row's limits come from GetBrushSettingMinimum and
// GetBrushSettingMaximum.
void QTV_ToolManager::SetBrushSettingValue(QTV_BrushSetting setting, float value) {
  QTV_Tool* tool = CurrentTool;
  if (!tool) return;
  switch (setting) {
    case QTV_BrushSetting::Strength: tool->SetStrength(value); break;
    case QTV_BrushSetting::Size: tool->SetSize(value); break;
    case QTV_BrushSetting::Density: tool->SetDensity(value); break;
    case QTV_BrushSetting::Hardness: tool->SetHardness(value); break;
    case QTV_BrushSetting::Spacing: tool->SetSpacing(value); break;
  }
}

float QTV_ToolManager::GetBrushSettingMinimum(QTV_BrushSetting setting) {
  QTV_Parameter* row = SettingRow(CurrentTool, setting);
  return row ? row->GetMinimum() : 0.0f;
}

float QTV_ToolManager::GetBrushSettingMaximum(QTV_BrushSetting setting) {
  QTV_Parameter* row = SettingRow(CurrentTool, setting);
  // Without a row the bounds are 0 and 1, so the range keeps a nonzero width.
  return row ? row->GetMaximum() : 1.0f;
}

std::string QTV_ToolManager::GetBrushSettingOwnerName(QTV_BrushSetting setting) {
  QTV_Parameter* row = SettingRow(CurrentTool, setting);
  // The row's owner wins over the current tool, which stands in when there is no row or the row
  // has no owner. With no tool at all the name is empty.
  QTV_Tool* owner = row && row->owner ? row->owner : CurrentTool;
  return owner ? owner->GetName() : std::string();
}

std::string QTV_ToolManager::GetBrushSettingRowName(QTV_BrushSetting setting) {
  QTV_Parameter* row = SettingRow(CurrentTool, setting);
  return row ? row->GetName() : std::string();
}
