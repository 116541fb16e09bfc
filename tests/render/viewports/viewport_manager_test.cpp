// The viewport manager: layouts, the maximised state, the current viewport,
// names and orientations, display modes, linked views and its registration.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "base/QTV_Math.h"

#include "events/QTV_EventIds.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "render/viewports/viewport_scene.h"

namespace {

using Rect = std::array<int32_t, 4>;

// The order is x, y, width, height, the same as the rectangles written out in the layout table, so
// a whole placement compares in one step.
Rect RectOf(const QTV_Viewport* v) { return {v->ScreenX, v->ScreenY, v->ScreenWidth, v->ScreenHeight}; }

class ViewportManagerTest : public ViewportScene {};

TEST_F(ViewportManagerTest, IsTheRegisteredManager) {
  EXPECT_EQ(&QTV_ViewportManagerInterface::Get(), viewports_);
  EXPECT_EQ(QTV_ViewportManagerInterface::Get().GetCurrentViewport(), viewports_->GetViewport(0));
  EXPECT_EQ(QTV_GetCurrentViewportView() != nullptr, true);
  // This compares addresses, not sixteen numbers: the global must refer to the viewport's own
  // matrix array, and a copy with equal values would fail.
  EXPECT_EQ(CurrentViewportMatrix, viewports_->GetViewport(0)->ViewProjectionMatrix);
}

TEST_F(ViewportManagerTest, LayoutsPlaceTheViewports) {
  struct Case {
    int32_t layout, width, height;
    std::vector<std::pair<int, Rect>> shown;
  };
  // Each row gives a layout, a canvas size and the rectangles expected. Column widths come out as
  // multiples of eight: half of 1000 is 500, placed as 496, and a quarter is 250, placed as 248
  // with the remaining 752 for the main viewport. Heights split by whole pixels: 700 in three
  // gives 233, 233 and 234. The numbers 9 and -1 name no layout of their own and must place the
  // viewports as layout 5 does.
  const Case cases[] = {
      {5, 1000, 700, {{0, {248, 0, 752, 700}}, {1, {0, 0, 248, 233}}, {2, {0, 233, 248, 233}}, {3, {0, 466, 248, 234}}}},
      {4, 1000, 700, {{0, {496, 350, 496, 350}}, {1, {0, 350, 496, 350}}, {2, {496, 0, 496, 350}}, {3, {0, 0, 496, 350}}}},
      {4, 1003, 700, {{0, {496, 350, 496, 350}}, {1, {0, 350, 496, 350}}, {2, {496, 0, 496, 350}}, {3, {0, 0, 496, 350}}}},
      {0, 1003, 700, {{0, {0, 0, 1000, 700}}}},
      {1, 1000, 701, {{0, {496, 0, 496, 701}}, {1, {0, 0, 496, 701}}}},
      {2, 1000, 701, {{0, {0, 350, 1000, 350}}, {1, {0, 0, 1000, 350}}}},
      {3, 1000, 701, {{0, {496, 0, 496, 700}}, {1, {0, 0, 496, 350}}, {2, {0, 350, 496, 350}}}},
      {9, 1000, 700, {{0, {248, 0, 752, 700}}, {1, {0, 0, 248, 233}}, {2, {0, 233, 248, 233}}, {3, {0, 466, 248, 234}}}},
      {-1, 1000, 700, {{0, {248, 0, 752, 700}}, {1, {0, 0, 248, 233}}, {2, {0, 233, 248, 233}}, {3, {0, 466, 248, 234}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << " at " << c.width << " x " << c.height);
    viewports_->SetCanvasSize(c.width, c.height);
    viewports_->SetViewportSetup(c.layout);
    // The scene starts with viewport 0 maximised, so on the first row this also shows that
    // choosing a layout ends the maximised state.
    EXPECT_EQ(viewports_->maximizedIndex, -1);
    size_t shownCount = 0;
    // The loop below visits only the viewports a row lists, so the count is what catches an extra
    // viewport left shown.
    for (int n = 0; n < 4; ++n) shownCount += viewports_->GetViewport(n)->Shown ? 1 : 0;
    EXPECT_EQ(shownCount, c.shown.size());
    for (const auto& [n, rect] : c.shown) {
      EXPECT_TRUE(viewports_->GetViewport(n)->Shown) << n;
      EXPECT_EQ(RectOf(viewports_->GetViewport(n)), rect) << n;
    }
  }
}

TEST_F(ViewportManagerTest, MaximisedViewportIsShownAlone) {
  // The program starts with the main viewport maximised in layout 5.
  EXPECT_EQ(viewports_->maximizedIndex, 0);
  EXPECT_TRUE(viewports_->GetViewport(0)->Maximized);
  viewports_->SetCanvasSize(1000, 700);
  // Toggling while a viewport is maximised goes back to the layout, so the main viewport returns
  // to the rectangle of the table's first row.
  viewports_->ToggleMaximizeViewport(false);
  EXPECT_EQ(viewports_->maximizedIndex, -1);
  EXPECT_EQ(RectOf(viewports_->GetViewport(0)), (Rect{248, 0, 752, 700}));

  // An auxiliary viewport can be maximised as well as the main one: it takes the full 1000 x 700
  // canvas and the other three are hidden, until the restore shows all four again.
  viewports_->MaximizeViewport(2, true);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(viewports_->GetViewport(n)->Shown, n == 2) << n;
  EXPECT_EQ(RectOf(viewports_->GetViewport(2)), (Rect{0, 0, 1000, 700}));
  EXPECT_TRUE(viewports_->GetViewport(2)->Maximized);
  viewports_->RestoreViewportLayout(true);
  for (int n = 0; n < 4; ++n) EXPECT_TRUE(viewports_->GetViewport(n)->Shown) << n;
}

TEST_F(ViewportManagerTest, ViewportLookupsAnswerNullOutsideTheRange) {
  // The valid indices are 0 to 3, so -1 and 4 are the nearest misses on either side.
  for (int32_t n : {-1, 4, 100}) {
    EXPECT_EQ(viewports_->GetViewport(n), nullptr);
    EXPECT_EQ(viewports_->GetEventViewport(n), nullptr);
  }
  // Nothing has been pressed or hovered yet, and the three lookups must cope with that by
  // answering null.
  EXPECT_EQ(viewports_->GetPressedViewport(), nullptr);
  EXPECT_EQ(viewports_->GetHoverEventViewport(), nullptr);
  EXPECT_EQ(viewports_->GetViewportUnderMouse(), nullptr);
  // The indices are written directly, without mouse events, so the checks cover just the step from
  // index to viewport.
  viewports_->pressedIndex = 2;
  viewports_->hoverIndex = 2;
  EXPECT_EQ(viewports_->GetPressedViewport(), viewports_->GetViewport(2));
  EXPECT_EQ(viewports_->GetHoverEventViewport(), viewports_->GetViewport(2));
  EXPECT_EQ(viewports_->GetHoveredViewport(), viewports_->GetViewport(2));

  // A pixel inside two shown viewports belongs to the higher-numbered one.
  viewports_->GetViewport(1)->SetScreenRect(0, 0, 100, 100);
  // Viewport 1 covers pixels 0 to 99 and viewport 3 covers 50 to 149 on both axes, which leaves 50
  // to 99 shared.
  viewports_->GetViewport(3)->SetScreenRect(50, 50, 100, 100);
  // Viewports 0 and 2 are hidden so that their own rectangles cannot answer for the points asked
  // about.
  for (int n = 0; n < 4; ++n) viewports_->GetViewport(n)->Shown = n == 1 || n == 3;
  EXPECT_EQ(viewports_->GetViewportAtPoint(60, 60), viewports_->GetViewport(3));
  EXPECT_EQ(viewports_->GetViewportAtPoint(10, 10), viewports_->GetViewport(1));
  // The right edge is exclusive: x = 100 is one past viewport 1, whose last column is 99, and y =
  // 10 lies outside viewport 3, which begins at 50.
  EXPECT_EQ(viewports_->GetViewportAtPoint(100, 10), nullptr);
  EXPECT_EQ(viewports_->GetViewportAtPoint(300, 300), nullptr);
}

TEST_F(ViewportManagerTest, CurrentViewportChanges) {
  QTV_Viewport* aux = viewports_->GetViewport(2);
  viewports_->SetCurrentViewport(viewports_->GetViewport(0));
  EXPECT_TRUE(PumpEvents({eEventAllViewportsChanged}).empty());
  // The two setters differ when the viewport is already current: by pointer nothing is posted, by
  // index the change event is posted all the same.
  viewports_->SetCurrentViewportIndex(0);
  EXPECT_EQ(PumpEvents({eEventAllViewportsChanged}), std::vector<int32_t>{eEventAllViewportsChanged});

  viewports_->SetCurrentViewport(aux);
  EXPECT_EQ(viewports_->GetCurrentViewport(), aux);
  EXPECT_EQ(CurrentViewportMatrix, aux->ViewProjectionMatrix);
  EXPECT_EQ(PumpEvents({eEventAllViewportsChanged}), std::vector<int32_t>{eEventAllViewportsChanged});

  // Through the general-operation event, by the viewport's id.
  QTVEvent event(static_cast<int32_t>(viewports_->GetViewport(1)->GetID()), eEventSetCurrentViewport);
  EXPECT_TRUE(QTV_HandleGeneralOperationEvent(event));
  EXPECT_EQ(viewports_->currentIndex, 1);

  // A viewport not of the four counts as the main one; an index outside changes nothing.
  QTV_Viewport stranger;
  // Viewport 1 is current at this point, so arriving at index 0 is a real change and not a
  // leftover.
  viewports_->SetCurrentViewport(&stranger);
  EXPECT_EQ(viewports_->currentIndex, 0);
  viewports_->SetCurrentViewportIndex(7);
  EXPECT_EQ(viewports_->currentIndex, 0);
}

TEST_F(ViewportManagerTest, DefaultsNamesAndOrientations) {
  const char* names[] = {"Main", "Aux 1", "Aux 2", "Aux 3"};
  const char* orientations[] = {"Front", "Top (Auto)", "Left (Auto)", "Back (Auto)"};
  for (int n = 0; n < 4; ++n) {
    QTV_Viewport* v = viewports_->GetViewport(n);
    EXPECT_EQ(v->GetName(), names[n]);
    EXPECT_EQ(v->ViewportIndex, n);
    // Only the main viewport starts unlocked; the three auxiliary ones start locked, which goes
    // with the "(Auto)" in their names.
    EXPECT_EQ(v->ViewLocked, n != 0);
    EXPECT_EQ(v->ShadingFlags, 1091u);
    EXPECT_EQ(viewports_->GetOrientationName(v), orientations[n]);
  }
  QTV_Viewport* aux = viewports_->GetViewport(1);
  aux->LinkToViewport(viewports_->GetViewport(0), true);
  EXPECT_EQ(viewports_->GetOrientationName(aux), "Copy Main (Auto)");
  // A rotation of about 53 degrees around z (0.6² + 0.8² = 1). It is a valid rotation that matches
  // none of the axis views, so the name has to fall back to "User".
  float odd[16] = {0.6f, 0.8f, 0, 0, -0.8f, 0.6f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The viewport leaves its automatic, locked state before it gets a rotation of its own; the
  // names expected from here on carry no "(Auto)".
  aux->AutoView = false;
  aux->ClearViewLocked();
  aux->SetRotationMatrix(odd);
  EXPECT_EQ(viewports_->GetOrientationName(aux), "User");
  aux->SetTopView(false);
  EXPECT_EQ(viewports_->GetOrientationName(aux), "Top");
}

TEST_F(ViewportManagerTest, LinkedViewportsFollowTheirSource) {
  viewports_->SetCanvasSize(800, 600);
  viewports_->SetViewportSetup(4);
  QTV_Viewport* main = viewports_->GetViewport(0);
  QTV_Viewport* aux = viewports_->GetViewport(3);
  aux->LinkToViewport(main, true);
  const float look[3] = {1.0f, 2.0f, 3.0f};
  main->MoveLookAt(look);
  main->Zoom = 4.0f;
  // Cleared so that the level 2 expected below can only come from the update, which must raise it
  // when the copied camera differs.
  aux->RedrawLevel = 0;
  viewports_->UpdateLinkedViewports();
  EXPECT_EQ(aux->LookAt[1], 2.0f);
  EXPECT_EQ(aux->Zoom, 4.0f);
  EXPECT_EQ(aux->RedrawLevel, 2);
  // Unchanged: no refresh.
  aux->RedrawLevel = 0;
  viewports_->UpdateLinkedViewports();
  EXPECT_EQ(aux->RedrawLevel, 0);

  // Auto viewport 1 (top) follows the main rotation at its own relative orientation.
  QTV_Viewport* top = viewports_->GetViewport(1);
  // Turning the main viewport changes what the auto viewport has to follow; the main view is no
  // longer the front one it started with.
  main->SetBackView(false);
  viewports_->UpdateLinkedViewports();
  float back[16], topMatrix[16], expected[16];
  QTV_GetOrientationMatrix(QTV_EventViewport::eBack, back);
  QTV_GetOrientationMatrix(QTV_EventViewport::eTop, topMatrix);
  // The argument order matters, since rotations do not commute: the main viewport's matrix goes
  // first, the auto viewport's own orientation second.
  MultiplyMatrices(back, topMatrix, expected);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(top->RotationMatrix[i], expected[i]) << i;
}

TEST_F(ViewportManagerTest, SpecialAndViewportDisplayModes) {
  // The same mode toggled twice switches on and then off again, and each of the two toggles posts
  // one layout update.
  viewports_->ToggleSpecialDisplayMode(3);
  EXPECT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), 3);
  EXPECT_EQ(PumpEvents({eEventUpdateViewportLayout}).size(), 1u);
  viewports_->ToggleSpecialDisplayMode(3);
  EXPECT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), 0);
  EXPECT_EQ(PumpEvents({eEventUpdateViewportLayout}).size(), 1u);

