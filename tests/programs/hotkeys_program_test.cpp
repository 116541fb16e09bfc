// The default hotkeys pressed on the X server's keyboard (the XTest
// extension), as a user types them into the running program. The program
// itself under a window manager (Debian's openbox, started for the test when
// none runs): the hotkeys whose effect a user sees, read from the window
// manager's lists (the side panels collapsed and back, the file windows and
// the exit question in front with the keys). The test build, whose reports
// name the action each key ran: every default binding, the canvas clicked
// first so that it has the focus, then each binding pressed and released with
// its modifiers, once on the bare X server and once under a window manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "program_window.h"
// Last: Xlib's macros would clash with the engine's names.
#include "window_manager.h"

namespace {

using namespace ternvale_program;

constexpr int kShift = 1, kCtrl = 2, kAlt = 4;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

struct Binding {
  const char* name;  // as the hotkey list shows it
  KeySym key;
  int modifiers;
  const char* action;
};

// Every default binding. The ones that open windows, close them or end the
// program come last, the exit at the very end (its action ends the program
// once its question is answered, so it has no report of its own); Space and
// Ctrl+Space are pressed twice so that the menu frame and the viewport layout
// are back as they were for the keys after them. F1, F2 and F3 switch tools,
// each rebuilding the tool page of the right panel, one right after the other.
const std::vector<Binding>& Bindings() {
  static const std::vector<Binding> rows = {
      {"ENTER", XK_Return, 0, "EnterPressedForTool"},
      {"keypad ENTER", XK_KP_Enter, 0, "EnterPressedForTool"},
      {"ESCAPE", XK_Escape, 0, "CancelEverything"},
      {"Shift+SPACE", XK_space, kShift, "SetViewportHotSelection"},
      {"Ctrl+SPACE", XK_space, kCtrl, "ToggleMaximizeViewport"},
      {"Ctrl+SPACE again", XK_space, kCtrl, "ToggleMaximizeViewport"},
      {"F1", XK_F1, 0, "ToggleMoveView"},
      {"F2", XK_F2, 0, "ToggleZoomView"},
      {"F3", XK_F3, 0, "ToggleRotateView"},
      {"F5", XK_F5, 0, "RefreshAllViewports"},
      {"Ctrl+UP", XK_Up, kCtrl, "MoveViewport_Up"},
      {"Ctrl+DOWN", XK_Down, kCtrl, "MoveViewport_Down"},
      {"Ctrl+LEFT", XK_Left, kCtrl, "MoveViewport_Left"},
      {"Ctrl+RIGHT", XK_Right, kCtrl, "MoveViewport_Right"},
      {"DOWN", XK_Down, 0, "SetViewportToFront"},
      {"UP", XK_Up, 0, "SetViewportToBack"},
      {"LEFT", XK_Left, 0, "SetViewportToLeft"},
      {"RIGHT", XK_Right, 0, "SetViewportToRight"},
      {"Shift+DOWN", XK_Down, kShift, "SetViewportToTop"},
      {"Shift+UP", XK_Up, kShift, "SetViewportToBottom"},
      {"V", XK_v, 0, "SetViewportBrushTile"},
      {"Shift+V", XK_v, kShift, "SetToolToBrushTileSetup"},
      {"R", XK_r, 0, "SetViewportQuickRender"},
      {"Ctrl+A", XK_a, kCtrl, "SelectAll"},
      {"Ctrl+U", XK_u, kCtrl, "SelectNone"},
      {"S", XK_s, 0, "SoftenSelection"},
      {"Shift+S", XK_s, kShift, "SoftenSelection"},
      {"Alt+S", XK_s, kAlt, "SoftenSelection"},
      {"N", XK_n, 0, "HardenSelection"},
      {"Alt+N", XK_n, kAlt, "HardenSelection"},
      {"Ctrl+Z", XK_z, kCtrl, "Undo"},
      {"Ctrl+Shift+Z", XK_z, kCtrl | kShift, "Redo"},
      {"Alt+F1", XK_F1, kAlt, "DummyEvent"},
      {"G", XK_g, 0, "SetViewportShadingOption_UseLighting"},
      {"O", XK_o, 0, "SetViewportShadingOption_WireFrameOverlay"},
      {"Shift+O", XK_o, kShift, "SetViewportShadingOption_VertexOverlay"},
      {"Shift+C", XK_c, kShift, "SwapBrushColors"},
      {"BACKSPACE", XK_BackSpace, 0, "SetCurrentToolToPrevious"},
      {"SPACE", XK_space, 0, "ToggleMenuFrame"},
      {"SPACE again", XK_space, 0, "ToggleMenuFrame"},
      {"Ctrl+F4", XK_F4, kCtrl, "CloseActiveWindow"},
      {"Ctrl+O", XK_o, kCtrl, "LoadProject"},
      {"Ctrl+S", XK_s, kCtrl, "SaveProjectWithPrompt"},
      {"Ctrl+Shift+S", XK_s, kCtrl | kShift, "SaveProjectAs"},
      {"Ctrl+Q", XK_q, kCtrl, "ExitRequested"},
  };
  return rows;
}

// The keys of a binding as the keyboard presses them: its modifiers, then the key.
std::vector<KeySym> KeysOf(const Binding& b) {
  std::vector<KeySym> keys;
  for (const auto& [bit, sym] : {std::pair{kCtrl, XK_Control_L}, std::pair{kShift, XK_Shift_L}, std::pair{kAlt, XK_Alt_L}})
    if (b.modifiers & bit) keys.push_back(sym);
  keys.push_back(b.key);
  return keys;
}

class HotkeysProgramTest : public ProgramTest {
 protected:
  // Waits until `done` holds for the program's output or the program ended.
  template <class Condition>
  bool WaitForOutput(const Process& p, Condition done) {
    bool ended = false;
    WaitUntil([&] {
      ended = waitpid(p.pid, nullptr, WNOHANG) != 0;
      return ended || done(ReadFile(p.out));
    });
    return done(ReadFile(p.out));
  }
  void TearDown() override {
    if (manager_ > 0) {
      kill(manager_, SIGTERM);
      waitpid(manager_, nullptr, 0);
    }
    ProgramTest::TearDown();
  }
  // Starts openbox on the display unless a window manager runs; an empty
  // answer when one runs, else why none could be started.
  std::string StartWindowManager(XServer& input) {
    if (input.HasWindowManager()) return "";
    std::string why;
    manager_ = StartOpenbox(root_, why);
    if (!manager_) return why;
    if (!WaitUntil([&] { return input.HasWindowManager() || waitpid(manager_, nullptr, WNOHANG) != 0; }) ||
        !input.HasWindowManager())
      return "the window manager openbox could not be started: " + ReadFile(root_ / "openbox.log");
    return "";
  }
  void PressEveryBinding(XServer& input);

