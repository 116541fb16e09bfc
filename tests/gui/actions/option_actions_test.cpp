// The option actions of the action table on the assembled engine: the
// switches that check boxes, menus and hotkeys share, the percent rows of the
// brush control panel, the hidden-surface removal methods, the symmetry and
// selection actions, the brush colours, the rows of a tool's interface, the
// full refresh of the viewports and the splash screen's button.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "events/QTV_EventIds.h"
#include "framework/QTV_Parameter.h"
#include "gui/actions/action_scene.h"
#include "manager/QTV_UndoManager.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_FadeByAngleManager.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "selections/QTV_SelectionManager.h"
#include "widgets/QTV_FloatSpinCtrl.h"

using QTV::GUI::EventCommand;
using QTV::GUI::EventDispatch;
using QTV::GUI::MakeEventCommand;
using QTV::GUI::RunEventCommand;

namespace {

// Drives table records along two routes that the tests compare. RunActionByName passes only an id,
// as a hotkey or menu would. Click and SendFloat build a wx event with a source object and a
// payload and hand it to RunEventCommand. The switches and fade actions behave differently on each
// route, so a test has to pick the route it means.
class OptionActions : public ActionScene {
 protected:
  // Runs the action as a check box does: the box is the source, its new state the payload.
  void Click(const char* name, bool checked, int32_t id = -1) {
    const EventCommand* record = actions_.FindAction(name);
    // A gtest ASSERT returns only from the function it stands in, so a missing name ends this
    // helper and the calling test carries on. The failure is still recorded, with the name in its
    // message.
    ASSERT_NE(record, nullptr) << name;
    wxCommandEvent event(wxEVT_CHECKBOX, 0);
    event.SetEventObject(&checkBox_);
    event.SetInt(checked ? 1 : 0);
    RunEventCommand(*record, event, id);
  }
  // Runs the record as a float spin control does, with its value.
  void SendFloat(const EventCommand& record, float value, int32_t id = -1) {
    // The event's own id stays 0. The id of the row being addressed travels as the third argument
    // of RunEventCommand.
    QTVwxFloatEvent event(QTVwxEVT_FLOAT, 0, value);
    event.SetEventObject(&checkBox_);
    RunEventCommand(record, event, id);
  }
  // Looks the record up by name and sends with the default id of -1, which suits actions that
  // address no row. Records outside the table go straight to the other overload.
  void SendFloat(const char* name, float value) {
    const EventCommand* record = actions_.FindAction(name);
    ASSERT_NE(record, nullptr) << name;
    SendFloat(*record, value);
  }

