// Every freeze of the windows is followed by its thaw. What freezes starts a
// resting repaint tick at once, since no idle pass need come after the freeze
// (a timer's work, the end of an idle pass, a program left with no input),
// and the tick's next run thaws the windows.
#include <gtest/gtest.h>

#include <functional>

#include "frame/QTV_SidePanels.h"
#include "gui/actions/app_windows_scene.h"

namespace {

using QTV::GUI::MainWindow;

class FreezeCycleTest : public AppWindowsScene {};

TEST_F(FreezeCycleTest, AFreezeWakesTheRestingRepaintTickWhichThawsTheWindows) {
  QTV::GUI::RightPanel* right = frame_->GetRightPanel();
  ASSERT_NE(right, nullptr);
  struct Case {
    const char* name;
    std::function<void()> freeze;
  };
  const Case cases[] = {
      {"freeze cycle", [&] { App()->FreezeAllWindows(); }},
      {"interface update", [&] { App()->UpdateInterfacePanels(); }},
      {"panel pages made at once",
       [&] {
         frame_->RequestPanelRebuild(MainWindow::kAllPanelPages);
         frame_->GetRightPanel();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(PumpUntil([&] { return frame_->IsRepaintTickResting(); })) << "the tick does not rest";
    ASSERT_FALSE(right->IsFrozen());
    c.freeze();
    EXPECT_TRUE(App()->HasFrozenWindows());
    EXPECT_TRUE(right->IsFrozen()) << "the shown right panel is frozen";
    EXPECT_TRUE(frame_->GetRepaintTimer().IsRunning()) << "the freeze left the tick resting";
    EXPECT_FALSE(frame_->IsRepaintTickResting());
    EXPECT_TRUE(PumpUntil([&] { return !App()->HasFrozenWindows() && !right->IsFrozen(); }, 2000))
        << "the windows stay frozen";
  }
}

}  // namespace