  pid_t manager_ = -1;
};

void HotkeysProgramTest::PressEveryBinding(XServer& input) {
  const fs::path clicked = root_ / "clicked";
  const fs::path script = root_ / "keys-script.txt";
  std::ofstream(script) << "waitfor laidout 120000\nviewports\nreport canvas-shown\nwaitfor " << clicked.string()
                        << " 120000\nfocused\nreport focus-checked\n";
  // Boxes answered with their default, file windows cancelled.
  const Process program = Start(kBinDir + "/ternvale", {},
                                {{"TERNVALE_TEST_SCRIPT", script.string()},
                                 {"TERNVALE_TEST_AUTOCLOSE", (root_ / "never").string()},
                                 {"TERNVALE_TEST_FILE_ANSWERS", ""}});
  ASSERT_TRUE(WaitForOutput(program, [](const std::string& out) { return out.find("canvas-shown\n") != std::string::npos; }))
      << ReadFile(program.out);

  // A click on a viewport where no panel floats over the canvas, as a user's, gives the canvas the focus.
  const CanvasReport canvas = ParseCanvasReport(ReadFile(program.out));
  ASSERT_FALSE(canvas.viewports.empty()) << ReadFile(program.out);
  int x = -1, y = -1;
  for (const ViewportReport& v : canvas.viewports)
    for (int row = 1; row < 8 && x < 0; ++row)
      for (int column = 1; column < 8 && x < 0; ++column) {
        const int px = v.x + v.width * column / 8, py = v.y + v.height * row / 8;
        if (std::none_of(canvas.windowsOver.begin(), canvas.windowsOver.end(),
                         [&](const Rect& r) { return r.Near(px, py, 4); }))
          x = px, y = py;
      }
  ASSERT_GE(x, 0) << "no viewport pixel clear of the windows over the canvas\n" << ReadFile(program.out);
  ASSERT_TRUE(input.Click(x, y));
  const Window mainWindow = input.UnderPointer();
  ASSERT_TRUE(WaitUntil([&] { return input.FocusWithin(mainWindow); })) << "the click did not give the main window the keyboard";
  std::ofstream(clicked) << "";
  ASSERT_TRUE(WaitForOutput(program, [](const std::string& o) { return o.find("focus-checked\n") != std::string::npos; }));
  // The click leaves the keyboard focus in the main window: on the canvas or
  // parked in the main window's hidden focus widget, where keys are hotkeys.
  const std::string focus = ReadFile(program.out);
  EXPECT_TRUE(focus.find("Focus: the canvas\n") != std::string::npos ||
              focus.find("Focus: the main window\n") != std::string::npos)
      << focus;

  auto lastReport = std::chrono::steady_clock::now();
  for (const Binding& b : Bindings()) {
    SCOPED_TRACE(b.name);
    if (&b == &Bindings().back()) break;
    const std::string ran = std::string("Action ") + b.action + " ran";
    const size_t before = Count(ReadFile(program.out), ran);
    // Keys come at a typist's pace: two presses closer than the hotkeys'
    // repeat gate count as one.
    std::this_thread::sleep_until(lastReport + kKeyPace);
    ASSERT_TRUE(input.Type(KeysOf(b))) << "the X server's keyboard has no such key";
    EXPECT_TRUE(WaitForOutput(program, [&](const std::string& o) { return Count(o, ran) > before; }))
        << b.name << " did not run " << b.action << ", X focus 0x" << std::hex << input.Focus() << std::dec << "\n"
        << ReadFile(program.out);
    lastReport = std::chrono::steady_clock::now();
  }
  // The exit asks first; the box's answer (Yes) ends the program.
  const Binding& exit = Bindings().back();
  std::this_thread::sleep_until(lastReport + kKeyPace);
  ASSERT_TRUE(input.Type(KeysOf(exit)));
  const Result r = Wait(program);
  EXPECT_NE(r.err.find("Box [Confirm...]: Are you sure that you want to exit the program?"), std::string::npos)
      << exit.name << " did not ask to exit\n" << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find(" unknown\n"), std::string::npos) << r.out;
}