  wxEvtHandler checkBox_;  // a source that is no window: the event's id stays the engine id
};

TEST_F(OptionActions, EveryOptionActionIsInTheTable) {
  const char* names[] = {"RefreshAllViewports", "LiveSlashScreenMoreInfo", "SetExtraSoftBrushStrokes",
                         "SetFadeByAngle", "SetFadeFalloff", "SetFadeCutoff", "ToolCheckBoxChecked",
                         "ToolButtonPressed", "ToolComboBoxSelected", "SetMirrorX", "SetMirrorY",
                         "SetUseSymmetry", "SetFlipSymmetry", "SwapBrushColors", "SetSelectionModeToVertex",
                         "SetSelectionModeToPolygon", "SetCullingMethod", "SetCullingMethod_None",
                         "SetCullingMethod_Backface", "SetCullingMethod_SmartCulling", "SetCullingMethod_PerVertex",
                         "SetCullingMethod_PerPolygon", "SetCullingMethod_PerPixel", "SetCullingMethod_PerPixelHard",
                         "ApplySelectionPresets"};
  for (const char* name : names) {
    const EventCommand* record = actions_.FindAction(name);
    ASSERT_NE(record, nullptr) << name;
    // The handler has to be this fixture's own dispatch object, since the record is later run
    // against it.
    EXPECT_EQ(record->handlerObject, &actions_) << name;
    EXPECT_EQ(record->id, -1) << name;
  }
  // The float row test builds this record itself with MakeEventCommand, because FindAction cannot
  // supply it.
  EXPECT_FALSE(actions_.HasAction("ToolFloatChanged")) << "bound by the tool panel, not run by name";
}

// A switch follows the check box's state, and toggles (with an interface
// update queued) when a menu item or a hotkey runs it.
TEST_F(OptionActions, SwitchesFollowTheBoxAndToggleFromAHotkey) {
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  QTV_FadeByAngleManager& fade = QTV_FadeByAngleManager::Get();
  struct Case {
    const char* action;
    bool* flag;
  };
  // The table stores pointers to the live flags, so one loop can check switches kept in the tools
  // and in two different managers.
  const Case cases[] = {
      {"SetExtraSoftBrushStrokes", &tools_->ExtraSoftBrushStrokes},
      {"SetMirrorX", &tools_->MirrorX},
      {"SetMirrorY", &tools_->MirrorY},
      {"SetFadeByAngle", &fade.enabled},
      {"SetUseSymmetry", &symmetry.UseSymmetry},
      {"SetFlipSymmetry", &symmetry.FlipSymmetry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    *c.flag = false;
    // Empties the queues so that the update counted below can only come from the run that follows.
    QTV_ClearEventQueues();
    EXPECT_TRUE(actions_.RunActionByName(c.action, -1));
    EXPECT_TRUE(*c.flag);
    // The comparison is against the whole list of matching events, so a second update queued by a
    // single run would fail here too.
    EXPECT_EQ(PumpEvents({eEventUpdateInterface}), std::vector<int32_t>{eEventUpdateInterface});
    EXPECT_TRUE(actions_.RunActionByName(c.action, -1));
    EXPECT_FALSE(*c.flag);

    // From the box: its state, never a toggle, and no queued update.
    PumpEvents({eEventUpdateInterface});
    // The flag is already false at this point, so a handler that toggled would turn it on. The
    // repeated true click further down checks the same thing from the other side.
    Click(c.action, false);
    EXPECT_FALSE(*c.flag) << "a click whose state equals the stored value toggled it";
    Click(c.action, true);
    EXPECT_TRUE(*c.flag);
    Click(c.action, true);
    EXPECT_TRUE(*c.flag);
    EXPECT_TRUE(PumpEvents({eEventUpdateInterface}).empty());
    *c.flag = false;
  }
}

TEST_F(OptionActions, MirrorSwitchesReachTheToolsThatMirror) {
  tools_->MirrorX = tools_->MirrorY = false;
  QTV_Tool* mirroring = nullptr;
  // The loop has no break, so the last tool carrying the flag is used. Null entries in AllTools
  // are skipped.
  for (QTV_Tool* tool : tools_->AllTools)
    if (tool && tool->HasFlag(QTV_Tool::kScreenMirroring)) mirroring = tool;
  ASSERT_NE(mirroring, nullptr);
  // The mirror queries below are made with this tool in use, so they test the switches together
  // with a tool that carries the mirroring flag.
  Use(mirroring);
  EXPECT_TRUE(actions_.RunActionByName("SetMirrorX", -1));
  EXPECT_TRUE(tools_->IsMirrorHorizontal());
  // Only X has been switched so far, so a handler that wrote both flags or mixed up the axes would
  // be caught here.
  EXPECT_FALSE(tools_->IsMirrorVertical());
  EXPECT_TRUE(actions_.RunActionByName("SetMirrorY", -1));
  EXPECT_TRUE(tools_->IsMirrorVertical());
  tools_->MirrorX = tools_->MirrorY = false;
}

TEST_F(OptionActions, UseSymmetryReportsEachState) {
  QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
  // Starting from off fixes the order of the messages: the first run must report ON and the second
  // OFF.
  symmetry.UseSymmetry = false;
  AddSelectedQuad("quad", UnitQuad(0.0f));
  EXPECT_TRUE(actions_.RunActionByName("SetUseSymmetry", -1));
  EXPECT_TRUE(Messaged("Symmetry ON"));
  EXPECT_TRUE(actions_.RunActionByName("SetUseSymmetry", -1));
  EXPECT_TRUE(Messaged("Symmetry OFF"));
  EXPECT_FALSE(symmetry.UseSymmetry);
}

// The percent rows of the brush control panel: value / 100, kept in range by the manager.
TEST_F(OptionActions, FadeRowsTakeTheirPercentValueClamped) {
  QTV_FadeByAngleManager& fade = QTV_FadeByAngleManager::Get();
  struct Case {
    const char* action;
    float sent;
    float* stored;
    float expected;
  };
  // Sent values are percentages and stored ones are fractions. A cutoff of 100 becomes 1.0 and is
  // held at 0.99, while a falloff of 150 becomes 1.5 and is held at 1.0. Both turn -10 into -0.1
  // and then 0. The order matters: the last row leaves falloff at 0, which the check after the
  // loop relies on.
  const Case cases[] = {
      {"SetFadeCutoff", 100.0f, &fade.cutoff, 0.99f}, {"SetFadeCutoff", 35.0f, &fade.cutoff, 0.35f},
      {"SetFadeCutoff", -10.0f, &fade.cutoff, 0.0f},  {"SetFadeFalloff", 150.0f, &fade.falloff, 1.0f},
      {"SetFadeFalloff", 40.0f, &fade.falloff, 0.4f}, {"SetFadeFalloff", -10.0f, &fade.falloff, 0.0f},
  };
  for (const Case& c : cases) {
    SendFloat(c.action, c.sent);
    EXPECT_FLOAT_EQ(*c.stored, c.expected) << c.action << " " << c.sent;
  }
  // Run by name (a hotkey) there is no value: nothing changes.
  EXPECT_TRUE(actions_.RunActionByName("SetFadeFalloff", 30));
  // The 30 passed above is an id. Had it been taken as a percentage, falloff would now be 0.3.
  EXPECT_FLOAT_EQ(fade.falloff, 0.0f);
}

TEST_F(OptionActions, CullingMethodsByVariantAndById) {
  QTV_CullingManager& culling = QTV_CullingManager::Get();
  struct Case {
    const char* action;
    int32_t method;
  };
  const Case cases[] = {{"SetCullingMethod_None", 0},      {"SetCullingMethod_Backface", 1},
                        {"SetCullingMethod_SmartCulling", 2}, {"SetCullingMethod_PerVertex", 3},
                        {"SetCullingMethod_PerPolygon", 4}, {"SetCullingMethod_PerPixel", 5}};
  for (const Case& c : cases) {
    // With 4 as the id, a variant that read its method from the id would store 4 and fail in every
    // row but PerPolygon, whose own method is 4.
    EXPECT_TRUE(actions_.RunActionByName(c.action, 4));  // the variant keeps its own method
    EXPECT_EQ(culling.GetChosenMethod(), c.method) << c.action;
  }
  // The plain action has no method of its own and takes it from the id, here 3. That value is also
  // the starting point for the PerPixelHard check below.
  EXPECT_TRUE(actions_.RunActionByName("SetCullingMethod", 3));
  EXPECT_EQ(culling.GetChosenMethod(), 3);
  EXPECT_TRUE(actions_.RunActionByName("SetCullingMethod_PerPixelHard", -1));
  EXPECT_EQ(culling.GetChosenMethod(), 3) << "the hard per-pixel item changes nothing";
}

TEST_F(OptionActions, SelectionModesSwitchAndRecordOnlyWithASelection) {
  QTV_UndoManager* undo = QTV_UndoManager::GetInstance();
  ASSERT_NE(undo, nullptr);
  // Drops any earlier steps, so HasUndo answers only for what this test does.
  undo->ClearUndoList();
  // Starts in polygon mode so that the switch to vertex mode is a real change from 1 to 0.
  engine_->selectionMode = 1;
  EXPECT_TRUE(actions_.RunActionByName("SetSelectionModeToVertex", -1));
  EXPECT_EQ(engine_->selectionMode, 0);
  EXPECT_TRUE(Messaged("Select By Vertices"));
  EXPECT_FALSE(undo->HasUndo()) << "no object, no selection: no undo step";

  AddSelectedQuad("quad", UnitQuad(0.0f));
  EXPECT_TRUE(actions_.RunActionByName("SetSelectionModeToPolygon", -1));
  EXPECT_EQ(engine_->selectionMode, 1);
  EXPECT_TRUE(Messaged("Select By Polygons"));
  EXPECT_TRUE(undo->HasUndo());
}

TEST_F(OptionActions, ApplySelectionPresetsAddsTheHighlightedPresetBack) {
  QTV_SelectionManager* selections = QTV_GetSelectionManager();
  ASSERT_NE(selections, nullptr);
  QTV_Object* quad = AddSelectedQuad("quad", UnitQuad(0.0f));
  // The preset must be created while vertex 0 is still selected. Clearing the vertex first would
  // leave nothing for the action to bring back.
  selections->CreateSelectionPreset(nullptr);  // holds vertex 0, and is highlighted
  QTV_MeshHotSelectionContainer& hot = quad->GetMesh()->GetHotSelectionContainer();
  // With the weight at 0, the 1.0 expected after the action has to come from the preset and not
  // from the selection the quad started with.
  hot.SetVertexSelection(0, 0.0f);
  ASSERT_FLOAT_EQ(hot.GetVertexSelection(0), 0.0f);
  EXPECT_TRUE(actions_.RunActionByName("ApplySelectionPresets", -1));
  EXPECT_FLOAT_EQ(hot.GetVertexSelection(0), 1.0f);
  EXPECT_TRUE(Messaged("Apply Selection(s)"));
}

TEST_F(OptionActions, SwapBrushColorsExceptDuringAStroke) {
  // The alphas differ as well, 1 against 0.5, so a swap that moved only the colour channels would
  // fail in the loop below.
  const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 0.5f};
  std::copy(red, red + 4, engine_->primaryPaintColour);
  std::copy(blue, blue + 4, engine_->secondaryPaintColour);
  tools_->SetStrokeInProgress(true);
  // The run still returns true while a stroke is in progress, so the return value does not show
  // whether the colours were swapped. The colour and the absent message do.
  EXPECT_TRUE(actions_.RunActionByName("SwapBrushColors", -1));
  EXPECT_FLOAT_EQ(engine_->primaryPaintColour[0], 1.0f);
  EXPECT_FALSE(Messaged("Swap primary and secondary colors"));
  // The stroke has to end before the second run, or the swap would be refused again.
  tools_->SetStrokeInProgress(false);

  EXPECT_TRUE(actions_.RunActionByName("SwapBrushColors", -1));
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(engine_->primaryPaintColour[i], blue[i]) << i;
    EXPECT_FLOAT_EQ(engine_->secondaryPaintColour[i], red[i]) << i;
  }
  EXPECT_TRUE(Messaged("Swap primary and secondary colors"));
}

