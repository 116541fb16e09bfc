// Helpers of the interface tests: running the toolkit's queue for a while or
// until a condition holds.
#pragma once

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/uiaction.h>
#include <wx/window.h>
#include <wx/utils.h>

#include <chrono>
#include <thread>

// Runs the toolkit's events for `ms`: for waits whose point is that time
// passes (the double-click time, a timer's own interval).
inline void PumpFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    wxYield();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < end);
}

// Pumps until `done()` holds or `ms` pass; answers whether it held.
template <typename Pred>
bool PumpUntil(Pred done, int ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    wxYield();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs the toolkit until what was asked of it and of the X server so far is
// done: the simulated input (the simulator returns once the X server has
// taken it), a window shown, moved, raised or destroyed. A round trip on the
// toolkit's own connection brings in every event the X server made of it,
// and the toolkit's queue runs until nothing is left in it but its idle
// work (or `ms` pass, for a queue that never empties).
void PumpPending(int ms = 20000);

// Presses the left button at the centre of `window` and moves by (dx, dy) in
// five steps, leaving the button down.
inline void PressAndMove(wxUIActionSimulator& simulator, wxWindow* window, int dx, int dy) {
  const wxRect rect = window->GetScreenRect();
  const wxPoint start(rect.x + rect.width / 2, rect.y + rect.height / 2);
  simulator.MouseMove(start);
  PumpPending();
  simulator.MouseDown();
  PumpPending();
  const int steps = 5;
  for (int i = 1; i <= steps; ++i) {
    simulator.MouseMove(start.x + dx * i / steps, start.y + dy * i / steps);
    PumpPending();
  }
}
