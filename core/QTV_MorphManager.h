// The morph manager: morph targets, unions and groups.
// So far it holds only the manager operations its work will override.
#pragma once

#include "QTV_Manager.h"

class QTV_MorphManager : public QTV_Manager {
 public:
  QTV_MorphManager() = default;
  ~QTV_MorphManager() override = default;
};