TEST_F(OptionActions, RefreshAllViewportsPostsOneFullRefresh) {
  EXPECT_TRUE(actions_.RunActionByName("RefreshAllViewports", -1));
  // Both event ids are listed so that an additional viewport event would appear in the result and
  // break the match.
  EXPECT_EQ(PumpEvents({eEventRefreshEverything, eEventAllViewportsChanged}),
            std::vector<int32_t>{eEventRefreshEverything});
}

TEST_F(OptionActions, SplashMoreInfoOpensOnlyWebAddresses) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the action runs. Key and value are separated by a tab.
  std::ofstream(engine_->splashInfoFilePath) << "moreInfoURL\tfile:///etc/passwd\n";
  EXPECT_TRUE(actions_.RunActionByName("LiveSlashScreenMoreInfo", -1));
  // This is an ASSERT because the next line indexes the first warning, which would be out of
  // bounds on an empty list.
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_NE(log_.warnings[0].find("file:///etc/passwd"), std::string::npos);
  // Without an address nothing is opened and nothing is said.
  std::ofstream(engine_->splashInfoFilePath) << "fileName\tsplash.png\n";
  // The address is also held in the engine, so it is cleared to make this run start with neither a
  // stored address nor one in the file.
  engine_->splashMoreInfoAddress.clear();
  EXPECT_TRUE(actions_.RunActionByName("LiveSlashScreenMoreInfo", -1));
  // Warnings accumulate over the test, so a count still at 1 means the second run added none.
  EXPECT_EQ(log_.warnings.size(), 1u);
}

