// The action table: command records, running records and actions by name,
// the hotkey arming, and the actions that run today on the engine as the
// program assembles it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "base/QTV_Utilities.h"
#include "events/QTV_EventIds.h"
#include "gui/actions/action_scene.h"
#include "managers/QTV_HotkeyManagerInterface.h"
#include "qtv_test_data.h"

using QTV::GUI::EventCommand;
using QTV::GUI::EventDispatch;
using QTV::GUI::MakeEventCommand;
using QTV::GUI::RunEventCommand;

namespace {

// A handler that logs each command event it receives. The two vectors run in parallel: entry i of
// both comes from the same call, so a test can compare the whole sequence of ids and sources at
// once. The sources are borrowed pointers and may be null.
class Recorder : public wxEvtHandler {
 public:
  void Record(wxCommandEvent& event) {
    ids.push_back(event.GetId());
    sources.push_back(event.GetEventObject());
  }
  std::vector<int> ids;
  std::vector<wxObject*> sources;
};

TEST(EventCommand, MakeKeepsTheNameAfterTheFirstQualifier) {
  struct Case {
    const char* given;
    const char* stored;
  };
  // The cut falls after the first "::", not the last, so a name with three qualifiers loses just
  // "QTV::" and keeps the rest. A name without a qualifier and the empty name come through
  // unchanged.
  const Case cases[] = {{"EventDispatch::SaveProject", "SaveProject"},
                        {"SaveProject", "SaveProject"},
                        {"QTV::GUI::EventDispatch::Import", "GUI::EventDispatch::Import"},
                        {"", ""}};
  Recorder recorder;
  for (const Case& c : cases) {
    const EventCommand command = MakeEventCommand(c.given, &recorder, &Recorder::Record, 5);
    EXPECT_EQ(command.name, c.stored) << c.given;
    EXPECT_EQ(command.id, 5);
    EXPECT_EQ(command.handlerObject, &recorder);
    // Holds for the empty name too: what counts is the handler, not the name.
    EXPECT_FALSE(command.IsEmpty());
  }
  const EventCommand empty;
  EXPECT_TRUE(empty.name.empty());
  EXPECT_EQ(empty.id, -1);
  EXPECT_TRUE(empty.IsEmpty());
  // A name and an object do not make a command; with null in place of the handler it still counts
  // as empty.
  EXPECT_TRUE((EventCommand{"NoHandler", nullptr, &recorder}).IsEmpty());
}

TEST(EventCommand, RunningHandsTheIdToTheHandler) {
  Recorder recorder;
  const EventCommand command = MakeEventCommand("Record", &recorder, &Recorder::Record);
  EXPECT_TRUE(RunEventCommand(command, 42));
  // An id of -1 is handed on like any other and is no reason to refuse the run.
  EXPECT_TRUE(RunEventCommand(command, -1));
  wxCommandEvent fromControl(wxEVT_BUTTON, 0);
  fromControl.SetEventObject(&recorder);
  // Running with an existing event keeps its source but replaces its id: the event was made with 0
  // and the handler sees 9. The two runs above, with a bare id, have no source, hence the two
  // nulls.
  EXPECT_TRUE(RunEventCommand(command, fromControl, 9));
  EXPECT_EQ(recorder.ids, (std::vector<int>{42, -1, 9}));
  EXPECT_EQ(recorder.sources, (std::vector<wxObject*>{nullptr, nullptr, &recorder}));
  // A command without a handler is refused with false; nothing is called.
  EXPECT_FALSE(RunEventCommand(EventCommand{}, 1));
}

TEST(EventDispatchTable, NamesAreExactAndEveryRecordRuns) {
  // No ActionScene here: the table can be searched as soon as the object is constructed, without
  // the engine scene.
  EventDispatch actions;
  EXPECT_TRUE(actions.HasAction("Import"));
  EXPECT_TRUE(actions.HasAction("ChangeViewportSetup_FourViewportsB"));
  EXPECT_FALSE(actions.HasAction("import"));
  EXPECT_TRUE(actions.HasAction("SaveProject"));
  EXPECT_FALSE(actions.HasAction("saveproject"));
  EXPECT_FALSE(actions.HasAction(nullptr));
  // False means that no record has this name. True, here and in the tests below, says that a
  // record was found and run, not that the action changed anything.
  EXPECT_FALSE(actions.RunActionByName("NoSuchAction", 3));
  EXPECT_FALSE(actions.RunActionByName("dummyevent", -1));
  EXPECT_TRUE(actions.RunActionByName("DummyEvent", -1));
  const char* menuActions[] = {"Import", "ExitRequested", "Undo", "Redo", "UndoNavigation", "RedoNavigation",
                               "SetCurrentTool", "SetViewportShadingOption_Smooth", "FrameViewport_Project_All",
                               "CentreViewport_Y", "ZeroViewport_X_All", "SetViewportDisplayTextureChannel"};
  for (const char* name : menuActions) {
    const EventCommand* record = actions.FindAction(name);
    // Fatal, because the record is dereferenced in the lines that follow.
    ASSERT_NE(record, nullptr) << name;
    EXPECT_EQ(record->name, name);
    EXPECT_EQ(record->id, -1) << name;
    // A record points back to the dispatch it came from, so it can be run only while that object
    // lives.
    EXPECT_EQ(record->handlerObject, &actions) << name;
    EXPECT_FALSE(record->IsEmpty()) << name;
  }
}

// ---- Actions on the assembled engine ----

TEST_F(ActionScene, LayoutsByNameAndByVariant) {
  // The plain name takes the layout from the id, so 3 becomes configuration 3. The suffixed names
  // below bring their own: 5 for FourViewportsB and 0 for OneViewport, whatever id comes with
  // them.
  EXPECT_TRUE(actions_.RunActionByName("ChangeViewportSetup", 3));
  EXPECT_EQ(viewports_->GetViewportConfiguration(), 3);
  EXPECT_TRUE(actions_.RunActionByName("ChangeViewportSetup_FourViewportsB", -1));
  EXPECT_EQ(viewports_->GetViewportConfiguration(), 5);
  EXPECT_TRUE(viewports_->GetViewport(1)->GetAutoView());
  EXPECT_TRUE(actions_.RunActionByName("ChangeViewportSetup_OneViewport", 7));  // the variant keeps its layout
  EXPECT_EQ(viewports_->GetViewportConfiguration(), 0);
  EXPECT_TRUE(viewports_->GetViewport(0)->Shown);
  EXPECT_FALSE(viewports_->GetViewport(1)->Shown);
}

TEST_F(ActionScene, ShadingOptionsToggleTheirBitsTogether) {
  QTV_Viewport* v = Current();
  // The toggle depends on the bits already set, so all the bits used below start cleared.
  v->ClearShadingFlags(32 | 64 | 256);
  // 96 is 64 | 32, two bits switched as one group. With neither set, both are set; after 32 alone
  // is cleared, 64 is still on, so the next run clears the group instead of completing it.
  EXPECT_TRUE(actions_.RunActionByName("SetViewportShadingOption", 96));
  EXPECT_EQ(v->GetShadingFlags() & 96u, 96u);
  // One interface update for the whole action, not one for each bit.
  EXPECT_EQ(PumpEvents({eEventUpdateInterface}), std::vector<int32_t>{eEventUpdateInterface});
  v->ClearShadingFlags(32);
  EXPECT_TRUE(actions_.RunActionByName("SetViewportShadingOption", 96));  // either set: both cleared
  EXPECT_EQ(v->GetShadingFlags() & 96u, 0u);

  // The variant supplies its own bit, 256; the -1 is not taken as a mask.
  EXPECT_TRUE(actions_.RunActionByName("SetViewportShadingOption_WireFrameOverlay", -1));
  EXPECT_NE(v->GetShadingFlags() & 256u, 0u);
  EXPECT_TRUE(actions_.RunActionByName("SetViewportShadingOption_WireFrameOverlay", -1));
  EXPECT_EQ(v->GetShadingFlags() & 256u, 0u);
}

TEST_F(ActionScene, SpecialViewsToggleAndReport) {
  // One special view is in effect at a time: 0 is none, 1 hot selection, 3 quick render, 4 the
  // visualizer. Running the action of the view in effect switches it off; running another one
  // replaces it.
  EXPECT_TRUE(actions_.RunActionByName("SetViewportHotSelection", -1));
  EXPECT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), 1);
  EXPECT_TRUE(Messaged("Hot Selection View -  ON"));
  EXPECT_TRUE(actions_.RunActionByName("SetViewportHotSelection", -1));
  EXPECT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), 0);
  EXPECT_TRUE(Messaged("Hot Selection View -  OFF"));

  EXPECT_TRUE(actions_.RunActionByName("SetViewportResolutionVisualizer", -1));
  EXPECT_TRUE(Messaged("Resolution Visualizer - ON"));
  EXPECT_TRUE(actions_.RunActionByName("SetViewportQuickRender", -1));
  EXPECT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), 3) << "quick render replaces the visualizer";
  // Quick render has taken the visualizer's place, so this run switches the visualizer on again
  // rather than off. The run after it finds mode 4 in effect and ends it.
  EXPECT_TRUE(actions_.RunActionByName("SetViewportResolutionVisualizer", -1));
  EXPECT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), 4);
  EXPECT_TRUE(actions_.RunActionByName("SetViewportResolutionVisualizer", -1));
  EXPECT_TRUE(Messaged("Resolution Visualizer - OFF"));

  // Without a brush image the brush tile view warns and switches every special view off.
  EXPECT_TRUE(actions_.RunActionByName("SetViewportHotSelection", -1));
  // Hot selection was switched on just before, so the 0 below shows that the refusal ends a view
  // that was on.
  EXPECT_TRUE(actions_.RunActionByName("SetViewportBrushTile", -1));
  EXPECT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), 0);
  EXPECT_TRUE(Messaged("Please specify a brush image before using this feature (Brush Tile View)"));
}

