// The touch-up effects' settings and the per-stroke snapshot.
#include "effects/QTV_TouchupEffectSettings.h"

#include "base/QTV_Math.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_ToolManagerInterface.h"

// Holds the one process-wide settings object and freezes it, with the switches and paint colours,
// into a snapshot for a stroke. The static is built on the first call, and the reference stays
// valid across a reset, which assigns in place.
QTV_TouchupEffectSettings& QTV_GetTouchupEffectSettings() {
  static QTV_TouchupEffectSettings settings;
  return settings;
}

void QTV_ResetTouchupEffectSettings() { QTV_GetTouchupEffectSettings() = QTV_TouchupEffectSettings(); }

void QTV_TouchupStrokeSnapshot::BuildRamp() { QTV_FillRampTable(ramp, settings.lowSaturationCutoff); }

QTV_TouchupStrokeSnapshot QTV_TakeTouchupStrokeSnapshot(float strength) {
  QTV_TouchupStrokeSnapshot snapshot;
  snapshot.strength = strength;
  snapshot.settings = QTV_GetTouchupEffectSettings();
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  if (const bool* lock = tools.LockAlphaMask()) snapshot.lockAlphaMask = *lock;
  if (auto* manager = dynamic_cast<QTV_ToolManager*>(&tools)) snapshot.antiAlias = manager->AntiAlias;
  if (const QTV_Engine* engine = QTV_Engine::GetInstance()) {
    for (int i = 0; i < 4; ++i) {
      snapshot.primaryColour[i] = engine->primaryPaintColour[i];
      snapshot.secondaryColour[i] = engine->secondaryPaintColour[i];
    }
  }
  // Must follow the settings copy above, since the ramp is built from the snapshot's own cutoff.
  snapshot.BuildRamp();
  return snapshot;
}

int32_t QTV_TouchupWindowRadius(float setting) {
  const float scaled = setting * 100.0f;
  // NaN and anything below 1 give 1; the largest setting is 0.2.
  if (!(scaled >= 1.0f)) return 1;
  // The cap is tested before the cast because converting a float too large for int32_t is
  // undefined; 0.155 gives 15, infinity 1000.
  return scaled > 1000.0f ? 1000 : static_cast<int32_t>(scaled);
}
