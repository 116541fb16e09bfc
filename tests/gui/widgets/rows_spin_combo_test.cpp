// The rows of combo boxes and float spin controls in a real window: where
// they put their label and control, and what a choice, a typed value or an
// arrow click hands to the row's command or handler.
#include <gtest/gtest.h>
#include <wx/spinbutt.h>
#include <wx/uiaction.h>

#include <memory>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Tools.h"
#include "widgets/QTV_Controls.h"
#include "widgets/QTV_Rows.h"
#include "host_frame.h"

using namespace QTV::GUI;

namespace {

struct ReceivedFloat {
  int id;
  float value;
};

class FloatRecorder : public wxEvtHandler {
 public:
  void OnFloat(QTVwxFloatEvent& event) { received.push_back({event.GetId(), event.GetValue()}); }
  // As a command record's handler: the float event arrives as a command event.
  void OnCommand(wxCommandEvent& event) {
    if (auto* floatEvent = dynamic_cast<QTVwxFloatEvent*>(&event)) OnFloat(*floatEvent);
  }
  std::vector<ReceivedFloat> received;
};

// A tool with one percent row (a strength stored from 0.01 to 1).
class PercentRowTool : public QTV_Tool {
 public:
  PercentRowTool() { row = AddSliderParameter("Strength", "Strength help", &strength, 0.01f, 1.0f); }
  void OnParameterChanged(QTV_Parameter* changed) override {
    changedRows.push_back(changed);
    QTV_Tool::OnParameterChanged(changed);
  }
  float strength = 0.25f;
  QTV_Parameter* row = nullptr;
  std::vector<QTV_Parameter*> changedRows;
};

// A row panel of full and client width 300 in a shown frame.
class SpinComboRowTest : public HostFrameTest {
 protected:
  SpinComboRowTest() {
    rows = new BaseWindowUtilitiesPanel(panel);
    rows->SetClientSize(300, 300);
  }
  // The rows go first: a field losing the focus as its window goes reports
  // its value, which must reach the recorders while they still exist.
  void TearDown() override {
    rows->Destroy();
    PumpPending();
    QTV_ClearEventQueues();
  }

  static wxString Text(FloatSpinCtrl* spin) { return static_cast<wxTextCtrl*>(spin->GetTextCtrl())->GetValue(); }
  // Replaces the field's text by typing it.
  bool Type(FloatSpinCtrl* spin, const char* text) {
    if (!Focus(spin->GetTextCtrl())) return false;
    spin->GetTextCtrl()->SelectAll();
    wxUIActionSimulator().Text(text);
    return PumpUntil([&] { return Text(spin) == text; });
  }
  // One arrow step, as the spin button reports it.
  static void Step(FloatSpinCtrl* spin, bool up) {
    wxSpinEvent event(up ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, spin->GetSpinButton()->GetId());
    event.SetEventObject(spin->GetSpinButton());
    spin->GetSpinButton()->GetEventHandler()->ProcessEvent(event);
  }
  // The window placed just before `control` (its label).
  wxWindow* LabelOf(wxWindow* control) const {
    const wxWindowList& children = rows->GetChildren();
    wxWindow* before = nullptr;
    for (wxWindow* child : children) {
      if (child == control) return before;
      before = child;
    }
    return nullptr;
  }

  BaseWindowUtilitiesPanel* rows = nullptr;
  CommandRecorder commands;
  FloatRecorder floats;
};

wxArrayString Items(std::initializer_list<const char*> texts) {
  wxArrayString items;
  for (const char* text : texts) items.Add(text);
  return items;
}

}  // namespace

// The label ends where the control starts; the control ends at 0.85 of the
// full width unless a float row is given its own total width.
TEST_F(SpinComboRowTest, RowsPlaceTheirLabelAndControlByTheCursor) {
  ASSERT_EQ(rows->GetSize().x, 300);
  const struct {
    bool combo;
    int width;
    wxRect label;
    int controlX, controlWidth;
  } cases[] = {
      {true, -1, wxRect(10, 10, 135, 20), 145, 120},  // 255 - 120
      {true, 200, wxRect(10, 10, 55, 20), 65, 200},
      {false, -1, wxRect(10, 10, 135, 20), 145, 120},
      {false, 200, wxRect(10, 10, 80, 20), 90, 120},  // the width is label and control together
  };
  for (const auto& c : cases) {
    rows->ResetLayout();
    wxWindow* control =
        c.combo ? static_cast<wxWindow*>(rows->AddComboBox(rows, "Axis", "Axis help", commands.Command(),
                                                           Items({"X", "Y"}), 0, true, c.width))
                : rows->AddFloatSpin(rows, "Offset", "Offset help", -1, nullptr, nullptr, 1.0f, 0.0f, 10.0f, true,
                                     c.width);
    ASSERT_NE(control, nullptr);
    const std::string what = std::string(c.combo ? "combo" : "float") + " width " + std::to_string(c.width);
    ASSERT_NE(LabelOf(control), nullptr) << what;
    EXPECT_EQ(LabelOf(control)->GetRect(), c.label) << what;
    EXPECT_EQ(control->GetPosition(), wxPoint(c.controlX, 10)) << what;
    EXPECT_EQ(control->GetSize().x, c.controlWidth) << what;
    if (!c.combo) {
      EXPECT_EQ(control->GetSize().y, 22) << what;
      EXPECT_TRUE(LabelOf(control)->HasFlag(wxST_NO_AUTORESIZE)) << what;
    }
    // A new row below the taller of label and control.
    EXPECT_EQ(rows->GetCursor(), wxPoint(10, 10 + std::max(20, control->GetSize().y) + 4)) << what;
    EXPECT_EQ(rows->GetRowHeight(), 4) << what;
  }
}

