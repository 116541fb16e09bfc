// The view tools, the zoom tool, the object transform tools and the viewport
// preset over the real viewports and navigation manager.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "base/QTV_Math.h"
#include "events/QTV_EventIds.h"
#include "framework/QTV_ToolManager.h"
#include "graphics/QTV_GL_Draw.h"
#include "navigation/QTV_NavigationShared.h"
#include "navigation/QTV_NavigationTools.h"
#include "navigation/QTV_ViewportPresetB.h"
#include "qtv_test_managers.h"
#include "render/viewports/navigation_scene.h"
#include "viewports/QTV_NavigationManager.h"
#include "viewports/QTV_ViewportHoverManager.h"
#include "viewports/QTV_ViewportPresetData.h"

namespace {

// The hint handler copies the latest hint text here. It lives at file scope because the handler
// lambda captures nothing, and SetUp empties it so that a test cannot match a hint left by an
// earlier one.
std::string g_hint;

class NavigationToolsTest : public NavigationScene {
 protected:
  void SetUp() override {
    NavigationScene::SetUp();
    // A fatal assertion inside the base SetUp returns from that function alone, so this check
    // keeps the lines below from running on a scene that was not built.
    if (HasFatalFailure()) return;
    g_hint.clear();
    QTV_OS::SetHintHandler([](const QTV_String& t) { g_hint = t.c_str(); });
  }

  // The engine's managers outlive the test: the view they published must
  // not reach the tool tests that follow.
  void TearDown() override {
    // The base class tears down first and the global pointers are cleared afterwards, so nothing
    // it does while closing the scene can put them back.
    NavigationScene::TearDown();
    QTV_SetCurrentViewportView(nullptr);
    CurrentViewportMatrix = nullptr;
    QTV_OS::SetHintHandler(nullptr);
  }

  // A press, one motion and a release of button 0, as the canvas delivers them.
  void Drag(QTV_Tool& tool, QTV_Viewport* v, float x0, float y0, float x1, float y1) {
    // ASSERT_TRUE returns from this helper alone: a refused press is recorded as a failure and
    // skips the motion and the release, but the calling test goes on with its next line.
    ASSERT_TRUE(tool.OnMouse(v, 0, 0, x0, y0));
    tool.OnMotion(v, x1, y1);
    tool.OnMouse(v, 0, 1, x1, y1);
    Paint();
  }

