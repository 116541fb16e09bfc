// Fixtures for the tool tests: a host that stands for the tool manager, the
// viewports and the brush overlay; a tool with one row of every recorded
// kind; and recorders of the status hint, messages and warnings.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "events/QTV_Events.h"
#include "platform/QTV_OS.h"
#include "framework/QTV_ToolHost.h"
#include "framework/QTV_ToolList.h"
#include "framework/QTV_Tools.h"

// Viewports are opaque to the tools: tests name them by these addresses.
inline QTV_Viewport* TestViewport(int index) {
  static char storage[4];
  return reinterpret_cast<QTV_Viewport*>(&storage[index]);
}

class TestHost : public QTV_ToolHost {
 public:
  QTV_Tool* FindTool(const char* name) override {
    auto it = tools.find(name ? name : "");
    return it == tools.end() ? nullptr : it->second;
  }
  bool GetViewportInfo(const QTV_Viewport* viewport, QTV_ViewportInfo& info) override {
    if (viewport != TestViewport(0)) return false;
    info = viewportInfo;
    return true;
  }
  void SetViewportsHoldStill(bool hold) override { holdStill.push_back(hold); }
  QTV_Viewport* GetPressedViewport() override { return pressed; }
  QTV_Viewport* GetHoveredViewport() override { return hovered; }
  QTV_Viewport* GetCurrentViewport() override { return current; }
  void RedrawShownViewports() override { ++redraws; }
  void OnAllViewportsChanged() override { ++viewRefreshes; }
  void InvalidateBrushOverlay() override {
    overlayValid = false;
    ++overlayInvalidations;
  }
  bool ValidateBrushOverlay() override { return overlayValid; }
  void SetupOverlayAndBrushShape(QTV_Viewport*, QTV_Tool*) override {
    overlayValid = true;
    ++overlaySetups;
  }
  const int32_t* GetOutlinePoints(int32_t& pairs) override {
    pairs = static_cast<int32_t>(outline.size() / 2);
    return outline.empty() ? nullptr : outline.data();
  }
  bool GetCursorPreview(QTV_CursorPreview& p) override {
    p = preview;
    return preview.texture != 0;
  }
  bool GetFadeByAngle(bool& on, float& falloff, float& cutoff) override {
    on = fadeOn;
    falloff = fadeFalloff;
    cutoff = fadeCutoff;
    return true;
  }
  void SetFadeByAngle(bool on, float falloff, float cutoff) override {
    fadeOn = on;
    fadeFalloff = falloff < 0 ? 0 : (falloff > 1 ? 1 : falloff);
    fadeCutoff = cutoff < 0 ? 0 : (cutoff > 0.99f ? 0.99f : cutoff);
  }
  bool IsPaintBrushTool(QTV_Tool* tool) override { return tool && tool == paintBrush; }
  bool IsBrushTileSetupTool(QTV_Tool* tool) override { return tool && tool == tileSetupTool; }
  float GetEngineSeconds() override { return seconds; }

  void File(QTV_Tool* tool) {
    tools[tool->GetName()] = tool;
    tool->toolList = &list;
  }

  std::map<std::string, QTV_Tool*> tools;
  QTV_ToolList list;
  QTV_ViewportInfo viewportInfo{200, 100, 0.5f, 2.0f};
  QTV_Viewport* pressed = nullptr;
  QTV_Viewport* hovered = nullptr;
  QTV_Viewport* current = nullptr;
  std::vector<bool> holdStill;
  int redraws = 0;
  int viewRefreshes = 0;
  bool overlayValid = true;
  int overlayInvalidations = 0;
  int overlaySetups = 0;
  std::vector<int32_t> outline;
  QTV_CursorPreview preview;
  bool fadeOn = false;
  float fadeFalloff = 0.5f;
  float fadeCutoff = 0.25f;
  QTV_Tool* paintBrush = nullptr;
  QTV_Tool* tileSetupTool = nullptr;
  float seconds = 0.0f;
};

// The last texts the status hint, the message line and the warning line got.
struct TextRecorder {
  TextRecorder() {
    hints().clear();
    messages().clear();
    warnings().clear();
    QTV_OS::SetHintHandler([](const QTV_String& t) { hints().push_back(t.c_str()); });
    QTV_OS::SetMessageHandler([](const QTV_String& t) { messages().push_back(t.c_str()); });
    QTV_OS::SetWarningHandler([](const QTV_String& t) { warnings().push_back(t.c_str()); });
  }
  ~TextRecorder() {
    QTV_OS::SetHintHandler(nullptr);
    QTV_OS::SetMessageHandler(nullptr);
    QTV_OS::SetWarningHandler(nullptr);
  }
  static std::vector<std::string>& hints() {
    static std::vector<std::string> v;
    return v;
  }
  static std::vector<std::string>& messages() {
    static std::vector<std::string> v;
    return v;
  }
  static std::vector<std::string>& warnings() {
    static std::vector<std::string> v;
    return v;
  }
};

// A choice of three items kept in a global, served through the request protocol.
inline int32_t& TestChoiceIndex() {
  static int32_t index = 0;
  return index;
}
inline std::vector<int32_t>& TestChoiceSets() {
  static std::vector<int32_t> sets;
  return sets;
}
inline bool TestChoiceCallback(QTVEvent& event) {
  switch (event.GetID()) {
    case 0: event.AddStringParameter(event.GetIntValue() == 0 ? "One" : "Other", 0); return true;
    case 2: event.SetIntValue(TestChoiceIndex()); return true;
    case 3:
      TestChoiceSets().push_back(event.GetIntValue());
      TestChoiceIndex() = event.GetIntValue();
      return true;
    case 4: event.SetIntValue(3); return true;
    default: return false;
  }
}
inline bool TestButtonCallback(QTVEvent&) { return true; }

// A tool with a Direction row and one row of every kind a preset records.
class TestTool : public QTV_Tool {
 public:
  explicit TestTool(const char* name = "Test Tool") { SetName("%s", name); }
  bool HasDirectionParameter() override { return direction; }
  bool UsesDirectionLocks() override { return true; }
  bool AllowsFineControl() override { return fineControl; }
  void AddToolParameters() override {
    AddFloatParameter("Amount", "Amount help", &amount, -1.0f, 2.0f);
    AddSliderParameter("Softness", "Softness help", &softness, 0.01f, 1.0f);
    AddCheckBoxParameter("Keep", "Keep help", &keep);
    AddButtonParameter("Reset", "Reset help", &TestButtonCallback, 7);
    AddChoiceParameter("Mode", "Mode help", &TestChoiceCallback, false);
    AddCheckBoxGroupParameter("", "", "A", "", &boxA, "B", "", &boxB, "C", "", nullptr);
  }

  bool direction = true;
  bool fineControl = false;
  float amount = 0.5f;
  float softness = 0.3f;
  bool keep = false;
  bool boxA = false;
  bool boxB = false;
};

// Installs a fresh host and clears the events and key states around each test.
class ToolTest : public testing::Test {
 protected:
  void SetUp() override {
    QTV_ToolHost::Install(&host);
    QTV_ClearEventQueues();
    QTV_OS::SetAltPressed(false);
    QTV_OS::SetShiftPressed(false);
    QTV_OS::SetControlPressed(false);
    QTV_Tool::adjustStart = false;
    QTV_Tool::adjustStartValue = 0.0f;
  }
  void TearDown() override {
    QTV_ToolHost::Install(nullptr);
    QTV_ClearEventQueues();
    QTV_OS::SetAltPressed(false);
  }

  TestHost host;
  TextRecorder texts;
};
