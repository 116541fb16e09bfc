// The toolkit started once for the benchmarks that build windows (under Xvfb
// or a real display); false without a display.
#pragma once

#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>

inline bool StartToolkit() {
  static const bool started = [] {
    if (wxTheApp) return true;
    if (!std::getenv("DISPLAY")) return false;
    setenv("GDK_BACKEND", "x11", 1);
    static char name[] = "ternvale_bench";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp());
    return wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
  }();
  return started;
}