// ---- Rows of a tool's interface ----

class ToolRowActions : public OptionActions {
 protected:
  void SetUp() override {
    OptionActions::SetUp();
    // A fatal failure in the base SetUp returns only from that function. Without this check the
    // code below would go on to use tools_ from a scene that was not fully set up.
    if (HasFatalFailure()) return;
    owner_ = tools_->ZoomViewTool;
    ASSERT_NE(owner_, nullptr);
    // The list is static and outlives each fixture object, so calls recorded by an earlier test
    // are dropped here.
    calls_.clear();
  }
  void TearDown() override {
    // The rows refer to a tool of the scene, so they are deleted before the base class takes the
    // scene down.
    for (QTV_Parameter* row : rows_) delete row;
    OptionActions::TearDown();
  }
  // Creates a row under owner_ and keeps it in rows_, which owns it until TearDown. Rows bound to
  // a variable pass its address as value, while rows that work through a callback may pass null.
  QTV_Parameter* Row(int32_t kind, void* value, QTV_EventHandler callback = nullptr, int32_t userValue = 0) {
    rows_.push_back(new QTV_Parameter(owner_, "Row", "", kind, value, callback, userValue));
    return rows_.back();
  }
  static int32_t Id(QTV_Parameter* row) { return static_cast<int32_t>(row->GetID()); }

