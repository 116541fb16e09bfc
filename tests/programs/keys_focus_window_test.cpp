// Where the keys and the wheel go in the program as a user starts it (no
// test variables), under a window manager (Debian's openbox, started on the
// test display when none runs), driven by keys, clicks and wheel steps on the
// X server (XTest) and read from outside: the window manager's lists, the
// screen and the project saved through the save dialog. A key typed into a
// text field is text there and no hotkey (Space in the new map's name); the
// same key with the canvas focused is its hotkey (Space collapses the side
// panels), after modifiers pressed and let go alone, and held past the
// keyboard's repeat delay it acts once; a key pressed while a mouse button
// is held in a viewport (the middle one, turning the view) is no hotkey,
// however soon after the press it comes, also while the press only makes the
// viewport the current one; the
// wheel over the canvas reaches it (it zooms the view) while a panel's text
// field has the focus; a field of the tool page typed into just after an
// import keeps the keys while the pointer passes over the canvas.
#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
#include "qtv_test_data.h"
// Last: Xlib's macros would clash with the engine's names.
#include "window_manager.h"

namespace ternvale_program {
namespace {

// How long a held key stays down: well past the X server's repeat delay
// (660 ms), so that the keyboard repeats it many times. What is tested is
// what the held key does, so the hold is the input, not a wait for the program.
constexpr auto kHeldKey = std::chrono::milliseconds(1500);

class KeysFocusWindowTest : public WindowManagerProgramTest {
 protected:
  // Starts the program with the file, answers its import window with OK and
  // the question that may follow it (Spot's UVs, out of their range, are
  // wrapped: Yes); true once the main window has the keys again.
  bool StartWithImport(const std::string& file, Process& program, Window& mainWindow, bool question) {
    program = StartPlainly({file}, mainWindow);
    if (!mainWindow) {
      ADD_FAILURE() << "no main window: " << ReadFile(program.err);
      return false;
    }
    const Window importWindow = WaitForImportWindow(program, mainWindow);
    if (!importWindow || !ClickOK(importWindow)) {
      ADD_FAILURE() << "the import window did not show or OK did not answer it; " << DescribeWindowsOf(program);
      return false;
    }
    if (question && !AnswerYes(program)) {
      ADD_FAILURE() << "no question after the import; " << DescribeWindowsOf(program);
      return false;
    }
    return WaitUntil([&] { return x_->Active() == mainWindow; });
  }

  // Whether the side panels show (both) or are collapsed (none, their arrows shown).
  bool PanelsShown(const Process& program, Window mainWindow) { return ShownSidePanels(program, mainWindow) == kSidePanels; }

  // The right side panel: the program's shown window at the main window's
  // right, at least half as tall as it.
  Window RightPanel(const Process& program, Window mainWindow) {
    const int tall = x_->GeometryOf(mainWindow).height / 2;
    const int middle = x_->ScreenPosition(mainWindow).first + x_->GeometryOf(mainWindow).width / 2;
    for (Window w : ShownWindowsOf(program))
      if (w != mainWindow && x_->GeometryOf(w).height >= tall && x_->ScreenPosition(w).first > middle) return w;
    return 0;
  }

  // The dark pixels of Spot on the canvas (the region of the main window
  // between the side panels and above the message lines), from a screenshot.
  int SpotPixels(Window mainWindow) {
    const Screenshot shot = TakeScreenshot();
    const auto [left, top] = x_->ScreenPosition(mainWindow);
    const XServer::Geometry g = x_->GeometryOf(mainWindow);
    int dark = 0;
    for (int y = std::max(0, top + g.height / 10); y < std::min(shot.height, top + g.height * 4 / 5); ++y)
      for (int x = std::max(0, left + g.width / 10); x < std::min(shot.width, left + g.width * 7 / 10); ++x) {
        const auto& c = shot.At(x, y);
        dark += std::max({c[0], c[1], c[2]}) < 100;
      }
    return dark;
  }
  // The canvas's picture (the region SpotPixels counts), from a screenshot.
  std::vector<std::array<unsigned char, 3>> CanvasPicture(Window mainWindow) {
    const Screenshot shot = TakeScreenshot();
    const auto [left, top] = x_->ScreenPosition(mainWindow);
    const XServer::Geometry g = x_->GeometryOf(mainWindow);
    std::vector<std::array<unsigned char, 3>> out;
    for (int y = std::max(0, top + g.height / 10); y < std::min(shot.height, top + g.height * 4 / 5); ++y)
      for (int x = std::max(0, left + g.width / 10); x < std::min(shot.width, left + g.width * 7 / 10); ++x)
        out.push_back(shot.At(x, y));
    return out;
  }
  // The pixels that differ between two pictures of the canvas.
  static size_t Differences(const std::vector<std::array<unsigned char, 3>>& a,
                            const std::vector<std::array<unsigned char, 3>>& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
  }
  // Spot turned by a drag: thousands of its pixels differ.
  static constexpr size_t kTurned = 2000;

