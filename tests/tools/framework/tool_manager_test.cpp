// The tool manager: filing, the tool switch and its history, switching by
// position, previous and last real tool, options, stroke flags and the idle
// pass (on a scene, for the current mesh).
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "events/QTV_Events.h"
#include "navigation/QTV_NavigationTools.h"
#include "selections/QTV_Picker.h"
#include "selections/QTV_SelectionBrushes_v4.h"
#include "framework/QTV_ToolManager.h"
#include "tools/framework/tool_manager_scene.h"
#include "tools/framework/tool_test_support.h"

namespace {

// One log shared by all recording tools, so the order of calls between different tools can be
// compared. It lives outside the manager and can still be read after the manager and its tools are
// gone; SetUp empties it.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// A tool that records its activation, deactivation, row rebuilds, stroke resets and idle calls.
class RecordingTool : public QTV_Tool {
 public:
  // No current object here: the tool takes presses without one.
  explicit RecordingTool(const char* name) {
    // The name is passed as an argument to a fixed format, so a percent sign in it would be taken
    // as text.
    SetName("%s", name);
    SetFlag(kNeedsCurrentObject, false);
  }
  // Shows when the manager deletes a tool, and how often. GetName() still works here because the
  // base part of the object is destroyed after this body.
  ~RecordingTool() override { Calls().push_back("delete " + GetName()); }
  void OnActivate() override { Calls().push_back("activate " + GetName()); }
  void OnDeactivate() override { Calls().push_back("deactivate " + GetName()); }
  void AddToolParameters() override { Calls().push_back("rows " + GetName()); }
  void ResetStroke() override { Calls().push_back("reset " + GetName()); }
  // The entry leaves out the mesh and viewport; IdleRecordingTool further down records those.
  bool OnIdle(QTV_Mesh* mesh, QTV_Viewport* viewport) override {
    Calls().push_back("idle " + GetName());
    return true;
  }
  // Answers from a field, so that a test can switch the preparation of the brush shape on for a
  // single tool.
  bool UsesBrushShape() override { return brushShape; }
  bool OnMouse(QTV_Viewport* viewport, int32_t b, int32_t p, float x, float y) override {
    // The base runs first, so the entry shows the state after its bookkeeping. On a press the
    // previous point is already the press point: a press at (0.5, 0.25) logs "prev (50,25)".
    QTV_Tool::OnMouse(viewport, b, p, x, y);
    Calls().push_back(Event("mouse", p, x, y));
    return true;
  }
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override {
    QTV_Tool::OnMotion(viewport, x, y);
    // The previous point in this entry is still that of the call before: a drag to 0.6 after a
    // press at 0.5 logs "motion B (60,25) prev (50,25)". A motion has no phase, and the -1 leaves
    // it out of the text.
    Calls().push_back(Event("motion", -1, x, y));
    return true;
  }
  // The base is not called, so hovering leaves the previous point alone; before the first press it
  // logs as (0,0).
  bool OnPassiveMotion(QTV_Viewport*, float x, float y) override {
    Calls().push_back(Event("hover", -1, x, y));
    return true;
  }
  void BeforeMouseDown() override { Calls().push_back("before " + GetName()); }
  void AfterMouseUp() override { Calls().push_back("after " + GetName()); }
  // "mouse A 0 (0.5,0.25) prev (0.5,0.25)", with " mirrored" for a repeat.
  std::string Event(const char* what, int32_t p, float x, float y) {
    // Coordinates become whole hundredths. Rounding matters because 0.6f or 0.7f times 100 need
    // not be an exact whole number, and cutting off the fraction could print one less.
    auto f = [](float v) { return std::to_string(static_cast<int>(std::lround(v * 100))); };
    std::string text = std::string(what) + " " + GetName() + (p >= 0 ? " " + std::to_string(p) : "") + " (" + f(x) +
                       "," + f(y) + ") prev (" + f(previousX) + "," + f(previousY) + ")";
    // The mirrored mark comes from the active manager, as the tool is not told of it in the call.
    // The null test covers a tool used while no manager is active.
    QTV_ToolManager* manager = QTV_ToolManager::GetActive();
    if (manager && manager->IsMirroredRepeat()) text += " mirrored";
    return text;
  }
  bool brushShape = false;
};

// A view tool: kept out of the recent tools and of the last real tool.
class RecordingNavigator : public RecordingTool {
 public:
  using RecordingTool::RecordingTool;
  // This answer alone sets the class apart: the tool is still activated and recorded like the
  // others, but the manager keeps it out of its history.
  bool IsNavigator() override { return true; }
};

// A paint brush of the paint library, as far as the tool manager can tell.
class RecordingPaintBrush : public RecordingTool {
 public:
  using RecordingTool::RecordingTool;
  // The manager asks the tool itself, so this answer is enough to be treated as painting without
  // any class of the paint library.
  bool IsPaintBrush() override { return true; }
};

// A tool manager without an engine, in the tool slot; the managers it calls
// are recording stand-ins.
class ToolManagerTest : public testing::Test {
 protected:
  // The manager is constructed but Initialize() is not called, so all palettes are empty and each
  // test files the tools it needs. Events and calls are cleared first, so that nothing left by an
  // earlier test is counted.
  void SetUp() override {
    QTV_ClearEventQueues();
    Calls().clear();
    manager = new QTV_ToolManager;
    toolSlot.emplace(QTV_Managers::eTool, manager);
  }
  // The slot is released before the manager is deleted. The events are cleared last, so that any
  // posted during the test or the deletion do not reach the next test.
  void TearDown() override {
    toolSlot.reset();
    delete manager;
    QTV_ClearEventQueues();
  }