  // What the callbacks were asked: object id, event id, integer value.
  struct Call {
    int32_t objectId, id, value;
    // The defaulted comparison lets EXPECT_EQ compare whole vectors of calls, so order, count and
    // content are checked at once.
    bool operator==(const Call&) const = default;
  };
  // Static, so that it can be passed as a plain QTV_EventHandler. That is also why the calls it
  // records go into a static list.
  static bool Button(QTVEvent& event) {
    calls_.push_back({event.objectId, event.id, event.intValue});
    return true;
  }
  // A list of three items.
  static bool Choice(QTVEvent& event) {
    // The count is returned through the event itself. Count requests are not recorded, so calls_
    // shows only the choices that were actually set.
    if (event.id == QTV_CHOICE_COUNT) event.SetIntValue(3);
    if (event.id == QTV_CHOICE_SET) calls_.push_back({event.objectId, event.id, event.intValue});
    return true;
  }
  static inline std::vector<Call> calls_;

  QTV_Tool* owner_ = nullptr;
  std::vector<QTV_Parameter*> rows_;
};

TEST_F(ToolRowActions, FloatRowsScaleClampAndAnnounce) {
  const EventCommand floatChanged =
      MakeEventCommand("EventDispatch::ToolFloatChanged", &actions_, &EventDispatch::ToolFloatChanged);
  float percentValue = 0.5f, plainValue = 2.0f;
  QTV_Parameter* percent = Row(QTV_PARAMETER_FLOAT, &percentValue);
  // The limits are in stored units and not in percent: 0.01 is one percent and 1.0 is a hundred.
  percent->minimum = 0.01f;
  percent->maximum = 1.0f;
  percent->percent = true;
  percent->redrawViewports = true;
  QTV_Parameter* plain = Row(QTV_PARAMETER_FLOAT, &plainValue);
  plain->minimum = 1.0f;
  plain->maximum = 10.0f;
  struct Case {
    QTV_Parameter* row;
    float sent;
    float* value;
    float expected;
  };
  // For the percent row, 150 becomes 1.5 and is capped at 1.0, and 0 is raised to 0.01. The plain
  // row is not divided: 7.5 is stored as sent, 12 is capped at 10 and -3 is raised to 1.
  const Case cases[] = {{percent, 150.0f, &percentValue, 1.0f},
                        {percent, 0.0f, &percentValue, 0.01f},
                        {percent, 35.0f, &percentValue, 0.35f},
                        {plain, 7.5f, &plainValue, 7.5f},
                        {plain, 12.0f, &plainValue, 10.0f},
                        {plain, -3.0f, &plainValue, 1.0f}};
  for (const Case& c : cases) {
    SendFloat(floatChanged, c.sent, Id(c.row));
    EXPECT_FLOAT_EQ(*c.value, c.expected) << c.sent;
    // The rebuild event is listed too, so a known row that wrongly caused a rebuild would show up.
    // Only the percent row asks for a viewport redraw, so the plain row must post nothing.
    const std::vector<int32_t> posted = PumpEvents({eEventAllViewportsChanged, eEventRebuildToolPage});
    const std::vector<int32_t> expected = c.row->redrawViewports ? std::vector<int32_t>{eEventAllViewportsChanged}
                                                                 : std::vector<int32_t>{};
    EXPECT_EQ(posted, expected);
  }
  // A row that is gone: the tool page is rebuilt.
  SendFloat(floatChanged, 5.0f, 0);
  EXPECT_EQ(PumpEvents({eEventRebuildToolPage}), std::vector<int32_t>{eEventRebuildToolPage});
}