  // An object far outside the view, selected whole, at the position.
  QTV_Object* SelectedObjectAt(const char* name, float x) {
    MeshData data;
    data.positions = {{0, 50, 0}, {1, 50, 0}, {0, 51, 0}};
    data.polygons = {{0, 1, 2}};
    QTV_Object* object = AddObject(name, data);
    QTV_Mesh* mesh = object->GetMesh();
    // The weight 1.0 goes to the three vertices made above, which selects the object whole. The
    // transform tools work on selected objects, so without this step they would have nothing to
    // move. The arrays are rebuilt after the weights are set, not before.
    for (int i = 0; i < 3; ++i) mesh->GetHotSelectionContainer().SetVertexSelection(i, 1.0f);
    mesh->GetHotSelectionContainer().RebuildSelectionArrays(false);
    mesh->GetTransformContainer().translation[0] = x;
    return object;
  }
};

TEST_F(NavigationToolsTest, RotateDragIsOneCameraUndoStep) {
  QTV_Viewport* v = FrontView(400, 400);
  float press[16];
  // The tool changes the viewport's matrix in place, so the press camera is copied out; a pointer
  // would end up comparing the matrix with itself.
  std::memcpy(press, v->RotationMatrix, sizeof(press));
  QTV_RotateView rotate;
  Drag(rotate, v, 0.0f, 0.0f, 0.4f, 0.2f);
  float end[16];
  std::memcpy(end, v->RotationMatrix, sizeof(end));
  EXPECT_FALSE(MatricesEqual(press, end, 1e-4f));
  EXPECT_TRUE(viewports_->IsNavigating());  // the camera-motion flag

  navigation_->UndoNavigation();
  EXPECT_TRUE(MatricesEqual(v->RotationMatrix, press, 1e-6f));
  Paint();
  navigation_->RedoNavigation();
  EXPECT_TRUE(MatricesEqual(v->RotationMatrix, end, 1e-6f));

  // Back to the press point restores the press camera exactly.
  std::memcpy(press, v->RotationMatrix, sizeof(press));
  // The last motion ends where the press was, so the total turn is zero. The tolerance of 0.0
  // holds only if each motion is worked out from the press camera; adding up small turns would
  // leave rounding behind.
  ASSERT_TRUE(rotate.OnMouse(v, 0, 0, 0.1f, 0.1f));
  rotate.OnMotion(v, 0.5f, -0.3f);
  rotate.OnMotion(v, 0.1f, 0.1f);
  EXPECT_TRUE(MatricesEqual(v->RotationMatrix, press, 0.0f));
}

// The view tools change only the camera: the surface's display lists, which
// hold no camera, stay valid through a whole drag of each (their next frame
// replays them instead of recording the surface again), while the viewport is
// redrawn in full; a change of what the viewport shows still drops them.
TEST_F(NavigationToolsTest, ViewToolDragsKeepTheDisplayListsAndRedrawTheView) {
  QTV_Viewport* v = FrontView(400, 400);
  // With this setting the zoom tool follows the motion, like the other two tools, instead of
  // zooming at a click.
  engine_->continuousZoom = 1;
  QTV_RotateView rotate;
  QTV_MoveView pan;
  QTV_ZoomView zoom;
  const struct {
    const char* name;
    QTV_Tool* tool;
  } cases[] = {{"rotate", &rotate}, {"pan", &pan}, {"zoom", &zoom}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The level is cleared on each pass, so the 2 expected below must come from this tool's own
    // drag and not from the one before it.
    v->ClearRedrawLevel();
    float before[16];
    std::memcpy(before, v->ViewProjectionMatrix, sizeof(before));
    // Taken before the press, so that the press, both motions, the release and the painted frame
    // are all covered by the comparison at the end of the pass.
    const int32_t generation = QTV_GetDisplayListGeneration();
    ASSERT_TRUE(c.tool->OnMouse(v, 0, 0, 0.0f, 0.0f));
    c.tool->OnMotion(v, 0.3f, 0.2f);
    c.tool->OnMotion(v, 0.4f, 0.1f);
    c.tool->OnMouse(v, 0, 1, 0.4f, 0.1f);
    Paint();
    EXPECT_FALSE(MatricesEqual(before, v->ViewProjectionMatrix, 1e-5f)) << "the camera moved";
    EXPECT_EQ(v->RedrawLevel, 2);
    EXPECT_FALSE(v->HasCachedImage());
    EXPECT_EQ(QTV_GetDisplayListGeneration(), generation);
  }
  // The engine outlives the test, so the setting is put back for the tests that follow.
  engine_->continuousZoom = 0;
  const int32_t generation = QTV_GetDisplayListGeneration();
  // The counterpart of the loop: a new display mode does change the generation, which shows that
  // the equal numbers above are not just a counter that stands still.
  viewports_->SetViewportDisplayMode(v, 4);
  EXPECT_NE(QTV_GetDisplayListGeneration(), generation);
}

// The idle pass after a drag settles the camera motion: the viewport is
// drawn afresh in its own kind, announced as a camera change, so the display
// lists stay (no event asks every viewport to change).
TEST_F(NavigationToolsTest, SettledTurnRedrawsTheViewAndKeepsTheDisplayLists) {
  QTV_Viewport* v = FrontView(400, 400);
  QTV_RotateView rotate;
  ASSERT_TRUE(rotate.OnMouse(v, 0, 0, 0.0f, 0.0f));
  rotate.OnMotion(v, 0.3f, 0.2f);
  rotate.OnMouse(v, 0, 1, 0.3f, 0.2f);
  Paint();
  ASSERT_TRUE(viewports_->IsNavigating());
  v->ClearRedrawLevel();
  const int32_t generation = QTV_GetDisplayListGeneration();
  // Setting the elapsed time by hand stands in for a real wait, so the idle pass below finds the
  // pause long enough to settle the motion.
  engine_->viewChangeTimer.Stop();
  engine_->viewChangeTimer.SetElapsed(0.6f);
  // The recorder starts after the drag, because the check is about what the idle pass announces.
  EventRecorder events;
  engine_->OnIdleOrPassive();
  EXPECT_FALSE(viewports_->IsNavigating()) << "the motion settled";
  EXPECT_EQ(v->RedrawLevel, 2);
  EXPECT_TRUE(events.Pump({eEventAllViewportsChanged}).empty());
  EXPECT_EQ(QTV_GetDisplayListGeneration(), generation);
}

TEST_F(NavigationToolsTest, PanWithHorizontalOffMovesOnlyVertically) {
  QTV_Viewport* v = FrontView(400, 400);
  // Switched on beforehand so that the check below proves the pan switches it off.
  v->SetAutoView(true);
  QTV_MoveView pan;
  pan.SetHorizontalOn(false);
  // The pointer moves by 0.5 on both axes, so a look-at x of exactly 0 can only be due to the
  // horizontal switch. The look-at point moves against the pointer: 0.5 up gives -0.5.
  Drag(pan, v, 0.0f, 0.0f, 0.5f, 0.5f);
  EXPECT_EQ(v->LookAt[0], 0.0f);
  EXPECT_NEAR(v->LookAt[1], -0.5f, 1e-5f);  // the scene follows the pointer
  EXPECT_FALSE(v->GetAutoView());
  EXPECT_EQ(v->CopyViewportIndex, -1);
}

TEST_F(NavigationToolsTest, LockedViewportRefusesThePress) {
  QTV_Viewport* v = FrontView(400, 400);
  // The warning quotes the viewport's name, so a known one is set before the press.
  v->SetName("%s", "Main");
  v->SetViewLocked();
  v->SetAutoView(true);
  ASSERT_TRUE(v->IsViewLocked());
  QTV_MoveView pan;
  EventRecorder events;
  EXPECT_FALSE(pan.OnMouse(v, 0, 0, 0.0f, 0.0f));
  // Fatal on purpose: calling back() on an empty list is undefined.
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_EQ(log_.warnings.back(), "The viewport \"Main\" is locked.");
  EXPECT_EQ(events.Pump({eEventViewportNotice}), std::vector<int32_t>{eEventViewportNotice});
  // The refusal must come before an undo step is recorded; otherwise the user would get an undo
  // that changes nothing.
  EXPECT_FALSE(navigation_->CanUndo());
}

TEST_F(NavigationToolsTest, ClickZoomHalvesAndAltClickDoublesUpToTheMaximum) {
  QTV_Viewport* v = FrontView(400, 400);
  v->SetZoom(1.0f);
  QTV_ZoomView zoom;
  // Press and release at the same point make a click. It is at the centre, so the zoom goes from
  // 1.0 to 0.5 while the look-at point stays at 0.
  Drag(zoom, v, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(v->Zoom, 0.5f);
  EXPECT_NEAR(v->LookAt[0], 0.0f, 1e-6f);

  // A drag of exactly 8 pixels held long is still a click, about the release point.
  ASSERT_TRUE(zoom.OnMouse(v, 0, 0, 0.0f, 0.0f));
  // Moving the press time back imitates a long hold without a sleep. The viewport spans 2 units
  // over 400 pixels, so 0.04 is 0.04 x 200 = 8 pixels, the largest distance this test expects to
  // count as a click.
  zoom.pressTime -= 10.0f;
  zoom.OnMouse(v, 0, 1, 0.04f, -0.04f);  // 8 pixels of 400 each way
  EXPECT_FLOAT_EQ(v->Zoom, 0.25f);

  // Alt-click doubles, never beyond 2 x the scene radius / the aspect.
  const float maximum = QTV_ZoomView::MaximumZoom(v);
  // Doubling three quarters of the maximum would give 1.5 times the maximum, so the result shows
  // the clamp at work.
  v->SetZoom(maximum * 0.75f);
  ASSERT_TRUE(zoom.OnMouse(v, 0, 0, 0.0f, 0.0f));
  // The flag is set between press and release in place of a held key; the release acts on it and
  // doubles instead of halving.
  zoom.altAtPress = true;
  zoom.OnMouse(v, 0, 1, 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(v->Zoom, maximum);
}

TEST_F(NavigationToolsTest, ScalingTwoObjectsMovesThemAboutTheirMean) {
  QTV_Viewport* v = FrontView(400, 400);
  QTV_Object* a = SelectedObjectAt("A", 1.0f);
  QTV_Object* b = SelectedObjectAt("B", 3.0f);
  QTV_ScaleTransform scale;
  // With two axes off, the drag scales x alone; the other two stay at 1, which the hint shows as
  // 100.00.
  scale.SetVerticalOn(false);
  scale.SetDepthOn(false);
  ASSERT_TRUE(scale.OnMouse(v, 0, 0, -0.5f, 0.0f));
  // The drag is 1.0 wide, which adds 1 to the factor and makes it 2. The mean of 1 and 3 is 2, so
  // A goes to 2 + (1 - 2) x 2 = 0 and B to 2 + (3 - 2) x 2 = 4.
  EXPECT_TRUE(scale.OnMotion(v, 0.5f, 0.0f));
  // These point into the live transforms, so the checks after the later motions read the new
  // positions through them.
  const float* pa = a->GetMesh()->GetTransformContainer().translation;
  const float* pb = b->GetMesh()->GetTransformContainer().translation;
  EXPECT_FLOAT_EQ(pa[0], 0.0f);
  EXPECT_FLOAT_EQ(pb[0], 4.0f);
  EXPECT_FLOAT_EQ(a->GetMesh()->GetTransformContainer().scale[0], 2.0f);
  EXPECT_FLOAT_EQ(a->GetMesh()->GetTransformContainer().scale[1], 1.0f);
  EXPECT_EQ(g_hint, "[b]Amount[/b] = {200.00, 100.00, 100.00}");

  // Absolute from the press, and never below 0.01.
  scale.OnMotion(v, -1.5f, 0.0f);
  EXPECT_FLOAT_EQ(a->GetMesh()->GetTransformContainer().scale[0], 0.01f);
  // Back at the press point the factor is 1 and the positions are 1 and 3 again. Scaling on from
  // the collapsed state would have left both objects close to 2.
  scale.OnMotion(v, -0.5f, 0.0f);
  EXPECT_FLOAT_EQ(pa[0], 1.0f);
  EXPECT_FLOAT_EQ(pb[0], 3.0f);
}

TEST_F(NavigationToolsTest, MoveFollowsTheDragUntilItPassesTheStartGate) {
  QTV_Viewport* v = FrontView(400, 400);
  QTV_Object* a = SelectedObjectAt("A", 0.0f);
  QTV_MoveTransform move;
  ASSERT_TRUE(move.OnMouse(v, 0, 0, 0.0f, 0.0f));
  EXPECT_FALSE(move.OnMotion(v, 0.01f, 0.0f));  // 2 pixels: jitter
  EXPECT_EQ(a->GetMesh()->GetTransformContainer().translation[0], 0.0f);
  EXPECT_TRUE(move.OnMotion(v, 0.5f, 0.0f));
  // Once past the gate, the whole distance from the press counts, including the 2 pixels ignored
  // before: 0.5 and not 0.49, times the zoom scale.
  EXPECT_NEAR(a->GetMesh()->GetTransformContainer().translation[0], 0.5f * v->GetZoomScale(), 1e-5f);
  // rfind with position 0 tests whether the text starts with this prefix. The numbers are not
  // compared.
  EXPECT_EQ(g_hint.rfind("[b]Displacement[/b] = {", 0), 0u) << g_hint;
  EXPECT_NE(g_hint.find("\n[b]Position[/b] - {"), std::string::npos);
}

TEST_F(NavigationToolsTest, ManualRotationIsAnUndoStepAndRefusesOtherAxes) {
  QTV_Viewport* v = FrontView(400, 400);
  // The manual rotation takes an axis but no viewport, so the current one has to be chosen first.
  viewports_->SetCurrentViewportIndex(0);
  float before[16];
  std::memcpy(before, v->RotationMatrix, sizeof(before));
  QTV_RotateView rotate;
  // An angle of 0 still records an undo step, although the matrix stays the same to the last bit.
  rotate.Angle = 0.0f;
  EXPECT_TRUE(rotate.RotateCurrentViewport(0));
  EXPECT_TRUE(navigation_->CanUndo());
  EXPECT_TRUE(MatricesEqual(v->RotationMatrix, before, 0.0f));
  EXPECT_FALSE(rotate.RotateCurrentViewport(3));
  rotate.Angle = 90.0f;
  ASSERT_TRUE(rotate.RotateCurrentViewport(0));
  // A quarter turn about the vertical axis: x goes to -z (row vectors).
  EXPECT_NEAR(v->RotationMatrix[2], -1.0f, 1e-6f);
  // The camera is held last, since the rotations above need one that is free to turn. The angle is
  // still 90 here, so the refusal is not about a zero turn.
  v->HoldCamera();
  EXPECT_FALSE(rotate.RotateCurrentViewport(1));
}

TEST_F(NavigationToolsTest, ContinuousZoomStaysWithinATenthAndTenTimesThePress) {
  QTV_Viewport* v = FrontView(400, 400);
  engine_->continuousZoom = 1;
  // From a press at 0.5 the limits are 0.5 / 10 = 0.05 and 0.5 x 10 = 5.0, the upper one cut
  // further by the tool's maximum.
  v->SetZoom(0.5f);
  QTV_ZoomView zoom;
  EXPECT_TRUE(zoom.SupportsAutoCenter());
  ASSERT_TRUE(zoom.OnMouse(v, 0, 0, 0.0f, 0.0f));
  zoom.OnMotion(v, 0.0f, 5.0f);  // far up: zoom in
  EXPECT_FLOAT_EQ(v->Zoom, 0.05f);
  // This motion starts from a zoom of 0.05, yet may reach 5.0: the limits count from the press.
  // Counted from the current zoom, the most would be 0.5.
  zoom.OnMotion(v, 0.0f, -5.0f);  // far down: zoom out, at most ten times and the maximum
  EXPECT_FLOAT_EQ(v->Zoom, std::min(5.0f, QTV_ZoomView::MaximumZoom(v)));
  zoom.OnMouse(v, 0, 1, 0.0f, -5.0f);
  EXPECT_FLOAT_EQ(v->Zoom, std::min(5.0f, QTV_ZoomView::MaximumZoom(v)));  // no click zoom at the release
  engine_->continuousZoom = 0;
  EXPECT_FALSE(zoom.SupportsAutoCenter());
}

TEST_F(NavigationToolsTest, WheelZoomKeepsThePointUnderThePointer) {
  QTV_Viewport* v = FrontView(400, 400);
  const float x = 0.5f, y = -0.25f;
  float before[3], after[3];
  const float screen[3] = {x, y, 0.0f};
  // The inverse matrix turns the screen point into a scene point. It is taken before and after the
  // wheel step, and both must agree. The point lies off the centre because a zoom about the centre
  // would keep the centre fixed anyway.
  QTV_Navigation::ProjectPoint(v->InverseViewProjectionMatrix, screen, before);
  EventRecorder events;
  ZoomViewportWithWheel(nullptr, v, 0.5f, x, y);
  EXPECT_FLOAT_EQ(v->Zoom, 0.5f);
  // No Paint comes between, so the wheel zoom must itself have brought the inverse matrix up to
  // date.
  QTV_Navigation::ProjectPoint(v->InverseViewProjectionMatrix, screen, after);
  EXPECT_NEAR(after[0], before[0], 1e-5f);
  EXPECT_NEAR(after[1], before[1], 1e-5f);
  EXPECT_EQ(events.Pump({eEventRefreshCurrentViewport}), std::vector<int32_t>{eEventRefreshCurrentViewport});
}

TEST_F(NavigationToolsTest, ResetButtonsAndManualObjectRotation) {
  FrontView(400, 400);
  viewports_->SetCurrentViewportIndex(0);
  QTV_Object* a = SelectedObjectAt("A", 2.0f);
  QTV_TransformMeshContainer& t = a->GetMesh()->GetTransformContainer();
  // A scale other than 1, like the x of 2.0 above and the quarter turn below, gives each reset
  // something to undo.
  t.scale[1] = 3.0f;
  QTV_RotateTransform rotate;
  // A full turn comes back to the start only within rounding, hence the tolerance; the reset
  // further down must give an exact identity.
  rotate.Angle = 360.0f;
  float start[16];
  std::memcpy(start, t.rotation, sizeof(start));
  EXPECT_TRUE(rotate.RotateSelectedObjects(2));
  EXPECT_TRUE(MatricesEqual(t.rotation, start, 1e-5f));
  rotate.Angle = 90.0f;
  EXPECT_TRUE(rotate.RotateSelectedObjects(1));
  EXPECT_FALSE(MatricesEqual(t.rotation, start, 1e-3f));
  EXPECT_FALSE(rotate.RotateSelectedObjects(5));
  // The argument picks the part to reset: 2 the rotation, 1 the translation, 3 the scale.
  EXPECT_TRUE(rotate.ResetTransforms(2));
  EXPECT_TRUE(IsIdentityMatrix(t.rotation, 0.0f));
  EXPECT_TRUE(rotate.ResetTransforms(1));
  EXPECT_EQ(t.translation[0], 0.0f);
  EXPECT_TRUE(rotate.ResetTransforms(3));
  EXPECT_EQ(t.scale[1], 1.0f);

  // Without a selected object the buttons only warn.
  a->GetMesh()->GetHotSelectionContainer().SetVertexSelection(0, 0.0f);
  a->GetMesh()->GetHotSelectionContainer().SetVertexSelection(1, 0.0f);
  a->GetMesh()->GetHotSelectionContainer().SetVertexSelection(2, 0.0f);
  a->GetMesh()->GetHotSelectionContainer().RebuildSelectionArrays(false);
  // The call still returns true with nothing selected; the warning is the only sign.
  EXPECT_TRUE(rotate.ResetTransforms(1));
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_EQ(log_.warnings.back(), "Please select at least one object in the viewport");
}

TEST_F(NavigationToolsTest, AutoCenterOnEmptySpaceDoesNotGlide) {
  QTV_Viewport* v = FrontView(400, 400);
  engine_->autoCenter = 1;
  QTV_RotateView rotate;
  ASSERT_TRUE(rotate.IsAutoCenterOn());
  // The press lands where no object is, so there is no point to centre on and the shared glide
  // state must stay invalid.
  ASSERT_TRUE(rotate.OnMouse(v, 0, 0, 0.5f, 0.5f));
  EXPECT_FALSE(QTV_Navigator::autoCenterState.valid);
  QTV_MoveView pan;
  // The engine setting is still on here, yet the pan tool answers no: the answer depends on the
  // tool as well as on the setting.
  EXPECT_FALSE(pan.IsAutoCenterOn());
  engine_->autoCenter = 0;
}

TEST_F(NavigationToolsTest, PresetAppliesTheFirstMaximisedRecordOnly) {
  viewports_->SetCanvasSize(1000, 700);
  QTV_ViewportPresetB preset;
  // Capturing first fills the records from the real viewports, so Apply works on usable values and
  // the flags set below are what the test varies.
  preset.Capture();
  // Records 1 and 3 both ask to be maximised; Apply takes the lower index and leaves viewport 3 as
  // it is.
  for (int i = 0; i < 4; ++i) preset.records[i]->Maximized = (i == 1 || i == 3);
  preset.Apply();
  EXPECT_TRUE(viewports_->GetViewport(1)->Maximized);
  EXPECT_FALSE(viewports_->GetViewport(3)->Maximized);

  // The block round-trips, records found by their names.
  preset.SetName("%s", "Setup");
  preset.specialDisplayMode = 0;
  preset.viewportConfiguration = 4;
  // 3.5 is exact in binary, so the value read back from text can be compared without a tolerance.
  preset.records[2]->Zoom = 3.5f;
  const std::string text = Written([&](FILE* f) { preset.SaveToStream_Text(f, true); });
  EXPECT_NE(text.find("ViewportPresetData\tViewport 2"), std::string::npos) << text;
  QTV_ViewportPresetB loaded;
  FILE* f = Readable(text);
  // Fatal, because reading from or closing a null file would be undefined.
  ASSERT_NE(f, nullptr);
  loaded.LoadFromStream_Text(f, false);
  std::fclose(f);
  EXPECT_EQ(loaded.viewportConfiguration, 4);
  EXPECT_EQ(loaded.records[2]->Zoom, 3.5f);
  // Apply passed over this record but did not clear its flag, so the flag is saved and read back.
  EXPECT_TRUE(loaded.records[3]->Maximized);
}

}  // namespace

// ---- The hover pick and the tool manager ----

namespace {

// The smallest tool a press can reach: it takes mouse input and does without a current object, as
// the test has none.
class PressTool : public QTV_Tool {
 public:
  PressTool() {
    SetFlag(kMouseInput, true);
    SetFlag(kNeedsCurrentObject, false);
  }
};

TEST(HoverAndToolPresses, EveryPressStopsTheHoverPickFirst) {
  QTV_ToolManager tools;
  // Locals are destroyed in reverse order, so each slot declared after its manager goes away while
  // that manager still exists.
  StandaloneManager toolSlot(QTV_Managers::eTool, &tools);
  QTV_ViewportHoverManager hover;
  StandaloneManager hoverSlot(QTV_Managers::eViewportHover, &hover);
  QTV_Viewport view;
  view.SetScreenRect(0, 0, 100, 100);

  hover.SetHoverPosition(&view, 10, 10);
  // The pick finishes in the background. The wait is bounded at 2000 rounds of at least 1 ms, so a
  // pick that never ends fails at the check below instead of hanging the run.
  for (int i = 0; i < 2000 && hover.IsBusy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int32_t id = 0, polygon = 0, x = 0, y = 0;
  QTV_Viewport* viewport = nullptr;
  ASSERT_TRUE(hover.GetHoverResult(id, polygon, x, y, viewport));
  EXPECT_EQ(viewport, &view);

  auto* tool = new PressTool;
  tools.AddToolToList(tool, tools.SelectionTools);
  tools.SetCurrentTool(tools.SelectionTools, tool);
  EXPECT_TRUE(tools.DeliverMouse(&view, 0, 0, 0.0f, 0.0f));
  // The press drops the finished result as well, and the viewport comes back null, so a caller is
  // not left holding the old pointer.
  EXPECT_FALSE(hover.GetHoverResult(id, polygon, x, y, viewport));
  EXPECT_EQ(viewport, nullptr);
  tools.DeliverMouse(&view, 0, 1, 0.0f, 0.0f);

  // The stroke flags are what the hover work asks of the tool manager.
  EXPECT_FALSE(tools.IsEditInProgress());
  tools.SetDeforming(true);
  // Asked through the interface and not through the local object, which also shows that the
  // registered manager is the one being queried.
  EXPECT_TRUE(QTV_ToolManagerInterface::Get().IsEditInProgress());
  tools.SetDeforming(false);
}

}  // namespace

namespace {

TEST(MirrorGuides, ANavigatorShowsTheSwitchesAsTheyStand) {
  QTV_ToolManager tools;
  StandaloneManager toolSlot(QTV_Managers::eTool, &tools);
  // Both start as true, so the false results prove that the call writes its outputs even when
  // there is no tool.
  bool horizontal = true, vertical = true;
  tools.GetMirrorGuides(horizontal, vertical);
  EXPECT_FALSE(horizontal);  // no current tool
  EXPECT_FALSE(vertical);
  auto* pan = new QTV_MoveView;
  tools.AddToolToList(pan, tools.NavigationTools);
  tools.SetCurrentTool(tools.NavigationTools, pan);
  tools.MirrorX = true;
  tools.MirrorY = true;
  EXPECT_FALSE(tools.IsMirrorHorizontal());  // the pan tool does not mirror strokes
  tools.GetMirrorGuides(horizontal, vertical);
  EXPECT_TRUE(horizontal);
  EXPECT_TRUE(vertical);
  // Both switches are still on, but this tool is in the selection list and does not navigate, so
  // the guides disappear.
  auto* other = new PressTool;
  tools.AddToolToList(other, tools.SelectionTools);
  tools.SetCurrentTool(tools.SelectionTools, other);
  tools.GetMirrorGuides(horizontal, vertical);
  EXPECT_FALSE(horizontal);
  EXPECT_FALSE(vertical);
}

}  // namespace