  // Filing hands the tool to the manager, whose destructor deletes it. The returned pointer is
  // good until then and must not be deleted by the test.
  RecordingTool* File(const char* name, QTV_ToolList* list) {
    auto* tool = new RecordingTool(name);
    manager->AddToolToList(tool, list);
    return tool;
  }
  std::vector<std::string> RecentNames() {
    std::vector<std::string> names;
    for (QTV_Tool* tool : manager->RecentTools) names.push_back(tool->GetName());
    return names;
  }

  TestViewportManager viewports;
  TestNavigationManager navigation;
  TestBrushShapeManager brushShape;
  TestSymmetryManager symmetry;
  TestUndoManager undo;
  TestBrushTileManager brushTiles;
  StandaloneManager viewportSlot{QTV_Managers::eViewport, &viewports};
  StandaloneManager navigationSlot{QTV_Managers::eNavigation, &navigation};
  StandaloneManager brushShapeSlot{QTV_Managers::eBrushShape, &brushShape};
  StandaloneManager symmetrySlot{QTV_Managers::eSymmetry, &symmetry};
  StandaloneManager undoSlot{QTV_Managers::eUndo, &undo};
  StandaloneManager brushTileSlot{QTV_Managers::eBrushTile, &brushTiles};
  // Optional because the manager is made in SetUp and the guard can be built only after it.
  // TearDown can also end the guard at a chosen moment, ahead of the manager.
  std::optional<StandaloneManager> toolSlot;
  QTV_ToolManager* manager = nullptr;
  TextRecorder texts;
};

TEST_F(ToolManagerTest, ConstructorBuildsTheListsWithTheirLabels) {
  struct Row {
    QTV_ToolList* list;
    const char* label;
    const char* hintStart;
  } rows[] = {
      {manager->SelectionTools, "Selection Tools", "Selection Tools"},
      {manager->DeformationTools, "Deformation Tools", "Deformation Tools"},
      {manager->UtilityTools, "Utility Tools", "Utility Tools"},
      {manager->HairTools, "Hair Tools", "Hair Tools"},
      {manager->PaintTools, "Paint Tools", "Paint Tools"},
      {manager->NavigateAndTransformTools, "Navigate and Transform Tools", "Navigation and Transformation Tools"},
      {manager->TransformationTools, "Transformation Tools", "Transformation Tools"},
      {manager->NavigationTools, "", ""},
      {manager->ObjectTransformTools, "", ""}};
  for (const Row& row : rows) {
    ASSERT_NE(row.list, nullptr) << row.label;
    EXPECT_EQ(row.list->GetName(), row.label);
    // Searching backwards from position 0 can match at the very start or not at all, so this is a
    // test for a prefix. The hints may go on after it; the hair list's hint is compared in full
    // below.
    EXPECT_EQ(row.list->GetHint().rfind(row.hintStart, 0), 0u) << row.list->GetHint();
    EXPECT_TRUE(row.list->empty());
    EXPECT_EQ(row.list->currentIndex, -1);
  }
  EXPECT_EQ(manager->HairTools->GetHint(), "Hair Tools");
  EXPECT_EQ(manager->MaxRecentTools, 6);
  EXPECT_EQ(manager->CurrentTool, nullptr);
  EXPECT_TRUE(manager->AntiAlias);
  EXPECT_TRUE(manager->PaintChannelCurrent);
  // Joining the three flags works because all must be false: one that is set makes the whole
  // expression true.
  EXPECT_FALSE(manager->IsDeforming() || manager->IsSelecting() || manager->IsStrokeInProgress());
}

// A filing adds an entry to the palette and, for a real tool, one to AllTools, while the name map
// holds one entry per name. One tool filed twice and one separator give 2 entries in AllTools and
// 1 name.
TEST_F(ToolManagerTest, FilingTwiceListsTheToolTwiceAndMakesTheSecondListItsHome) {
  RecordingTool* tool = File("Pan", manager->NavigateAndTransformTools);
  manager->AddToolToList(nullptr, manager->NavigateAndTransformTools);
  manager->AddToolToList(tool, manager->NavigationTools);
  EXPECT_EQ(manager->NavigateAndTransformTools->size(), 2u);  // the separator counts
  EXPECT_EQ(manager->AllTools.size(), 2u);                    // separators do not
  EXPECT_EQ(tool->toolList, manager->NavigationTools);
  EXPECT_EQ(manager->ToolsByName.size(), 1u);
  EXPECT_EQ(manager->FindTool("Pan"), tool);
  EXPECT_EQ(manager->FindTool("pan"), nullptr);  // names are compared byte by byte
  EXPECT_EQ(manager->FindTool(nullptr), nullptr);
}

// The first tool loses its place in the name map but not in its palette, so it has to be made
// current by pointer and not by name.
TEST_F(ToolManagerTest, TheLastFilingOfANameWins) {
  RecordingTool* first = File("Move Object", manager->NavigateAndTransformTools);
  RecordingTool* second = File("Move Object", manager->ObjectTransformTools);
  EXPECT_EQ(manager->FindTool("Move Object"), second);
  manager->SetCurrentTool(first->toolList, first);  // the palette's own instance still works
  EXPECT_EQ(manager->CurrentTool, first);
}

// The old tool must be told to stop before the new one starts, and the parameter rows are built
// after activation. The log is cleared after the first switch, so that it holds this one alone.
TEST_F(ToolManagerTest, SwitchDeactivatesTheOldToolThenActivatesAndRebuildsTheNewOne) {
  RecordingTool* a = File("A", manager->SelectionTools);
  RecordingTool* b = File("B", manager->SelectionTools);
  manager->SetCurrentTool(manager->SelectionTools, a);
  Calls().clear();
  QTV_ClearEventQueues();
  manager->SetCurrentTool(manager->SelectionTools, b);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"deactivate A", "activate B", "rows B"}));
  EXPECT_EQ(manager->CurrentTool, b);
  EXPECT_EQ(manager->PreviousTool, a);
  EXPECT_EQ(manager->LastNonNavigatorTool, a);
  // The index is the position in the palette; B was filed second.
  EXPECT_EQ(manager->SelectionTools->currentIndex, 1);
  EXPECT_EQ(manager->GetCurrentTool(), b);
  EXPECT_TRUE(QTV_IsEventPending(3001));
  EXPECT_TRUE(QTV_IsEventPending(3005));
  // The counter is not cleared between the switches, so it covers both: one to A and one to B.
  EXPECT_EQ(symmetry.allMeshUpdates, 2);
}

