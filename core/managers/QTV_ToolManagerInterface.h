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

  // ---- General-operation events ----
  // Back to the last tool that was not a navigation tool; false without a
  // previous tool or without such a tool (the neutral answer: false).
  virtual bool UseLastNonNavigatorTool() { return false; }
  // Back to the previous tool. Nothing by default.
  virtual void UsePreviousTool() {}
  // The weld tool's buttons over the chosen objects' meshes: weld (for good
  // when permanent) and unweld. Weld does nothing by default. Unweld answers
  // false when no weld tool did the work (the neutral answer); the caller
  // then unwelds the chosen objects itself.
  virtual void WeldVertices(bool permanent) {}
  virtual bool UnweldVertices() { return false; }
};
