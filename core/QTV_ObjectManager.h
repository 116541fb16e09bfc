// The object manager: the scene's objects.
// So far it holds only the manager operations its work will override.
#pragma once

#include "QTV_Manager.h"

class QTV_ObjectManager : public QTV_Manager {
 public:
  QTV_ObjectManager() = default;
  ~QTV_ObjectManager() override = default;

  void ResetToDefaults() override;
};
