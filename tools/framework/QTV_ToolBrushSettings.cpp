// The shared brush settings of the tool families, the effective values that
// apply the pen pressure, the brushes' falloff curve and brush adjustment by a
// vertical drag in a viewport.
#include <cmath>

#include "engine/QTV_Engine.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "platform/QTV_OS.h"
#include "framework/QTV_Tools.h"
#include "texts/QTV_UITextTable.h"

namespace {
// The initialisers below are positional: reordering these members would silently swap defaults,
// such as the 1.0 of strength and the 0.05 of spacing.
struct FamilyValues {
  float size, hardness, angle, strength, spacing, density;
};

FamilyValues g_toolValues = {0.1f, 0.0f, 0.0f, 1.0f, 0.05f, 1.0f};
FamilyValues g_brushValues = {0.1f, 0.0f, 0.0f, 1.0f, 0.1f, 1.0f};
FamilyValues g_chiselValues = {0.1f, 0.0f, 0.0f, 1.0f, 0.05f, 1.0f};  // its Size is not used

// The families hold addresses, not values: the tables are const while the floats they point to
// change, and tools that return the same family share its settings.
const QTV_BrushSettingsFamily g_toolFamily = {&g_toolValues.size,     &g_toolValues.hardness, &g_toolValues.angle,
                                              &g_toolValues.strength, &g_toolValues.spacing,  &g_toolValues.density};
const QTV_BrushSettingsFamily g_brushFamily = {&g_brushValues.size,     &g_brushValues.hardness,
                                               &g_brushValues.angle,    &g_brushValues.strength,
                                               &g_brushValues.spacing,  &g_brushValues.density};
// One Size for the brushes, chisels and deformers.
const QTV_BrushSettingsFamily g_chiselFamily = {&g_brushValues.size,       &g_chiselValues.hardness,
                                                &g_chiselValues.angle,     &g_chiselValues.strength,
                                                &g_chiselValues.spacing,   &g_chiselValues.density};

// An engine pressure switch; off without an engine.
bool PressureVaries(uint8_t QTV_Engine::*member) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->*member != 0;
}
}  // namespace

const QTV_BrushSettingsFamily& QTV_ToolFamilySettings() { return g_toolFamily; }
const QTV_BrushSettingsFamily& QTV_BrushFamilySettings() { return g_brushFamily; }
const QTV_BrushSettingsFamily& QTV_ChiselFamilySettings() { return g_chiselFamily; }

// Spacing and density keep their values. Resetting the chisel family also resets the brushes'
// size, because both point to the same float.
void QTV_ResetBrushSettingsFamily(const QTV_BrushSettingsFamily& family) {
  *family.size = 0.1f;
  *family.strength = 1.0f;
  *family.hardness = 0.0f;
  *family.angle = 0.0f;
}

// The cosine falls from 1 at the centre to 0 at the rim and is raised to 2 * (1 - hardness).
// Halfway out it is about 0.707: hardness 0 squares it to 0.5, hardness 0.5 leaves 0.707, and
// hardness 1 makes the exponent 0 and the result 1.
float QTV_BrushFalloff(float distance, float radius, float hardness) {
  const float ratio = distance / radius;  // single precision, as the curve was tuned
  const float q = static_cast<float>(std::cos(static_cast<double>(ratio) * 3.141592653589793 * 0.5));
  // Just past the rim the cosine is negative, and pow of a negative base with a fractional
  // exponent is NaN, hence the clamp to 0.
  return std::pow(q > 0.0f ? q : 0.0f, 2.0f * (1.0f - hardness));
}

// ---------------------------------------------------------------------------
// The eighteen operations reach the family's storage.

const QTV_BrushSettingsFamily& QTV_Tool::GetSettingsFamily() { return g_toolFamily; }

