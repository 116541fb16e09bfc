// A shown toplevel frame with a plain panel for the widget tests, destroyed
// with the fixture. Focus has to be given explicitly: the test display runs
// no window manager.
#pragma once

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include "gui/gui_test_support.h"

class HostFrameTest : public testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(50, 50), wxSize(400, 300));
    panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), frame->GetClientSize());
    frame->Show();
    ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }));
  }
  void TearDown() override {
    frame->Destroy();
    PumpFor(30);
  }

  // Raises the frame and gives `window` the keyboard focus.
  bool Focus(wxWindow* window) {
    frame->Raise();
    window->SetFocus();
    return PumpUntil([&] { return wxWindow::FindFocus() == window; });
  }
  // Left click at the centre of `window` through the toolkit's input simulator.
  void ClickCentre(wxWindow* window) {
    wxUIActionSimulator simulator;
    const wxRect rect = window->GetScreenRect();
    // From outside, so that the window sees the pointer enter.
    simulator.MouseMove(rect.x + rect.width / 2, rect.y - 5);
    PumpFor(20);
    simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
    PumpFor(20);
    simulator.MouseClick();
  }

  wxFrame* frame = nullptr;
  wxPanel* panel = nullptr;
};