// Choosing the current tool again must not deactivate and activate it, which the empty log shows.
// The brush shape is still prepared and both events are still posted, and the tool does not become
// its own predecessor.
TEST_F(ToolManagerTest, SwitchingToTheCurrentToolOnlyRefreshes) {
  RecordingTool* a = File("A", manager->SelectionTools);
  a->brushShape = true;
  viewports.current = TestViewport(0);
  manager->SetCurrentTool(manager->SelectionTools, a);
  Calls().clear();
  QTV_ClearEventQueues();
  const int setups = brushShape.setups;
  // A null list is accepted here, as the tool is already current.
  manager->SetCurrentTool(nullptr, a);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(brushShape.setups, setups + 1);
  EXPECT_TRUE(QTV_IsEventPending(3001));
  EXPECT_TRUE(QTV_IsEventPending(3005));
  EXPECT_EQ(manager->PreviousTool, nullptr);
}

// The first switch finds no viewport and leaves the shape unprepared. Choosing the same tool again
// once there is a viewport makes up for it, with one invalidation and one set-up.
TEST_F(ToolManagerTest, BrushShapeIsPreparedOnlyWithACurrentViewport) {
  RecordingTool* a = File("A", manager->SelectionTools);
  a->brushShape = true;
  manager->SetCurrentTool(manager->SelectionTools, a);
  EXPECT_EQ(brushShape.setups, 0);
  viewports.current = TestViewport(0);
  manager->SetCurrentTool(manager->SelectionTools, a);
  EXPECT_EQ(brushShape.invalidations, 1);
  EXPECT_EQ(brushShape.setups, 1);
}

// Null is a valid choice: the old tool is deactivated and becomes the previous one, and the
// palette's index goes back to -1, the value for no current entry.
TEST_F(ToolManagerTest, SettingNoToolLeavesNoneCurrent) {
  RecordingTool* a = File("A", manager->SelectionTools);
  manager->SetCurrentTool(manager->SelectionTools, a);
  Calls().clear();
  manager->SetCurrentTool(manager->SelectionTools, nullptr);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"deactivate A"}));
  EXPECT_EQ(manager->CurrentTool, nullptr);
  EXPECT_EQ(manager->PreviousTool, a);
  EXPECT_EQ(manager->SelectionTools->currentIndex, -1);
}

// The refusal has to come before anything is changed. The old tool is not deactivated, the index
// stays at 0 and no event goes out. The switch by index reports the refusal as false.
TEST_F(ToolManagerTest, ARefusedToolChangesNothing) {
  RecordingTool* a = File("A", manager->SelectionTools);
  RecordingTool* b = File("B", manager->SelectionTools);
  manager->SetCurrentTool(manager->SelectionTools, a);
  b->SetEnabled(false);
  Calls().clear();
  QTV_ClearEventQueues();
  manager->SetCurrentTool(manager->SelectionTools, b);
  EXPECT_EQ(manager->CurrentTool, a);
  EXPECT_EQ(manager->SelectionTools->currentIndex, 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(QTV_IsEventPending(3001));
  EXPECT_FALSE(manager->SetCurrentToolByIndex(manager->SelectionTools, 1));
  EXPECT_EQ(manager->CurrentTool, a);
}

TEST_F(ToolManagerTest, RecentToolsKeepsSixDistinctToolsLatestFirst) {
  std::vector<RecordingTool*> tools;
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G"}) tools.push_back(File(name, manager->PaintTools));
  // Alternates A, B, A, B. A tool used again moves to the front and is not added twice, so four
  // switches leave two entries.
  for (int i = 0; i < 4; ++i) manager->SetCurrentTool(manager->PaintTools, tools[i % 2]);
  EXPECT_EQ(RecentNames(), (std::vector<std::string>{"B", "A"}));
  // Seven tools against a limit of six: A, the one used longest ago, drops out when G comes in.
  for (RecordingTool* tool : tools) manager->SetCurrentTool(manager->PaintTools, tool);
  EXPECT_EQ(RecentNames(), (std::vector<std::string>{"G", "F", "E", "D", "C", "B"}));
  EXPECT_EQ(manager->RecentTools.currentIndex, -1);
}

// Follows A, Pan, B. On leaving Pan the last real tool stays A, because the manager looks at the
// tool being left and Pan is a view tool. PreviousTool makes no such exception and becomes Pan.
TEST_F(ToolManagerTest, ViewToolsStayOutOfTheHistory) {
  RecordingTool* a = File("A", manager->SelectionTools);
  auto* pan = new RecordingNavigator("Pan");
  manager->AddToolToList(pan, manager->NavigateAndTransformTools);
  RecordingTool* b = File("B", manager->SelectionTools);
  manager->SetCurrentTool(manager->SelectionTools, a);
  manager->SetCurrentTool(pan->toolList, pan);
  EXPECT_EQ(manager->LastNonNavigatorTool, a);
  manager->SetCurrentTool(manager->SelectionTools, b);
  EXPECT_EQ(manager->LastNonNavigatorTool, a);  // the view tool was left, not A
  EXPECT_EQ(manager->PreviousTool, pan);
  EXPECT_EQ(RecentNames(), (std::vector<std::string>{"B", "A"}));
}

// The index given counts tools, while currentIndex counts entries with separators. In A, B,
// separator, C, D the tool number 3 is D, which stands at entry 4.
TEST_F(ToolManagerTest, SwitchByIndexCountsRealToolsOnly) {
  QTV_ToolList* list = manager->DeformationTools;
  File("A", list);
  File("B", list);
  manager->AddToolToList(nullptr, list);
  File("C", list);
  RecordingTool* d = File("D", list);
  EXPECT_TRUE(manager->SetCurrentToolByIndex(list, 3));
  EXPECT_EQ(manager->CurrentTool, d);
  EXPECT_EQ(list->currentIndex, 4);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"activate D", "rows D"}));
  ASSERT_FALSE(texts.messages().empty());
  EXPECT_EQ(texts.messages().back(), "Using the \"D\" tool.");

  // Four tools have numbers 0 to 3, so 4 is refused. The palette then loses its current index
  // while D stays the current tool, so the two may differ after a failed call.
  EXPECT_FALSE(manager->SetCurrentToolByIndex(list, 4));
  EXPECT_EQ(list->currentIndex, -1);
  EXPECT_EQ(manager->CurrentTool, d);
  EXPECT_FALSE(manager->SetCurrentToolByIndex(list, -1));
}

