// The vertex weight manager: per-vertex weights computed on a background worker.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_VertexWeightManager : public QTV_Manager {
 public:
  QTV_VertexWeightManager() = default;
  ~QTV_VertexWeightManager() override = default;

  void StopBackgroundWork() override;
  bool IsViewDependent() override;  // true
};
