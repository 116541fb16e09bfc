// The program started as a user starts it (Spot on the command line, a fresh
// home, no test variables) under a window manager, on an OpenGL driver that
// refuses its first requests for a context and makes them again later, as
// the software rasteriser of a busy machine does now and then: once the
// import window is accepted the main window's view shows Spot, instead of
// staying black for the rest of the run. The refusing driver is a library
// preloaded into the run (shims/refuse_first_contexts.cpp); what the view
// shows is read from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "program_runner.h"
#include "qtv_test_data.h"
// Last: Xlib's macros would clash with the engine's names.
#include "window_manager.h"

namespace ternvale_program {
namespace {

class CanvasContextWindowTest : public WindowManagerProgramTest {
 protected:
  // What the screen shows in the view of the main window (the band between
  // the side panels, above the bottom panel): the share of black pixels (a
  // view never drawn is black all over) and the share of pixels darker than
  // the checker behind the figure (Spot's shading).
  struct View {
    double black = 1, figure = 0;
  };
  View LookAtView(Window mainWindow) {
    const Screenshot shot = TakeScreenshot();
    View view;
    if (shot.width == 0) return view;
    const auto [left, top] = x_->ScreenPosition(mainWindow);
    const XServer::Geometry g = x_->GeometryOf(mainWindow);
    const int x0 = std::max(0, left + g.width / 10), x1 = std::min(shot.width, left + g.width * 6 / 10);
    const int y0 = std::max(0, top + g.height * 15 / 100), y1 = std::min(shot.height, top + g.height * 7 / 10);
    size_t black = 0, figure = 0, all = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const auto& c = shot.At(x, y);
        const int brightest = std::max({c[0], c[1], c[2]});
        black += brightest < 16;
        figure += brightest >= 16 && brightest < kCheckerDarkest;
        ++all;
      }
    if (all == 0) return view;
    view.black = static_cast<double>(black) / static_cast<double>(all);
    view.figure = static_cast<double>(figure) / static_cast<double>(all);
    return view;
  }
  // The checker's darker grey is brighter than this; Spot's shading is darker.
  static constexpr int kCheckerDarkest = 80;
  // A view drawn shows at most Spot's darkest shading as black, a small part of it.
  static constexpr double kMostBlack = 0.25;
  // Spot's shading covers a part of the view.
  static constexpr double kLeastFigure = 0.005;
};

TEST_F(CanvasContextWindowTest, ADriverThatRefusesTheFirstContextsStillShowsSpotInTheView) {
  ASSERT_TRUE(fs::is_regular_file(TERNVALE_REFUSE_FIRST_CONTEXTS)) << TERNVALE_REFUSE_FIRST_CONTEXTS;
  programItself_ = true;
  const Process program = Start(kBinDir + "/ternvale", {SpotMesh()}, {{"LD_PRELOAD", TERNVALE_REFUSE_FIRST_CONTEXTS}},
                                {"TERNVALE_TEST_AUTOCLOSE"});
  Window mainWindow = 0, importWindow = 0;
  ASSERT_TRUE(WaitUntil([&] {
    for (Window w : ShownWindowsOf(program)) {
      if (x_->Name(w).rfind("Ternvale - ", 0) == 0) mainWindow = w;
      if (mainWindow && x_->TransientFor(w) == mainWindow && x_->Name(w).rfind("Import", 0) == 0) importWindow = w;
    }
    return importWindow != 0;
  })) << "no import window for the main window: " << ReadFile(program.err);
  ASSERT_TRUE(ClickOK(importWindow)) << "OK did not answer the import window";
  // Spot's UVs reach past 0..1: the question whether to wrap them, answered Yes.
  ASSERT_NE(AnswerYes(program), 0u) << "no question about Spot's UVs, or Alt+Y did not answer it";

  // The view drawn, with Spot in it, the same twice running.
  View view, last;
  const bool shown = WaitUntil([&] {
    view = LookAtView(mainWindow);
    const bool drawn = view.black < kMostBlack && view.figure > kLeastFigure;
    const bool same = view.black == last.black && view.figure == last.figure;
    last = view;
    return drawn && same;
  });
  const std::string err = ReadFile(program.err);
  EXPECT_TRUE(shown) << "the view: " << view.black << " of it black, " << view.figure << " of it Spot's shading\n"
                     << err;
  // The driver refused the requests it was made to and made contexts again.
  EXPECT_NE(err.find("Preloaded driver: context request 1 refused"), std::string::npos) << err;
  EXPECT_NE(err.find("Preloaded driver: contexts made again"), std::string::npos) << err;
  const Result r = QuitThroughTheExitQuestion(program, mainWindow);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
}  // namespace ternvale_program
