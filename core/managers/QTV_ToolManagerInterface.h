// What subsystems below its library ask of the tool manager (tools library): the current tool, tool lists and strokes.
// The library's QTV_ToolManager derives from this interface; without it the
// operations do nothing or answer the neutral value.
#pragma once

#include <cstdint>
#include <string>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

// The brush settings of the current tool that the wheel and the keys step.
enum class QTV_BrushSetting : int32_t { Strength, Size, Density, Hardness, Spacing };

class QTV_ToolManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_ToolManagerInterface& Get() { return QTV_Managers::Get<QTV_ToolManagerInterface>(QTV_Managers::eTool); }

  // ---- Engine ----
  // The start values of the shared brush settings of the sculpting and paint
  // brush families: Size 0.1, Strength 1.0, Hardness 0, Angle 0.
  virtual void InitializeBrushSettings() {}
  // The idle pass: when the manager still reports a selection stroke, clears
  // it and tells the object manager that every surface changed.
  virtual void EndSelectionStroke() {}
  // The idle pass: when the current tool is not a paint brush and a stroke is
  // still marked in progress, clears the mark (which releases the undo worker).
  virtual void EndStaleStroke() {}

  // ---- Culling ----
  // The current tool's culling method for the one the user chose, in `method`;
  // false (and `method` untouched) when there is no current tool.
  virtual bool GetCurrentToolCullingMethod(int32_t /*chosenMethod*/, int32_t& /*method*/) { return false; }

  // ---- Brush-setting events ----
  // True when there is a current tool and it has the setting's parameter row
  // (for strength, size and hardness also its Has...Parameter answer).
  virtual bool HasBrushSetting(QTV_BrushSetting /*setting*/) { return false; }
  // The current tool's value and its store (asked only when HasBrushSetting answered true).
  virtual float GetBrushSettingValue(QTV_BrushSetting /*setting*/) { return 0.0f; }
  virtual void SetBrushSettingValue(QTV_BrushSetting /*setting*/, float /*value*/) {}
  // The bounds of the setting's row (used for strength).
  virtual float GetBrushSettingMinimum(QTV_BrushSetting /*setting*/) { return 0.0f; }
  virtual float GetBrushSettingMaximum(QTV_BrushSetting /*setting*/) { return 1.0f; }
  // The name of the tool that owns the row, and the row's own name.
  virtual std::string GetBrushSettingOwnerName(QTV_BrushSetting /*setting*/) { return std::string(); }
  virtual std::string GetBrushSettingRowName(QTV_BrushSetting /*setting*/) { return std::string(); }
};