// Each switch notes the tool it leaves as the previous one, so the call works as a toggle: from B
// to A, then back to B. With no previous tool it does nothing.
TEST_F(ToolManagerTest, PreviousToolTwiceReturnsToTheStart) {
  RecordingTool* a = File("A", manager->SelectionTools);
  RecordingTool* b = File("B", manager->PaintTools);
  manager->UsePreviousTool();  // nothing yet
  EXPECT_EQ(manager->CurrentTool, nullptr);
  manager->SetCurrentTool(manager->SelectionTools, a);
  manager->SetCurrentTool(manager->PaintTools, b);
  manager->UsePreviousTool();
  EXPECT_EQ(manager->CurrentTool, a);
  // The tools live in different palettes. The switch goes through the tool's own home list, so the
  // index of the selection palette is set again.
  EXPECT_EQ(manager->SelectionTools->currentIndex, 0);  // switched in its home list
  EXPECT_EQ(texts.messages().back(), "Using the previous tool \"A\".");
  manager->UsePreviousTool();
  EXPECT_EQ(manager->CurrentTool, b);
}

// The last real tool is noted when it is left, not when it is chosen. Before any switch there is
// none, and the call changes nothing.
TEST_F(ToolManagerTest, LeavingAViewToolReturnsToTheLastRealTool) {
  RecordingTool* a = File("A", manager->SelectionTools);
  auto* zoom = new RecordingNavigator("Zoom");
  manager->AddToolToList(zoom, manager->NavigateAndTransformTools);
  manager->UseLastNonNavigatorTool();  // nothing to go back to
  EXPECT_EQ(manager->CurrentTool, nullptr);
  manager->SetCurrentTool(manager->SelectionTools, a);
  manager->SetCurrentToolByIndex(manager->NavigateAndTransformTools, 0);
  EXPECT_EQ(manager->CurrentTool, zoom);
  manager->UseLastNonNavigatorTool();
  EXPECT_EQ(manager->CurrentTool, a);
  manager->UseLastNonNavigatorTool();  // already there
  EXPECT_EQ(manager->CurrentTool, a);
}

// A mode other than 0 gives its warning at each call, even when the mode does not change, hence
// two warnings. Going back to 0 posts event 3006 if a mode was on; a second 0 posts nothing.
TEST_F(ToolManagerTest, BrushAdjustmentModeWarnsOrPostsARefresh) {
  manager->SetBrushAdjustmentMode(2);
  manager->SetBrushAdjustmentMode(2);
  EXPECT_EQ(texts.warnings().size(), 2u);
  EXPECT_EQ(texts.warnings().back(), "Click an drag in the viewport to adjust the brush setting.");
  QTV_ClearEventQueues();
  manager->SetBrushAdjustmentMode(0);
  EXPECT_TRUE(QTV_IsEventPending(3006));
  EXPECT_EQ(manager->GetBrushAdjustmentMode(), 0);
  EXPECT_EQ(texts.warnings().size(), 2u);
  QTV_ClearEventQueues();
  manager->SetBrushAdjustmentMode(0);
  EXPECT_FALSE(QTV_IsEventPending(3006));
}

// Mirroring needs three things together: the switch for the direction, a current tool, and that
// tool's own flag. The two directions are independent, as clearing MirrorY shows.
TEST_F(ToolManagerTest, MirroringNeedsAToolThatAllowsIt) {
  manager->MirrorX = manager->MirrorY = true;
  EXPECT_FALSE(manager->IsMirrorHorizontal());  // no tool
  RecordingTool* a = File("A", manager->SelectionTools);
  a->SetFlag(QTV_Tool::kScreenMirroring, false);
  manager->SetCurrentTool(manager->SelectionTools, a);
  EXPECT_FALSE(manager->IsMirrorHorizontal());
  a->SetFlag(QTV_Tool::kScreenMirroring, true);
  EXPECT_TRUE(manager->IsMirrorHorizontal());
  EXPECT_TRUE(manager->IsMirrorVertical());
  manager->MirrorY = false;
  EXPECT_FALSE(manager->IsMirrorVertical());
}