TEST_F(ActionScene, DisplayModesAndChannels) {
  EXPECT_TRUE(actions_.RunActionByName("SetViewportDisplayMode_SimpleGrey", -1));
  EXPECT_EQ(Current()->DisplayMode, 4);
  EXPECT_TRUE(Messaged("Display Mode - Shiny Grey"));
  // The payload is an integer, so the channel travels as the id registered for its name and is
  // turned back into the name by the action. Choosing a channel also moves the display mode from 4
  // to 3.
  EXPECT_TRUE(actions_.RunActionByName("SetViewportDisplayTextureChannel", QTV_GetIdForName("Specular")));
  EXPECT_EQ(Current()->DisplayMode, 3);
  EXPECT_STREQ(Current()->MaterialChannelName.c_str(), "Specular");
  // A number without a registered name changes nothing.
  EXPECT_TRUE(actions_.RunActionByName("SetViewportDisplayTextureChannel", 987654321));
  EXPECT_STREQ(Current()->MaterialChannelName.c_str(), "Specular");
}

TEST_F(ActionScene, CentreAndZeroMoveOneAxisAndUndoNavigationRestores) {
  // The quad gives CentreViewport_X, further down, a box to centre on.
  AddSelectedQuad("quad", UnitQuad(0.0f));
  QTV_Viewport* v = Current();
  const float start[3] = {3.0f, 4.0f, 5.0f};
  v->MoveLookAt(start);
  // Replaces one component of the look-at point: (3, 4, 5) becomes (3, 4, 0). The move is recorded
  // as a navigation step, so undoing brings z back to 5 and redoing makes it 0 again.
  EXPECT_TRUE(actions_.RunActionByName("ZeroViewport_Z", -1));
  float look[3];
  v->CopyLookAt(look);
  EXPECT_FLOAT_EQ(look[0], 3.0f);
  EXPECT_FLOAT_EQ(look[1], 4.0f);
  EXPECT_FLOAT_EQ(look[2], 0.0f);
  EXPECT_TRUE(navigation_->CanUndo());
  EXPECT_TRUE(actions_.RunActionByName("UndoNavigation", -1));
  v->CopyLookAt(look);
  EXPECT_FLOAT_EQ(look[2], 5.0f);
  EXPECT_TRUE(navigation_->CanRedo());
  EXPECT_TRUE(actions_.RunActionByName("RedoNavigation", -1));
  v->CopyLookAt(look);
  EXPECT_FLOAT_EQ(look[2], 0.0f);

  // Centring x: the middle of the objects' box along x; y and z stay.
  EXPECT_TRUE(actions_.RunActionByName("CentreViewport_X", -1));
  v->CopyLookAt(look);
  // The tolerance is wide, but the view starts at x = 3, far outside it, so the check still proves
  // the move.
  EXPECT_NEAR(look[0], 0.0f, 0.6f);
  EXPECT_FLOAT_EQ(look[1], 4.0f);
  // An axis out of range does nothing.
  v->MoveLookAt(start);
  // The plain name takes the axis from the id, and 7 is none of the three. The action still
  // reports true, as it was found and run.
  EXPECT_TRUE(actions_.RunActionByName("ZeroViewport", 7));
  v->CopyLookAt(look);
  EXPECT_FLOAT_EQ(look[0], 3.0f);
}

