// The general-operation event handler (1000-1028) with scripted viewports and
// recording managers in the slots it reaches (viewport, navigation, selection,
// tool, map, layer and symmetry), and with the managers' neutral defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/QTV_GeneralOperationEvents.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_NavigationManagerInterface.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "model/objects/object_fixture.h"

namespace {

using M = QTV_Managers;

// Stands in for one viewport and keeps what it was told in public fields that the tests read back.
// An orientation of -1 means no standard view was ever set, which is how the refusal test sees
// that the camera was left alone.
class ScriptedViewport : public QTV_EventViewport {
 public:
  bool IsViewLocked() override { return locked; }
  void SetViewLocked() override { locked = true; }
  void ClearViewLocked() override { locked = false; }
  bool MayRecentre() override { return mayRecentre; }
  void SetToStandardView(Orientation o, bool autoView) override {
    orientation = o;
    autoOn = autoView;
    // A standard view drops the link and LinkToViewport sets one, so linkedTo is non-null only
    // while linking was the last of the two calls.
    linkedTo = nullptr;
  }
  void LinkToViewport(QTV_EventViewport* main, bool autoView) override {
    linkedTo = main;
    autoOn = autoView;
  }
  bool locked = false, mayRecentre = false, autoOn = false;
  int orientation = -1;
  QTV_EventViewport* linkedTo = nullptr;
};

// The calls the recording managers received, in order.
std::vector<std::string>& Calls() {
  // One list serves all the recorders, so the order of calls across different managers can be
  // compared. It outlives a test, so SetUp empties it, as does a loop that compares it afresh in
  // each round.
  static std::vector<std::string> calls;
  return calls;
}
void Note(const std::string& call) { Calls().push_back(call); }

class ScriptedViewports : public QTV_ViewportManagerInterface {
 public:
  QTV_EventViewport* GetHoverEventViewport() override { return hover; }
  QTV_EventViewport* GetCurrentEventViewport() override { return current; }
  // Index 0 is the only one that yields a viewport. The copy request 1007 has to ask for that
  // index to end up linked to main_.
  QTV_EventViewport* GetEventViewport(int32_t index) override { return index == 0 ? main : nullptr; }
  void SetCurrentViewport(QTV_EventViewport* v) override { Note("current " + v->GetName()); }
  void OnViewportChanged(QTV_EventViewport* v) override { Note("changed " + v->GetName()); }
  void OnAllViewportsChanged() override { Note("all viewports"); }
  void RefreshCurrentViewport(bool recentre) override { Note(recentre ? "refresh recentre" : "refresh"); }
  void ResetAllViewports() override { Note("reset viewports"); }
  void ToggleMaximizeViewport(bool refresh) override { Note(refresh ? "maximize refresh" : "maximize"); }
  QTV_EventViewport *hover = nullptr, *current = nullptr, *main = nullptr;
};

class RecordingNavigation : public QTV_NavigationManagerInterface {
 public:
  void SaveCameraForUndo(QTV_EventViewport*) override { Note("undo"); }
};

class RecordingSelection : public QTV_SelectionManagerInterface {
 public:
  void SelectAll() override { Note("select all"); }
  void ClearSelection() override { Note("clear selection"); }
  // The flags become suffixes: rebuild without refresh gives "selections rebuild", the entry
  // expected for 1027, while both together would give "selections rebuild refresh".
  void OnSelectionsChanged(bool rebuild, bool refresh) override {
    Note(std::string("selections") + (rebuild ? " rebuild" : "") + (refresh ? " refresh" : ""));
  }
};

class RecordingTools : public QTV_ToolManagerInterface {
 public:
  // The answer is set by the test, so that 1009 can be shown to pass on both false and true.
  bool UseLastNonNavigatorTool() override {
    Note("last real tool");
    return lastRealToolAnswer;
  }
  void UsePreviousTool() override { Note("previous tool"); }
  void WeldVertices(bool permanent) override { Note(permanent ? "weld permanently" : "weld"); }
  bool UnweldVertices() override {
    Note("unweld");
    return true;
  }
  bool lastRealToolAnswer = false;
};

class RecordingMaps : public QTV_MapManagerInterface {
 public:
  void OnAllMapsChanged() override { Note("all maps"); }
  void OnMapBindingsChanged() override { Note("map bindings"); }
};

class RecordingLayers : public QTV_LayerManagerInterface {
 public:
  void OnImageLayersChanged() override { Note("image layers"); }
};

class RecordingSymmetry : public QTV_SymmetryManagerInterface {
 public:
  void OnSymmetrySettingsChanged(bool recalculate) override {
    Note(recalculate ? "symmetry recalculate" : "symmetry");
  }
};

// The factory of recording manager R for a slot whose typed field it fits.
template <class R, auto field>
QTV_Manager* CreateRecorder(M& registry) {
  // The same object goes into the registry's typed field and back to the caller as the slot's
  // manager, so both routes to it reach this recorder.
  R* manager = new R;
  registry.*field = manager;
  return manager;
}
// The tool slot's typed field is the tools library's class: left empty.
QTV_Manager* CreateRecordingTools(M&) { return new RecordingTools; }

// These are the slots that TearDown resets. The list must name each slot given a factory in SetUp,
// or that factory would stay registered for the tests that follow, including those that expect
// neutral managers.
constexpr M::Slot kRecordedSlots[] = {M::eViewport, M::eNavigation, M::eSelection, M::eTool,
                                      M::eMap,      M::eLayer,      M::eSymmetry};

// The handler with only the model registered: every manager it reaches answers neutrally.
class GeneralOperationEventsNeutralTest : public ObjectSceneTest {
 protected:
  // An objectId of 0 names no object, which makes viewport requests fall back to the current
  // viewport. A[0] carries the request's flag, such as autoView for 1001-1007 or quiet for 1016.
  // The result is the handler's own answer, false for a refusal.
  bool Run(int32_t id, int32_t objectId = 0, int32_t a0 = 0) {
    QTVEvent event(objectId, id);
    event.A[0] = a0;
    return QTV_HandleGeneralOperationEvent(event);
  }
};

// Runs the same requests with recorders in the slots and three viewports: main_ answers index 0,
// current_ is the current one, and other_ is reachable only when an event names its id.
class GeneralOperationEventsTest : public GeneralOperationEventsNeutralTest {
 protected:
  void SetUp() override {
    Calls().clear();
    // The factories are registered before the base SetUp, because the managers made from them are
    // looked up right after it.
    M::SetFactory(M::eViewport, &CreateRecorder<ScriptedViewports, &M::viewportManager>);
    M::SetFactory(M::eNavigation, &CreateRecorder<RecordingNavigation, &M::navigationManager>);
    M::SetFactory(M::eSelection, &CreateRecorder<RecordingSelection, &M::selectionManager>);
    M::SetFactory(M::eTool, &CreateRecordingTools);
    M::SetFactory(M::eMap, &CreateRecorder<RecordingMaps, &M::mapManager>);
    M::SetFactory(M::eLayer, &CreateRecorder<RecordingLayers, &M::layerManager>);
    M::SetFactory(M::eSymmetry, &CreateRecorder<RecordingSymmetry, &M::symmetryManager>);
    main_ = new ScriptedViewport();
    main_->SetName("Main");
    current_ = new ScriptedViewport();
    current_->SetName("Current");
    other_ = new ScriptedViewport();
    other_->SetName("Other");
    ObjectSceneTest::SetUp();
    // The casts succeed only if the slots hold the recorders from the factories above. The
    // assertions stop the test here otherwise, before the pointers are used.
    viewports_ = dynamic_cast<ScriptedViewports*>(M::Find(M::eViewport));
    tools_ = dynamic_cast<RecordingTools*>(M::Find(M::eTool));
    ASSERT_NE(viewports_, nullptr);
    ASSERT_NE(tools_, nullptr);
    // hover stays null, which stands for no mouse button held in a viewport. A test has to set it
    // to provoke that refusal.
    viewports_->current = current_;
    viewports_->main = main_;
  }
  void TearDown() override {
    ObjectSceneTest::TearDown();
    // A null factory takes the recorder out of the slot for later scenes. The viewports belong to
    // the fixture and are deleted last, once the scene is torn down.
    for (M::Slot slot : kRecordedSlots) M::SetFactory(slot, nullptr);
    delete main_;
    delete current_;
    delete other_;
  }
  static int32_t Id(QTV_BaseClass* object) { return static_cast<int32_t>(object->GetID()); }