TEST_F(ToolManagerTest, LosingToolFocusResetsTheStroke) {
  // The request made without a tool is not lost. HasToolFocus() answers false while there is no
  // tool and true as soon as one is current.
  manager->SetToolFocus(true);
  EXPECT_FALSE(manager->HasToolFocus());  // no tool
  RecordingTool* a = File("A", manager->SelectionTools);
  manager->SetCurrentTool(manager->SelectionTools, a);
  EXPECT_TRUE(manager->HasToolFocus());
  Calls().clear();
  manager->SetToolFocus(false);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"reset A"}));
  EXPECT_FALSE(manager->HasToolFocus());
}

// Each setting is first moved away from its default, so that a reset which skips one shows up.
// AntiAlias and PaintChannelCurrent are on by default and are therefore turned off here.
TEST_F(ToolManagerTest, ResetToDefaultsLeavesFocusAndStrokeFlagsAlone) {
  manager->MirrorX = manager->MirrorY = manager->ExtraSoftBrushStrokes = true;
  *manager->LockAlphaMask() = true;
  manager->UseBrushImageAsStencil = true;
  *manager->LockSwitch(0) = *manager->LockSwitch(1) = *manager->LockSwitch(2) = true;
  manager->AntiAlias = manager->PaintChannelCurrent = false;
  manager->PaintChannelGlossy = manager->PaintChannelBump = true;
  manager->BrushAdjustmentMode = 3;
  // Written directly to the field, since the getter would answer false without a current tool.
  manager->ToolFocus = true;
  manager->SetDeforming(true);
  manager->ResetToDefaults();
  EXPECT_FALSE(manager->MirrorX || manager->MirrorY || manager->ExtraSoftBrushStrokes);
  EXPECT_FALSE(*manager->LockAlphaMask() || manager->UseBrushImageAsStencil);
  EXPECT_FALSE(manager->DeformerLockX || manager->DeformerLockY || manager->DeformerLockZ);
  EXPECT_FALSE(manager->PaintChannelGlossy || manager->PaintChannelBump);
  EXPECT_TRUE(manager->AntiAlias && manager->PaintChannelCurrent);
  EXPECT_EQ(manager->BrushAdjustmentMode, 0);
  // Focus and the stroke flags describe work in progress and not a setting, so a reset in the
  // middle of a stroke leaves them as they are.
  EXPECT_TRUE(manager->ToolFocus);
  EXPECT_TRUE(manager->IsDeforming());
}

TEST_F(ToolManagerTest, StrokeInProgressHoldsTheUndoWorker) {
  manager->SetStrokeInProgress(true);
  EXPECT_TRUE(manager->IsStrokeInProgress());
  manager->SetStrokeInProgress(false);
  // The undo manager is told of each change in turn: paused at the start of the stroke, released
  // at its end. The selection flag is set after this check, so its effect on the pauses is not
  // covered here.
  EXPECT_EQ(undo.pauses, (std::vector<bool>{true, false}));
  manager->SetSelecting(true);
  EXPECT_TRUE(manager->IsSelecting());
}

TEST_F(ToolManagerTest, BrushTileSetupNeedsABrushImageAndTogglesBack) {
  manager->SetToolToBrushTileSetup();  // no tile tool: nothing
  EXPECT_TRUE(texts.warnings().empty());
  RecordingTool* a = File("A", manager->SelectionTools);
  RecordingTool* tile = File("Brush Tile Setup", manager->UtilityTools);
  // Set by hand, as filing a tool under this name does not fill the field and the set-up that
  // would is not run in this fixture.
  manager->TileSetupTool = tile;
  manager->SetCurrentTool(manager->SelectionTools, a);
  manager->SetToolToBrushTileSetup();
  EXPECT_EQ(manager->CurrentTool, a);
  ASSERT_EQ(texts.warnings().size(), 1u);
  EXPECT_EQ(texts.warnings()[0], "Please specify a brush image before using this feature (Brush Tile Setup)");
  brushTiles.brushImage = true;
  // With an image present the same call goes through: the tile tool becomes current and the brush
  // tile manager is switched to tiling.
  manager->SetToolToBrushTileSetup();
  EXPECT_EQ(manager->CurrentTool, tile);
  EXPECT_TRUE(brushTiles.tiling);
  EXPECT_TRUE(manager->IsBrushTileSetupTool(tile));
  QTV_ClearEventQueues();
  // Called while the tile tool is current, the request does not switch at once. It posts 1021, so
  // the current tool changes when the queue is next run.
  manager->SetToolToBrushTileSetup();
  EXPECT_TRUE(QTV_IsEventPending(1021));  // back to the previous tool on the next pump
}

// During a stroke the call is refused without a message, so the colours cannot change halfway
// through. Afterwards it goes through once, which leaves the counters at 1.
TEST_F(ToolManagerTest, ColoursAreNotSwappedDuringAStroke) {
  manager->SetStrokeInProgress(true);
  manager->SwapBrushColors();
  EXPECT_TRUE(texts.messages().empty());
  manager->SetStrokeInProgress(false);
  manager->SwapBrushColors();
  ASSERT_EQ(texts.messages().size(), 1u);
  EXPECT_EQ(texts.messages()[0], "Swap primary and secondary colors");
  EXPECT_EQ(brushTiles.imagePreparations, 1);  // the brush image follows the new colours
  EXPECT_EQ(brushShape.invalidations, 1);
}

// The viewport is set on purpose, so that the missing mesh is the one reason the tool is not
// called.
TEST_F(ToolManagerTest, WithoutAnObjectManagerTheIdlePassHasNoMeshForTheTool) {
  RecordingTool* a = File("A", manager->SelectionTools);
  manager->SetCurrentTool(manager->SelectionTools, a);
  viewports.current = TestViewport(0);
  Calls().clear();
  manager->OnIdle();
  EXPECT_TRUE(Calls().empty());
}