TEST_F(HotkeysProgramTest, EveryDefaultBindingPressedOnTheCanvasRunsItsAction) {
  REQUIRE_DISPLAY();
  XServer input;
  ASSERT_TRUE(input.HasInput()) << "the X server has no XTest extension";
  PressEveryBinding(input);
}

// The window manager stacks and activates the windows the program shows and
// hides (the menu frame, the panel holders, the file windows).
TEST_F(HotkeysProgramTest, EveryDefaultBindingPressedUnderAWindowManagerRunsItsAction) {
  REQUIRE_DISPLAY();
  XServer input;
  ASSERT_TRUE(input.HasInput()) << "the X server has no XTest extension";
  if (const std::string why = StartWindowManager(input); !why.empty()) GTEST_SKIP() << why;
  PressEveryBinding(input);
}

// The program itself, as a user starts it, under the window manager: the
// hotkeys whose effect shows in the windows. Space collapses the side panels
// (they go and three arrows show) and brings them back; Ctrl+O, Ctrl+S and
// Ctrl+Shift+S each open their file window in front of the main window with
// the keys, and once it is cancelled from the keyboard (Escape) the keys are
// back with the main window; Ctrl+Q asks before the program ends. One run a
// file window, each from a fresh start (the keys after a cancelled file
// window, in one run, are the next test's).
class HotkeysUnderAWindowManagerTest : public WindowManagerProgramTest {};

