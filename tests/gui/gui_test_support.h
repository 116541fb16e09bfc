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

// Runs the toolkit's pending events (timers, paints, simulated input) for `ms`.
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

// Presses the left button at the centre of `window` and moves by (dx, dy) in
// five steps, leaving the button down.
inline void PressAndMove(wxUIActionSimulator& simulator, wxWindow* window, int dx, int dy) {
  const wxRect rect = window->GetScreenRect();
  const wxPoint start(rect.x + rect.width / 2, rect.y + rect.height / 2);
  simulator.MouseMove(start);
  PumpFor(30);
  simulator.MouseDown();
  PumpFor(30);
  const int steps = 5;
  for (int i = 1; i <= steps; ++i) {
    simulator.MouseMove(start.x + dx * i / steps, start.y + dy * i / steps);
    PumpFor(30);
  }
}