float QTV_Tool::GetSize() { return *GetSettingsFamily().size; }
float QTV_Tool::GetHardness() { return *GetSettingsFamily().hardness; }
float QTV_Tool::GetAngle() { return *GetSettingsFamily().angle; }
float QTV_Tool::GetStrength() { return *GetSettingsFamily().strength; }
float QTV_Tool::GetSpacing() { return *GetSettingsFamily().spacing; }
float QTV_Tool::GetDensity() { return *GetSettingsFamily().density; }
float* QTV_Tool::SizeValue() { return GetSettingsFamily().size; }
float* QTV_Tool::HardnessValue() { return GetSettingsFamily().hardness; }
float* QTV_Tool::AngleValue() { return GetSettingsFamily().angle; }
float* QTV_Tool::StrengthValue() { return GetSettingsFamily().strength; }
float* QTV_Tool::DensityValue() { return GetSettingsFamily().density; }
float* QTV_Tool::SpacingValue() { return GetSettingsFamily().spacing; }
// The setters store what they are given without a range check, so limits have to be applied before
// the call.
void QTV_Tool::SetSize(float value) { *GetSettingsFamily().size = value; }
void QTV_Tool::SetHardness(float value) { *GetSettingsFamily().hardness = value; }
void QTV_Tool::SetAngle(float value) { *GetSettingsFamily().angle = value; }
void QTV_Tool::SetStrength(float value) { *GetSettingsFamily().strength = value; }
void QTV_Tool::SetSpacing(float value) { *GetSettingsFamily().spacing = value; }
void QTV_Tool::SetDensity(float value) { *GetSettingsFamily().density = value; }

// ---------------------------------------------------------------------------
// Effective values (the reads are virtual, so redirections count)

float QTV_Tool::GetEffectiveStrength() {
  return PressureVaries(&QTV_Engine::pressureVariesStrength) ? GetStrength() * penPressure : GetStrength();
}

float QTV_Tool::GetEffectiveSize() {
  const float s = PressureVaries(&QTV_Engine::pressureVariesSize) ? GetSize() * penPressure : GetSize();
  // The floor comes after the pressure: size 0.1 at pressure 0.05 would be 0.005 and becomes 0.01.
  // A NaN fails the comparison and also ends at 0.01.
  return s > 0.01f ? s : 0.01f;
}

float QTV_Tool::GetEffectiveHardness() {
  return PressureVaries(&QTV_Engine::pressureVariesHardness) ? GetHardness() * penPressure : GetHardness();
}

float QTV_Tool::GetEffectiveDensity() {
  return PressureVaries(&QTV_Engine::pressureVariesDensity) ? GetDensity() * penPressure : GetDensity();
}

float QTV_Tool::GetPostStrength() { return GetEffectiveStrength(); }

// ---------------------------------------------------------------------------
// Brush adjustment: the press captures the setting scaled to 0..1; every
// motion recomputes it from that start value and the vertical drag, so a
// drag over half the viewport's height sweeps the whole range.

bool QTV_Tool::UpdateBrushAdjustment() {
  const int32_t mode = QTV_ToolManagerInterface::Get().GetBrushAdjustmentMode();
  if (mode < 1 || mode > 5) return false;
  // The press records the start value and changes no setting. It has to come before the first
  // motion, which adds the drag to that value.
  if (adjustStart) {
    switch (mode) {
      case 1: adjustStartValue = GetSize(); break;
      case 2: adjustStartValue = GetStrength(); break;
      case 3: adjustStartValue = GetHardness(); break;
      // The angle is divided by 360 to share the 0 to 1 arithmetic, so 90 is kept as 0.25; the
      // SetAngle call below multiplies it back.
      case 4: adjustStartValue = GetAngle() / 360.0f; break;
      default: adjustStartValue = GetDensity(); break;
    }
    return true;
  }
  float v = (currentY - pressY) + adjustStartValue;
  // Cuts to steps of 0.001: start 0.4 and a drag of 0.2537 make 0.6537, which becomes 0.653.
  // Working from the press value each time keeps these cuts from adding up.
  v = std::trunc(v * 1000.0f) * 0.001f;
  if (!(v > 0.0f)) v = 0.0f;  // also a NaN start value
  if (v > 1.0f) v = 1.0f;
  struct Setting {
    int text;
    float shownScale;
  };
  // Entries follow modes 1 to 5 in the order of both switches, and the range test at the top keeps
  // mode - 1 inside the table. A v of 0.25 is shown as 90.0 for the angle and as 25.0 for the
  // others.
  static const Setting kSettings[5] = {{110, 100.0f}, {112, 100.0f}, {134, 100.0f}, {1804, 360.0f}, {839, 100.0f}};
  const Setting& setting = kSettings[mode - 1];
  QTV_OS::PrintHint("%s = %.1f", QTV_UITextTable::GetText(setting.text), v * setting.shownScale);
  switch (mode) {
    case 1: SetSize(v); break;
    case 2: SetStrength(v); break;
    case 3: SetHardness(v); break;
    case 4: SetAngle(v * 360.0f); break;
    default: SetDensity(v); break;
  }
  // Comes after the setter, so an overlay drawn anew can use the new value.
  QTV_BrushShapeManagerInterface::Get().InvalidateBrushOverlay();
  return true;
}