TEST_F(HotkeysUnderAWindowManagerTest, TheHotkeysAUserSeesWorkInTheProgramItself) {
  ASSERT_TRUE(x_->HasInput()) << "the X server has no XTest extension";
  const struct {
    const char* what;
    std::vector<KeySym> keys;
    const char* title;
  } fileWindows[] = {
      {"Ctrl+O", {XK_Control_L, XK_o}, "Open"},
      {"Ctrl+S", {XK_Control_L, XK_s}, "Save"},
      {"Ctrl+Shift+S", {XK_Control_L, XK_Shift_L, XK_s}, "Save"},
  };
  for (const auto& f : fileWindows) {
    SCOPED_TRACE(f.what);
    Window mainWindow = 0;
    const Process program = StartPlainly({}, mainWindow);
    ASSERT_NE(mainWindow, 0u) << "no main window: " << ReadFile(program.err);
    ASSERT_TRUE(ClickTheCanvas(mainWindow)) << "the main window did not get the keys";
    const std::vector<Window> before = ShownWindowsOf(program);
    if (&f == &fileWindows[0]) {
      ASSERT_TRUE(TypeHotkey({XK_space}));
      EXPECT_TRUE(PanelArrowsShown(program, mainWindow, before))
          << "Space did not collapse the side panels; " << DescribeWindowsOf(program);
      ASSERT_TRUE(TypeHotkey({XK_space}));
      EXPECT_TRUE(SidePanelsShown(program, mainWindow))
          << "Space did not bring the side panels back; " << DescribeWindowsOf(program);
    }
    const std::vector<Window> shown = ShownWindowsOf(program);
    ASSERT_TRUE(TypeHotkey(f.keys));
    // A new window of the program's, in front of the main window with the keys.
    Window file = 0;
    ASSERT_TRUE(WaitUntil([&] {
      const Window active = x_->Active();
      const std::vector<Window> now = ShownWindowsOf(program);
      if (std::find(shown.begin(), shown.end(), active) == shown.end() &&
          std::find(now.begin(), now.end(), active) != now.end() && x_->TransientFor(active) == mainWindow)
        file = active;
      return file != 0;
    })) << f.what << " opened no window in front of the main window; " << DescribeWindowsOf(program);
    EXPECT_EQ(x_->Name(file), f.title);
    ASSERT_TRUE(TypeHotkey({XK_Escape}));
    EXPECT_TRUE(WaitUntil([&] { return !x_->GeometryOf(file).viewable && x_->Active() == mainWindow; }))
        << "Escape did not cancel the window and give the keys back to the main window; " << DescribeWindowsOf(program);
    const Result r = QuitThroughTheExitQuestion(program, mainWindow);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  // Ctrl+Q: the exit question, answered Yes from the keyboard, ends the program.
  Window mainWindow = 0;
  const Process program = StartPlainly({}, mainWindow);
  ASSERT_NE(mainWindow, 0u) << "no main window: " << ReadFile(program.err);
  ASSERT_TRUE(ClickTheCanvas(mainWindow)) << "the main window did not get the keys";
  ASSERT_TRUE(TypeHotkey({XK_Control_L, XK_q}));
  EXPECT_NE(AnswerYes(program), 0u) << "Ctrl+Q brought no exit question; " << DescribeWindowsOf(program);
  const Result r = Wait(program);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// One program, as a user keeps it open: each file window opened from the
// keyboard and cancelled with Escape, then at once the next hotkey typed in
// the main window acts: Space collapses the side panels or brings them
// back, or the next file window opens (with the same key, Ctrl+S after
// Ctrl+Shift+S, too). The opening key's release goes to the file window,
// never to the main window.
TEST_F(HotkeysUnderAWindowManagerTest, TheFirstHotkeyAfterACancelledFileWindowActs) {
  ASSERT_TRUE(x_->HasInput()) << "the X server has no XTest extension";
  Window mainWindow = 0;
  const Process program = StartPlainly({}, mainWindow);
  ASSERT_NE(mainWindow, 0u) << "no main window: " << ReadFile(program.err);
  ASSERT_TRUE(ClickTheCanvas(mainWindow)) << "the main window did not get the keys";
  const struct {
    const char* what;
    std::vector<KeySym> keys;
    bool thenSpace;  // else the next file window's keys come first
  } fileWindows[] = {
      {"Ctrl+O", {XK_Control_L, XK_o}, true},
      {"Ctrl+S", {XK_Control_L, XK_s}, true},
      {"Ctrl+Shift+S", {XK_Control_L, XK_Shift_L, XK_s}, false},
      {"Ctrl+S after Ctrl+Shift+S", {XK_Control_L, XK_s}, false},
      {"Ctrl+O after Ctrl+S", {XK_Control_L, XK_o}, false},
      {"Ctrl+O after Ctrl+O", {XK_Control_L, XK_o}, true},
  };
  bool collapsed = false;
  for (const auto& f : fileWindows) {
    SCOPED_TRACE(f.what);
    const std::vector<Window> shown = ShownWindowsOf(program);
    ASSERT_TRUE(TypeHotkey(f.keys));
    Window file = 0;
    ASSERT_TRUE(WaitUntil([&] {
      const Window active = x_->Active();
      if (std::find(shown.begin(), shown.end(), active) == shown.end() && x_->TransientFor(active) == mainWindow)
        file = active;
      return file != 0;
    })) << f.what << " opened no window in front of the main window; " << DescribeWindowsOf(program);
    ASSERT_TRUE(TypeHotkey({XK_Escape}));
    ASSERT_TRUE(WaitUntil([&] { return !x_->GeometryOf(file).viewable && x_->Active() == mainWindow; }))
        << "Escape did not cancel the window and give the keys back to the main window; " << DescribeWindowsOf(program);
    if (!f.thenSpace) continue;
    const std::vector<Window> before = ShownWindowsOf(program);
    ASSERT_TRUE(TypeHotkey({XK_space}));
    collapsed = !collapsed;
    if (collapsed)
      ASSERT_TRUE(PanelArrowsShown(program, mainWindow, before))
          << "Space, the first hotkey after the cancelled window, did not collapse the side panels; "
          << DescribeWindowsOf(program);
    else
      ASSERT_TRUE(SidePanelsShown(program, mainWindow))
          << "Space, the first hotkey after the cancelled window, did not bring the side panels back; "
          << DescribeWindowsOf(program);
  }
  const Result r = QuitThroughTheExitQuestion(program, mainWindow);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
