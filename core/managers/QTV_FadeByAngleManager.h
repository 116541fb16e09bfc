// The fade-by-angle manager: the brush falloff by the angle between surface and view.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_FadeByAngleManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_FadeByAngleManager& Get() { return QTV_Managers::Get<QTV_FadeByAngleManager>(QTV_Managers::eFadeByAngle); }

  QTV_FadeByAngleManager() = default;
  ~QTV_FadeByAngleManager() override = default;

  // ---- tool presets ----
  // The on/off flag, the falloff and the cutoff; false (values untouched)
  // without a fade-by-angle manager.
  virtual bool GetFadeByAngle(bool& on, float& falloff, float& cutoff);
  // Sets the flag, then the falloff and cutoff (which the manager clamps).
  virtual void SetFadeByAngle(bool on, float falloff, float cutoff);

  // ---- Engine ----
  // The scene defaults: fade-by-angle off, falloff 0.8, cutoff 0.05.
  virtual void ResetFadeByAngle() {}
};