// Pan stands in two palettes but must be deleted once; a second delete would be an error. The
// expected order also shows that deletion does not follow the order of filing, in which Pan came
// first.
TEST_F(ToolManagerTest, DestructionDeletesEveryToolOnceAndLeavesTheToolSlot) {
  RecordingTool* pan = File("Pan", manager->NavigateAndTransformTools);
  manager->AddToolToList(pan, manager->NavigationTools);
  File("Move", manager->ObjectTransformTools);
  File("Paint", manager->PaintTools);
  ASSERT_EQ(QTV_ToolManager::GetActive(), manager);
  delete manager;
  // Cleared so that TearDown does not delete the manager again; the checks below use the static
  // functions and the log.
  manager = nullptr;
  EXPECT_EQ(Calls(), (std::vector<std::string>{"delete Paint", "delete Pan", "delete Move"}));
  EXPECT_EQ(QTV_Managers::GetStandalone(QTV_Managers::eTool), nullptr);  // nothing points at it any more
  EXPECT_EQ(QTV_ToolManager::GetActive(), nullptr);
}

TEST_F(ToolManagerTest, ClassTestsAnswerFalseForNull) {
  EXPECT_FALSE(QTV_IsPaintBrushTool(nullptr));
  EXPECT_FALSE(QTV_IsSelectionBrushTool(nullptr));
  // These tools are local and never filed. The manager does not own them, and they end with the
  // test.
  QTV_Picker picker;
  QTV_BasicSelectionBrush_v4 brush;
  QTV_MoveView pan;
  EXPECT_TRUE(QTV_IsSelectionBrushTool(&picker));
  EXPECT_TRUE(QTV_IsSelectionBrushTool(&brush));
  EXPECT_FALSE(QTV_IsSelectionBrushTool(&pan));
  EXPECT_FALSE(QTV_IsPaintBrushTool(&pan));
  EXPECT_FALSE(manager->IsPaintBrushTool(&pan));
  RecordingPaintBrush paint("Paint");  // the tool's own answer decides
  EXPECT_TRUE(QTV_IsPaintBrushTool(&paint));
  EXPECT_TRUE(manager->IsPaintBrushTool(&paint));
}

// The camera is stopped when a switch crosses between painting and other tools. From B to Paint
// gives 1, Paint to the tile setup stays within painting, and back to A gives 2.
TEST_F(ToolManagerTest, SwitchingBetweenPaintAndOtherToolsStopsTheCamera) {
  RecordingTool* a = File("A", manager->SelectionTools);
  RecordingTool* b = File("B", manager->SelectionTools);
  auto* paint = new RecordingPaintBrush("Paint");
  manager->AddToolToList(paint, manager->PaintTools);
  RecordingTool* tile = File("Brush Tile Setup", manager->UtilityTools);
  manager->TileSetupTool = tile;
  manager->SetCurrentTool(manager->SelectionTools, a);
  manager->SetCurrentTool(manager->SelectionTools, b);
  EXPECT_EQ(navigation.cameraMotionClears, 0);  // neither is a paint tool
  manager->SetCurrentTool(manager->PaintTools, paint);
  EXPECT_EQ(navigation.cameraMotionClears, 1);
  EXPECT_TRUE(manager->IsPaintBrushCurrent());
  manager->SetCurrentTool(tile->toolList, tile);  // the tile setup counts as painting
  EXPECT_EQ(navigation.cameraMotionClears, 1);
  manager->SetCurrentTool(manager->SelectionTools, a);
  EXPECT_EQ(navigation.cameraMotionClears, 2);
}

// ---- Mouse delivery ----

TEST_F(ToolManagerTest, OnlyTheCurrentToolReceivesThePhasesInOrder) {
  RecordingTool* a = File("A", manager->SelectionTools);
  RecordingTool* b = File("B", manager->SelectionTools);
  manager->SetCurrentTool(manager->SelectionTools, a);
  manager->SetCurrentTool(manager->SelectionTools, b);
  Calls().clear();
  QTV_Viewport* view = TestViewport(0);
  // Hovering needs no button, so it reaches the tool before the press and is not framed by the
  // before and after calls.
  EXPECT_TRUE(manager->DeliverPassiveMotion(view, 0.1f, 0.1f));
  // A phase of 0 is the press and 1 the release. BeforeMouseDown comes ahead of the press and
  // AfterMouseUp behind the release, and the drags between see the point before theirs.
  EXPECT_TRUE(manager->DeliverMouse(view, 0, 0, 0.5f, 0.25f));
  EXPECT_TRUE(manager->DeliverMotion(view, 0.6f, 0.25f));
  EXPECT_TRUE(manager->DeliverMotion(view, 0.7f, 0.3f));
  EXPECT_TRUE(manager->DeliverMouse(view, 0, 1, 0.7f, 0.3f));
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"hover B (10,10) prev (0,0)", "before B", "mouse B 0 (50,25) prev (50,25)",
                                      "motion B (60,25) prev (50,25)", "motion B (70,30) prev (60,25)",
                                      "mouse B 1 (70,30) prev (70,30)", "after B"}));
  EXPECT_EQ(b->phase, 1);
  EXPECT_EQ(a->phase, -1);                                 // never pressed
  EXPECT_FALSE(manager->DeliverMotion(view, 0.8f, 0.3f));  // no button down any more
}

