// The main window and the application's windows over the assembled engine,
// with a tool whose rows a test chooses, the interface graphics the panels
// look up, and helpers that find the controls a panel made.
#pragma once

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/stattext.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/QTV_Memory.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolList.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "graphics/QTV_GL_Textures.h"
#include "gui/actions/app_windows_scene.h"
#include "managers/QTV_IOManagerInterface.h"
#include "widgets/QTV_Controls.h"

// A tool whose rows the test writes; no option bits unless the test sets them.
class RowTool : public QTV_Tool {
 public:
  explicit RowTool(std::function<void(RowTool&)> rows) : rows_(std::move(rows)) {
    SetName("%s", "Row Tool");
    flags = 0;
  }
  void AddToolParameters() override {
    if (rows_) rows_(*this);
  }
  // A row of any kind, appended as the tool's own.
  QTV_Parameter* AddRow(int32_t kind, const char* label) {
    auto* row = new QTV_Parameter(this, label, "", kind, nullptr, nullptr, 0);
    GetParameters().push_back(row);
    return row;
  }
  // A row tool may stand for a paint brush (the paint brushes are a library of their own).
  bool IsPaintBrush() override { return paintBrush; }
  bool paintBrush = false;
  bool a = false, b = true, c = false;
  float amount = 0.25f;

 private:
  std::function<void(RowTool&)> rows_;
};

// Registers a small picture under `name` unless one is registered already.
inline void EnsureTexture(const char* name, int width = 16, int height = 16, bool alpha = true,
                          unsigned char shade = 90) {
  QTV_GL_InitTextures();
  if (QTV_GL_FindTexture(name)) return;
  const int channels = alpha ? 4 : 3;
  auto* pixels = static_cast<unsigned char*>(QTV_Malloc(width * height * channels));
  for (int i = 0; i < width * height * channels; ++i) pixels[i] = (alpha && i % 4 == 3) ? 255 : shade;
  QTV_GL_CreateTexture(name, pixels, width, height, alpha);
}

// Every window below `root` (depth first), shown or not, staged ones left out.
inline void CollectWindows(wxWindow* root, std::vector<wxWindow*>& out, bool onlyShown = true) {
  for (wxWindow* child : root->GetChildren()) {
    if (onlyShown && !child->IsShown()) continue;
    out.push_back(child);
    CollectWindows(child, out, onlyShown);
  }
}

template <class T>
std::vector<T*> FindAll(wxWindow* root) {
  std::vector<wxWindow*> all;
  CollectWindows(root, all);
  std::vector<T*> found;
  for (wxWindow* w : all)
    if (auto* t = dynamic_cast<T*>(w)) found.push_back(t);
  return found;
}

// The shown static text or button below `root` whose label (blanks trimmed) is `text`.
inline wxWindow* FindLabel(wxWindow* root, const std::string& text) {
  std::vector<wxWindow*> all;
  CollectWindows(root, all);
  for (wxWindow* w : all) {
    if (!dynamic_cast<wxStaticText*>(w) && !dynamic_cast<wxButton*>(w)) continue;
    std::string label = w->GetLabel().utf8_string();
    label.erase(0, label.find_first_not_of(' '));
    if (label == text) return w;
  }
  return nullptr;
}

class PanelScene : public AppWindowsScene {
 protected:
  void SetUp() override {
    for (const char* name : {"arrowRight", "arrowDown", "Adjust", "Attention_Icon", "toggleFrameRight",
                             "toggleFrameLeft", "toggleFrameUp", "NoTexture"})
      EnsureTexture(name);
    AppWindowsScene::SetUp();
  }
  // A row tool filed in the utility list and made current.
  RowTool* UseRowTool(std::function<void(RowTool&)> rows, uint32_t toolFlags = 0) {
    auto* tool = new RowTool(std::move(rows));
    tool->flags = toolFlags;
    tools_->AddToolToList(tool, tools_->UtilityTools);
    Use(tool);
    return tool;
  }
  // The first tool of any list that passes the test.
  QTV_Tool* AnyTool(const std::function<bool(QTV_Tool*)>& test) {
    for (QTV_ToolList* list : {tools_->NavigateAndTransformTools, tools_->TransformationTools, tools_->PaintTools,
                               tools_->DeformationTools, tools_->SelectionTools, tools_->UtilityTools,
                               tools_->HairTools})
      if (QTV_Tool* tool = FirstTool(list, test)) return tool;
    return nullptr;
  }
  // Loads a 16 by 16 picture as the brush shape: black left half, white right half.
  void LoadSplitBrushShape() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxImage split(16, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const unsigned char v = x < 8 ? 0 : 255;
        split.SetRGB(x, y, v, v, v);
      }
    const std::string path = (std::filesystem::path(root_) / "split.png").string();
    ASSERT_TRUE(split.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
    ASSERT_TRUE(QTV_IOManagerInterface::Get().LoadBrushShape(path.c_str()));
  }
  // The first tool of the list that passes the test.
  QTV_Tool* FirstTool(QTV_ToolList* list, const std::function<bool(QTV_Tool*)>& test) {
    if (!list) return nullptr;
    for (QTV_Tool* tool : *list)
      if (tool && test(tool)) return tool;
    return nullptr;
  }
};
