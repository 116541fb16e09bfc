// The program's windows under a window manager (Debian's openbox, started on
// the test display when none runs): windows the manager closes, dialogs that
// open in front of the window they come from with the keys, and windows shown
// again at their full size. The program runs as a user starts it where the
// test is about the windows' order and keys, driven by keys and clicks on the
// X server (XTest); what the manager made of the windows is read from the X
// server (Xlib, loaded at run time). The wheel and the viewport tests run the
// test build: what they check (the brush's size, the viewports' rectangles
// and cameras) is what only its reports tell, and its "xwindows" step names
// its windows.
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
#include "qtv_test_data.h"
// Last: Xlib's macros would clash with the engine's names.
#include "window_manager.h"

namespace ternvale_program {
namespace {

using WindowManagerTest = ScriptedWindowManagerTest;

// A window the window manager closes is hidden, never used after it is gone:
// the program shows it again at its full size and goes on. The three arrows of
// the collapsed side panels (Space) and the export window (File > Export...).
// The program runs as a user starts it and is driven from the keyboard and
// the mouse.
TEST_F(WindowManagerTest, AWindowTheWindowManagerClosesIsHiddenAndShownAgainWhole) {
  // Each case's input that shows the windows: the first time, and again after the close.
  using Input = std::function<bool(const Process& program, Window mainWindow)>;
  const Input panelArrows = [&](const Process&, Window) { return TypeHotkey({XK_space}); };
  // Space again brings the panels back, and once they show collapses them
  // once more. (Both presses reach the canvas: a press the program took as
  // part of the one before would leave the panels out.)
  const Input panelArrowsAgain = [&](const Process& program, Window mainWindow) {
    if (!ClickTheCanvas(mainWindow) || !TypeHotkey({XK_space})) return false;
    if (!SidePanelsShown(program, mainWindow)) {
      ADD_FAILURE() << "Space did not bring the side panels back; " << DescribeWindowsOf(program) << ReadFile(program.err);
      return false;
    }
    return TypeHotkey({XK_space});
  };
  const Input exportWindow = [&](const Process&, Window mainWindow) { return ChooseFromFileMenu(mainWindow, kExportRow); };
  const struct Case {
    const char* what;
    Input show;       // shows the windows
    Input showAgain;  // shows them again after the close
    size_t count;     // how many windows they show
    int width, height;  // the size each of them has at least
    int narrowest, widest;  // the widths they show at, apart from other windows that show
    int tallest;            // the height they show at most
    bool takesKeys;         // it is the active window once shown (the others may show beside it)
    bool panelsGo;          // the side panels go as they show (and the canvas's overlays with them)
    bool parks;         // closing moves it out of sight instead of hiding it
    bool keepsPlace;    // it comes back where it was (the program places it, not the window manager)
  } cases[] = {
      {"the collapsed panels' arrows", panelArrows, panelArrowsAgain, kPanelArrows, 16, 16, 1, 64, 64, false, true,
       false, true},
      {"the export window", exportWindow, exportWindow, 1, 200, 100, 65, 1 << 16, 1 << 16, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window mainWindow = 0;
    const Process program = StartPlainly({}, mainWindow);
    ASSERT_NE(mainWindow, 0u) << "no main window: " << ReadFile(program.err);
    // The windows the input shows are the ones that were not shown before,
    // once every panel the program starts with is up.
    ASSERT_TRUE(StartingPanelsShown(program, mainWindow)) << "the program's panels did not all come up; "
                                                          << DescribeWindowsOf(program);
    ASSERT_TRUE(ClickTheCanvas(mainWindow)) << "the main window did not get the keys";
    const std::vector<Window> before = ShownWindowsOf(program);
    ASSERT_TRUE(c.show(program, mainWindow)) << "the input did not reach the program";
    // (Other windows of the program may show besides them, later: the canvas's
    // overlays.)
    std::vector<Window> shown;
    ASSERT_TRUE(WaitUntil([&] {
      shown.clear();
      for (Window w : ShownWindowsOf(program)) {
        const XServer::Geometry g = x_->GeometryOf(w);
        if (std::find(before.begin(), before.end(), w) == before.end() && g.width >= c.narrowest &&
            g.width <= c.widest && g.height <= c.tallest && (!c.takesKeys || x_->Active() == w))
          shown.push_back(w);
      }
      return shown.size() == c.count && (!c.panelsGo || ShownSidePanels(program, mainWindow) == 0);
    })) << shown.size() << " new windows shown; " << DescribeWindowsOf(program);
    std::map<Window, std::pair<int, int>> sizes, places;
    // Where a window stands in relation to the main window (which the window
    // manager may still move as the program comes up).
    const auto placeOf = [&](Window w) {
      const auto [x, y] = x_->ScreenPosition(w);
      const auto [left, top] = x_->ScreenPosition(mainWindow);
      return std::make_pair(x - left, y - top);
    };
    EXPECT_TRUE(WaitUntil([&] {
      return std::all_of(shown.begin(), shown.end(), [&](Window w) {
        const XServer::Geometry g = x_->GeometryOf(w);
        return g.width >= c.width && g.height >= c.height;
      });
    })) << "a window shows smaller than its contents: the first " << x_->GeometryOf(shown[0]).width << " by "
        << x_->GeometryOf(shown[0]).height;
    for (Window w : shown) {
      const XServer::Geometry g = x_->GeometryOf(w);
      sizes[w] = {g.width, g.height};
      places[w] = placeOf(w);
      EXPECT_GE(g.width, c.width);
      EXPECT_GE(g.height, c.height);
    }
    // Closed by the window manager, each of them: hidden; a parked one may
    // also stay mapped far off the screen, but never keeps the keys.
    const auto parked = [&](Window w) {
      const std::pair<int, int> at = x_->ScreenPosition(w);
      return c.parks && at.first <= -9000 && at.second <= -9000;
    };
    for (Window w : shown) x_->RequestClose(w);
    const auto gone = [&](Window w) { return (!x_->GeometryOf(w).viewable || parked(w)) && x_->Active() != w; };
    ASSERT_TRUE(WaitUntil([&] { return std::all_of(shown.begin(), shown.end(), gone); }))
        << "the window manager did not close the windows: the first at " << x_->ScreenPosition(shown[0]).first << ","
        << x_->ScreenPosition(shown[0]).second << (x_->Active() == shown[0] ? ", active" : "");
    ASSERT_TRUE(Runs(program)) << "the program ended: " << ReadFile(program.err);
    ASSERT_TRUE(WaitUntil([&] { return x_->Active() == mainWindow; })) << "the keys did not come back to the main window";
    ASSERT_TRUE(c.showAgain(program, mainWindow)) << "the input did not reach the program";
    // The same windows again, on the screen, each at the size it had (and
    // where it was, when the program places it).
    EXPECT_TRUE(WaitUntil([&] {
      return std::all_of(shown.begin(), shown.end(), [&](Window w) {
        const XServer::Geometry g = x_->GeometryOf(w);
        return g.viewable && !parked(w) && std::make_pair(g.width, g.height) == sizes[w] &&
               (!c.keepsPlace || placeOf(w) == places[w]);
      });
    })) << "not every closed window came back at its size and place; " << DescribeWindowsOf(program)
        << ReadFile(program.err);
    for (Window w : shown) {
      const XServer::Geometry g = x_->GeometryOf(w);
      EXPECT_EQ(std::make_pair(g.width, g.height), sizes[w]) << "window 0x" << std::hex << w;
      EXPECT_FALSE(parked(w)) << "window 0x" << std::hex << w << " still out of sight";
      if (c.keepsPlace) {
        EXPECT_EQ(placeOf(w), places[w]) << "window 0x" << std::hex << w;
      }
    }
    ASSERT_TRUE(Runs(program)) << "the program ended: " << ReadFile(program.err);
    const Result r = QuitThroughTheExitQuestion(program, mainWindow);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
}

// Space, a hotkey, collapses the side panels, brings them back and collapses
// them once more: the second time their three arrows show where they showed
// the first, at the corners of the main window, the right panel's at its
// right edge. The program runs as a user starts it and is driven from the
// keyboard.
TEST_F(WindowManagerTest, TheCollapsedPanelsArrowsShowAtTheSamePlacesEachTime) {
  ASSERT_TRUE(x_->HasInput()) << "the X server has no XTest extension";
  Window mainWindow = 0;
  const Process program = StartPlainly({}, mainWindow);
  ASSERT_NE(mainWindow, 0u) << "no main window: " << ReadFile(program.err);
  ASSERT_TRUE(StartingPanelsShown(program, mainWindow)) << "the program's panels did not all come up; "
                                                        << DescribeWindowsOf(program);
  ASSERT_TRUE(ClickTheCanvas(mainWindow)) << "the main window did not get the keys";
  const std::vector<Window> before = ShownWindowsOf(program);
  // Where the arrows show (the new windows no larger than an arrow), left to
  // right: each one's left and top edge and its right edge, from the main
  // window's top left corner (the window manager may still move the main
  // window as the program comes up).
  using Places = std::vector<std::array<int, 3>>;
  const auto arrows = [&] {
    Places places;
    const auto [left, top] = x_->ScreenPosition(mainWindow);
    for (Window w : ShownWindowsOf(program)) {
      const XServer::Geometry g = x_->GeometryOf(w);
      if (std::find(before.begin(), before.end(), w) != before.end() || g.width > 64 || g.height > 64) continue;
      const auto [x, y] = x_->ScreenPosition(w);
      places.push_back({x - left, y - top, x - left + g.width});
    }
    std::sort(places.begin(), places.end());
    return places;
  };
  const auto describe = [](const Places& places) {
    std::ostringstream out;
    for (const auto& p : places) out << " " << p[0] << "," << p[1] << " to " << p[2];
    return out.str();
  };
  // The rightmost arrow ends where the main window ends (the canvas, a whole
  // number of 16-pixel tiles, is centred in it).
  const auto endsAtTheRight = [&](const Places& places) {
    const int right = x_->GeometryOf(mainWindow).width;
    return places.size() == kPanelArrows && places.back()[2] <= right && places.back()[2] > right - 16;
  };
  ASSERT_TRUE(TypeHotkey({XK_space}));
  ASSERT_TRUE(PanelArrowsShown(program, mainWindow, before))
      << "Space did not collapse the side panels; " << DescribeWindowsOf(program);
  // (Taken once two looks agree: the arrows follow the main window a moment
  // after the window manager moves it.)
  Places first, look;
  EXPECT_TRUE(WaitUntil([&] {
    look = first;
    first = arrows();
    return first == look && endsAtTheRight(first);
  })) << "the arrows showed (from the main window's corner) at" << describe(first) << "; "
      << DescribeWindowsOf(program);
  ASSERT_TRUE(TypeHotkey({XK_space}));
  ASSERT_TRUE(SidePanelsShown(program, mainWindow))
      << "Space did not bring the side panels back; " << DescribeWindowsOf(program);
  ASSERT_TRUE(TypeHotkey({XK_space}));
  Places again;
  EXPECT_TRUE(WaitUntil([&] {
    again = arrows();
    return again == first && ShownSidePanels(program, mainWindow) == 0;
  })) << "the arrows showed (from the main window's corner) at" << describe(again) << ", the first time at"
      << describe(first) << "; " << DescribeWindowsOf(program);
  EXPECT_TRUE(endsAtTheRight(again)) << "the arrows showed (from the main window's corner) at" << describe(again);
  const Result r = QuitThroughTheExitQuestion(program, mainWindow);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// A dialog opens in front of the window it comes from and takes the keys: the
// import window of a file named on the command line stands above the main
// window, transient for it, and is the active window; once its OK is
// clicked and the question it brings answered the keys are back with the canvas, where Space, a hotkey, collapses
// the side panels.
TEST_F(WindowManagerTest, TheImportWindowOpensInFrontWithTheKeysAndGivesThemBack) {
  Window mainWindow = 0, importWindow = 0;
  const Process program = StartPlainly({SpotMesh()}, mainWindow);
  ASSERT_NE(mainWindow, 0u) << "no main window: " << ReadFile(program.err);
  ASSERT_TRUE(WaitUntil([&] {
    for (Window w : ShownWindowsOf(program))
      if (x_->TransientFor(w) == mainWindow && x_->Name(w).rfind("Import", 0) == 0) importWindow = w;
    return importWindow != 0;
  })) << "no import window for the main window";
  // In front: above the main window in the manager's stacking, and active.
  const auto inFront = [&] {
    const std::vector<Window> stacking = ShownWindowsOf(program);
    const auto main = std::find(stacking.begin(), stacking.end(), mainWindow);
    const auto import = std::find(stacking.begin(), stacking.end(), importWindow);
    return main != stacking.end() && import != stacking.end() && import > main && x_->Active() == importWindow;
  };
  EXPECT_TRUE(WaitUntil(inFront)) << "active 0x" << std::hex << x_->Active() << ", import window 0x" << importWindow;
  const std::vector<Window> before = ShownWindowsOf(program);
  ASSERT_TRUE(ClickOK(importWindow)) << "OK did not answer the import window";
  // Spot's UVs reach past 0..1: the question whether to wrap them, answered Yes.
  ASSERT_NE(AnswerYes(program), 0u) << "no question about Spot's UVs, or Alt+Y did not answer it";
  EXPECT_TRUE(WaitUntil([&] { return x_->Active() == mainWindow; })) << "active: " << x_->Name(x_->Active());
  // The keys are with the canvas: Space collapses the side panels.
  ASSERT_TRUE(TypeHotkey({XK_space}));
  EXPECT_TRUE(PanelArrowsShown(program, mainWindow, before)) << "Space did not reach the canvas; " << DescribeWindowsOf(program);
  const Result r = QuitThroughTheExitQuestion(program, mainWindow);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The program started as a user starts it, with a file and no test variables:
// the import window comes up in front of the main window with the keys, named
// by its heading; a click on the main window, which the import window keeps
// disabled, brings the import window forward again; and the window manager's
// close of the main window still reaches the exit question, which quits.
TEST_F(WindowManagerTest, APlainStartWithAFileShowsTheImportWindowInFrontAndCanStillBeQuit) {
  const std::string mesh = QTV_TestDataFile("/models/spot/spot_triangulated.obj");
  // The program itself, whatever the test's own environment holds.
  programItself_ = true;
  const Process program = Start(kBinDir + "/ternvale", {mesh}, {}, {"TERNVALE_TEST_AUTOCLOSE"});
  Window mainWindow = 0, importWindow = 0;
  const auto found = [&] {
    const std::vector<Window> shown = ShownWindowsOf(program);
    for (Window w : shown)
      if (x_->Name(w).rfind("Ternvale - ", 0) == 0) mainWindow = w;
    for (Window w : shown) {
      const XServer::Geometry g = x_->GeometryOf(w);
      if (mainWindow && x_->TransientFor(w) == mainWindow && g.width >= 200 && g.height >= 150 && g.height < 700)
        importWindow = w;
    }
    return mainWindow && importWindow;
  };
  ASSERT_TRUE(WaitUntil(found)) << "no main window with an import window among " << ShownWindowsOf(program).size()
                                << " shown: " << ReadFile(program.err);
  const auto inFront = [&] {
    const std::vector<Window> stacking = ShownWindowsOf(program);
    const auto main = std::find(stacking.begin(), stacking.end(), mainWindow);
    const auto import = std::find(stacking.begin(), stacking.end(), importWindow);
    return main != stacking.end() && import != stacking.end() && import > main && x_->Active() == importWindow;
  };
  EXPECT_TRUE(WaitUntil(inFront)) << "active 0x" << std::hex << x_->Active() << ", import window 0x" << importWindow;
  EXPECT_EQ(x_->Name(importWindow).rfind("Import", 0), 0u) << "named \"" << x_->Name(importWindow) << "\"";

  // A click on the main window beside the import window: the window manager
  // activates the main window, and the program hands the keys on to the import window.
  // (A plain name: the lambda below takes it, which clang 14 does not allow
  // for a structured binding.)
  const std::pair<int, int> corner = x_->ScreenPosition(mainWindow);
  const XServer::Geometry frame = x_->GeometryOf(mainWindow);
  const int x = corner.first + frame.width / 6, y = corner.second + frame.height / 2;
  x_->WatchActive();
  ASSERT_TRUE(x_->HasInput()) << "the X server has no XTest extension";
  // (A click the window manager took nothing of, under load, is made again.)
  int changes = 0;
  EXPECT_TRUE(RepeatUntil([&] { x_->Click(x, y); }, [&] {
    changes += x_->ActiveChanges();
    return changes > 0 && inFront();
  })) << changes << " changes of the active window; active 0x" << std::hex << x_->Active();

  // Closed by the window manager: the exit question, answered Yes from the keyboard.
  const Result r = QuitThroughTheExitQuestion(program, mainWindow);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The test build's variables in a user's environment change nothing: the
// program itself reads none of them. Started with the ones that make the test
// build report its start, answer its boxes, run steps and close when ready,
// it prints nothing, shows its main window and stays up; the window manager's
// close brings the exit question as a window of its own, and Alt+Y quits.
TEST_F(WindowManagerTest, TheTestVariablesInAUsersEnvironmentChangeNothing) {
  const fs::path steps = root_ / "steps.txt";
  std::ofstream(steps) << "report scripted step\n";
  programItself_ = true;
  const Process program = Start(kBinDir + "/ternvale", {},
                                {{"TERNVALE_TEST_AUTOCLOSE", "1"},
                                 {"TERNVALE_TEST_SCRIPT", steps.string()},
                                 {"TERNVALE_TEST_ANSWERS", "No,No,No"},
                                 {"TERNVALE_TEST_FILE_ANSWERS", (root_ / "none.obj").string()},
                                 {"TERNVALE_TEST_STARTUP_MESSAGE", "scripted start-up message"}});
  Window mainWindow = 0;
  ASSERT_TRUE(WaitUntil([&] {
    for (Window w : ShownWindowsOf(program))
      if (x_->Name(w).rfind("Ternvale - ", 0) == 0) mainWindow = w;
    return mainWindow != 0;
  })) << "no main window: " << ReadFile(program.err);
  // The test build prints its start-up and its ready line before its main
  // window reaches the screen, and would be closing now.
  const std::string out = ReadFile(program.out);
  EXPECT_EQ(out.find("Ternvale ready"), std::string::npos) << out;
  EXPECT_EQ(out.find("Start-up:"), std::string::npos) << out;
  EXPECT_EQ(out.find("scripted"), std::string::npos) << out;
  EXPECT_EQ(waitpid(program.pid, nullptr, WNOHANG), 0) << "the program ended by itself";

  const Result r = QuitThroughTheExitQuestion(program, mainWindow);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("Box ["), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Application exit"), std::string::npos) << r.out;
}

// A new map made from the maps page's context menu under the window
// manager: its window is named by its own title, comes up in front with the
// keys, and what the user types goes into its name field: the map its OK
// makes carries the typed name, which the project saved after it holds.
TEST_F(WindowManagerTest, TheNewImageMapWindowFromTheMapsPagesMenuTakesTheKeysForTheName) {
  ASSERT_TRUE(x_->HasInput()) << "the X server has no XTest extension";
  // A picture named at the start opens its import window, whose OK imports
  // it as a map; the maps page shows then.
  Window mainWindow = 0, importWindow = 0;
  const Process program = StartPlainly({QTV_TestDataFile("/models/spot/spot_texture.png")}, mainWindow);
  ASSERT_NE(mainWindow, 0u) << "no main window: " << ReadFile(program.err);
  ASSERT_TRUE(WaitUntil([&] {
    for (Window w : ShownWindowsOf(program))
      if (x_->TransientFor(w) == mainWindow && x_->Name(w).rfind("Import", 0) == 0) importWindow = w;
    return (importWindow != 0 && x_->Active() == importWindow) || !Runs(program);
  }) && importWindow) << "no import window for the picture; " << DescribeWindowsOf(program);
  ASSERT_TRUE(ClickOK(importWindow)) << "OK did not answer the import window";
  ASSERT_TRUE(WaitUntil([&] { return x_->Active() == mainWindow; })) << "active: " << x_->Name(x_->Active());
  const std::vector<Window> before = ShownWindowsOf(program);
  ASSERT_TRUE(ChooseNewMapFromTheMapsPageMenu(mainWindow));
  // A new window of the program's, in front of the main window with the keys.
  Window dialog = 0;
  ASSERT_TRUE(WaitUntil([&] {
    const Window active = x_->Active();
    const std::vector<Window> shown = ShownWindowsOf(program);
    if (std::find(before.begin(), before.end(), active) == before.end() &&
        std::find(shown.begin(), shown.end(), active) != shown.end() && x_->FocusWithin(active))
      dialog = active;
    return dialog != 0;
  })) << "New Map opened no window with the keys; " << DescribeWindowsOf(program);
  EXPECT_EQ(x_->Name(dialog), "Create New Image Map");
  EXPECT_EQ(x_->TransientFor(dialog), mainWindow);
  // The name field has the keys, the proposed name selected: the typed name replaces it.
  ASSERT_TRUE(x_->TypeText("tiles.png"));
  ASSERT_TRUE(ClickOK(dialog)) << "OK did not answer the new map's window";
  ASSERT_TRUE(WaitUntil([&] { return x_->Active() == mainWindow; })) << "active: " << x_->Name(x_->Active());
  // Saved through File > Save Project As... and the save dialog: the path typed, Return.
  const fs::path project = root_ / "documents" / "new-map.ternvale";
  ASSERT_TRUE(ChooseFromFileMenu(mainWindow, kSaveAsRow));
  ASSERT_TRUE(SaveThroughTheDialog(program, project)) << DescribeWindowsOf(program);
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(project).find("tiles.png") != std::string::npos; }))
      << "the saved project names no map tiles.png";
  ASSERT_TRUE(WaitUntil([&] { return x_->Active() == mainWindow; })) << "active: " << x_->Name(x_->Active());
  const Result r = QuitThroughTheExitQuestion(program, mainWindow);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The wheel over the canvas with "Size" ticked in the Mouse Wheel options:
// each step changes the current brush's size, which the message line and the
// tool page's Size row show.
TEST_F(WindowManagerTest, TheWheelVariesTheBrushSizeWhenSizeIsTicked) {
  ASSERT_TRUE(x_->HasInput()) << "the X server has no XTest extension";
  const std::string mesh = QTV_TestDataFile("/models/spot/spot_triangulated.obj");
  const Process program = StartScript(std::string(kPressImportOK) + "tool Paint Brush\naction SetMouseWheelVarySize 1\n"
                                      "waitsettled\ntoolrows\nxwindows\nreport wheel-ready\nwaitfor " + Trigger("wheeled") +
                                      "\nwaitsettled\ntoolrows\nreport wheel-done\n",
                                      {mesh});
  ASSERT_TRUE(WaitForOutput(program, "wheel-ready")) << ReadFile(program.err);
  const std::vector<Window> mains = NamedWindows(program, "Ternvale ready", "main window");
  ASSERT_EQ(mains.size(), 1u) << ReadFile(program.out);
  const auto [left, top] = x_->ScreenPosition(mains[0]);
  const XServer::Geometry frame = x_->GeometryOf(mains[0]);
  x_->Wheel(left + frame.width * 2 / 5, top + frame.height * 2 / 5, true, 3);
  // One message a step, each with the larger size (in percent).
  std::vector<int> sizes;
  EXPECT_TRUE(WaitUntil([&] {
    sizes.clear();
    const std::string out = ReadFile(program.out);
    const std::string line = "Message: Paint Brush - Size - ";
    for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
      sizes.push_back(std::atoi(out.c_str() + at + line.size()));
    return sizes.size() >= 3;
  })) << ReadFile(program.out);
  ASSERT_EQ(sizes.size(), 3u) << ReadFile(program.out);
  EXPECT_LT(10, sizes[0]) << "the Paint Brush starts at size 10";
  EXPECT_LT(sizes[0], sizes[1]);
  EXPECT_LT(sizes[1], sizes[2]);
  Pull("wheeled");
  ASSERT_TRUE(WaitForOutput(program, "wheel-done"));
  Pull("close");
  const Result r = Wait(program);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// An export cancelled by closing its window gives the keys back to the canvas:
// a hotkey works at once, without opening a menu first (Space collapses the
// side panels).
TEST_F(WindowManagerTest, ACancelledExportGivesTheKeysBackToTheCanvas) {
  Window mainWindow = 0;
  const Process program = StartPlainly({}, mainWindow);
  ASSERT_NE(mainWindow, 0u) << "no main window: " << ReadFile(program.err);
  ASSERT_TRUE(StartingPanelsShown(program, mainWindow)) << "the program's panels did not all come up; "
                                                        << DescribeWindowsOf(program);
  ASSERT_TRUE(ClickTheCanvas(mainWindow)) << "the main window did not get the keys";
  const std::vector<Window> before = ShownWindowsOf(program);
  ASSERT_TRUE(ChooseFromFileMenu(mainWindow, kExportRow)) << "the File menu did not open and close";
  // The export window: a new window of the program's, with the keys (the
  // canvas's overlays may show beside it).
  std::vector<Window> exports;
  ASSERT_TRUE(WaitUntil([&] {
    const Window active = x_->Active();
    const std::vector<Window> shown = ShownWindowsOf(program);
    if (std::find(before.begin(), before.end(), active) == before.end() &&
        std::find(shown.begin(), shown.end(), active) != shown.end())
      exports = {active};
    return !exports.empty();
  })) << "File > Export... showed no window with the keys";
  x_->RequestClose(exports[0]);
  ASSERT_TRUE(WaitUntil([&] { return !x_->GeometryOf(exports[0]).viewable; }));
  EXPECT_TRUE(WaitUntil([&] { return x_->Active() == mainWindow; }));
  ASSERT_TRUE(TypeHotkey({XK_space}));
  EXPECT_TRUE(PanelArrowsShown(program, mainWindow, before)) << "Space did not reach the canvas; " << DescribeWindowsOf(program);
  const Result r = QuitThroughTheExitQuestion(program, mainWindow);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Where the window manager placed the frame, and after it resized and then
// maximised it: the viewports the program reports are where the canvas shows
// them, and each shows the mesh where its camera puts it and nothing else
// outside it (no strip of the frame's earlier layout left over the canvas),
// in one viewport and in four.
TEST_F(WindowManagerTest, ViewportsShowTheMeshWhereTheirCamerasPutItAfterTheManagerResizesTheFrame) {
  ASSERT_TRUE(fs::is_regular_file(SpotMesh())) << SpotMesh();
  const ObjMesh spot = ReadObj(SpotMesh());
  const char* const steps[] = {"placed", "resized", "maximised"};
  for (const char* layout : {"", "action ChangeViewportSetup_FourViewports\n"}) {
    SCOPED_TRACE(*layout ? "four viewports" : "one viewport");
    std::string script = "xwindows\nreport listed\n" + std::string(layout) + kPressImportOK;
    for (const char* step : steps)
      script += "waitfor laidout\nwaitsettled\nviewports\nreport " + std::string(step) + "\nwaitfile " + Trigger(step) + "\n";
    for (const char* step : steps) fs::remove(Trigger(step));
    const Process program = StartScript(script, {SpotMesh()});
    ASSERT_TRUE(WaitForOutput(program, "listed")) << ReadFile(program.err);
    const std::vector<Window> frames = NamedWindows(program, "Ternvale ready", "main window");
    ASSERT_EQ(frames.size(), 1u) << ReadFile(program.out);
    std::pair<int, int> canvasBefore;
    for (size_t n = 0; n < std::size(steps); ++n) {
      const char* step = steps[n];
      SCOPED_TRACE(step);
      ASSERT_TRUE(WaitForOutput(program, std::string("] ") + step + "\n")) << ReadFile(program.out) << ReadFile(program.err);
      const Screenshot shot = TakeScreenshot();
      ASSERT_GT(shot.width, 0) << "the display could not be read";
      // This step's report: the lines after the step before it.
      const std::string all = ReadFile(program.out);
      const size_t from = n == 0 ? 0 : all.find(std::string("] ") + steps[n - 1] + "\n");
      ASSERT_NE(from, std::string::npos) << all;
      const std::string out = all.substr(from);
      const CanvasReport report = ParseCanvasReport(out);
      ASSERT_FALSE(report.viewports.empty()) << out;
      // The canvas follows the frame's new size.
      std::pair<int, int> canvas;
      if (const size_t at = out.find("Canvas at "); at != std::string::npos) {
        std::istringstream in(out.substr(at + 10));
        int x = 0, y = 0;
        std::string word;
        in >> x >> y >> word >> canvas.first >> canvas.second;
      }
      if (n > 0) { EXPECT_NE(canvas, canvasBefore) << out; }
      canvasBefore = canvas;
      int inside = 0;
      for (size_t i = 0; i < report.viewports.size(); ++i) {
        SCOPED_TRACE("viewport " + std::to_string(i));
        const ViewportReport& view = report.viewports[i];
        ASSERT_TRUE(view.width > 20 && view.height > 20 && view.x >= 0 && view.y >= 0 &&
                    view.x + view.width <= shot.width && view.y + view.height <= shot.height)
            << view.x << "," << view.y << " " << view.width << "x" << view.height;
        const Comparison c = CompareWithOutline(shot, view, Silhouette(spot, view), report.windowsOver, 2);
        inside += c.inside;
        EXPECT_EQ(c.insideAsBackground, 0) << "of " << c.inside << " pixels inside the outline\n" << out;
        EXPECT_EQ(c.outsideNotBackground, 0) << "of " << c.outside << " pixels outside the outline, first at "
                                             << c.firstStray << "\n" << out;
      }
      // (A viewport may lie under the side panels; the mesh shows in the others.)
      EXPECT_GT(inside, 1000);
      const XServer::Geometry before = x_->GeometryOf(frames[0]);
      if (n == 0) x_->RequestSize(frames[0], before.width * 3 / 4, before.height * 3 / 4);
      if (n == 1) x_->RequestMaximise(frames[0]);
      // The manager has done it once the frame has another size.
      if (n + 1 < std::size(steps)) {
        EXPECT_TRUE(WaitUntil([&] {
          const XServer::Geometry now = x_->GeometryOf(frames[0]);
          return now.width != before.width || now.height != before.height;
        })) << "the window manager did not resize the frame"; }
      Pull(step);
    }
    Pull("close");
    const Result r = Wait(program);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
}

}  // namespace
}  // namespace ternvale_program
