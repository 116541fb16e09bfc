/*
 * Turns the angle between view and surface into a brush strength, using settings whose setters
 * clamp them to range.
 */
#include "managers/QTV_FadeByAngleManager.h"

#include "managers/QTV_CullingManager.h"

namespace {

// Clamps to lo..hi; NaN becomes lo.
float Clamp(float value, float lo, float hi) {
  if (!(value >= lo)) return lo;
  return value > hi ? hi : value;
}

}  // namespace

float QTV_FadeByAngleManager::ComputeFadeFactor(const float viewDirection[3], const float normal[3]) const {
  // No cutoff with full falloff means no fade at any angle.
  if (cutoff < 1.1920929e-7f && falloff > 0.9999999f) return 1.0f;
  const float d = viewDirection[0] * normal[0] + viewDirection[1] * normal[1] + viewDirection[2] * normal[2];
  const float k = Clamp(cutoff, 0.0f, 0.99f);
  // Kept below 1, like the cutoff, so that neither divisor reaches zero.
  const float f = Clamp(falloff, 0.0f, 0.9999f);
  float e = d * d;
  // Squaring loses the sign, so with culling off a back face fades like a front face.
  if (!(d > 0.0f) && QTV_CullingManager::Get().GetEffectiveMethod() != QTV_CULL_NONE) e = 0.0f;
  // With the defaults, d = 0.6 gives e = 0.36, then 0.31 / 0.95 / 0.488, about 0.67.
  const float r = (e - k) / (1.0f - k) / (1.0f - f * f * f);
  return Clamp(r, 0.0f, 1.0f);
}

void QTV_FadeByAngleManager::SetCutoff(float value) { cutoff = Clamp(value, 0.0f, 0.99f); }

void QTV_FadeByAngleManager::SetFalloff(float value) { falloff = Clamp(value, 0.0f, 1.0f); }

bool QTV_FadeByAngleManager::GetFadeByAngle(bool& on, float& falloffOut, float& cutoffOut) {
  on = enabled;
  falloffOut = falloff;
  cutoffOut = cutoff;
  return true;
}

void QTV_FadeByAngleManager::SetFadeByAngle(bool on, float falloffIn, float cutoffIn) {
  SetEnabled(on);
  SetFalloff(falloffIn);
  SetCutoff(cutoffIn);
}

void QTV_FadeByAngleManager::ResetFadeByAngle() {
  enabled = false;
  falloff = kDefaultFalloff;
  cutoff = kDefaultCutoff;
}
