// The fade-by-angle manager: the brush falloff by the angle between surface and view.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_FadeByAngleManager : public QTV_Manager {
 public:
  QTV_FadeByAngleManager() = default;
  ~QTV_FadeByAngleManager() override = default;
};