  ScriptedViewport *main_ = nullptr, *current_ = nullptr, *other_ = nullptr;
  ScriptedViewports* viewports_ = nullptr;
  RecordingTools* tools_ = nullptr;
};

// Each row names a request, its target, the A[0] flag and the view expected. For example, 1003
// with other_ named and A[0] of 1 must leave other_ at eLeft with autoOn true, while the rows
// without a name act on current_.
TEST_F(GeneralOperationEventsTest, OrientationActsOnTheNamedOrCurrentViewport) {
  struct Case {
    int32_t id;
    bool named;
    int32_t a0;
    int orientation;
    bool autoOn;
  } cases[] = {{1001, false, 0, QTV_EventViewport::eFront, false},
               {1003, true, 1, QTV_EventViewport::eLeft, true},
               {1006, true, 0, QTV_EventViewport::eBottom, false}};
  for (const Case& c : cases) {
    Calls().clear();
    ScriptedViewport* target = c.named ? other_ : current_;
    EXPECT_TRUE(Run(c.id, c.named ? Id(other_) : 0, c.a0)) << c.id;
    EXPECT_EQ(target->orientation, c.orientation) << c.id;
    EXPECT_EQ(target->autoOn, c.autoOn) << c.id;
    // The undo step has to come first, as it saves the camera that the request is about to change.
    // The notice and the refresh follow the change.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"undo", "changed " + target->GetName(), "refresh"})) << c.id;
  }
  EXPECT_FALSE(log_.messages.empty());
  // The last row is 1006, so its message is the one left at the end of the log.
  EXPECT_EQ(log_.messages.back(), "Setting the viewport to \"bottom\"");
}

TEST_F(GeneralOperationEventsTest, RefusalsLeaveTheCameraAlone) {
  // A held mouse button in a viewport.
  viewports_->hover = other_;
  // Hovering over other_ is enough to refuse both requests, although they would act on current_.
  EXPECT_FALSE(Run(1001));
  EXPECT_FALSE(Run(1028));
  viewports_->hover = nullptr;
  // A viewport that may recentre.
  current_->mayRecentre = true;
  // The recentring check covers orientation requests and the copy request 1007 alike.
  EXPECT_FALSE(Run(1002));
  EXPECT_FALSE(Run(1007));
  current_->mayRecentre = false;
  // A locked viewport: warning and the 1008 notice.
  current_->locked = true;
  // Of the refusals here, this is the one checked for a message: it warns by viewport name and
  // also queues 1008.
  EXPECT_FALSE(Run(1004));
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_EQ(log_.warnings.back(), "The viewport \"Current\" is locked.");
  EXPECT_TRUE(QTV_IsEventPending(1008));
  EXPECT_EQ(current_->orientation, -1);
  // The list was not cleared between the refusals, so its being empty covers all of them: none
  // recorded an undo step or asked for a refresh.
  EXPECT_TRUE(Calls().empty());
}

// Unlike an orientation request, copying the main viewport goes through on a locked one, but 1008
// is still queued. A[0] of 1 arrives as autoOn, and the refresh is the recentring kind.
TEST_F(GeneralOperationEventsTest, CopyMainLinksEvenALockedViewport) {
  other_->locked = true;
  EXPECT_TRUE(Run(1007, Id(other_), 1));
  EXPECT_EQ(other_->linkedTo, main_);
  EXPECT_TRUE(other_->autoOn);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"undo", "changed Other", "refresh recentre"}));
  EXPECT_TRUE(QTV_IsEventPending(1008));
}