// A tool must not be left with an open stroke. The manager sends it a release of its own at the
// last drag point, (60,25), not at the press point, and follows it with AfterMouseUp.
TEST_F(ToolManagerTest, ASwitchDuringAStrokeEndsTheOldToolsStrokeOnce) {
  RecordingTool* a = File("A", manager->SelectionTools);
  RecordingTool* b = File("B", manager->SelectionTools);
  manager->SetCurrentTool(manager->SelectionTools, a);
  QTV_Viewport* view = TestViewport(0);
  manager->DeliverMouse(view, 0, 0, 0.5f, 0.25f);
  manager->DeliverMotion(view, 0.6f, 0.25f);
  Calls().clear();
  manager->SetCurrentTool(manager->SelectionTools, b);
  // The old tool got its release where the stroke had got to, before it went.
  ASSERT_GE(Calls().size(), 2u);
  EXPECT_EQ(Calls()[0], "mouse A 1 (60,25) prev (60,25)");
  EXPECT_EQ(Calls()[1], "after A");
  EXPECT_EQ(a->phase, 1);
  EXPECT_FALSE(manager->DeliverMotion(view, 0.7f, 0.25f));  // no stroke goes on with the new tool
  // The real release that comes later starts and ends nothing in the new tool.
  Calls().clear();
  // The user's button comes up after the switch. The call is accepted and B's phase is set to 1,
  // but B gets no call, as it never saw a press.
  EXPECT_TRUE(manager->DeliverMouse(view, 0, 1, 0.7f, 0.25f));
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(b->phase, 1);
}

// Each call is made up to four times: as it is, mirrored in x, mirrored in y and mirrored in both.
// The previous point is mirrored along with it, so each copy draws its own unbroken line, while
// the before and after calls come once.
TEST_F(ToolManagerTest, ScreenMirroringRepeatsEachCallMirrored) {
  RecordingTool* a = File("A", manager->SelectionTools);
  manager->SetCurrentTool(manager->SelectionTools, a);
  a->SetFlag(QTV_Tool::kScreenMirroring, true);
  manager->MirrorX = manager->MirrorY = true;
  Calls().clear();
  QTV_Viewport* view = TestViewport(0);
  manager->DeliverMouse(view, 0, 0, 0.5f, 0.25f);
  manager->DeliverMotion(view, 0.6f, 0.2f);
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "before A", "mouse A 0 (50,25) prev (50,25)", "mouse A 0 (-50,25) prev (-50,25) mirrored",
                         "mouse A 0 (50,-25) prev (50,-25) mirrored", "mouse A 0 (-50,-25) prev (-50,-25) mirrored",
                         "motion A (60,20) prev (50,25)", "motion A (-60,20) prev (-50,25) mirrored",
                         "motion A (60,-20) prev (50,-25) mirrored", "motion A (-60,-20) prev (-50,-25) mirrored"}));
  EXPECT_FALSE(manager->IsMirroredRepeat());
  EXPECT_FLOAT_EQ(a->previousX, 0.6f);  // restored, then the drag's point

  // A tool that mirrors its own shapes, or does not allow mirroring, gets each call once.
  for (auto [bit, on] : {std::pair{QTV_Tool::kMirrorsOwnShapes, true}, {QTV_Tool::kScreenMirroring, false}}) {
    // The flags are saved and put back around each case, so that the second case is not tested
    // with the first one's flag still set.
    const uint32_t flags = a->flags;
    a->SetFlag(bit, on);
    Calls().clear();
    manager->DeliverMotion(view, 0.6f, 0.2f);
    EXPECT_EQ(Calls().size(), 1u);
    a->flags = flags;
  }
  // With one direction off, two calls remain: the plain one and the one mirrored in x.
  // AfterMouseUp still comes once, after both.
  manager->MirrorY = false;
  Calls().clear();
  manager->DeliverMouse(view, 0, 1, 0.6f, 0.2f);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"mouse A 1 (60,20) prev (60,20)",
                                               "mouse A 1 (-60,20) prev (-60,20) mirrored", "after A"}));
}

// A tool whose press handler replaces the base's without calling it; it
// notes the keys its BeforeMouseDown and OnMouse find recorded.
class OwnPressTool : public QTV_Tool {
 public:
  OwnPressTool() { SetFlag(kNeedsCurrentObject, false); }
  // Notes the keys at the first moment the tool hears of a press. Equal values here and in OnMouse
  // show that they were recorded before either call.
  void BeforeMouseDown() override { keysBefore = Keys(); }
  bool OnMouse(QTV_Viewport*, int32_t, int32_t p, float, float) override {
    if (p == 0) keysAtPress = Keys();
    return true;
  }
  // A fixed place per key, with a dash for one that is up: Shift alone gives "-S-".
  std::string Keys() const {
    return std::string(altAtPress ? "A" : "-") + (shiftAtPress ? "S" : "-") + (ctrlAtPress ? "C" : "-");
  }
  std::string keysBefore, keysAtPress;
};