TEST_F(SpinComboRowTest, ComboBoxShowsTheSelectedItemAndCarriesOnlyEngineIds) {
  const struct {
    int selected;
    const char* shown;
  } cases[] = {{1, "Y"}, {0, "X"}, {3, ""}, {-1, ""}};
  for (const auto& c : cases) {
    ComboBox* box = rows->AddComboBox(rows, "Axis", nullptr, commands.Command(70001), Items({"X", "Y", "Z"}),
                                      c.selected, true, -1);
    EXPECT_EQ(box->GetValue(), c.shown) << c.selected;
    EXPECT_EQ(box->GetItems(), Items({"X", "Y", "Z"}));
    EXPECT_TRUE(box->IsEnabled());
  }
  ComboBox* engineItem = rows->AddComboBox(rows, "A", nullptr, commands.Command(70001), Items({}), -1, false, -1);
  EXPECT_TRUE(engineItem->GetName().Contains("QTV_ID=70001")) << engineItem->GetName();
  EXPECT_FALSE(engineItem->IsEnabled());
  ComboBox* smallId = rows->AddComboBox(rows, "B", nullptr, commands.Command(5), Items({}), -1, true, -1);
  EXPECT_FALSE(smallId->GetName().Contains("QTV_ID")) << smallId->GetName();
}

// A choice from the box's menu (opened by a real click, worked with the
// keyboard) runs the row's command with the chosen position.
TEST_F(SpinComboRowTest, ComboChoiceRunsTheCommandWithTheIndex) {
  ComboBox* box = rows->AddComboBox(rows, "Axis", nullptr, commands.Command(70001), Items({"X", "Y", "Z"}), 0,
                                    true, -1);
  bool opened = false;
  box->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
    if (!event.GetMenu() || opened) return;
    opened = true;
    wxTheApp->CallAfter([] {
      wxUIActionSimulator simulator;
      for (int key : {WXK_DOWN, WXK_DOWN, WXK_DOWN, WXK_RETURN}) simulator.Char(key);
    });
  });
  frame->Raise();
  ClickCentre(box);
  ASSERT_TRUE(PumpUntil([&] { return !commands.received.empty(); }));
  PumpPending();
  ASSERT_EQ(commands.received.size(), 1u);
  EXPECT_EQ(commands.received[0].value, 2);
  EXPECT_EQ(commands.received[0].source, box);
  EXPECT_EQ(box->GetValue(), "Z");
}

// Typed and stepped values reach the handler with the control's engine id.
TEST_F(SpinComboRowTest, FloatRowHandsTypedAndSteppedValuesToItsHandler) {
  FloatSpinCtrl* spin = rows->AddFloatSpin(rows, "Strength", "help", 70002, &FloatRecorder::OnFloat, &floats,
                                           25.0f, 0.0f, 100.0f, true, -1);
  EXPECT_EQ(Text(spin), "25");
  ASSERT_TRUE(Type(spin, "40"));
  ASSERT_TRUE(PumpUntil([&] { return !floats.received.empty() && floats.received.back().value == 40.0f; }));
  EXPECT_EQ(floats.received.back().id, 70002);

  Step(spin, true);
  ASSERT_TRUE(PumpUntil([&] { return floats.received.back().value == 41.0f; }));

  // A command record (a named action) receives the float event as well.
  FloatSpinCtrl* commanded = rows->AddFloatSpin(
      rows, "Falloff", "help", 70003, MakeEventCommand("OnCommand", &floats, &FloatRecorder::OnCommand), 35.0f, 0.0f,
      100.0f, true, -1);
  EXPECT_EQ(commanded->GetPosition(), wxPoint(145, 36));
  ASSERT_TRUE(Type(commanded, "7"));
  ASSERT_TRUE(PumpUntil([&] { return floats.received.back().value == 7.0f; }));
  EXPECT_EQ(floats.received.back().id, 70003);

  // Without a handler, or disabled, the row still shows its value.
  FloatSpinCtrl* plain =
      rows->AddFloatSpin(rows, "Width", "", -1, nullptr, nullptr, 512.0f, 2.0f, 20000.0f, false, -1);
  EXPECT_FALSE(plain->IsEnabled());
  EXPECT_EQ(Text(plain), "512");
}

