// The X display as the tests see it under a window manager: the few Xlib
// calls they make (libX11, and libXtst for the keyboard and the mouse, loaded
// at run time), a wait for a condition, and the fixture that has a window
// manager run on the display (Debian's openbox, started for the test when
// none runs). Every program test that gives input as a user does takes its
// keys, clicks, drags and wheel steps from XServer, and reads what the window
// manager made of the windows through it.
// Include it last: Xlib's macros would clash with the engine's names.
#pragma once

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <fstream>
#include <functional>
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "program_runner.h"
#include "program_window.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace ternvale_program {

// How long a click holds the button down: input at a hand's pace, not a wait for the program.
constexpr auto kClickHold = std::chrono::milliseconds(40);

// The time between two points of a drag: a hand's pace, not a wait for the program.
constexpr auto kDragStep = std::chrono::milliseconds(15);

// How long a user first waits for a click or a key to show its effect before
// making it again (RepeatUntil); each time again is given twice as long.
constexpr auto kFirstPatience = std::chrono::seconds(5);

// The least time between two presses of one hotkey that a typist leaves: the
// program takes two presses of a key closer than its repeat gate (50 ms) as
// one held key. A hand's pace, not a wait for the program.
constexpr auto kKeyPace = std::chrono::milliseconds(250);

// The few Xlib calls the tests make, looked up once.
class XServer {
 public:
  XServer() {
    lib_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return;
    open_ = reinterpret_cast<decltype(open_)>(dlsym(lib_, "XOpenDisplay"));
    close_ = reinterpret_cast<decltype(close_)>(dlsym(lib_, "XCloseDisplay"));
    atom_ = reinterpret_cast<decltype(atom_)>(dlsym(lib_, "XInternAtom"));
    property_ = reinterpret_cast<decltype(property_)>(dlsym(lib_, "XGetWindowProperty"));
    free_ = reinterpret_cast<decltype(free_)>(dlsym(lib_, "XFree"));
    attributes_ = reinterpret_cast<decltype(attributes_)>(dlsym(lib_, "XGetWindowAttributes"));
    send_ = reinterpret_cast<decltype(send_)>(dlsym(lib_, "XSendEvent"));
    flush_ = reinterpret_cast<decltype(flush_)>(dlsym(lib_, "XFlush"));
    transient_ = reinterpret_cast<decltype(transient_)>(dlsym(lib_, "XGetTransientForHint"));
    handler_ = reinterpret_cast<decltype(handler_)>(dlsym(lib_, "XSetErrorHandler"));
    sync_ = reinterpret_cast<decltype(sync_)>(dlsym(lib_, "XSync"));
    translate_ = reinterpret_cast<decltype(translate_)>(dlsym(lib_, "XTranslateCoordinates"));
    fetchName_ = reinterpret_cast<decltype(fetchName_)>(dlsym(lib_, "XFetchName"));
    keycode_ = reinterpret_cast<decltype(keycode_)>(dlsym(lib_, "XKeysymToKeycode"));
    queryTree_ = reinterpret_cast<decltype(queryTree_)>(dlsym(lib_, "XQueryTree"));
    inputFocus_ = reinterpret_cast<decltype(inputFocus_)>(dlsym(lib_, "XGetInputFocus"));
    queryPointer_ = reinterpret_cast<decltype(queryPointer_)>(dlsym(lib_, "XQueryPointer"));
    selectInput_ = reinterpret_cast<decltype(selectInput_)>(dlsym(lib_, "XSelectInput"));
    pending_ = reinterpret_cast<decltype(pending_)>(dlsym(lib_, "XPending"));
    nextEvent_ = reinterpret_cast<decltype(nextEvent_)>(dlsym(lib_, "XNextEvent"));
    // The keyboard of the tests that type (XTest); the others do without it.
    test_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (test_) {
      fakeKey_ = reinterpret_cast<decltype(fakeKey_)>(dlsym(test_, "XTestFakeKeyEvent"));
      fakeMotion_ = reinterpret_cast<decltype(fakeMotion_)>(dlsym(test_, "XTestFakeMotionEvent"));
      fakeButton_ = reinterpret_cast<decltype(fakeButton_)>(dlsym(test_, "XTestFakeButtonEvent"));
    }
    if (!open_ || !close_ || !atom_ || !property_ || !free_ || !attributes_ || !send_ || !flush_ || !transient_ ||
        !handler_ || !sync_ || !translate_ || !fetchName_ || !keycode_ || !queryTree_ || !inputFocus_ ||
        !queryPointer_ || !selectInput_ || !pending_ || !nextEvent_)
      return;
    // A window that goes away between two questions is no reason to end the test.
    handler_([](Display*, XErrorEvent*) { return 0; });
    Open();
  }
  // Opens the display unless open; whether it is. (A server busy under heavy
  // load may refuse a connection for a moment.)
  bool Open() {
    if (!display_ && handler_) display_ = open_(nullptr);
    return display_ != nullptr;
  }
  ~XServer() {
    if (display_) close_(display_);
    if (test_) dlclose(test_);
    if (lib_) dlclose(lib_);
  }
  bool IsOpen() const { return display_ != nullptr; }
  // Whether the X server takes input as from the keyboard and the mouse (XTest).
  bool HasInput() const { return display_ && fakeKey_ && fakeMotion_ && fakeButton_; }
  Window Root() const { return DefaultRootWindow(display_); }