TEST_F(ActionScene, AllVariantsTakeOnlyShownViewports) {
  AddSelectedQuad("quad", UnitQuad(0.0f));
  EXPECT_TRUE(actions_.RunActionByName("ChangeViewportSetup_OneViewport", -1));
  const float start[3] = {1.0f, 2.0f, 3.0f};
  // Hidden viewports get the same start as the shown one, so a wrongly moved one would show y = 0
  // instead of 2.
  for (int i = 0; i < 4; ++i) viewports_->GetViewport(i)->MoveLookAt(start);
  EXPECT_TRUE(actions_.RunActionByName("ZeroViewport_Y_All", -1));
  float look[3];
  viewports_->GetViewport(0)->CopyLookAt(look);
  EXPECT_FLOAT_EQ(look[1], 0.0f);
  viewports_->GetViewport(2)->CopyLookAt(look);
  EXPECT_FLOAT_EQ(look[1], 2.0f) << "a hidden viewport is skipped";
}

TEST_F(ActionScene, SetCurrentToolTakesTheToolById) {
  QTV_Tool* zoom = tools_->ZoomViewTool;
  ASSERT_NE(zoom, nullptr);
  QTV_Tool* before = tools_->GetCurrentTool();
  // 0 names no tool: the run succeeds and the current tool stays.
  EXPECT_TRUE(actions_.RunActionByName("SetCurrentTool", 0));
  EXPECT_EQ(tools_->GetCurrentTool(), before);
  EXPECT_TRUE(actions_.RunActionByName("SetCurrentTool", static_cast<int32_t>(zoom->GetID())));
  EXPECT_EQ(tools_->GetCurrentTool(), zoom);
  // An id of an object that is not a tool.
  QTV_Object* quad = AddSelectedQuad("quad");
  // The id is a valid one, but it belongs to a mesh object, so finding an object by id is not
  // enough; it must also be a tool.
  EXPECT_TRUE(actions_.RunActionByName("SetCurrentTool", static_cast<int32_t>(quad->GetID())));
  EXPECT_EQ(tools_->GetCurrentTool(), zoom);
}

