// The fixture of the widget tests that drive real input: a shown frame with a
// host panel (WidgetFrame), keyboard focus given explicitly (the test display
// runs no window manager) and clicks through the toolkit's input simulator.
#pragma once

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include "gui/widgets/widget_test_support.h"

class HostFrameTest : public testing::Test {
 protected:
  // Raises the frame and gives `window` the keyboard focus.
  bool Focus(wxWindow* window) {
    frame->Raise();
    window->SetFocus();
    return PumpUntil([&] { return wxWindow::FindFocus() == window; });
  }
  // Left click at the centre of `window`, the pointer coming from just above
  // it so that the window sees it enter.
  void ClickCentre(wxWindow* window) {
    wxUIActionSimulator simulator;
    const wxRect rect = window->GetScreenRect();
    simulator.MouseMove(rect.x + rect.width / 2, rect.y - 5);
    PumpPending();
    simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
    PumpPending();
    simulator.MouseClick();
  }

  WidgetFrame widgets;
  wxFrame* frame = widgets.frame;
  wxPanel* panel = widgets.host;
};