  // The values of a window-list property (_NET_CLIENT_LIST and the like); empty when none.
  std::vector<Window> Windows(Window window, const char* name) {
    std::vector<Window> out;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    sync_(display_, False);
    if (property_(display_, window, atom_(display_, name, False), 0, 1 << 16, False, AnyPropertyType, &type, &format,
                  &count, &after, &data) == Success &&
        data && format == 32)
      for (unsigned long i = 0; i < count; ++i) out.push_back(reinterpret_cast<unsigned long*>(data)[i]);
    if (data) free_(data);
    return out;
  }
  // A cardinal property (_NET_WM_PID); -1 when none.
  long Cardinal(Window window, const char* name) {
    const std::vector<Window> values = Windows(window, name);
    return values.empty() ? -1 : static_cast<long>(values[0]);
  }
  struct Geometry {
    int width = 0, height = 0;
    bool viewable = false;
  };
  Geometry GeometryOf(Window window) {
    XWindowAttributes a{};
    Geometry g;
    sync_(display_, False);
    if (attributes_(display_, window, &a)) g = {a.width, a.height, a.map_state == IsViewable};
    return g;
  }
  // The window's top-left corner on the screen.
  std::pair<int, int> ScreenPosition(Window window) {
    int x = 0, y = 0;
    Window child = 0;
    sync_(display_, False);
    translate_(display_, window, Root(), 0, 0, &x, &y, &child);
    return {x, y};
  }
  // The window's name as the window manager shows it (_NET_WM_NAME, else WM_NAME).
  std::string Name(Window window) {
    for (const char* property : {"_NET_WM_NAME", "WM_NAME"}) {
      Atom type;
      int format;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      sync_(display_, False);
      std::string name;
      if (property_(display_, window, atom_(display_, property, False), 0, 1024, False, AnyPropertyType, &type, &format,
                    &count, &after, &data) == Success &&
          data && format == 8)
        name.assign(reinterpret_cast<const char*>(data), count);
      if (data) free_(data);
      if (!name.empty()) return name;
    }
    return std::string();
  }
  // The shown windows on the root that no window manager manages (menus,
  // tooltips), bottom to top.
  std::vector<Window> ShownPopups() {
    std::vector<Window> out;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    sync_(display_, False);
    if (queryTree_(display_, Root(), &root, &parent, &children, &count))
      for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        if (attributes_(display_, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
          out.push_back(children[i]);
      }
    if (children) free_(children);
    return out;
  }
  // The topmost of ShownPopups at least `side` pixels wide and high (a menu,
  // not a tooltip); 0 while none shows.
  Window TopPopup(int side) {
    const std::vector<Window> popups = ShownPopups();
    for (auto w = popups.rbegin(); w != popups.rend(); ++w) {
      const Geometry g = GeometryOf(*w);
      if (g.width >= side && g.height >= side) return *w;
    }
    return 0;
  }
  Window TransientFor(Window window) {
    Window owner = 0;
    return transient_(display_, window, &owner) ? owner : 0;
  }
  Window Active() {
    const std::vector<Window> active = Windows(Root(), "_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active[0];
  }
  // A window manager runs: the root names its check window, which names itself.
  bool HasWindowManager() {
    const std::vector<Window> check = Windows(Root(), "_NET_SUPPORTING_WM_CHECK");
    if (check.empty()) return false;
    const std::vector<Window> self = Windows(check[0], "_NET_SUPPORTING_WM_CHECK");
    return !self.empty() && self[0] == check[0];
  }
  // Sends the window manager a request about the window, as a pager or a
  // tool does: the message named by the atom, with its five data words.
  void SendRequest(Window window, const char* message, std::array<long, 5> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom_(display_, message, False);
    event.xclient.format = 32;
    for (int k = 0; k < 5; ++k) event.xclient.data.l[k] = data[static_cast<size_t>(k)];
    send_(display_, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    flush_(display_);
  }
  // Asks the window manager to maximise the window, as its title bar's button does.
  void RequestMaximise(Window window) {
    SendRequest(window, "_NET_WM_STATE",
                {1,  // add
                 static_cast<long>(atom_(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                 static_cast<long>(atom_(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), 2, 0});
  }
  // Asks the window manager to give the window's client area this size, as a drag of its edge does.
  void RequestSize(Window window, int width, int height) {
    // width and height, from a pager or a tool
    SendRequest(window, "_NET_MOVERESIZE_WINDOW", {(1 << 10) | (1 << 11) | (2 << 12), 0, 0, width, height});
  }
  // Asks the window manager to close the window, as its close button or key does.
  void RequestClose(Window window) {
    // a request from a pager or a tool, not the program
    SendRequest(window, "_NET_CLOSE_WINDOW", {CurrentTime, 2, 0, 0, 0});
  }
  // Asks the window manager to give the window the keys, as a click on its entry in a task bar does.
  void RequestActivate(Window window) { SendRequest(window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0, 0}); }
  // The managed window of the process whose title begins with `title`; 0 while none.
  Window WindowOf(long pid, const std::string& title) {
    for (Window w : Windows(Root(), "_NET_CLIENT_LIST")) {
      if (Cardinal(w, "_NET_WM_PID") != pid) continue;
      char* name = nullptr;
      const bool match = fetchName_(display_, w, &name) && name && std::string(name).rfind(title, 0) == 0;
      if (name) free_(name);
      if (match) return w;
    }
    return 0;
  }
  // A click of the button (1 the left, 3 the right) at the screen point, as
  // with the mouse; false without XTest. The button is held down as long as a
  // hand holds it (a menu bar's title let go at the instant it was pressed
  // does not open).
  bool Click(int x, int y, unsigned button = 1) {
    if (!fakeMotion_ || !fakeButton_) return false;
    fakeMotion_(display_, -1, x, y, CurrentTime);
    fakeButton_(display_, button, True, CurrentTime);
    sync_(display_, False);
    std::this_thread::sleep_for(kClickHold);
    fakeButton_(display_, button, False, CurrentTime);
    sync_(display_, False);
    return true;
  }
  // Steps of the wheel at the screen point, away from the user (up) or
  // towards; false without XTest.
  bool Wheel(int x, int y, bool up, int steps) {
    if (!fakeMotion_ || !fakeButton_) return false;
    fakeMotion_(display_, -1, x, y, CurrentTime);
    for (int i = 0; i < steps; ++i) {
      fakeButton_(display_, up ? 4 : 5, True, CurrentTime);
      fakeButton_(display_, up ? 4 : 5, False, CurrentTime);
    }
    sync_(display_, False);
    return true;
  }
  // The pointer moved to the screen point, as with the mouse; false without XTest.
  bool MoveTo(int x, int y) {
    if (!fakeMotion_) return false;
    fakeMotion_(display_, -1, x, y, CurrentTime);
    sync_(display_, False);
    return true;
  }
  // A drag with the first button held along the screen points, as with the
  // mouse: pressed at the first, moved through the others, let go at the last.
  bool Drag(const std::vector<std::pair<int, int>>& path) {
    if (!fakeMotion_ || !fakeButton_ || path.empty()) return false;
    fakeMotion_(display_, -1, path[0].first, path[0].second, CurrentTime);
    fakeButton_(display_, 1, True, CurrentTime);
    for (const auto& [x, y] : path) {
      fakeMotion_(display_, -1, x, y, CurrentTime);
      sync_(display_, False);
      std::this_thread::sleep_for(kDragStep);
    }
    fakeButton_(display_, 1, False, CurrentTime);
    sync_(display_, False);
    return true;
  }
  // The button (1 the left, 2 the middle, 3 the right) pressed at the screen
  // point and held, or let go where the pointer is; false without XTest.
  bool ButtonDown(int x, int y, unsigned button = 1) {
    if (!fakeMotion_ || !fakeButton_) return false;
    fakeMotion_(display_, -1, x, y, CurrentTime);
    fakeButton_(display_, button, True, CurrentTime);
    sync_(display_, False);
    return true;
  }
  bool ButtonUp(unsigned button = 1) {
    if (!fakeButton_) return false;
    fakeButton_(display_, button, False, CurrentTime);
    sync_(display_, False);
    return true;
  }
  // The key pressed and held down, or let go, as on the keyboard; false
  // without XTest or when the keyboard has no such key. (Held, the X server
  // repeats it after its repeat delay, as a held key on a keyboard.)
  bool KeyDown(KeySym key) { return Press(key, True); }
  bool KeyUp(KeySym key) { return Press(key, False); }
  // The keys pressed together in their order and let go in the other, as on
  // the keyboard (modifiers first: {XK_Control_L, XK_s} is Ctrl+S); false
  // without XTest or when the keyboard has no such key.
  bool Type(const std::vector<KeySym>& keys) {
    if (!fakeKey_) return false;
    for (KeySym key : keys)
      if (!keycode_(display_, key)) return false;
    for (KeySym key : keys) fakeKey_(display_, keycode_(display_, key), True, CurrentTime);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) fakeKey_(display_, keycode_(display_, *key), False, CurrentTime);
    sync_(display_, False);
    return true;
  }
  // The text typed on the keyboard, Shift held for the characters that need it
  // (a US keyboard's); false without XTest.
  bool TypeText(const std::string& text) {
    for (const char c : text) {
      const bool shifted = (c >= 'A' && c <= 'Z') || std::string_view("~!@#$%^&*()_+{}|:\"<>?").find(c) != std::string_view::npos;
      const KeySym key = static_cast<KeySym>(static_cast<unsigned char>(c));
      if (!(shifted ? Type({XK_Shift_L, key}) : Type({key}))) return false;
    }
    return true;
  }

  bool Press(KeySym key, Bool down) {
    if (!fakeKey_ || !keycode_(display_, key)) return false;
    fakeKey_(display_, keycode_(display_, key), down, CurrentTime);
    sync_(display_, False);
    return true;
  }

  // The window with the keyboard focus (the program's own, inside its frame
  // under a window manager).
  Window Focus() {
    Window focus = 0;
    int revert = 0;
    sync_(display_, False);
    inputFocus_(display_, &focus, &revert);
    return focus;
  }
  // Whether the keyboard focus is `top` or one of the windows inside it.
  bool FocusWithin(Window top) {
    for (Window w = Focus(); w > PointerRoot;) {
      if (w == top) return true;
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!queryTree_(display_, w, &root, &parent, &children, &count)) return false;
      if (children) free_(children);
      if (parent == root) return false;
      w = parent;
    }
    return false;
  }
  // The top-level window under the pointer (a window manager's frame under one).
  Window UnderPointer() {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    sync_(display_, False);
    queryPointer_(display_, Root(), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return child;
  }
  // From now on the window manager's changes of the active window are
  // counted, for ActiveChanges.
  void WatchActive() {
    selectInput_(display_, Root(), PropertyChangeMask);
    sync_(display_, False);
    ActiveChanges();
  }
  // How often the window manager changed the active window since the last
  // call (or WatchActive).
  int ActiveChanges() {
    const Atom active = atom_(display_, "_NET_ACTIVE_WINDOW", False);
    int changes = 0;
    sync_(display_, False);
    while (pending_(display_)) {
      XEvent event;
      nextEvent_(display_, &event);
      if (event.type == PropertyNotify && event.xproperty.atom == active) ++changes;
    }
    return changes;
  }

 private:
  void* lib_ = nullptr;
  Display* display_ = nullptr;
  Display* (*open_)(const char*) = nullptr;
  int (*close_)(Display*) = nullptr;
  Atom (*atom_)(Display*, const char*, Bool) = nullptr;
  int (*property_)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                   unsigned char**) = nullptr;
  int (*free_)(void*) = nullptr;
  Status (*attributes_)(Display*, Window, XWindowAttributes*) = nullptr;
  Status (*send_)(Display*, Window, Bool, long, XEvent*) = nullptr;
  int (*flush_)(Display*) = nullptr;
  Status (*transient_)(Display*, Window, Window*) = nullptr;
  XErrorHandler (*handler_)(XErrorHandler) = nullptr;
  int (*sync_)(Display*, Bool) = nullptr;
  Bool (*translate_)(Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
  Status (*fetchName_)(Display*, Window, char**) = nullptr;
  KeyCode (*keycode_)(Display*, KeySym) = nullptr;
  Status (*queryTree_)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
  int (*inputFocus_)(Display*, Window*, int*) = nullptr;
  Bool (*queryPointer_)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned*) = nullptr;
  int (*selectInput_)(Display*, Window, long) = nullptr;
  int (*pending_)(Display*) = nullptr;
  int (*nextEvent_)(Display*, XEvent*) = nullptr;
  void* test_ = nullptr;
  int (*fakeKey_)(Display*, unsigned int, Bool, unsigned long) = nullptr;
  int (*fakeMotion_)(Display*, int, int, int, unsigned long) = nullptr;
  int (*fakeButton_)(Display*, unsigned int, Bool, unsigned long) = nullptr;
};

// A guard against a stuck test, not a measure: generous, for a machine under
// heavy load, where a program's start alone can take tens of seconds.
constexpr auto kWindowWaitLimit = std::chrono::seconds(120);

// Waits until `condition` holds (true) or the limit passed (false).
inline bool WaitUntil(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + kWindowWaitLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class WindowManagerProgramTest : public ProgramWindowTest {
 protected:
  void SetUp() override {
    ProgramWindowTest::SetUp();
    if (!HasDisplay()) GTEST_SKIP() << "needs a display (the test runner provides one with xvfb-run)";
    x_ = std::make_unique<XServer>();
    if (!x_->IsOpen() && !WaitUntil([&] { return x_->Open(); }))
      GTEST_SKIP() << "the X display cannot be opened through libX11";
    if (x_->HasWindowManager()) return;
    // None runs on this display: openbox is started for the test.
    std::string why;
    manager_ = StartOpenbox(root_, why);
    if (!manager_) GTEST_SKIP() << why;
    const bool started = WaitUntil([&] { return x_->HasWindowManager() || waitpid(manager_, nullptr, WNOHANG) != 0; });
    if (!started || !x_->HasWindowManager())
      GTEST_SKIP() << "the window manager openbox could not be started: " << ReadFile(root_ / "openbox.log");
  }
  void TearDown() override {
    ProgramWindowTest::TearDown();
    if (manager_ > 0) {
      kill(manager_, SIGTERM);
      waitpid(manager_, nullptr, 0);
    }
  }

  // The program's windows the window manager manages and shows, bottom to top.
  std::vector<Window> ShownWindowsOf(const Process& p) {
    std::vector<Window> out;
    for (Window w : x_->Windows(x_->Root(), "_NET_CLIENT_LIST_STACKING"))
      if (x_->Cardinal(w, "_NET_WM_PID") == p.pid && x_->GeometryOf(w).viewable) out.push_back(w);
    return out;
  }

  // The program's shown windows as a failure message names them: each with
  // its size, the active one marked.
  std::string DescribeWindowsOf(const Process& p) {
    std::ostringstream out;
    out << "shown windows of the program:";
    for (Window w : ShownWindowsOf(p)) {
      const XServer::Geometry g = x_->GeometryOf(w);
      out << " 0x" << std::hex << w << std::dec << " " << g.width << "x" << g.height << (x_->Active() == w ? " (active)" : "");
    }
    return out.str();
  }

  // The window manager's close of the main window, and the exit question it
  // brings answered Yes from the keyboard; the run's end.
  Result QuitThroughTheExitQuestion(const Process& program, Window mainWindow) {
    x_->RequestClose(mainWindow);
    const Window question = AnswerYes(program);
    EXPECT_NE(question, 0u) << "no exit question after the window manager closed the main window";
    if (!question) kill(program.pid, SIGKILL);
    return Wait(program);
  }
  // Waits for the program's question box to show with the keys and answers
  // it Yes from the keyboard (Alt+Y); the box, or 0 when none came.
  Window AnswerYes(const Process& program) {
    Window question = 0;
    const bool asked = WaitUntil([&] {
      for (Window w : ShownWindowsOf(program))
        if (x_->Name(w) == "Confirm...") question = w;
      return question != 0 && x_->Active() == question;
    });
    // (Alt+Y, made again while the box stays: a box still being built may
    // take no key.)
    return asked && x_->HasInput() &&
                   RepeatUntil([&] { TypeHotkey({XK_Alt_L, XK_y}); }, [&] { return !x_->GeometryOf(question).viewable; })
               ? question
               : 0;
  }

  // The input made until `done` holds: input that did nothing (the program
  // still busy building the window it went to) is made again, as a user
  // makes it, each time given longer than the time before
  // (kFirstPatience, then twice that, ...). Whether `done` held. The input
  // sees whether its effect already shows, as a user does: a key that
  // toggles something is typed again only while its effect is missing.
  bool RepeatUntil(const std::function<void()>& input, const std::function<bool()>& done) {
    auto patience = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kFirstPatience);
    return WaitUntil([&] {
      input();
      const auto until = std::chrono::steady_clock::now() + patience;
      patience *= 2;
      while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return done();
    });
  }

  // Starts the program as a user starts it, with no test variables, and
  // waits for its main window (0 when none showed).
  Process StartPlainly(const std::vector<std::string>& args, Window& mainWindow) {
    // The program itself, whatever the test's own environment holds.
    programItself_ = true;
    const Process program = Start(kBinDir + "/ternvale", args, {}, {"TERNVALE_TEST_AUTOCLOSE"});
    mainWindow = 0;
    WaitUntil([&] {
      for (Window w : ShownWindowsOf(program))
        if (x_->Name(w).rfind("Ternvale - ", 0) == 0) mainWindow = w;
      return mainWindow != 0 || !Runs(program);
    });
    return program;
  }
  // Whether the program still runs (its end left for Wait to collect).
  static bool Runs(const Process& p) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(p.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != p.pid;
  }
  // The program's shown windows that are not among `before`, once there are `count` of them (else those there are).
  std::vector<Window> NewWindows(const Process& p, const std::vector<Window>& before, size_t count) {
    std::vector<Window> shown;
    WaitUntil([&] {
      shown.clear();
      for (Window w : ShownWindowsOf(p))
        if (std::find(before.begin(), before.end(), w) == before.end()) shown.push_back(w);
      return shown.size() == count;
    });
    return shown;
  }
  // The side panels the program shows beside the canvas: its windows other
  // than the main window at least half as tall as it (the left and the right
  // panel, which Space collapses and brings back together).
  size_t ShownSidePanels(const Process& p, Window mainWindow) {
    const int tall = x_->GeometryOf(mainWindow).height / 2;
    size_t panels = 0;
    for (Window w : ShownWindowsOf(p)) panels += w != mainWindow && x_->GeometryOf(w).height >= tall;
    return panels;
  }
  // Whether the side panels Space collapsed went and their three arrows
  // showed: new windows of the program no larger than an arrow (the canvas's
  // overlays, wider, may show beside them).
  bool PanelArrowsShown(const Process& p, Window mainWindow, const std::vector<Window>& before) {
    return WaitUntil([&] {
      size_t arrows = 0;
      for (Window w : ShownWindowsOf(p)) {
        const XServer::Geometry g = x_->GeometryOf(w);
        arrows += std::find(before.begin(), before.end(), w) == before.end() && g.width <= 64 && g.height <= 64;
      }
      return arrows == kPanelArrows && ShownSidePanels(p, mainWindow) == 0;
    });
  }
  // Whether the two side panels showed again.
  bool SidePanelsShown(const Process& p, Window mainWindow) {
    return WaitUntil([&] { return ShownSidePanels(p, mainWindow) == kSidePanels; });
  }
  // Whether the panels the program starts with all came up beside its main
  // window: the two side panels and the two bands across it (the top bar and
  // the bottom panel, at least half as wide as the main window). Each is a
  // window of its own, which the toolkit shows only once the window manager
  // has answered for it: on a busy machine some reach the screen well after
  // the main window. A test that tells the windows an input shows from the
  // ones shown before it takes that look once these are up (else a panel
  // that comes up late passes for one the input showed), laid out for the
  // main window's size: the right panel ends where the main window ends (the
  // canvas between, a whole number of 16-pixel tiles, is centred), which it
  // does only once the program has followed the window manager's last
  // resize of the main window.
  bool StartingPanelsShown(const Process& p, Window mainWindow) {
    return WaitUntil([&] {
      const XServer::Geometry main = x_->GeometryOf(mainWindow);
      const int mainRight = x_->ScreenPosition(mainWindow).first + main.width;
      size_t tall = 0, wide = 0;
      bool endsAtTheRight = false;
      for (Window w : ShownWindowsOf(p)) {
        if (w == mainWindow) continue;
        const XServer::Geometry g = x_->GeometryOf(w);
        tall += g.height >= main.height / 2;
        wide += g.width >= main.width / 2;
        const int right = x_->ScreenPosition(w).first + g.width;
        endsAtTheRight =
            endsAtTheRight || (g.height >= main.height / 2 && right <= mainRight && right > mainRight - 16);
      }
      return tall == kSidePanels && wide == kPanelBands && endsAtTheRight;
    });
  }
  // The keys of a hotkey pressed together, as a typist presses them: no
  // sooner after the last hotkey than a hand presses two (kKeyPace); false
  // without XTest.
  bool TypeHotkey(const std::vector<KeySym>& keys) {
    std::this_thread::sleep_until(lastHotkey_ + kKeyPace);
    const bool typed = x_->Type(keys);
    lastHotkey_ = std::chrono::steady_clock::now();
    return typed;
  }
  // A click in the middle of the main window, where the canvas lies, as a
  // user gives the canvas the keys; true once the window manager made the
  // main window the active one.
  bool ClickTheCanvas(Window mainWindow) {
    const auto [left, top] = x_->ScreenPosition(mainWindow);
    const XServer::Geometry g = x_->GeometryOf(mainWindow);
    return x_->Click(left + g.width / 2, top + g.height / 2) && WaitUntil([&] { return x_->Active() == mainWindow; });
  }
  // The item of the main window's File menu in row `row` (from 0), chosen by
  // a click on the menu's title and one on the item; true once the menu went
  // away again.
  bool ChooseFromFileMenu(Window mainWindow, int row) {
    const std::pair<int, int> corner = x_->ScreenPosition(mainWindow);
    // The menu bar runs along the top of the main window, File first.
    return ChooseFromPopup(corner.first + 20, corner.second + 12, 1, kFileMenuRows * kLeastRowHeight,
                           [&](const XServer::Geometry& g) {
                             return std::make_pair(g.width / 2, (2 * row + 1) * g.height / (2 * kFileMenuRows));
                           },
                           "the File menu");
  }
  // The least height of a row of a menu (the toolkit's rows are some 19 pixels).
  static constexpr int kLeastRowHeight = 14;
  // A click of `button` at the screen point that opens a popup menu at
  // least `least` pixels tall, and a click on the item at the point within
  // the menu that `item` names from the menu's size; true once the menu went
  // away again. A click the program takes while it still builds its menus
  // opens none: a user clicks again when nothing opened, and clicks the item
  // again while the menu stays.
  bool ChooseFromPopup(int x, int y, unsigned button, int least,
                       const std::function<std::pair<int, int>(const XServer::Geometry&)>& item, const std::string& what) {
    const std::vector<Window> before = x_->ShownPopups();
    Window menu = 0;
    // Tall enough for its rows: a tooltip that shows meanwhile is not it.
    const auto opened = [&] {
      for (Window w : x_->ShownPopups())
        if (std::find(before.begin(), before.end(), w) == before.end() && x_->GeometryOf(w).height >= least)
          menu = w;
      return menu != 0;
    };
    if (!x_->MoveTo(x, y) || !RepeatUntil([&] { if (!opened()) x_->Click(x, y, button); }, opened)) {
      ADD_FAILURE() << what << " did not open";
      return false;
    }
    // Its size settles once it is laid out.
    XServer::Geometry g;
    WaitUntil([&] {
      const XServer::Geometry now = x_->GeometryOf(menu);
      const bool settled = now.width > 0 && now.width == g.width && now.height == g.height;
      g = now;
      return settled;
    });
    const auto [menuLeft, menuTop] = x_->ScreenPosition(menu);
    const std::pair<int, int> at = item(g);
    const int itemX = menuLeft + at.first, itemY = menuTop + at.second;
    const auto gone = [&] { return !x_->GeometryOf(menu).viewable; };
    if (!x_->MoveTo(itemX, itemY) || !RepeatUntil([&] { if (!gone()) x_->Click(itemX, itemY); }, gone)) {
      ADD_FAILURE() << what << " stayed open";
      return false;
    }
    return true;
  }
  // The File menu's rows: New Project, Open Project, Save Project, Save
  // Project As..., Import..., Export..., Preferences, Exit.
  static constexpr int kFileMenuRows = 8, kSaveAsRow = 3, kExportRow = 5;
  // The side panels collapsed by Space, a hotkey: their three arrows show
  // (the left and right panels' and the top bar's).
  static constexpr size_t kPanelArrows = 3, kSidePanels = 2;
  // The bands across the main window: the top bar and the bottom panel.
  static constexpr size_t kPanelBands = 2;
  // A click on the OK of a window of options (an import's, an export's), the
  // left button of the pair along its bottom, made again while the window
  // stays (its buttons may not take a click yet); true once it went away.
  bool ClickOK(Window window) {
    const auto gone = [&] { return !x_->GeometryOf(window).viewable; };
    return x_->HasInput() && RepeatUntil([&] {
             if (gone()) return;
             const auto [left, top] = x_->ScreenPosition(window);
             const XServer::Geometry g = x_->GeometryOf(window);
             x_->MoveTo(left + g.width / 4, top + g.height - 34);
             x_->Click(left + g.width / 4, top + g.height - 34);
           }, gone);
  }

  // The system's save dialog of the program (titled "Save") once it has the
  // keys, the path typed over the name it offers and Return pressed; true
  // once the dialog went away and the file is on disk.
  bool SaveThroughTheDialog(const Process& program, const fs::path& path) {
    Window dialog = 0;
    if (!WaitUntil([&] {
          for (Window w : ShownWindowsOf(program))
            if (x_->Name(w) == "Save") dialog = w;
          return (dialog && x_->Active() == dialog) || !Runs(program);
        }) ||
        !Runs(program)) {
      ADD_FAILURE() << "no save dialog with the keys";
      return false;
    }
    if (!x_->Type({XK_Control_L, XK_a}) || !x_->TypeText(path.string())) return false;
    // The toolkit's save dialog takes no Return in its first moments, while
    // it reads its folder: a Return that did nothing is pressed again.
    if (!RepeatUntil([&] { x_->Type({XK_Return}); }, [&] { return !x_->GeometryOf(dialog).viewable; })) {
      ADD_FAILURE() << "Return did not answer the save dialog";
      return false;
    }
    if (!WaitUntil([&] { return fs::is_regular_file(path) || !Runs(program); }) || !fs::is_regular_file(path)) {
      ADD_FAILURE() << path << " was not written";
      return false;
    }
    return true;
  }

  // A right click on the maps page of the main window, below its one
  // picture, and a click on the context menu's first item (New Map); false
  // when no menu came or it stayed.
  bool ChooseNewMapFromTheMapsPageMenu(Window mainWindow) {
    const auto [left, top] = x_->ScreenPosition(mainWindow);
    const XServer::Geometry frame = x_->GeometryOf(mainWindow);
    // (Its first row lies some 14 pixels below its top; it has a dozen rows.)
    return ChooseFromPopup(left + frame.width - 120, top + frame.height * 2 / 5, 3, 10 * kLeastRowHeight,
                           [](const XServer::Geometry& g) { return std::make_pair(g.width / 3, 14); },
                           "the maps page's menu");
  }

  // The program's import window in front of the main window with the keys,
  // once it shows (0 when none came): the one a file named at the start opens.
  Window WaitForImportWindow(const Process& program, Window mainWindow) {
    Window importWindow = 0;
    WaitUntil([&] {
      for (Window w : ShownWindowsOf(program))
        if (x_->TransientFor(w) == mainWindow && x_->Name(w).rfind("Import", 0) == 0) importWindow = w;
      return (importWindow != 0 && x_->Active() == importWindow) || !Runs(program);
    });
    return importWindow != 0 && x_->Active() == importWindow ? importWindow : 0;
  }
  // The program's first shown window not among `before` that is the active
  // one with the keyboard focus inside it, asked for without a pause between
  // two looks, so that the caller acts the moment it has the keys; 0 when
  // none came within the limit (or the program ended).
  Window TheMomentANewWindowHasTheKeys(const Process& program, const std::vector<Window>& before) {
    const auto limit = std::chrono::steady_clock::now() + kWindowWaitLimit;
    while (std::chrono::steady_clock::now() < limit && Runs(program)) {
      const Window active = x_->Active();
      if (active && std::find(before.begin(), before.end(), active) == before.end() &&
          x_->Cardinal(active, "_NET_WM_PID") == program.pid && x_->GeometryOf(active).viewable &&
          x_->FocusWithin(active))
        return active;
    }
    return 0;
  }
  // The project saved as a user saves it: File > Save Project As... and the
  // save dialog, the path typed, Return; true once the file is on disk and
  // the main window has the keys again.
  bool SaveProjectAs(const Process& program, Window mainWindow, const fs::path& path) {
    return ChooseFromFileMenu(mainWindow, kSaveAsRow) && SaveThroughTheDialog(program, path) &&
           WaitUntil([&] { return x_->Active() == mainWindow; });
  }

  std::unique_ptr<XServer> x_;
  pid_t manager_ = -1;
  // When the last hotkey was typed (TypeHotkey).
  std::chrono::steady_clock::time_point lastHotkey_;
};

// The window tests that run the test build with a script of steps: the run
// ends once the "close" trigger is pulled.
class ScriptedWindowManagerTest : public WindowManagerProgramTest {
 protected:
  Process StartScript(const std::string& script, const std::vector<std::string>& args = {}) {
    const fs::path file = root_ / "window-script.txt";
    std::ofstream(file) << script;
    return Start(kBinDir + "/ternvale", args,
                 {{"TERNVALE_TEST_AUTOCLOSE", Trigger("close")}, {"TERNVALE_TEST_SCRIPT", file.string()}});
  }
  std::string Trigger(const std::string& name) const { return (root_ / name).string(); }
  void Pull(const std::string& name) const { std::ofstream(root_ / name) << ""; }

  // Waits for the text in the program's output; false when the program ended first.
  bool WaitForOutput(const Process& p, const std::string& text) {
    return WaitUntil([&] {
      return ReadFile(p.out).find(text) != std::string::npos || waitpid(p.pid, nullptr, WNOHANG) != 0;
    }) && ReadFile(p.out).find(text) != std::string::npos;
  }

  // The X windows the program's last "xwindows" step after `marker` named with `role`.
  static std::vector<Window> NamedWindows(const Process& p, const std::string& marker, const std::string& role) {
    const std::string out = ReadFile(p.out);
    const size_t from = out.rfind(marker);
    std::vector<Window> found;
    std::istringstream lines(from == std::string::npos ? std::string() : out.substr(from));
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("X window 0x");
      if (at == std::string::npos || line.substr(line.size() - role.size()) != role) continue;
      found.push_back(std::stoul(line.substr(at + 9), nullptr, 16));
    }
    return found;
  }
};

}  // namespace ternvale_program
