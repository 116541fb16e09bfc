#pragma once

#include "framework/QTV_ToolList.h"
#include "framework/QTV_Tools.h"
#include "qtv_test_managers.h"

// The tool manager as the tools see it without the tools library's own: the
// interface keeps the current tool, the brush adjustment mode and the locks;
// this one also files tools by name and switches tools as the tool manager
// does (deactivate, activate, rebuild the rows, events 3001 and 3005).
class TestToolManager : public QTV_ToolManagerInterface {
 public:
  QTV_Tool* FindTool(const char* name) override {
    auto it = tools.find(name ? name : "");
    return it == tools.end() ? nullptr : it->second;
  }
  void SetCurrentTool(QTV_ToolList* list, QTV_Tool* tool) override {
    if (!tool) return;
    if (currentTool_ && currentTool_ != tool) currentTool_->OnDeactivate();
    currentTool_ = tool;
    tool->OnActivate();
    tool->ClearParameters();
    tool->BuildInterface();
    QTV_PostEvent(3001);
    QTV_PostEvent(3005);
  }
  bool IsBrushTileSetupTool(QTV_Tool* tool) override { return tool && tool == tileSetupTool; }

  void File(QTV_Tool* tool) {
    tools[tool->GetName()] = tool;
    tool->toolList = &list;
  }

  std::map<std::string, QTV_Tool*> tools;
  QTV_ToolList list;
  QTV_Tool* tileSetupTool = nullptr;
};

