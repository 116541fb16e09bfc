// The viewport camera, framing and navigation actions, and the quick-render
// options, run by name on the engine as the program assembles it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "events/QTV_EventIds.h"
#include "gui/actions/action_scene.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "utilities/QTV_UtilityManager.h"
#include "widgets/QTV_FloatSpinCtrl.h"

using QTV::GUI::EventCommand;
using QTV::GUI::RunEventCommand;

namespace {

using LookAt = std::array<float, 3>;

class ViewportActions : public ActionScene {
 protected:
  LookAt Look(int32_t n) { return Look(viewports_->GetViewport(n)); }
  static LookAt Look(QTV_Viewport* viewport) {
    LookAt look{};
    viewport->CopyLookAt(look.data());
    return look;
  }
  void PlaceAll(const LookAt& look) {
    for (int32_t i = 0; i < 4; ++i) viewports_->GetViewport(i)->MoveLookAt(look.data());
  }
  // How many camera steps one UndoNavigation after another takes back.
  int CountCameraSteps() {
    int steps = 0;
    while (navigation_->CanUndo() && steps < 10) {
      navigation_->UndoNavigation();
      ++steps;
    }
    return steps;
  }
};

// With one viewport shown, the "_All" actions change viewport 0 only.
TEST_F(ViewportActions, AllActionsTakeOnlyTheShownViewport) {
  AddSelectedQuad("quad", UnitQuad(0.0f));
  EXPECT_TRUE(actions_.RunActionByName("ChangeViewportSetup_OneViewport", -1));
  const LookAt start = {1.0f, 2.0f, 3.0f};
  for (const char* action : {"CentreViewport_X_All", "ZeroViewport_Y_All", "FrameViewport_Project_All"}) {
    SCOPED_TRACE(action);
    PlaceAll(start);
    const float zoom = viewports_->GetViewport(1)->Zoom;
    EXPECT_TRUE(actions_.RunActionByName(action, -1));
    EXPECT_NE(Look(0), start);
    for (int32_t i = 1; i < 4; ++i) EXPECT_EQ(Look(i), start) << "viewport " << i;
    EXPECT_EQ(viewports_->GetViewport(1)->Zoom, zoom);
  }
}

// During a stroke that holds the views, an "_All" action takes only a
// viewport locked without AutoView.
TEST_F(ViewportActions, HeldViewsAreSkippedExceptLockedWithoutAutoView) {
  AddSelectedQuad("quad", UnitQuad(0.0f));
  EXPECT_TRUE(actions_.RunActionByName("ChangeViewportSetup_FourViewports", -1));
  const LookAt start = {1.0f, 2.0f, 3.0f};
  PlaceAll(start);
  for (int32_t i = 0; i < 4; ++i) viewports_->GetViewport(i)->HoldCamera();
  QTV_Viewport* locked = viewports_->GetViewport(2);
  locked->SetViewLocked();
  locked->SetAutoView(false);
  EXPECT_TRUE(actions_.RunActionByName("ZeroViewport_Y_All", -1));
  for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(Look(i)[1], i == 2 ? 0.0f : 2.0f) << "viewport " << i;
  for (int32_t i = 0; i < 4; ++i) viewports_->GetViewport(i)->ReleaseCamera();
  locked->ClearViewLocked();
}

// Zeroing z records one camera step; one UndoNavigation brings it back.
TEST_F(ViewportActions, ZeroZRecordsOneCameraStep) {
  Current()->MoveLookAt(LookAt{3.0f, 4.0f, 5.0f}.data());
  EXPECT_TRUE(actions_.RunActionByName("ZeroViewport_Z", -1));
  EXPECT_EQ(Look(Current()), (LookAt{3.0f, 4.0f, 0.0f}));
  EXPECT_TRUE(actions_.RunActionByName("UndoNavigation", -1));
  EXPECT_EQ(Look(Current()), (LookAt{3.0f, 4.0f, 5.0f}));
  EXPECT_FALSE(navigation_->CanUndo());
}

// Framing a selection that is empty warns and leaves the camera, but the
// camera was recorded before.
TEST_F(ViewportActions, FramingAnEmptySelectionStillRecordsTheCamera) {
  QTV_Object* quad = AddSelectedQuad("quad", UnitQuad(0.0f));
  quad->GetMesh()->GetHotSelectionContainer().SetVertexSelection(0, 0.0f);
  const LookAt start = {1.0f, 1.0f, 1.0f};
  Current()->MoveLookAt(start.data());
  EXPECT_TRUE(actions_.RunActionByName("FrameViewport_Selection", -1));
  EXPECT_TRUE(Messaged("No points have been selected."));
  EXPECT_EQ(Look(Current()), start);
  EXPECT_EQ(CountCameraSteps(), 1);
}

// Panning there and back returns within rounding and records nothing.
TEST_F(ViewportActions, PanningThereAndBackRecordsNothing) {
  AddSelectedQuad("quad", UnitQuad(0.0f));
  QTV_Viewport* current = Current();
  const LookAt start = Look(current);
  EXPECT_TRUE(actions_.RunActionByName("MoveViewport_Left", -1));
  const LookAt moved = Look(current);
  EXPECT_NE(moved, start);
  EXPECT_TRUE(actions_.RunActionByName("MoveViewport_Right", -1));
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(Look(current)[k], start[k], 1e-4f) << k;
  EXPECT_FALSE(navigation_->CanUndo());
}

// A navigation tool switched on, then the same action returns to the tool
// used before navigation (event 1009 on the next pump).
TEST_F(ViewportActions, ToggleZoomViewReturnsToThePreviousTool) {
  QTV_Tool* zoom = tools_->ZoomViewTool;
  ASSERT_NE(zoom, nullptr);
  QTV_Tool* previous = Tool("Bulge Chisel");
  ASSERT_NE(previous, nullptr);
  Use(previous);
  EXPECT_TRUE(actions_.RunActionByName("ToggleZoomView", -1));
  EXPECT_EQ(tools_->GetCurrentTool(), zoom);
  EXPECT_TRUE(actions_.RunActionByName("ToggleZoomView", -1));
  EXPECT_EQ(tools_->GetCurrentTool(), zoom) << "the return waits for the pump";
  QTV_ProcessEvents();
  EXPECT_EQ(tools_->GetCurrentTool(), previous);
  EXPECT_TRUE(Messaged("Using the previous tool \"Bulge Chisel\"."));
}

// The standard views are engine events, turned on the next pump.
TEST_F(ViewportActions, StandardViewsArePostedAsTheirEvents) {
  const char* actions[] = {"SetViewportToFront", "SetViewportToBack", "SetViewportToLeft",
                           "SetViewportToRight", "SetViewportToTop",  "SetViewportToBottom"};
  for (const char* action : actions) EXPECT_TRUE(actions_.RunActionByName(action, -1));
  EXPECT_EQ(PumpEvents({eEventFrontView, eEventBackView, eEventLeftView, eEventRightView, eEventTopView, eEventBottomView}),
            (std::vector<int32_t>{eEventFrontView, eEventBackView, eEventLeftView, eEventRightView, eEventTopView,
                                  eEventBottomView}));
}

// The paint anti-alias switch: toggled by name (3006 posted), set by its box.
TEST_F(ViewportActions, AntiAliasFollowsTheBoxOrToggles) {
  ASSERT_TRUE(tools_->AntiAlias) << "on at start";
  EXPECT_TRUE(actions_.RunActionByName("SetAntiAlias", -1));
  EXPECT_FALSE(tools_->AntiAlias);
  EXPECT_EQ(PumpEvents({eEventUpdateInterface}), std::vector<int32_t>{eEventUpdateInterface});
  wxEvtHandler box;
  wxCommandEvent checked(wxEVT_CHECKBOX, 0);
  checked.SetEventObject(&box);
  checked.SetInt(1);
  RunEventCommand(*actions_.FindAction("SetAntiAlias"), checked, -1);
  EXPECT_TRUE(tools_->AntiAlias);
  EXPECT_EQ(PumpEvents({eEventUpdateInterface}), std::vector<int32_t>{});
}

// ---- Quick-render options ----

class QuickRenderActions : public ActionScene {
 protected:
  void SendFloat(void (QTV::GUI::EventDispatch::*handler)(wxCommandEvent&), float value) {
    QTVwxFloatEvent event(QTVwxEVT_FLOAT, 0, value);
    event.SetEventObject(&control_);
    (actions_.*handler)(event);
  }
  void ClearRedraws() {
    for (int32_t i = 0; i < 4; ++i) viewports_->GetViewport(i)->ClearRedrawLevel();
  }
  bool Redrawn() { return Current()->RedrawLevel != 0; }
  QTV_QuickRenderSettings& Settings() { return QTV_RenderManagerInterface::Get(); }
  wxEvtHandler control_;
};

// The quality redraws only while the quick render is the special view.
TEST_F(QuickRenderActions, QualityRedrawsOnlyWhileTheQuickRenderShows) {
  ClearRedraws();
  SendFloat(&QTV::GUI::EventDispatch::QuickRenderQualityChanged, 50.0f);
  EXPECT_FLOAT_EQ(Settings().RenderQuality, 0.5f);
  EXPECT_FALSE(Redrawn());
  viewports_->SetSpecialDisplayMode(3);
  ClearRedraws();
  SendFloat(&QTV::GUI::EventDispatch::QuickRenderQualityChanged, 70.0f);
  EXPECT_FLOAT_EQ(Settings().RenderQuality, 0.7f);
  EXPECT_TRUE(Redrawn());
  viewports_->SetSpecialDisplayMode(0);
}

TEST_F(QuickRenderActions, StrengthsAreStoredWithoutARedraw) {
  viewports_->SetSpecialDisplayMode(3);
  ClearRedraws();
  SendFloat(&QTV::GUI::EventDispatch::QuickRenderDisplacementStrengthChanged, -250.0f);
  SendFloat(&QTV::GUI::EventDispatch::QuickRenderBumpStrengthChanged, 1000.0f);
  EXPECT_FLOAT_EQ(Settings().GlobalDisplacementStrength, -2.5f);
  EXPECT_FLOAT_EQ(Settings().GlobalBumpStrength, 10.0f);
  EXPECT_FALSE(Redrawn());
  // A menu or hotkey carries no value: nothing changes.
  wxCommandEvent menu(wxEVT_NULL, 0);
  actions_.QuickRenderDisplacementStrengthChanged(menu);
  EXPECT_FLOAT_EQ(Settings().GlobalDisplacementStrength, -2.5f);
  viewports_->SetSpecialDisplayMode(0);
}

// By name each switch toggles and posts 3006; twice restores it. Every
// switch redraws, quick render shown or not.
TEST_F(QuickRenderActions, SwitchesToggleByNameAndRedraw) {
  struct Case {
    const char* action;
    bool QTV_QuickRenderSettings::*flag;
  };
  const Case cases[] = {{"QuickRenderRenderDoubleSidedChanged", &QTV_QuickRenderSettings::RenderDoubleSided},
                        {"QuickRenderRenderMixColorsChanged", &QTV_QuickRenderSettings::RenderMixColors},
                        {"QuickRenderRenderColorMapsChanged", &QTV_QuickRenderSettings::RenderColorMaps},
                        {"QuickRenderRenderBumpMapsChanged", &QTV_QuickRenderSettings::RenderBumpMaps},
                        {"QuickRenderRenderTransparencyMapsChanged", &QTV_QuickRenderSettings::RenderTransparencyMaps},
                        {"QuickRenderRenderDisplacementMapsChanged", &QTV_QuickRenderSettings::RenderDisplacementMaps},
                        {"QuickRenderRenderAmbientMapsChanged", &QTV_QuickRenderSettings::RenderAmbientMaps},
                        {"QuickRenderRenderSpecularMapsChanged", &QTV_QuickRenderSettings::RenderSpecularMaps}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    const bool before = Settings().*c.flag;
    ClearRedraws();
    EXPECT_TRUE(actions_.RunActionByName(c.action, -1));
    EXPECT_EQ(Settings().*c.flag, !before);
    EXPECT_TRUE(Redrawn());
    EXPECT_TRUE(actions_.RunActionByName(c.action, -1));
    EXPECT_EQ(Settings().*c.flag, before);
    EXPECT_EQ(PumpEvents({eEventUpdateInterface}), (std::vector<int32_t>{eEventUpdateInterface, eEventUpdateInterface}));
  }
}

// ---- Folders ----

// Inside the one folder the manager shows (its one picked item); with two
// picked folders, at the top of the object tree.
TEST_F(ActionScene, NewObjectFolderGoesIntoTheOneShownFolder) {
  QTV_UtilityManager* utility = QTV_GetUtilityManager();
  ASSERT_NE(utility, nullptr);
  QTV_TopTreeGroup* tree = objects_->GetObjectTree();
  EXPECT_TRUE(actions_.RunActionByName("CreateNewObjectFolder", -1));
  auto* first = dynamic_cast<QTV_TreeGroup*>(tree->GetFirstChild());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsHighlighted());
  utility->ClearInspectedItems();
  utility->AddInspectedItem(first->GetID());
  EXPECT_TRUE(actions_.RunActionByName("CreateNewObjectFolder", -1));
  auto* inner = dynamic_cast<QTV_TreeGroup*>(first->GetFirstChild());
  ASSERT_NE(inner, nullptr) << "made inside the shown folder";
  EXPECT_TRUE(inner->IsHighlighted());
  utility->AddInspectedItem(inner->GetID());  // two shown folders
  EXPECT_TRUE(actions_.RunActionByName("CreateNewObjectFolder", -1));
  int32_t top = 0;
  for (QTV_TreeNode* node = tree->GetFirstChild(); node; node = node->GetNextSibling()) ++top;
  EXPECT_EQ(top, 2) << "made at the top of the tree";
  EXPECT_EQ(first->GetFirstChild()->GetNextSibling(), nullptr);
  utility->ClearInspectedItems();
}

}  // namespace
