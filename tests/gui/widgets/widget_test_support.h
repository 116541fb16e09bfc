// Helpers of the widget tests: a shown frame to hold the controls, a handler
// that records the commands it receives, and screen pixels of a window.
#pragma once

#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "gui/gui_test_support.h"

// A frame at the top-left of the display, shown, with a plain host panel
// filling it (so that a frame's only child is not stretched); destroyed with
// the fixture.
class WidgetFrame {
 public:
  explicit WidgetFrame(wxSize clientSize = wxSize(400, 300)) {
    frame = new wxFrame(nullptr, wxID_ANY, "widgets", wxPoint(0, 0), wxDefaultSize);
    frame->SetClientSize(clientSize);
    host = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), clientSize);
    frame->Show();
    PumpUntil([&] { return frame->IsShownOnScreen(); });
    PumpPending();
  }
  ~WidgetFrame() {
    frame->Destroy();
    PumpPending();
  }
  WidgetFrame(const WidgetFrame&) = delete;
  WidgetFrame& operator=(const WidgetFrame&) = delete;

  wxFrame* frame;
  wxPanel* host;
};

// One received command: the event's id, integer and source.
struct ReceivedCommand {
  int id;
  int value;
  wxObject* source;
};

class CommandRecorder : public wxEvtHandler {
 public:
  void OnCommand(wxCommandEvent& event) { received.push_back({event.GetId(), event.GetInt(), event.GetEventObject()}); }
  QTV::GUI::EventCommand Command(int id = -1) {
    return QTV::GUI::MakeEventCommand("Test::OnCommand", this, &CommandRecorder::OnCommand, id);
  }
  std::vector<ReceivedCommand> received;
};

// The shown children of a window, in their order.
inline std::vector<wxWindow*> ShownChildren(wxWindow* window) {
  std::vector<wxWindow*> out;
  for (wxWindow* child : window->GetChildren())
    if (child->IsShown()) out.push_back(child);
  return out;
}

inline std::string Rgb(int r, int g, int b) {
  return "(" + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ")";
}

// The window's pixels as they are on screen (the client area).
inline wxImage GrabClientPixels(wxWindow* window) {
  const wxSize size = window->GetClientSize();
  wxBitmap bitmap(size.x, size.y, 24);
  wxMemoryDC memory(bitmap);
  wxClientDC client(window);
  memory.Blit(0, 0, size.x, size.y, &client, 0, 0);
  memory.SelectObject(wxNullBitmap);
  return bitmap.ConvertToImage();
}

// A pixel as "(r, g, b)", so that failures print the colours.
inline std::string PixelAt(const wxImage& image, int x, int y) {
  return Rgb(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Whether the pixel is within `tolerance` of (r, g, b) in every channel
// (scaling and alpha blending round).
inline testing::AssertionResult PixelNear(const wxImage& image, int x, int y, int r, int g, int b,
                                          int tolerance = 3) {
  const int seen[3] = {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
  const int wanted[3] = {r, g, b};
  for (int i = 0; i < 3; ++i)
    if (std::abs(seen[i] - wanted[i]) > tolerance)
      return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << PixelAt(image, x, y)
                                         << ", expected " << Rgb(r, g, b);
  return testing::AssertionSuccess();
}