// The base's OnMouse never runs for this tool, so the record of the keys must come from the
// manager. A tool may then replace the press handler and still read the right keys.
TEST_F(ToolManagerTest, APressRecordsTheKeysForAToolWhoseOnMouseSkipsTheBase) {
  auto* tool = new OwnPressTool;
  manager->AddToolToList(tool, manager->SelectionTools);
  manager->SetCurrentTool(manager->SelectionTools, tool);
  const struct {
    bool alt, shift, ctrl;
    const char* keys;
  } cases[] = {{true, false, false, "A--"}, {false, true, false, "-S-"}, {false, false, true, "--C"},
               {true, true, true, "ASC"},   {false, false, false, "---"}};
  for (const auto& c : cases) {
    // The key state is global. Setting all three in each case, and releasing them before the
    // button goes up, also leaves it clear for later tests.
    QTV_OS::SetAltPressed(c.alt);
    QTV_OS::SetShiftPressed(c.shift);
    QTV_OS::SetControlPressed(c.ctrl);
    EXPECT_TRUE(manager->DeliverMouse(TestViewport(0), 0, 0, 0.0f, 0.0f));
    EXPECT_EQ(tool->keysBefore, c.keys);
    EXPECT_EQ(tool->keysAtPress, c.keys);
    // Keys let go before the release leave the press's record.
    QTV_OS::SetAltPressed(false);
    QTV_OS::SetShiftPressed(false);
    QTV_OS::SetControlPressed(false);
    manager->DeliverMouse(TestViewport(0), 0, 1, 0.0f, 0.0f);
    EXPECT_EQ(tool->Keys(), c.keys);
  }
  // A press that starts a brush adjustment is no stroke: the record stays.
  tool->altAtPress = true;
  manager->SetBrushAdjustmentMode(1);
  manager->DeliverMouse(TestViewport(0), 0, 0, 0.0f, 0.0f);
  EXPECT_TRUE(tool->altAtPress);
  manager->SetBrushAdjustmentMode(0);
  manager->DeliverMouse(TestViewport(0), 0, 1, 0.0f, 0.0f);
}

// The press binds the stroke to viewport 0. Even when the tool accepts drags from other viewports,
// a release in viewport 1 does not reach OnMouse or AfterMouseUp; it just ends the stroke through
// the phase.
TEST_F(ToolManagerTest, AReleaseElsewhereIsOnlyAPhaseChange) {
  RecordingTool* a = File("A", manager->SelectionTools);
  manager->SetCurrentTool(manager->SelectionTools, a);
  manager->DeliverMouse(TestViewport(0), 0, 0, 0.0f, 0.0f);
  Calls().clear();
  EXPECT_FALSE(manager->DeliverMotion(TestViewport(1), 0.1f, 0.1f));  // drags stay in the pressed viewport
  a->SetFlag(QTV_Tool::kDragsAnyViewport, true);
  EXPECT_TRUE(manager->DeliverMotion(TestViewport(1), 0.1f, 0.1f));
  Calls().clear();
  EXPECT_TRUE(manager->DeliverMouse(TestViewport(1), 0, 1, 0.1f, 0.1f));
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(a->phase, 1);
}

TEST_F(ToolManagerTest, DragsFollowOnlyTheFirstButtonAndToolsWithMouseInput) {
  RecordingTool* a = File("A", manager->SelectionTools);
  manager->SetCurrentTool(manager->SelectionTools, a);
  // Button 1 is pressed, and its drag is refused. Its release is delivered before the next case,
  // so that no button is still held.
  manager->DeliverMouse(TestViewport(0), 1, 0, 0.0f, 0.0f);
  Calls().clear();
  EXPECT_FALSE(manager->DeliverMotion(TestViewport(0), 0.1f, 0.1f));
  manager->DeliverMouse(TestViewport(0), 1, 1, 0.0f, 0.0f);
  a->SetFlag(QTV_Tool::kMouseInput, false);
  Calls().clear();
  EXPECT_FALSE(manager->DeliverMouse(TestViewport(0), 0, 0, 0.0f, 0.0f));
  EXPECT_TRUE(Calls().empty());
  // Mouse input is turned back on, so that the refusal which follows can come only from the need
  // for a current object.
  a->SetFlag(QTV_Tool::kMouseInput, true);
  a->SetFlag(QTV_Tool::kNeedsCurrentObject, true);  // and no object manager here
  EXPECT_FALSE(manager->DeliverMouse(TestViewport(0), 0, 0, 0.0f, 0.0f));
  // Without a current tool, presses and hovering are both answered with false.
  manager->SetCurrentTool(manager->SelectionTools, nullptr);
  EXPECT_FALSE(manager->DeliverMouse(TestViewport(0), 0, 0, 0.0f, 0.0f));
  EXPECT_FALSE(manager->DeliverPassiveMotion(TestViewport(0), 0.0f, 0.0f));
}

// ---- The idle pass on a scene ----

// A tool that records what the idle pass hands it.
class IdleRecordingTool : public QTV_Tool {
 public:
  bool OnIdle(QTV_Mesh* mesh, QTV_Viewport* viewport) override {
    idles.push_back({mesh, viewport});
    return true;
  }
  std::vector<std::pair<QTV_Mesh*, QTV_Viewport*>> idles;
};

using ToolManagerIdle = ToolManagerScene;

// The tool's idle call needs both a current object and a current viewport. Each is left out once,
// which gives no call, and with both present there is exactly one, with that object's mesh and
// that viewport.
TEST_F(ToolManagerIdle, TheIdlePassHandsTheCurrentMeshAndViewportToTheTool) {
  auto* tool = new IdleRecordingTool;  // filed, so the manager owns it
  tools_->AddToolToList(tool, tools_->SelectionTools);
  tools_->SetCurrentTool(tools_->SelectionTools, tool);
  ASSERT_EQ(tools_->CurrentTool, tool);
  QTV_Object* a = AddQuadObject("A", false);
  viewports_.current = TestViewport(0);
  tools_->OnIdle();
  EXPECT_TRUE(tool->idles.empty());  // no current object
  objects_->SetCurrentObject(a);
  viewports_.current = nullptr;
  tools_->OnIdle();
  EXPECT_TRUE(tool->idles.empty());  // no current viewport
  viewports_.current = TestViewport(0);
  tools_->OnIdle();
  ASSERT_EQ(tool->idles.size(), 1u);
  EXPECT_EQ(tool->idles[0].first, a->GetMesh());
  EXPECT_EQ(tool->idles[0].second, TestViewport(0));
}

}  // namespace