  // The temporary display makes the effective mode 1, and ending it brings back 0, the mode in
  // force before.
  viewports_->ShowSelectionTemporarily();
  EXPECT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), 1);
  viewports_->EndTemporaryHotSelection();
  EXPECT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), 0);

  QTV_Viewport* v = viewports_->GetViewport(0);
  // Emptied so that the count below covers only the message of this mode change.
  log_.messages.clear();
  viewports_->SetViewportDisplayMode(v, 2);
  EXPECT_EQ(v->DisplayMode, 2);
  ASSERT_EQ(log_.messages.size(), 1u);
  EXPECT_EQ(log_.messages[0], "Display Mode - Material Colors");
  v->RedrawLevel = 0;
  viewports_->SetViewportDisplayMode(v, 2);  // same mode: no message, still refreshed
  EXPECT_EQ(log_.messages.size(), 1u);
  EXPECT_EQ(v->RedrawLevel, 2);
  // A mode out of range and a null viewport are both ignored, so the mode set earlier stays at 2.
  viewports_->SetViewportDisplayMode(v, 12);
  viewports_->SetViewportDisplayMode(nullptr, 1);
  EXPECT_EQ(v->DisplayMode, 2);

  // The channel is found regardless of case and stored in its proper spelling, "bump" becoming
  // "Bump"; choosing a channel also moves the viewport to display mode 3. An unknown name, as
  // tried below, leaves the earlier channel in place.
  viewports_->SetViewportDisplayTextureChannel(v, "bump");
  EXPECT_STREQ(v->MaterialChannelName.c_str(), "Bump");
  EXPECT_EQ(v->DisplayMode, 3);
  EXPECT_EQ(log_.messages.back(), "Display Mode - Bump");
  viewports_->SetViewportDisplayTextureChannel(v, "NoSuchChannel");
  EXPECT_STREQ(v->MaterialChannelName.c_str(), "Bump");
  EXPECT_STREQ(viewports_->GetViewportChannelName(v), "Bump");
}

