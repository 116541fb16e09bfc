// The tool manager: creates every tool and keeps the current one.
// So far it holds only the manager operations its work will override.
#pragma once

#include "QTV_Manager.h"

class QTV_ToolManager : public QTV_Manager {
 public:
  QTV_ToolManager() = default;
  ~QTV_ToolManager() override = default;

  void Initialize() override;
  void OnIdle() override;
  void ResetToDefaults() override;
};
