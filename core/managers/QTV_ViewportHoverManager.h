// The viewport hover manager: hover information from a background thread.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_ViewportHoverManager : public QTV_Manager {
 public:
  QTV_ViewportHoverManager() = default;
  ~QTV_ViewportHoverManager() override = default;

  void StopBackgroundWork() override;
  bool IsViewDependent() override;  // true
};