TEST_F(ViewportManagerTest, ZeroSizedCanvasLeavesFiniteMatrices) {
  // With no width or height, an aspect ratio taken as a plain quotient would be 0 / 0, and the NaN
  // would spread through the matrices.
  viewports_->SetCanvasSize(0, 0);
  viewports_->SetViewportSetup(4);
  viewports_->OnAllViewportsChanged();
  for (int n = 0; n < 4; ++n) {
    QTV_Viewport* v = viewports_->GetViewport(n);
    EXPECT_FALSE(v->HasArea());
    for (float value : v->ViewProjectionMatrix) EXPECT_TRUE(std::isfinite(value));
    QTV_ViewportInfo info;
    ASSERT_TRUE(viewports_->GetViewportInfo(v, info));
    EXPECT_TRUE(std::isfinite(info.aspect));
  }
}

// Column-by-column M·p of a point (w = 1).
void Carry(const float m[16], const float p[3], float out[3]) {
  // Elements 0 to 3 form the first column and 12 to 14 the translation, so the origin is carried
  // to m[12], m[13], m[14]. The w row is not worked out and nothing is divided by it, so this
  // suits only matrices that keep w at 1.
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

TEST_F(ViewportManagerTest, CameraCarriesPointsLikeTheViewProjection) {
  QTV_Viewport* v = FrontView(400, 300);
  // The view is turned, shifted and zoomed so that a factor missing from the camera, or applied in
  // the wrong order, changes the result.
  v->SetTopView(false);
  const float lookAt[3] = {0.5f, -1.0f, 2.0f};
  v->MoveLookAt(lookAt);
  v->Zoom = 3.0f;
  QTV_ViewportCamera camera;
  ASSERT_TRUE(viewports_->GetViewportCamera(v, camera));
  EXPECT_FLOAT_EQ(camera.farClip, v->GetFarClip());
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(camera.rotation[i], v->RotationMatrix[i]) << i;
  const float points[][3] = {{0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, -3.0f}, {-0.5f, 0.25f, 4.0f}};
  for (const auto& p : points) {
    float viewPoint[3], device[3], expected[3];
    Carry(camera.view, p, viewPoint);
    // The view matrix comes first and the projection second; together they must equal the single
    // combined matrix, within a tolerance because two steps round differently from one.
    Carry(camera.projection, viewPoint, device);
    Carry(v->ViewProjectionMatrix, p, expected);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(device[k], expected[k], 1e-5f) << k;
  }
  // A viewport the manager does not own leaves the camera alone.
  QTV_Viewport stranger;
  QTV_ViewportCamera untouched;
  EXPECT_FALSE(viewports_->GetViewportCamera(&stranger, untouched));
  EXPECT_FALSE(viewports_->GetViewportCamera(nullptr, untouched));
  // These are the values a new camera starts with, so the refused calls wrote neither of them.
  EXPECT_EQ(untouched.view[0], 1.0f);
  EXPECT_EQ(untouched.farClip, 0.0f);
}

TEST_F(ViewportManagerTest, HoldStillHoldsEveryCamera) {
  viewports_->SetViewportsHoldStill(true);
  for (int n = 0; n < 4; ++n) EXPECT_TRUE(viewports_->GetViewport(n)->CameraHeld);
  viewports_->SetViewportsHoldStill(false);
  for (int n = 0; n < 4; ++n) EXPECT_FALSE(viewports_->GetViewport(n)->CameraHeld);
}

}  // namespace

