// The input/output manager: project files, import and export.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_IOManager : public QTV_Manager {
 public:
  QTV_IOManager() = default;
  ~QTV_IOManager() override = default;
};