TEST_F(ActionScene, ImportChoosesAFileAndImportsIt) {
  const std::string spot = QTV_TestDataFile("/models/spot/spot_triangulated.obj");
  // The answer must be queued before the action runs, since the file dialog is asked for inside
  // it.
  script_.QueueFileAnswer(spot);
  EXPECT_TRUE(actions_.RunActionByName("Import", -1));
  EXPECT_EQ(CountObjects(), 1);
  // No path stands for a cancelled dialog, so the count stays at 1.
  script_.QueueFileAnswer(std::nullopt);
  EXPECT_TRUE(actions_.RunActionByName("Import", -1));
  EXPECT_EQ(CountObjects(), 1);
}

TEST_F(ActionScene, UndoWithNothingToUndo) {
  EXPECT_TRUE(actions_.RunActionByName("Undo", -1));
  EXPECT_TRUE(actions_.RunActionByName("Redo", -1));
  EXPECT_EQ(CountObjects(), 0);
}

TEST_F(ActionScene, ArmingAHotkeyAsksUnlessCancelled) {
  QTV_HotkeyManagerInterface& hotkeys = QTV_HotkeyManagerInterface::Get();
  // Cancel leaves the manager disarmed, and the message line is not printed either.
  script_.QueueBoxAnswers({QTV_Box::Cancel});
  QTV::GUI::ArmHotkeyAssignmentForCommand("Undo", "Undo", -1, false);
  EXPECT_FALSE(hotkeys.IsArmed());
  EXPECT_FALSE(Messaged("\"Undo\" is armed for hotkey assignment."));

  script_.QueueBoxAnswers({QTV_Box::Ok});
  // With an empty label the text says "This item" where the quoted label would stand.
  QTV::GUI::ArmHotkeyAssignmentForCommand("", "Redo", -1, false);
  EXPECT_TRUE(hotkeys.IsArmed());
  EXPECT_TRUE(Messaged("This item is armed for hotkey assignment."));
  const auto boxes = script_.Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  // rfind with position 0 can match at the very start alone, so this is a prefix test; the box may
  // say more after it.
  EXPECT_EQ(boxes[0].text.rfind("\"Undo\" is armed for hotkey assignment.", 0), 0u);

  // An empty command name only disarms.
  QTV::GUI::ArmHotkeyAssignmentForCommand("Label", "", 3, false);
  // The manager was still armed for "Redo" from the step above. It is disarmed without a question,
  // so the number of boxes stays at 2.
  EXPECT_FALSE(hotkeys.IsArmed());
  EXPECT_EQ(script_.Boxes().size(), 2u);
}

}  // namespace
