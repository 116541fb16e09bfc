// The brush shape manager: the brush shapes and the brush overlay.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_BrushShapeManager : public QTV_Manager {
 public:
  QTV_BrushShapeManager() = default;
  ~QTV_BrushShapeManager() override = default;
};
