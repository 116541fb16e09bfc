// The default hotkeys pressed on the X server's keyboard (the XTest
// extension), as a user types them into the running program: the canvas
// clicked first so that it has the focus, then each binding pressed and
// released with its modifiers, and the bound action's report awaited in the
// program's output. Once on the bare X server and once under a window manager
// (Debian's openbox, started for the test when none runs).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "program_window.h"
// After the program's window helpers, which bring in Xlib.
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace ternvale_program;

constexpr int kShift = 1, kCtrl = 2, kAlt = 4;
// Each awaited report gets this long; a guard against a stuck run, not a measure.
constexpr auto kReportLimit = std::chrono::seconds(30);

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

// The X server's keyboard and pointer, driven through XTest.
class FakeInput {
 public:
  FakeInput() : display_(XOpenDisplay(nullptr)) {}
  ~FakeInput() {
    if (display_) XCloseDisplay(display_);
  }
  bool Usable() {
    int event = 0, error = 0, major = 0, minor = 0;
    return display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
  }
  void Click(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
  // The key pressed and released between the modifiers' presses and releases,
  // as a typist's quick combination comes.
  bool Press(KeySym key, int modifiers) {
    const KeyCode code = XKeysymToKeycode(display_, key);
    if (!code) return false;
    std::vector<KeyCode> held;
    for (const auto& [bit, sym] : {std::pair{kCtrl, XK_Control_L}, std::pair{kShift, XK_Shift_L}, std::pair{kAlt, XK_Alt_L}})
      if (modifiers & bit) held.push_back(XKeysymToKeycode(display_, sym));
    for (KeyCode m : held) XTestFakeKeyEvent(display_, m, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    for (auto m = held.rbegin(); m != held.rend(); ++m) XTestFakeKeyEvent(display_, *m, False, CurrentTime);
    XSync(display_, False);
    return true;
  }
  // The window with the X server's keyboard focus and the top-level window under the pointer.
  Window Focus() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    return focus;
  }
  // Whether the keyboard focus is `top` or one of its windows (under a window
  // manager the top-level window under the pointer is the manager's frame).
  bool FocusWithin(Window top) {
    for (Window w = Focus(); w > PointerRoot;) {
      if (w == top) return true;
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display_, w, &root, &parent, &children, &count)) return false;
      if (children) XFree(children);
      if (parent == root) return false;
      w = parent;
    }
    return false;
  }
  // Whether a window manager that follows the desktop conventions runs.
  bool HasWindowManager() {
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return found;
  }
  Window UnderPointer() {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return child;
  }

 private:
  Display* display_;
};

class HotkeysProgramTest : public ProgramTest {
 protected:
  // Waits until `done` holds for the program's output or the program ended.
  template <class Condition>
  bool WaitForOutput(const Process& p, Condition done, std::chrono::seconds limit = kReportLimit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (done(ReadFile(p.out))) return true;
      int status = 0;
      if (waitpid(p.pid, &status, WNOHANG) != 0) return done(ReadFile(p.out));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  template <class Condition>
  static bool WaitUntil(Condition done) {
    const auto until = std::chrono::steady_clock::now() + kReportLimit;
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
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
  std::string StartWindowManager(FakeInput& input) {
    if (input.HasWindowManager()) return "";
    std::string why;
    manager_ = StartOpenbox(root_, why);
    if (!manager_) return why;
    if (!WaitUntil([&] { return input.HasWindowManager() || waitpid(manager_, nullptr, WNOHANG) != 0; }) ||
        !input.HasWindowManager())
      return "the window manager openbox could not be started: " + ReadFile(root_ / "openbox.log");
    return "";
  }
  void PressEveryBinding(FakeInput& input);

  pid_t manager_ = -1;
};

void HotkeysProgramTest::PressEveryBinding(FakeInput& input) {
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
  input.Click(x, y);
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
    // repeat gate (50 ms) count as one.
    std::this_thread::sleep_until(lastReport + std::chrono::milliseconds(150));
    ASSERT_TRUE(input.Press(b.key, b.modifiers)) << "the X server's keyboard has no such key";
    EXPECT_TRUE(WaitForOutput(program, [&](const std::string& o) { return Count(o, ran) > before; }))
        << b.name << " did not run " << b.action << ", X focus 0x" << std::hex << input.Focus() << std::dec << "\n"
        << ReadFile(program.out);
    lastReport = std::chrono::steady_clock::now();
  }
  // The exit asks first; the box's answer (Yes) ends the program.
  const Binding& exit = Bindings().back();
  std::this_thread::sleep_until(lastReport + std::chrono::milliseconds(150));
  ASSERT_TRUE(input.Press(exit.key, exit.modifiers));
  const Result r = Wait(program);
  EXPECT_NE(r.err.find("Box [Confirm...]: Are you sure that you want to exit the program?"), std::string::npos)
      << exit.name << " did not ask to exit\n" << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find(" unknown\n"), std::string::npos) << r.out;
}

TEST_F(HotkeysProgramTest, EveryDefaultBindingPressedOnTheCanvasRunsItsAction) {
  REQUIRE_DISPLAY();
  FakeInput input;
  ASSERT_TRUE(input.Usable()) << "the X server has no XTest extension";
  PressEveryBinding(input);
}

// The window manager stacks and activates the windows the program shows and
// hides (the menu frame, the panel holders, the file windows).
TEST_F(HotkeysProgramTest, EveryDefaultBindingPressedUnderAWindowManagerRunsItsAction) {
  REQUIRE_DISPLAY();
  FakeInput input;
  ASSERT_TRUE(input.Usable()) << "the X server has no XTest extension";
  if (const std::string why = StartWindowManager(input); !why.empty()) GTEST_SKIP() << why;
  PressEveryBinding(input);
}

}  // namespace
