// The main window in a real frame on the test display.
#include <gtest/gtest.h>

#include "frame/QTV_GLCanvas.h"
#include "frame/QTV_MainWindow.h"
#include "gui/gui_test_support.h"

using QTV::GUI::MainWindow;

TEST(MainWindow, BuildsHiddenWithItsTimersAndCanvas) {
  auto* frame = new MainWindow;
  EXPECT_FALSE(frame->IsShown());
  EXPECT_EQ(frame->GetMinSize(), wxSize(1200, 720));
  EXPECT_TRUE(frame->GetPumpTimer().IsRunning());
  EXPECT_EQ(frame->GetPumpTimer().GetInterval(), 200);
  EXPECT_EQ(frame->GetPumpTimer().GetId(), 67152637);
  EXPECT_EQ(frame->GetRepaintTimer().GetInterval(), 16);
  EXPECT_EQ(frame->GetRepaintTimer().GetId(), 90210);
  ASSERT_NE(frame->GetCanvas(), nullptr);
  EXPECT_EQ(frame->GetCanvas()->GetName(), "GLCanvas");
  EXPECT_EQ(frame->GetName(), "frame");
  frame->Destroy();
  PumpFor(20);
}
