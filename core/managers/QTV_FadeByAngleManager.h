// The fade-by-angle manager: the program's fade-by-angle setting and the fade
// factor by which brushes weaken their effect where the surface is seen at a
// steep angle. Readers read the three fields directly; the manager saves
// nothing of its own.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_FadeByAngleManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_FadeByAngleManager& Get() { return QTV_Managers::Get<QTV_FadeByAngleManager>(QTV_Managers::eFadeByAngle); }

  static constexpr float kDefaultFalloff = 0.8f;
  static constexpr float kDefaultCutoff = 0.05f;

  QTV_FadeByAngleManager() = default;
  ~QTV_FadeByAngleManager() override = default;

  // The factor 0..1 for a view direction and a surface normal (neither is
  // normalised here). The enabled flag is not looked at: callers test it.
  // A back face (view . normal <= 0) gets 0 while the culling manager's
  // effective method is anything but None.
  float ComputeFadeFactor(const float viewDirection[3], const float normal[3]) const;
  // Stored clamped to 0..0.99.
  void SetCutoff(float value);
  // Stored clamped to 0..1 (1: no fade).
  void SetFalloff(float value);
  void SetEnabled(bool on) override { enabled = on; }

  // ---- tool presets ----
  // The on/off flag, the falloff and the cutoff; true.
  virtual bool GetFadeByAngle(bool& on, float& falloff, float& cutoff);
  // Sets the flag, then the falloff and cutoff (clamped as above).
  virtual void SetFadeByAngle(bool on, float falloff, float cutoff);

  // ---- Engine ----
  // The scene defaults: fade-by-angle off, falloff 0.8, cutoff 0.05.
  virtual void ResetFadeByAngle();

  bool enabled = false;              // whether brushes apply the fade
  float falloff = kDefaultFalloff;   // how little the factor fades: 1 means no fade
  float cutoff = kDefaultCutoff;     // squared cosine at and below which the factor is 0
};
