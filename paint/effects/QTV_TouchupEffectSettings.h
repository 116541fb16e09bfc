// The touch-up effects' own settings and the per-stroke snapshot the effect
// routines read.
//
// The settings are process-wide floats that the brushes show as rows and the
// interface may change at any time. A stroke takes one snapshot of them (and
// of the brush Strength, the tool manager's Lock Alpha Mask and Anti-Alias
// switches, the engine's two paint colours and a saturation ramp built from
// "Low Saturation Cutoff") when it starts; every texel of the stroke reads the
// snapshot, so a value changed mid-stroke takes effect with the next stroke.
#pragma once

#include <cstdint>

struct QTV_TouchupEffectSettings {
  float edgeThickness = 0.01f;        // "Edge Thickness", 0.01..0.2: EdgeEnhance and Emboss window
  float lightness = 0.6f;             // "Lightness", 0..1: Neutralize target, highlight thresholds
  float sampleRadius = 0.1f;          // "Sample Radius", 0.01..0.2: Neutralize window, filler passes
  float lowSaturationCutoff = 0.1f;   // "Low Saturation Cutoff", 0..1: the saturation ramp
};

// The program's settings (interface thread); the values above at start.
QTV_TouchupEffectSettings& QTV_GetTouchupEffectSettings();
void QTV_ResetTouchupEffectSettings();

struct QTV_TouchupStrokeSnapshot {
  float strength = 1.0f;
  QTV_TouchupEffectSettings settings;
  bool lockAlphaMask = false;
  bool antiAlias = true;
  float primaryColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float secondaryColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // The stroke's own saturation ramp (QTV_FillRampTable of the cutoff); the
  // shared QTV_RampTable is rewritten by compositing and is never read.
  uint8_t ramp[256] = {};

  // Rebuilds the ramp from settings.lowSaturationCutoff.
  void BuildRamp();
};

// A snapshot of the current settings, switches and colours (white secondary,
// black primary, switches off without an engine or tool manager).
QTV_TouchupStrokeSnapshot QTV_TakeTouchupStrokeSnapshot(float strength);

// Neighbourhood radius in pixels of a window setting: max(1, trunc(x * 100)),
// in single precision (0.03 gives 3).
int32_t QTV_TouchupWindowRadius(float setting);