TEST_F(GeneralOperationEventsTest, LockToggleAndObjectIdsOfOtherClasses) {
  QTV_Object* object = AddObject("Box", Quad());
  EXPECT_TRUE(Run(1028, Id(object)));  // not a viewport: the current one
  EXPECT_TRUE(current_->locked);
  // The request toggles: the first run locked current_, and the same event now unlocks it.
  EXPECT_TRUE(Run(1028, Id(object)));
  EXPECT_FALSE(current_->locked);
  // For 1011 and 1014 an id of another class does not fall back to the current viewport. They
  // answer true and call no manager, whereas the viewport id below reaches the manager.
  EXPECT_TRUE(Run(1011, Id(object)));
  EXPECT_TRUE(Run(1014, Id(object)));
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(Run(1011, Id(other_)));
  EXPECT_TRUE(Run(1014, Id(other_)));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"current Other", "changed Other"}));
}

TEST_F(GeneralOperationEventsTest, SimpleIdsReachTheirManagers) {
  // These ids are accepted without a call to any of the recorders.
  for (int32_t id : {1000, 1008, 1018, 1019, 1020}) EXPECT_TRUE(Run(id)) << id;
  EXPECT_TRUE(Calls().empty());
  // 1009 answers what the tool manager answers.
  for (bool answer : {false, true}) {
    tools_->lastRealToolAnswer = answer;
    EXPECT_EQ(Run(1009), answer);
  }
  const size_t before = log_.messages.size();
  // With A[0] of 1 the selection is still cleared but nothing is logged, so the message count
  // stays the same. The plain run after it clears again and logs, which accounts for two "clear
  // selection" entries.
  EXPECT_TRUE(Run(1016, 0, 1));  // quiet
  EXPECT_EQ(log_.messages.size(), before);
  EXPECT_TRUE(Run(1016));
  EXPECT_EQ(log_.messages.back(), "Clearing the current selection");
  for (int32_t id : {1010, 1013, 1015, 1021, 1022, 1023, 1024, 1025, 1026}) EXPECT_TRUE(Run(id)) << id;
  // The thirteen entries are two from 1009, two from 1016 and one for each of the nine ids in the
  // loop above, in the loop's order. The pairs 1022/1023 and 1025/1026 reach the same manager call
  // and differ only in its flag.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"last real tool", "last real tool", "clear selection",
                                               "clear selection", "reset viewports", "all viewports", "select all",
                                               "previous tool", "weld", "weld permanently", "unweld", "refresh",
                                               "refresh recentre"}));
}