// A tool's percent row shows 0 to 100; the action stores the typed value / 100
// in the row's range and tells the tool.
TEST_F(SpinComboRowTest, ToolFloatChangedStoresPercentRowsDividedBy100) {
  PercentRowTool tool;
  QTV_Parameter* row = tool.row;
  row->redrawViewports = true;
  EventDispatch dispatch;
  FloatSpinCtrl* spin = rows->AddFloatSpin(
      rows, "Strength", nullptr, static_cast<int>(row->GetID()),
      MakeEventCommand("EventDispatch::ToolFloatChanged", &dispatch, &EventDispatch::ToolFloatChanged),
      row->GetDisplayValue(), row->GetDisplayMinimum(), row->GetDisplayMaximum(), true, -1);
  EXPECT_EQ(Text(spin), "25");
  EXPECT_EQ(spin->GetMin(), 1.0f);
  EXPECT_EQ(spin->GetMax(), 100.0f);

  ASSERT_TRUE(Type(spin, "40"));
  ASSERT_TRUE(PumpUntil([&] { return tool.strength == 0.4f; })) << tool.strength;
  EXPECT_EQ(tool.changedRows.back(), row);
  EXPECT_TRUE(QTV_IsEventPending(1013));
  EXPECT_FALSE(QTV_IsEventPending(3005));

  Step(spin, false);
  ASSERT_TRUE(PumpUntil([&] { return tool.strength == 0.39f; })) << tool.strength;

  // Values outside the row's range are stored at its limits.
  const struct {
    float value;
    float stored;
  } limits[] = {{250.0f, 1.0f}, {-5.0f, 0.01f}, {50.0f, 0.5f}};
  for (const auto& limit : limits) {
    QTVwxFloatEvent event(QTVwxEVT_FLOAT, static_cast<int>(row->GetID()), limit.value);
    dispatch.ToolFloatChanged(event);
    EXPECT_EQ(tool.strength, limit.stored) << limit.value;
  }

  // An id that names no row asks for the tool page to be rebuilt, and stores nothing.
  QTV_ClearEventQueues();
  const size_t changes = tool.changedRows.size();
  for (int id : {-1, 0, static_cast<int>(tool.GetID())}) {
    QTVwxFloatEvent event(QTVwxEVT_FLOAT, id, 10.0f);
    dispatch.ToolFloatChanged(event);
  }
  EXPECT_TRUE(QTV_IsEventPending(3005));
  EXPECT_EQ(tool.strength, 0.5f);
  EXPECT_EQ(tool.changedRows.size(), changes);
}

// The tool row's variant leaves the row open for what follows it.
TEST_F(SpinComboRowTest, FloatSpinWithHandlerLeavesTheRowOpen) {
  FloatSpinCtrl* spin = rows->AddFloatSpinWithHandler(rows, "Size", "Size help", -1, 3.0f, 0.0f, 10.0f);
  ASSERT_NE(LabelOf(spin), nullptr);
  EXPECT_EQ(LabelOf(spin)->GetRect(), wxRect(10, 10, 135, 20));
  EXPECT_EQ(spin->GetRect(), wxRect(145, 10, 120, 22));
  EXPECT_EQ(rows->GetCursor(), wxPoint(265, 10));
  EXPECT_EQ(rows->GetRowHeight(), 22);
  EXPECT_EQ(Text(spin), "3");
}

// Its float events go to the application's action object, which stores the
// tool's percent row.
TEST_F(SpinComboRowTest, FloatSpinWithHandlerReachesTheToolThroughTheApplication) {
  // The test executable runs a plain toolkit application; the program's
  // application object is made beside it.
  wxAppConsole* running = wxApp::GetInstance();
  auto application = App::Get() ? nullptr : std::make_unique<App>();
  wxApp::SetInstance(running);
  App* app = App::Get();
  ASSERT_NE(app, nullptr);
  struct Restore {
    std::unique_ptr<App>& application;
    wxAppConsole* running;
    ~Restore() {
      application.reset();
      wxApp::SetInstance(running);
    }
  } restore{application, running};
  if (!app->GetEventDispatch()) GTEST_SKIP() << "this application object has no action object";

  PercentRowTool tool;
  FloatSpinCtrl* spin = rows->AddFloatSpinWithHandler(rows, "Strength", nullptr, static_cast<int>(tool.row->GetID()),
                                                      25.0f, 1.0f, 100.0f);
  // The value is committed as Enter in the field commits it: the program's
  // application object made beside the test's filters every key, so typing
  // through the simulator is not what this test is about.
  spin->GetTextCtrl()->ChangeValue("60");
  wxCommandEvent enter(wxEVT_TEXT_ENTER, spin->GetTextCtrl()->GetId());
  enter.SetEventObject(spin->GetTextCtrl());
  spin->GetTextCtrl()->GetEventHandler()->ProcessEvent(enter);
  ASSERT_TRUE(PumpUntil([&] { return tool.strength == 0.6f; })) << tool.strength;
  EXPECT_EQ(tool.changedRows.back(), tool.row);
}
