// A named snapshot of part of the working state that the user can apply again
// later: brush tile presets, viewport presets and tool presets. Each kind
// records the state in Capture, puts it back in Apply and saves its own block.
#pragma once

#include "object/QTV_BaseClass.h"

class QTV_Preset : public virtual QTV_UserAsset {
 public:
  QTV_Preset() = default;
  ~QTV_Preset() override = default;

  // Records the application's present state into the preset.
  virtual void Capture() = 0;
  // Puts the recorded state back.
  virtual void Apply() = 0;
};
