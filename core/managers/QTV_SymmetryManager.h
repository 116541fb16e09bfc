// The symmetry manager: mirror partners computed by background calculators.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_SymmetryManager : public QTV_Manager {
 public:
  QTV_SymmetryManager() = default;
  ~QTV_SymmetryManager() override = default;

  void Initialize() override;
  void StopBackgroundWork() override;
};