TEST_F(ToolRowActions, CheckBoxRowsFollowTheBoxOrToggleFromAHotkey) {
  bool on = false;
  QTV_Parameter* box = Row(QTV_PARAMETER_CHECKBOX, &on);
  // A hotkey runs the action with the row's id: the stored value toggles.
  EXPECT_TRUE(actions_.RunActionByName("ToolCheckBoxChecked", Id(box)));
  EXPECT_TRUE(on);
  EXPECT_EQ(PumpEvents({eEventUpdateInterface}), std::vector<int32_t>{eEventUpdateInterface});
  // The hotkey left the value true, so a click that toggled would switch it off here.
  Click("ToolCheckBoxChecked", true, Id(box));
  EXPECT_TRUE(on);
  Click("ToolCheckBoxChecked", false, Id(box));
  EXPECT_FALSE(on);

  // A row of a check-box group: its own bool.
  QTV_Parameter* group = Row(QTV_PARAMETER_CHECKBOX_GROUP, nullptr);
  bool member = false;
  // The group row has no value of its own. The child carries the address of member, and it is the
  // child's id that the click must address.
  QTV_Parameter* option = QTV_Parameter::AddChild(group, owner_, "Option", "", QTV_PARAMETER_CHECKBOX_GROUP, &member,
                                                  nullptr, 1);
  Click("ToolCheckBoxChecked", true, Id(option));
  EXPECT_TRUE(member);

  // A float row is no check box; an unknown id rebuilds the tool page.
  float value = 0.25f;
  QTV_Parameter* number = Row(QTV_PARAMETER_FLOAT, &value);
  // Removes updates left by the earlier runs before the checks that a row of the wrong kind is
  // ignored.
  PumpEvents({eEventUpdateInterface});
  Click("ToolCheckBoxChecked", true, Id(number));
  EXPECT_FLOAT_EQ(value, 0.25f);
  // A row that exists but is of another kind is left alone without a rebuild. Only the unknown id
  // 0 below asks for one.
  EXPECT_TRUE(PumpEvents({eEventRebuildToolPage}).empty());
  EXPECT_TRUE(actions_.RunActionByName("ToolCheckBoxChecked", 0));
  EXPECT_EQ(PumpEvents({eEventRebuildToolPage}), std::vector<int32_t>{eEventRebuildToolPage});
}

TEST_F(ToolRowActions, ChoiceRowsSetTheChosenIndexOfTheirList) {
  QTV_Parameter* choice = Row(QTV_PARAMETER_CHOICE, nullptr, &Choice);
  const EventCommand* record = actions_.FindAction("ToolComboBoxSelected");
  ASSERT_NE(record, nullptr);
  // The callback reports three items, so valid indices run from 0 to 2. The loop tries the last
  // valid one, the first past the end, and -1, which wx uses for no selection.
  for (int index : {2, 3, -1}) {
    wxCommandEvent event(wxEVT_COMBOBOX, 0);
    event.SetEventObject(&checkBox_);
    event.SetInt(index);
    RunEventCommand(*record, event, Id(choice));
  }
  EXPECT_EQ(calls_, (std::vector<Call>{{Id(choice), QTV_CHOICE_SET, 2}})) << "indices outside the list are refused";
  // A row that is gone asks for nothing.
  EXPECT_TRUE(actions_.RunActionByName("ToolComboBoxSelected", 0));
  // Unlike the float, check box and button actions, a missing row here does not lead to a rebuild
  // of the tool page.
  EXPECT_TRUE(PumpEvents({eEventRebuildToolPage}).empty());
}

TEST_F(ToolRowActions, ButtonPressesRunTheirCallbackOnTheNextPass) {
  // The user value 7 comes back as the event id in the callback, as the recorded call below shows.
  QTV_Parameter* button = Row(QTV_PARAMETER_BUTTON, nullptr, &Button, 7);
  button->redrawViewports = true;
  EXPECT_TRUE(actions_.RunActionByName("ToolButtonPressed", Id(button)));
  EXPECT_TRUE(calls_.empty()) << "the callback ran inside the handler";
  // Pumping the queue is what runs the callback, and the redraw asked for by the row is seen in
  // the same pass.
  EXPECT_EQ(PumpEvents({eEventAllViewportsChanged}), std::vector<int32_t>{eEventAllViewportsChanged});
  EXPECT_EQ(calls_, (std::vector<Call>{{Id(button), 7, -1}}));

  // Not a button: nothing queued; gone: the tool page is rebuilt.
  bool on = false;
  // The box is given the button callback on purpose. If the press were wrongly accepted, a second
  // call with id 3 would be recorded.
  QTV_Parameter* box = Row(QTV_PARAMETER_CHECKBOX, &on, &Button, 3);
  EXPECT_TRUE(actions_.RunActionByName("ToolButtonPressed", Id(box)));
  EXPECT_TRUE(actions_.RunActionByName("ToolButtonPressed", 0));
  // Both runs are pumped together, so the single rebuild belongs to id 0 and the check box
  // contributed nothing.
  EXPECT_EQ(PumpEvents({eEventRebuildToolPage}), std::vector<int32_t>{eEventRebuildToolPage});
  EXPECT_EQ(calls_.size(), 1u);
}

}  // namespace