  // Ctrl+O typed as a hotkey and the file window it opens cancelled with
  // Escape: once the window is up, the keys typed before it were taken. The
  // side panels that showed meanwhile (the file window, as tall as a panel,
  // is not one), or -1 when no file window came or Escape did not cancel it.
  int PanelsShownOnceTheKeysWereTaken(const Process& program, Window mainWindow) {
    const std::vector<Window> shown = ShownWindowsOf(program);
    if (!TypeHotkey({XK_Control_L, XK_o})) return -1;
    Window file = 0;
    if (!WaitUntil([&] {
          const Window active = x_->Active();
          if (std::find(shown.begin(), shown.end(), active) == shown.end() && x_->TransientFor(active) == mainWindow)
            file = active;
          return file != 0;
        })) {
      ADD_FAILURE() << "Ctrl+O opened no window in front of the main window; " << DescribeWindowsOf(program);
      return -1;
    }
    const int tall = x_->GeometryOf(mainWindow).height / 2;
    int panels = 0;
    for (Window w : ShownWindowsOf(program)) panels += w != mainWindow && w != file && x_->GeometryOf(w).height >= tall;
    if (!TypeHotkey({XK_Escape}) ||
        !WaitUntil([&] { return !x_->GeometryOf(file).viewable && x_->Active() == mainWindow; })) {
      ADD_FAILURE() << "Escape did not cancel the file window; " << DescribeWindowsOf(program);
      return -1;
    }
    return panels;
  }

  // The Picker's page of the right panel: the Mouse Wheel options open under
  // their arrow, with Sensitivity and, below it, the box of Zoom (offsets
  // from the panel's corner).
  static constexpr int kWheelArrowX = 16, kWheelArrowY = 275;
  static constexpr int kZoomBoxX = 19, kZoomBoxY = 358;
  static constexpr int kSensitivityX = 227, kSensitivityY = 312;
  // Whether the box of Zoom shows (white) once the options are open, or
  // ticked (holding the blue tick), on the page's dark ground (the row above
  // it): a page not drawn yet is light all over.
  bool ZoomBoxShows(Window panel, bool ticked) {
    const auto [panelLeft, panelTop] = x_->ScreenPosition(panel);
    const int zoomX = panelLeft + kZoomBoxX, zoomY = panelTop + kZoomBoxY;
    const Screenshot shot = TakeScreenshot();
    int found = 0, ground = 0;
    for (int y = zoomY - 5; y <= zoomY + 5; ++y)
      for (int x = zoomX - 5; x <= zoomX + 5; ++x) {
        const auto& c = shot.At(x, y);
        found += ticked ? c[2] > 180 && c[0] < 120 : std::min({c[0], c[1], c[2]}) > 230;
      }
    for (int y = zoomY - 14; y <= zoomY - 10; ++y)
      for (int x = zoomX - 5; x <= zoomX + 40; ++x) {
        const auto& c = shot.At(x, y);
        ground += std::max({c[0], c[1], c[2]}) < 150;
      }
    return found >= 10 && ground >= 10;
  }
  // Whether the Sensitivity field shows the keyboard focus: the blue ring
  // around it (and the blue of its selected text).
  bool SensitivityFocused(Window panel) {
    const auto [panelLeft, panelTop] = x_->ScreenPosition(panel);
    const int fieldX = panelLeft + kSensitivityX, fieldY = panelTop + kSensitivityY;
    const Screenshot shot = TakeScreenshot();
    int blue = 0;
    for (int y = fieldY - 14; y <= fieldY + 14; ++y)
      for (int x = fieldX - 45; x <= fieldX + 40; ++x) {
        const auto& c = shot.At(x, y);
        blue += c[2] > 180 && c[0] < 120;
      }
    return blue >= 40;
  }
  // The Mouse Wheel options opened by a click on their arrow (made again
  // while they stay closed); true once they show.
  bool OpenTheMouseWheelOptions(Window panel) {
    const auto [panelLeft, panelTop] = x_->ScreenPosition(panel);
    const int arrowX = panelLeft + kWheelArrowX, arrowY = panelTop + kWheelArrowY;
    return RepeatUntil([&] { x_->Click(arrowX, arrowY); },
                       [&] { return ZoomBoxShows(panel, false) || ZoomBoxShows(panel, true); });
  }