// One request fans out to five managers, the map manager being told twice. Symmetry is asked to
// recalculate, and the selection to rebuild without a refresh of its own. Changing the order in
// the handler breaks this comparison.
TEST_F(GeneralOperationEventsTest, RefreshEverythingTellsEveryManagerInOrder) {
  EXPECT_TRUE(Run(1027));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"all maps", "all viewports", "image layers", "map bindings",
                                               "symmetry recalculate", "selections rebuild"}));
  EXPECT_EQ(log_.messages.back(), "Refreshing the display for all viewports");
}

// Uses the fixture without factories. Requests that need a viewport to act on are refused, and so
// is 1009, whose answer comes from the tool manager. The others answer true even with nobody to
// carry them out.
TEST_F(GeneralOperationEventsNeutralTest, WithoutTheManagersViewportRequestsAreRefusedAndTheRestDoNothing) {
  // No current viewport: orientation, copy and lock requests are refused.
  for (int32_t id : {1001, 1006, 1007, 1028}) EXPECT_FALSE(Run(id)) << id;
  // No tool manager: no previous tool.
  EXPECT_FALSE(Run(1009));
  for (int32_t id : {1010, 1011, 1013, 1014, 1015, 1021, 1022, 1023, 1025, 1026, 1027})
    EXPECT_TRUE(Run(id)) << id;
  // 1027 is last in the list above, so its message closes the log: it is written even when no
  // manager acts on the request.
  EXPECT_EQ(log_.messages.back(), "Refreshing the display for all viewports");
}

// The scene holds an object but nothing selects it, so the warning is about the selection and not
// about an empty scene. The request still counts as handled and answers true.
TEST_F(GeneralOperationEventsNeutralTest, UnweldWithoutTheWeldToolWarnsWithoutASelection) {
  AddObject("Box", Quad());
  EXPECT_TRUE(Run(1024));
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_EQ(log_.warnings.back(), "Please select at least one object in the viewport");
}

}  // namespace
