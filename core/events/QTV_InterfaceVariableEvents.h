// The interface-variable events 2000-2010: one step up or down of a brush
// setting of the current tool (the mouse wheel over a viewport posts them).
//
//   2001/2002 strength   2003/2004 size   2005/2006 density
//   2007/2008 hardness   2009/2010 spacing   (2000: no action)
//
// A[0] == 1 marks an event from the mouse wheel: its step follows the mouse
// wheel sensitivity. Tools live above core, so the handler reaches the current
// tool through QTV_BrushSettingAccess, which the tool framework installs.
#pragma once

#include <cstdint>
#include <string>

enum class QTV_BrushSetting : int32_t { Strength, Size, Density, Hardness, Spacing };

class QTV_BrushSettingAccess {
 public:
  virtual ~QTV_BrushSettingAccess() = default;
  // True when there is a current tool and it has the setting's parameter row
  // (for strength, size and hardness also its Has...Parameter answer).
  virtual bool HasSetting(QTV_BrushSetting setting) = 0;
  // The current tool's value and its store (asked only when HasSetting answered true).
  virtual float GetValue(QTV_BrushSetting setting) = 0;
  virtual void SetValue(QTV_BrushSetting setting, float value) = 0;
  // The bounds of the setting's row (used for strength).
  virtual float GetMinimum(QTV_BrushSetting setting) = 0;
  virtual float GetMaximum(QTV_BrushSetting setting) = 0;
  // The name of the tool that owns the row, and the row's own name.
  virtual std::string GetOwnerToolName(QTV_BrushSetting setting) = 0;
  virtual std::string GetRowName(QTV_BrushSetting setting) = 0;
  // Invalidates the brush overlay (the brush shape manager's).
  virtual void InvalidateOverlay() = 0;
};

// Installs the access (null: the events do nothing). The caller keeps ownership.
void QTV_SetBrushSettingAccess(QTV_BrushSettingAccess* access);
// Replaces where the mouse wheel sensitivity (0..1) is read; without a source
// it is the engine's setting "MouseWheelSensitivity" (0.5 before the engine exists).
void QTV_SetMouseWheelSensitivitySource(float (*sensitivity)());

// The step of a setting whose value is `value` (single precision, as the
// events compute it); sensitivity is used only for a step from the wheel.
float QTV_BrushSettingStep(QTV_BrushSetting setting, float value, bool fromWheel, float sensitivity);