namespace {

class ViewportRefreshTest : public ViewportScene {};

TEST_F(ViewportRefreshTest, FlashEndsWithOneDelayedRefresh) {
  viewports_->SetCanvasSize(800, 600);
  viewports_->SetViewportSetup(4);
  viewports_->EndTemporaryHotSelectionAndRerender();
  viewports_->AfterCanvasPaint();
  EXPECT_TRUE(viewports_->refreshTimer.IsRunning());
  // Cleared after the paint, so that any level seen later comes from the idle passes alone.
  for (int n = 0; n < 4; ++n) viewports_->GetViewport(n)->RedrawLevel = 0;
  viewports_->OnIdle();  // not half a second yet
  EXPECT_EQ(viewports_->GetViewport(0)->RedrawLevel, 0);
  // The elapsed time is set instead of waited for: 0.6 is past the half second, and the next idle
  // pass refreshes all four viewports and stops the timer.
  viewports_->refreshTimer.SetElapsed(0.6f);
  viewports_->OnIdle();
  EXPECT_FALSE(viewports_->refreshTimer.IsRunning());
  for (int n = 0; n < 4; ++n) EXPECT_EQ(viewports_->GetViewport(n)->RedrawLevel, 2) << n;
}

TEST_F(ViewportRefreshTest, FocusMovesTheLookAtToTheSelectionDepth) {
  MeshData data;
  // The triangle lies in the plane z = 0.5 while the look-at starts at z = -0.7. Seen from the
  // front, depth is z, so only that coordinate may move.
  data.positions = {{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}};
  data.polygons = {{0, 1, 2}};
  QTV_Object* object = AddObject("selected", data);
  QTV_MeshHotSelectionContainer& selection = object->GetMesh()->GetHotSelectionContainer();
  for (int32_t v = 0; v < 3; ++v) selection.SetVertexSelection(v, 1.0f);
  selection.InvalidateSelectionArrays();
  QTV_Viewport* v = FrontView(200, 200);
  const float look[3] = {0.2f, 0.3f, -0.7f};
  v->MoveLookAt(look);
  viewports_->RefreshCurrentViewport(true);
  EXPECT_NEAR(v->LookAt[0], 0.2f, 1e-5f);
  EXPECT_NEAR(v->LookAt[1], 0.3f, 1e-5f);
  EXPECT_NEAR(v->LookAt[2], 0.5f, 1e-4f);
  // Pixels become the range -1 to 1 with y pointing up: x is 2 * 50 / 200 - 1 = -0.5, and y is 1 -
  // 2 * 150 / 200 = -0.5.
  viewports_->SetMousePosition(v, 50, 150);
  EXPECT_FLOAT_EQ(viewports_->mouseX, -0.5f);
  EXPECT_FLOAT_EQ(viewports_->mouseY, -0.5f);
}

}  // namespace

