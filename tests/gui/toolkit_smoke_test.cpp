// The interface tests' toolkit runs on a display: a frame shows and reports its size.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include "gui_test_support.h"

TEST(ToolkitEnvironment, FrameShowsOnTheDisplay) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "smoke", wxPoint(0, 0), wxSize(200, 100));
  frame->Show();
  EXPECT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
  frame->Destroy();
  PumpPending();
}
