// What subsystems below its library ask of the tool manager (tools library): the current tool, tool lists and strokes.
// The library's QTV_ToolManager derives from this interface; without it the
// operations do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_ToolManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_ToolManagerInterface& Get() { return QTV_Managers::Get<QTV_ToolManagerInterface>(QTV_Managers::eTool); }
};
