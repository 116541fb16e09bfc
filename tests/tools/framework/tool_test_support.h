// Fixtures for the tool tests: stand-ins for the tool manager, the viewports,
// the brush overlay and the fade-by-angle settings in the managers' slots; a
// tool with one row of every recorded kind; and recorders of the status hint,
// messages and warnings.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "events/QTV_Events.h"
#include "platform/QTV_OS.h"
#include "framework/QTV_ToolList.h"
#include "framework/QTV_Tools.h"
#include "tools/framework/test_tool_manager.h"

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

// Puts fresh stand-ins in the tool, viewport, brush shape and fade-by-angle
// slots for the test's lifetime, and clears the events and key states around
// each test.
class ToolTest : public testing::Test {
 protected:
  void SetUp() override {
    QTV_ClearEventQueues();
    QTV_OS::SetAltPressed(false);
    QTV_OS::SetShiftPressed(false);
    QTV_OS::SetControlPressed(false);
    QTV_Tool::adjustStart = false;
    QTV_Tool::adjustStartValue = 0.0f;
  }
  void TearDown() override {
    QTV_ClearEventQueues();
    QTV_OS::SetAltPressed(false);
  }

  TestToolManager toolManager;
  TestViewportManager viewports;
  TestBrushShapeManager brushShape;
  TestFadeByAngleManager fade;
  StandaloneManager toolSlot{QTV_Managers::eTool, &toolManager};
  StandaloneManager viewportSlot{QTV_Managers::eViewport, &viewports};
  StandaloneManager brushShapeSlot{QTV_Managers::eBrushShape, &brushShape};
  StandaloneManager fadeSlot{QTV_Managers::eFadeByAngle, &fade};
  TextRecorder texts;
};