namespace {

// A tool manager that reports a selection stroke when told and records the
// current-viewport changes it hears of.
class ViewportToolManager : public QTV_ToolManagerInterface {
 public:
  bool IsSelecting() const override { return selecting; }
  // Only the pointers are stored and they are not followed, so a null viewport can be recorded
  // like any other.
  void OnCurrentViewportChanged(QTV_Viewport* old, QTV_Viewport* now) override { changes.push_back({old, now}); }
  bool selecting = false;
  std::vector<std::pair<QTV_Viewport*, QTV_Viewport*>> changes;
  // Set by the factory when the registry creates the manager, which gives the tests access to the
  // fields the interface does not have.
  static ViewportToolManager* instance;
};
ViewportToolManager* ViewportToolManager::instance = nullptr;

class ViewportToolTest : public ViewportScene {
 protected:
  // The scene's own managers are registered first, then the tool factory is set on top of them.
  void RegisterManagers() override {
    ViewportScene::RegisterManagers();
    QTV_Managers::SetFactory(QTV_Managers::eTool, [](QTV_Managers&) -> QTV_Manager* {
      return ViewportToolManager::instance = new ViewportToolManager;
    });
  }
  // The scene is taken down while the tool manager's factory and pointer are still set. The
  // factory is static state and would otherwise carry over into later tests, and the pointer would
  // outlast the test it belongs to.
  void TearDown() override {
    ViewportScene::TearDown();
    QTV_Managers::SetFactory(QTV_Managers::eTool, nullptr);
    ViewportToolManager::instance = nullptr;
  }
};

TEST_F(ViewportToolTest, SelectionStrokeShowsTheSelectionAndTheToolHearsOfViewportChanges) {
  ViewportToolManager* tools = ViewportToolManager::instance;
  ASSERT_NE(tools, nullptr);
  ASSERT_EQ(&QTV_ToolManagerInterface::Get(), tools);
  viewports_->specialDisplayMode = 3;
  EXPECT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), 3);
  // A running selection stroke overrides the chosen mode 3 with 1 but does not overwrite it: once
  // the stroke ends, 3 is effective again.
  tools->selecting = true;
  EXPECT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), 1);
  tools->selecting = false;
  EXPECT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), 3);
  viewports_->specialDisplayMode = 0;

  QTV_Viewport* main = viewports_->GetViewport(0);
  QTV_Viewport* aux = viewports_->GetViewport(2);
  viewports_->SetCurrentViewport(main);  // already current: nothing
  EXPECT_TRUE(tools->changes.empty());
  viewports_->SetCurrentViewport(aux);
  viewports_->SetCurrentViewportIndex(9);  // outside: nothing current changes, the tool hears of no viewport
  using Change = std::pair<QTV_Viewport*, QTV_Viewport*>;
  // Exactly two records are expected, in order: the change to the auxiliary viewport, then the
  // refused index reported as null. The current viewport is still the auxiliary one afterwards.
  EXPECT_EQ(tools->changes, (std::vector<Change>{{main, aux}, {aux, nullptr}}));
  EXPECT_EQ(viewports_->GetCurrentViewport(), aux);
}

}  // namespace