  // Spot's pixels once the canvas shows the same twice in a row (drawn and at rest).
  int SettledSpotPixels(Window mainWindow) {
    int last = -1, now = -1;
    WaitUntil([&] {
      last = now;
      now = SpotPixels(mainWindow);
      return now > 0 && now == last;
    });
    return now;
  }
};

// Space typed into the new map's name field is a space of the name, and the
// side panels stay; Space with the canvas focused collapses them. Shift,
// Ctrl and Alt pressed and let go alone leave the next Space a plain one,
// and Space held down past the keyboard's repeat delay collapses the panels
// once: they do not come back while it is held, and the next press brings
// them back.
TEST_F(KeysFocusWindowTest, AKeyTypedInATextFieldIsTextThereAndElsewhereItIsItsHotkey) {
  ASSERT_TRUE(x_->HasInput()) << "the X server has no XTest extension";
  // A picture named at the start is imported as a map; the maps page shows.
  Process program;
  Window mainWindow = 0;
  ASSERT_TRUE(StartWithImport(QTV_TestDataFile("/models/spot/spot_texture.png"), program, mainWindow, false));
  ASSERT_TRUE(SidePanelsShown(program, mainWindow)) << DescribeWindowsOf(program);
  const std::vector<Window> before = ShownWindowsOf(program);
  ASSERT_TRUE(ChooseNewMapFromTheMapsPageMenu(mainWindow));
  const Window dialog = TheMomentANewWindowHasTheKeys(program, before);
  ASSERT_NE(dialog, 0u) << "New Map opened no window with the keys; " << DescribeWindowsOf(program);
  ASSERT_EQ(x_->Name(dialog), "Create New Image Map");
  // The proposed name is selected in the field with the keys: the typed one replaces it.
  ASSERT_TRUE(x_->TypeText("typed space.png"));
  ASSERT_TRUE(ClickOK(dialog)) << "OK did not answer the new map's window";
  ASSERT_TRUE(WaitUntil([&] { return x_->Active() == mainWindow; })) << "active: " << x_->Name(x_->Active());
  EXPECT_TRUE(PanelsShown(program, mainWindow)) << "Space typed in the name collapsed the side panels; "
                                                << DescribeWindowsOf(program);

  // The canvas focused: Space is its hotkey. (Had the Space typed in the
  // name collapsed the panels, this one would bring them back.)
  ASSERT_TRUE(ClickTheCanvas(mainWindow)) << "the main window did not get the keys";
  for (const KeySym modifier : {XK_Shift_L, XK_Control_L, XK_Alt_L}) ASSERT_TRUE(TypeHotkey({modifier}));
  const std::vector<Window> shown = ShownWindowsOf(program);
  std::this_thread::sleep_until(lastHotkey_ + kKeyPace);
  ASSERT_TRUE(x_->KeyDown(XK_space));
  // Watched while held and until the panels are collapsed: once gone, they stay gone.
  bool collapsed = false, back = false;
  const auto look = [&] {
    const size_t panels = ShownSidePanels(program, mainWindow);
    collapsed = collapsed || panels == 0;
    back = back || (collapsed && panels == kSidePanels);
  };
  for (const auto until = std::chrono::steady_clock::now() + kHeldKey; std::chrono::steady_clock::now() < until;) look();
  ASSERT_TRUE(x_->KeyUp(XK_space));
  lastHotkey_ = std::chrono::steady_clock::now();
  EXPECT_TRUE(PanelArrowsShown(program, mainWindow, shown))
      << "Space, held with the canvas focused, did not collapse the side panels; " << DescribeWindowsOf(program);
  look();
  EXPECT_FALSE(back) << "the held Space brought the side panels back: its repeats acted";
  // Pressed again, Space brings them back: the held one's repeats left
  // nothing behind.
  ASSERT_TRUE(TypeHotkey({XK_space}));
  EXPECT_TRUE(SidePanelsShown(program, mainWindow)) << "Space did not bring the side panels back; " << DescribeWindowsOf(program);

  // The map made carries the name with its space.
  const fs::path project = root_ / "documents" / "keys.ternvale";
  ASSERT_TRUE(SaveProjectAs(program, mainWindow, project)) << DescribeWindowsOf(program);
  EXPECT_NE(ReadFile(project).find("\tName\ttyped space.png\n"), std::string::npos)
      << "the saved project names no map typed space.png";
  const Result r = QuitThroughTheExitQuestion(program, mainWindow);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Space pressed while the middle button is held on the canvas, turning the
// view, does not collapse the side panels; pressed once the button is up, it
// does (had the first collapsed them, the second would bring them back).
// Ctrl+O then opens the file window: once it is up, both presses of Space
// were taken, and the panels are collapsed.
TEST_F(KeysFocusWindowTest, AKeyPressedWhileAButtonIsHeldInAViewportIsNoHotkey) {
  ASSERT_TRUE(x_->HasInput()) << "the X server has no XTest extension";
  Process program;
  Window mainWindow = 0;
  ASSERT_TRUE(StartWithImport(SpotMesh(), program, mainWindow, true));
  ASSERT_TRUE(SidePanelsShown(program, mainWindow)) << DescribeWindowsOf(program);
  const auto [left, top] = x_->ScreenPosition(mainWindow);
  const XServer::Geometry g = x_->GeometryOf(mainWindow);
  const int x0 = left + g.width * 2 / 5, y0 = top + g.height / 2;
  // A drag with the middle button held turns the view: Spot's picture
  // changes. The first press into a viewport only makes it the current one:
  // a drag that turned nothing is made again.
  const auto turn = [&](int from, int to) {
    for (int x = from; from < to ? x <= to : x >= to; x += from < to ? 10 : -10) {
      x_->MoveTo(x, y0);
      std::this_thread::sleep_for(kDragStep);
    }
  };
  ASSERT_TRUE(x_->MoveTo(x0, y0));
  std::vector<std::array<unsigned char, 3>> still = CanvasPicture(mainWindow);
  ASSERT_TRUE(RepeatUntil([&] {
    still = CanvasPicture(mainWindow);
    x_->ButtonDown(x0, y0, 2);
    turn(x0, x0 + 120);
    x_->ButtonUp(2);
  }, [&] { return Differences(still, CanvasPicture(mainWindow)) > kTurned; })) << "a middle drag did not turn the view";
  // Held again, turning the view (the press was taken as one), and Space
  // pressed meanwhile, at a hand's pace.
  still = CanvasPicture(mainWindow);
  ASSERT_TRUE(x_->ButtonDown(x0 + 120, y0, 2));
  turn(x0 + 120, x0);
  ASSERT_TRUE(WaitUntil([&] { return Differences(still, CanvasPicture(mainWindow)) > kTurned; }))
      << "the held middle button did not turn the view";
  ASSERT_TRUE(TypeHotkey({XK_space}));
  std::this_thread::sleep_until(lastHotkey_ + kKeyPace);
  ASSERT_TRUE(x_->ButtonUp(2));
  lastHotkey_ = std::chrono::steady_clock::now();
  ASSERT_TRUE(TypeHotkey({XK_space}));
  EXPECT_EQ(PanelsShownOnceTheKeysWereTaken(program, mainWindow), 0)
      << "the side panels show after the Space pressed with the button held and the one after it; "
      << DescribeWindowsOf(program);
  const Result r = QuitThroughTheExitQuestion(program, mainWindow);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Space pressed straight after a press into a viewport, the button still
// held, is no hotkey however soon it comes: before the program has taken the
// press in, while the press only makes the viewport the current one (the
// first into another viewport of the four that Ctrl+Space shows), and while
// the click just before it is still making the viewport current. The side
// panels stay after each round; Ctrl+O's file window shows that the round's
// keys were taken.
TEST_F(KeysFocusWindowTest, AKeyPressedStraightAfterAPressIntoAViewportIsNoHotkey) {
  ASSERT_TRUE(x_->HasInput()) << "the X server has no XTest extension";
  Process program;
  Window mainWindow = 0;
  ASSERT_TRUE(StartWithImport(SpotMesh(), program, mainWindow, true));
  ASSERT_TRUE(SidePanelsShown(program, mainWindow)) << DescribeWindowsOf(program);
  // Plain copies: a lambda below takes them (a structured binding cannot be
  // captured by every compiler this builds with).
  const auto [windowLeft, windowTop] = x_->ScreenPosition(mainWindow);
  const int left = windowLeft, top = windowTop;
  const XServer::Geometry g = x_->GeometryOf(mainWindow);
  // Points of the main window, in hundredths of its size: the one view at
  // the start, then with four shown the Front view (the large one) and the
  // Top and Left views (the upper two of the column at the left).
  struct Round {
    const char* view;
    int x, y;
    unsigned button;
    bool clickFirst;  // a click of the same button just before the press
  };
  constexpr Round kOneView[] = {{"the one view", 40, 50, 2, false}, {"the one view", 40, 50, 1, false},
                                {"the one view", 40, 50, 2, true},  {"the one view", 40, 50, 1, true}};
  constexpr Round kFourViews[] = {{"Top", 15, 24, 1, false},
                                  {"Left", 15, 54, 2, false},
                                  {"Top", 15, 24, 1, true},
                                  {"Front", 50, 47, 2, true}};
  const auto play = [&](const Round& round) {
    SCOPED_TRACE(std::string(round.view) + ", button " + std::to_string(round.button) +
                 (round.clickFirst ? " after a click" : ""));
    const int x = left + g.width * round.x / 100, y = top + g.height * round.y / 100;
    ASSERT_TRUE(x_->MoveTo(x, y));
    if (round.clickFirst) {
      ASSERT_TRUE(x_->Click(x, y, round.button));
    }
    ASSERT_TRUE(x_->ButtonDown(x, y, round.button));
    ASSERT_TRUE(x_->Type({XK_space}));
    ASSERT_TRUE(x_->ButtonUp(round.button));
    lastHotkey_ = std::chrono::steady_clock::now();
    ASSERT_EQ(PanelsShownOnceTheKeysWereTaken(program, mainWindow), static_cast<int>(kSidePanels))
        << "Space pressed with the button held collapsed the side panels; " << DescribeWindowsOf(program);
  };
  for (const Round& round : kOneView) {
    play(round);
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(TypeHotkey({XK_Control_L, XK_space}));
  ASSERT_EQ(PanelsShownOnceTheKeysWereTaken(program, mainWindow), static_cast<int>(kSidePanels))
      << "Ctrl+Space collapsed the side panels";
  for (const Round& round : kFourViews) {
    play(round);
    if (HasFatalFailure()) return;
  }
  const Result r = QuitThroughTheExitQuestion(program, mainWindow);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// With Zoom ticked in the tool page's Mouse Wheel options and the focus in
// that page's Sensitivity field, wheel steps over the canvas zoom the view:
// Spot's picture grows, and the field keeps the focus.
TEST_F(KeysFocusWindowTest, TheWheelOverTheCanvasReachesItWhileATextFieldHasTheFocus) {
  ASSERT_TRUE(x_->HasInput()) << "the X server has no XTest extension";
  Process program;
  Window mainWindow = 0;
  ASSERT_TRUE(StartWithImport(SpotMesh(), program, mainWindow, true));
  const auto [left, top] = x_->ScreenPosition(mainWindow);
  const XServer::Geometry g = x_->GeometryOf(mainWindow);
  const int canvasX = left + g.width * 2 / 5, canvasY = top + g.height / 2;
  // The pointer over Spot, as a user looks at it first; the canvas at rest.
  ASSERT_TRUE(x_->MoveTo(canvasX, canvasY));
  const int spot = SettledSpotPixels(mainWindow);
  ASSERT_GT(spot, 2000) << "Spot is not drawn on the canvas";
  const Window panel = RightPanel(program, mainWindow);
  ASSERT_NE(panel, 0u) << DescribeWindowsOf(program);
  const auto [panelLeft, panelTop] = x_->ScreenPosition(panel);
  const int zoomX = panelLeft + kZoomBoxX, zoomY = panelTop + kZoomBoxY;
  const int fieldX = panelLeft + kSensitivityX, fieldY = panelTop + kSensitivityY;
  ASSERT_TRUE(OpenTheMouseWheelOptions(panel)) << "the Mouse Wheel options did not open";
  ASSERT_TRUE(RepeatUntil([&] { if (!ZoomBoxShows(panel, true)) x_->Click(zoomX, zoomY); },
                          [&] { return ZoomBoxShows(panel, true); }))
      << "Zoom was not ticked";
  // The field clicked (again while the keys stay elsewhere: a click the page
  // takes while it still lays out its rows may miss it), then wheel steps
  // over the canvas. The program may still give the keys back to the canvas
  // once after the import's last window went (the import's end runs after it
  // showed): a user whose field lost them clicks it again and turns the
  // wheel once more, the other way.
  bool keptTheKeys = false;
  int before = spot, zoomed = spot;
  for (int attempt = 0; attempt < 3 && !keptTheKeys; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    ASSERT_TRUE(RepeatUntil([&] { if (!x_->FocusWithin(panel)) x_->Click(fieldX, fieldY); },
                            [&] { return x_->FocusWithin(panel); }))
        << "the Sensitivity field did not take the keys; active: " << x_->Name(x_->Active());
    before = SettledSpotPixels(mainWindow);
    ASSERT_TRUE(x_->Wheel(canvasX, canvasY, attempt % 2 == 0, 3));
    ASSERT_TRUE(WaitUntil([&] {
      zoomed = SpotPixels(mainWindow);
      return zoomed > before + before / 10 || zoomed < before - before / 10;
    })) << "the wheel over the canvas did not zoom it: Spot covers " << zoomed << " pixels, " << before << " before";
    keptTheKeys = x_->FocusWithin(panel);
  }
  EXPECT_TRUE(keptTheKeys) << "the field lost the keys at each turn of the wheel over the canvas";
  const Result r = QuitThroughTheExitQuestion(program, mainWindow);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Digits typed into the Mouse Wheel options' Sensitivity field straight
// after an import, the pointer passing over the canvas before each, are the
// field's: the keys stay in the right panel throughout (the X server's focus
// is there at each digit and after), and Return sets the sensitivity they
// make, which the program keeps in its settings.
TEST_F(KeysFocusWindowTest, ATextFieldKeepsTheKeysWhileThePointerPassesOverTheCanvas) {
  ASSERT_TRUE(x_->HasInput()) << "the X server has no XTest extension";
  Process program;
  Window mainWindow = 0;
  ASSERT_TRUE(StartWithImport(SpotMesh(), program, mainWindow, true));
  const auto [left, top] = x_->ScreenPosition(mainWindow);
  const XServer::Geometry g = x_->GeometryOf(mainWindow);
  Window panel = 0;
  ASSERT_TRUE(WaitUntil([&] { return (panel = RightPanel(program, mainWindow)) != 0; })) << DescribeWindowsOf(program);
  ASSERT_TRUE(OpenTheMouseWheelOptions(panel)) << "the Mouse Wheel options did not open";
  const auto [panelLeft, panelTop] = x_->ScreenPosition(panel);
  const int fieldX = panelLeft + kSensitivityX, fieldY = panelTop + kSensitivityY;
  // The field clicked as soon as it shows (again only while it shows no
  // focus: a click the page takes while it still lays out its rows may miss
  // it), its text selected to be typed over.
  ASSERT_TRUE(RepeatUntil([&] { if (!SensitivityFocused(panel)) x_->Click(fieldX, fieldY); },
                          [&] { return SensitivityFocused(panel) && x_->FocusWithin(panel); }))
      << "the Sensitivity field did not take the keys; active: " << x_->Name(x_->Active());
  ASSERT_TRUE(TypeHotkey({XK_Control_L, XK_a}));
  // Before each digit the pointer goes from the field over the canvas and
  // back across it, at a hand's pace.
  const int canvasX = left + g.width * 2 / 5, canvasY = top + g.height / 2;
  const auto passOverTheCanvas = [&] {
    for (int step = 0; step <= 10; ++step) {
      x_->MoveTo(fieldX + (canvasX - fieldX) * step / 10, fieldY + (canvasY - fieldY) * step / 10);
      std::this_thread::sleep_for(kDragStep);
    }
    for (int step = 0; step <= 10; ++step) {
      x_->MoveTo(canvasX + step * 20, canvasY + step * 5);
      std::this_thread::sleep_for(kDragStep);
    }
  };
  std::string lostAt;
  for (const char digit : std::string("37")) {
    passOverTheCanvas();
    if (!x_->FocusWithin(panel) && lostAt.empty()) lostAt = std::string("before ") + digit;
    ASSERT_TRUE(TypeHotkey({static_cast<KeySym>(digit)}));
  }
  passOverTheCanvas();
  if (!x_->FocusWithin(panel) && lostAt.empty()) lostAt = "before Return";
  ASSERT_TRUE(TypeHotkey({XK_Return}));
  EXPECT_EQ(lostAt, "") << "the Sensitivity field lost the keys to "
                        << (x_->FocusWithin(mainWindow) ? "the main window" : "another window");
  const Result r = QuitThroughTheExitQuestion(program, mainWindow);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadFile(SettingsFile()).find("MouseWheelSensitivity\t0.370000\n"), std::string::npos)
      << "the digits typed into the Sensitivity field did not set it";
}

}  // namespace
}  // namespace ternvale_program
