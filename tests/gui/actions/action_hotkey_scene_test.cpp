// Hotkeys reaching the named actions on the real main window: keys typed
// through the toolkit's input simulator go through the application's hotkey
// filter to the hotkey manager's default table, whose engine event 5001 runs
// the action by name on the next pump.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <array>
#include <string>

#include "events/QTV_Events.h"
#include "framework/QTV_ToolManager.h"
#include "gui/actions/app_windows_scene.h"
#include "managers/QTV_HotkeyManagerInterface.h"
#include "events/QTV_GeneralOperationEvents.h"
#include "viewports/QTV_NavigationManager.h"

namespace {

class ActionHotkeyScene : public KeyboardAppScene {
 protected:
  void SetUp() override {
    KeyboardAppScene::SetUp();
    if (HasFatalFailure()) return;
    navigation_ = QTV_GetNavigationManager();
    ASSERT_NE(navigation_, nullptr);
    TakeKeys();
  }
  bool Messaged(const std::string& text) {
    for (const auto* lines : {&log_.messages, &log_.repeats, &log_.warnings})
      for (const std::string& line : *lines)
        if (line == text) return true;
    return false;
  }
  static std::array<float, 3> Look(QTV_Viewport* viewport) {
    std::array<float, 3> look{};
    viewport->CopyLookAt(look.data());
    return look;
  }

  QTV_NavigationManager* navigation_ = nullptr;
};

// Escape: both modes off and the menu frame off screen.
TEST_F(ActionHotkeyScene, EscapeCancelsEverything) {
  ASSERT_TRUE(ShowMenuFrame());
  frame_->Raise();
  focus_->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == focus_; }));
  viewports_->SetSpecialDisplayMode(1);
  tools_->SetBrushAdjustmentMode(2);
  input_.Char(WXK_ESCAPE);
  EXPECT_TRUE(PumpEngineUntil([&] {
    return viewports_->GetEffectiveSpecialDisplayMode() == 0 && tools_->GetBrushAdjustmentMode() == 0 &&
           !menu_->IsShownOnScreen();
  }));
  EXPECT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), 0);
  EXPECT_EQ(tools_->GetBrushAdjustmentMode(), 0);
  EXPECT_FALSE(menu_->IsShownOnScreen());
}

// Down: the current viewport turns to the front view on the pump after the
// action, with the message naming it.
TEST_F(ActionHotkeyScene, DownTurnsTheCurrentViewportToTheFront) {
  QTV_Viewport* viewport = viewports_->GetCurrentViewport();
  ASSERT_NE(viewport, nullptr);
  viewport->SetToStandardView(QTV_EventViewport::eTop, false);
  float front[16];
  QTV_GetOrientationMatrix(QTV_EventViewport::eFront, front);
  ASSERT_NE(viewport->DefaultRotationMatrix[5], front[5]);
  input_.Char(WXK_DOWN);
  EXPECT_TRUE(PumpEngineUntil([&] { return Messaged("Setting the viewport to \"front\""); }));
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(viewport->DefaultRotationMatrix[k], front[k]) << k;
}

// Ctrl+Up: the look-at point moves by (0, -0.25) in view space; no camera step.
TEST_F(ActionHotkeyScene, CtrlUpPansWithoutACameraStep) {
  QTV_Viewport* viewport = viewports_->GetCurrentViewport();
  ASSERT_NE(viewport, nullptr);
  ASSERT_FALSE(navigation_->CanUndo());
  // The view takes its size from the main window's layout and its matrices
  // from the draw at that size, and the first scene of a run can start before
  // the relayout that follows the window's showing. The pan is judged by the
  // matrices it will use: those of a draw at the settled size.
  auto current = [&] {
    return !frame_->GetResizeStopwatch().IsRunning() && viewport->ScreenWidth > 0 &&
           viewport->InverseProjectionMatrix[5] ==
               static_cast<float>(viewport->ScreenHeight) / static_cast<float>(viewport->ScreenWidth);
  };
  ASSERT_TRUE(PumpUntil([&] {
    if (current()) return true;
    canvas()->Refresh();
    return false;
  })) << "the view is drawn at its laid-out size";
  const std::array<float, 3> start = Look(viewport);
  // Where (0, -0.25) in view space takes the look-at point with the camera before the move.
  float screen[3], expected[3];
  const float* m = viewport->ViewProjectionMatrix;
  const float* inv = viewport->InverseViewProjectionMatrix;
  for (int k = 0; k < 3; ++k) screen[k] = start[0] * m[k] + start[1] * m[4 + k] + start[2] * m[8 + k] + m[12 + k];
  screen[1] -= 0.25f;
  for (int k = 0; k < 3; ++k)
    expected[k] = screen[0] * inv[k] + screen[1] * inv[4 + k] + screen[2] * inv[8 + k] + inv[12 + k];
  // Ctrl is held while the Up key arrives (the filter reads the live key state).
  input_.KeyDown(WXK_CONTROL);
  PumpPending();
  input_.KeyDown(WXK_UP, wxMOD_CONTROL);
  PumpPending();
  input_.KeyUp(WXK_UP, wxMOD_CONTROL);
  PumpPending();
  input_.KeyUp(WXK_CONTROL);
  EXPECT_TRUE(PumpEngineUntil([&] { return Look(viewport) != start; }));
  const std::array<float, 3> moved = Look(viewport);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(moved[k], expected[k], 1e-3f) << k;
  EXPECT_FALSE(navigation_->CanUndo()) << "panning records no camera step";
}

}  // namespace
