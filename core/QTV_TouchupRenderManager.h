// The touch-up render manager: the live overlay preview of the touch-up brush.
// So far it holds only the manager operations its work will override.
#pragma once

#include "QTV_Manager.h"

class QTV_TouchupRenderManager : public QTV_Manager {
 public:
  QTV_TouchupRenderManager() = default;
  ~QTV_TouchupRenderManager() override = default;

  void Initialize() override;
  void StopBackgroundWork() override;
  bool IsViewDependent() override;  // true
};
