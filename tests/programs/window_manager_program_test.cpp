// The program's windows under a window manager (Debian's openbox, started on
// the test display when none runs): windows the manager closes, dialogs that
// open in front of the window they come from with the keys, and windows shown
// again at their full size. What the manager made of the windows is read from
// the X server (Xlib, loaded at run time); the program names its windows with
// its "xwindows" step.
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
#include "program_window.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace ternvale_program {
namespace {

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
    if (!open_ || !close_ || !atom_ || !property_ || !free_ || !attributes_ || !send_ || !flush_ || !transient_ ||
        !handler_ || !sync_ || !translate_)
      return;
    // A window that goes away between two questions is no reason to end the test.
    handler_([](Display*, XErrorEvent*) { return 0; });
    display_ = open_(nullptr);
  }
  ~XServer() {
    if (display_) close_(display_);
    if (lib_) dlclose(lib_);
  }
  bool IsOpen() const { return display_ != nullptr; }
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
};

// A guard against a stuck test, not a measure.
constexpr auto kLimit = std::chrono::seconds(60);

// Waits until `condition` holds (true) or the limit passed (false).
bool WaitUntil(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + kLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class UserInput;

class WindowManagerTest : public ProgramWindowTest {
 protected:
  void SetUp() override {
    ProgramWindowTest::SetUp();
    if (!HasDisplay()) GTEST_SKIP() << "needs a display (the test runner provides one with xvfb-run)";
    x_ = std::make_unique<XServer>();
    if (!x_->IsOpen()) GTEST_SKIP() << "the X display cannot be opened through libX11";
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

  // Starts the program with the script; the run closes once `Finish` is called.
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

  // The program's windows the window manager manages and shows, bottom to top.
  std::vector<Window> ShownWindowsOf(const Process& p) {
    std::vector<Window> out;
    for (Window w : x_->Windows(x_->Root(), "_NET_CLIENT_LIST_STACKING"))
      if (x_->Cardinal(w, "_NET_WM_PID") == p.pid && x_->GeometryOf(w).viewable) out.push_back(w);
    return out;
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

  // The window manager's close of the main window, and the exit question it
  // brings answered Yes from the keyboard; the run's end.
  Result QuitThroughTheExitQuestion(const Process& program, Window mainWindow, UserInput& input);

  std::unique_ptr<XServer> x_;
  pid_t manager_ = -1;
};

// A window the window manager closes is hidden, never used after it is gone:
// the program shows it again at its full size and goes on. The three arrows of
// the collapsed side panels (Space), the export window (File > Export...) and
// the floating menu frame, which is parked out of sight instead and keeps no keys.
TEST_F(WindowManagerTest, AWindowTheWindowManagerClosesIsHiddenAndShownAgainWhole) {
  const struct Case {
    const char* what;
    std::string show;       // the steps that show the windows
    std::string showAgain;  // the steps that show them again after the close
    size_t count;           // how many windows they show
    int width, height;      // the size each of them has at least
    bool parks;             // closing moves it out of sight instead of hiding it
  } cases[] = {
      // Space again brings the panels back; the menu frame's action then collapses them once more.
      {"the collapsed panels' arrows", "key SPACE\n", "key SPACE\naction ToggleMenuFrame\n", 3, 16, 16, false},
      {"the export window", "menu File Export...\n", "menu File Export...\n", 1, 200, 100, false},
      // Its two columns, 220 and 330 pixels wide, 460 high.
      {"the floating menu frame", "showmenuframe\n", "showmenuframe\n", 1, 550, 460, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"close", "counted", "closed"}) fs::remove(root_ / name);
    const Process program =
        StartScript("focus main\nreport before\nwaitfor " + Trigger("counted") + "\n" + c.show + "report shown\nwaitfor " +
                    Trigger("closed") + "\nfocus main\n" + c.showAgain + "report shown again\n");
    ASSERT_TRUE(WaitForOutput(program, "before")) << ReadFile(program.err);
    // The windows the steps show are the ones that were not shown before.
    const std::vector<Window> before = ShownWindowsOf(program);
    Pull("counted");
    ASSERT_TRUE(WaitForOutput(program, "shown"));
    std::vector<Window> shown;
    std::map<Window, std::pair<int, int>> sizes;
    const auto collect = [&] {
      shown.clear();
      for (Window w : ShownWindowsOf(program))
        if (std::find(before.begin(), before.end(), w) == before.end()) shown.push_back(w);
      return shown.size() == c.count;
    };
    ASSERT_TRUE(WaitUntil(collect)) << shown.size() << " new windows shown";
    EXPECT_TRUE(WaitUntil([&] {
      return std::all_of(shown.begin(), shown.end(), [&](Window w) {
        const XServer::Geometry g = x_->GeometryOf(w);
        return g.width >= c.width && g.height >= c.height;
      });
    })) << "a window shows smaller than its contents";
    for (Window w : shown) {
      const XServer::Geometry g = x_->GeometryOf(w);
      sizes[w] = {g.width, g.height};
      EXPECT_GE(g.width, c.width);
      EXPECT_GE(g.height, c.height);
    }
    // Closed by the window manager, each of them: hidden; a parked one may
    // also stay mapped far off the screen, but never keeps the keys.
    for (Window w : shown) x_->RequestClose(w);
    const auto gone = [&](Window w) {
      const std::pair<int, int> at = x_->ScreenPosition(w);
      const bool offScreen = c.parks && at.first <= -9000 && at.second <= -9000;
      return (!x_->GeometryOf(w).viewable || offScreen) && x_->Active() != w;
    };
    ASSERT_TRUE(WaitUntil([&] { return std::all_of(shown.begin(), shown.end(), gone); }))
        << "the window manager did not close the windows: the first at " << x_->ScreenPosition(shown[0]).first << ","
        << x_->ScreenPosition(shown[0]).second << (x_->Active() == shown[0] ? ", active" : "");
    Pull("closed");
    ASSERT_TRUE(WaitForOutput(program, "shown again")) << "the program ended: " << ReadFile(program.err);
    // The same windows again, each at the size it had.
    EXPECT_TRUE(WaitUntil([&] {
      return std::all_of(shown.begin(), shown.end(), [&](Window w) {
        const XServer::Geometry g = x_->GeometryOf(w);
        return g.viewable && std::make_pair(g.width, g.height) == sizes[w];
      });
    })) << "not every closed window came back at its size";
    for (Window w : shown) {
      const XServer::Geometry g = x_->GeometryOf(w);
      EXPECT_EQ(std::make_pair(g.width, g.height), sizes[w]) << "window 0x" << std::hex << w;
    }
    Pull("close");
    const Result r = Wait(program);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
}

// A dialog opens in front of the window it comes from and takes the keys: the
// import window of a file named on the command line stands above the main
// window, transient for it, and is the active window; once it is answered the
// keys are back with the canvas.
TEST_F(WindowManagerTest, TheImportWindowOpensInFrontWithTheKeysAndGivesThemBack) {
  const std::string mesh = QTV_TestDataFile("/models/spot/spot_triangulated.obj");
  const Process program = StartScript("waitwindow import window\nxwindows\nreport listed\nwaitfor " +
                                          Trigger("answer") + "\npress OK\nreport answered\nwaitfor " + Trigger("gone") +
                                          "\nwaitfor canvasfocus 20000\nfocused\nreport focus\n",
                                      {mesh});
  ASSERT_TRUE(WaitForOutput(program, "Ternvale ready")) << ReadFile(program.err);
  // The import window shows (a modal window of the program's, over the main window).
  Window importWindow = 0, mainWindow = 0;
  ASSERT_TRUE(WaitForOutput(program, "listed"));
  const std::vector<Window> imports = NamedWindows(program, "Ternvale ready", "import window");
  const std::vector<Window> mains = NamedWindows(program, "Ternvale ready", "main window");
  ASSERT_EQ(imports.size(), 1u) << ReadFile(program.out);
  ASSERT_EQ(mains.size(), 1u);
  importWindow = imports[0];
  mainWindow = mains[0];
  EXPECT_EQ(x_->TransientFor(importWindow), mainWindow);
  // In front: above the main window in the manager's stacking, and active.
  const auto inFront = [&] {
    const std::vector<Window> stacking = ShownWindowsOf(program);
    const auto main = std::find(stacking.begin(), stacking.end(), mainWindow);
    const auto import = std::find(stacking.begin(), stacking.end(), importWindow);
    return main != stacking.end() && import != stacking.end() && import > main && x_->Active() == importWindow;
  };
  EXPECT_TRUE(WaitUntil(inFront)) << "active 0x" << std::hex << x_->Active() << ", import window 0x" << importWindow;
  Pull("answer");
  ASSERT_TRUE(WaitForOutput(program, "answered"));
  EXPECT_TRUE(WaitUntil([&] { return !x_->GeometryOf(importWindow).viewable; }));
  EXPECT_TRUE(WaitUntil([&] { return x_->Active() == mainWindow; }));
  Pull("gone");
  ASSERT_TRUE(WaitForOutput(program, "focus"));
  EXPECT_NE(ReadFile(program.out).find("Focus: the canvas"), std::string::npos) << ReadFile(program.out);
  Pull("close");
  const Result r = Wait(program);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The X server's pointer and keyboard as a user drives them (XTest), and the
// changes of the window manager's active window seen since a mark.
class UserInput {
 public:
  UserInput() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    active_ = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
    XSync(display_, False);
  }
  ~UserInput() {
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
  void PressWithAlt(KeySym key) {
    const KeyCode alt = XKeysymToKeycode(display_, XK_Alt_L), code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, alt, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XTestFakeKeyEvent(display_, alt, False, CurrentTime);
    XSync(display_, False);
  }
  // How often the active window changed since the last call.
  int ActiveWindowChanges() {
    int changes = 0;
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == PropertyNotify && event.xproperty.atom == active_) ++changes;
    }
    return changes;
  }

 private:
  Display* display_;
  Atom active_ = 0;
};

Result WindowManagerTest::QuitThroughTheExitQuestion(const Process& program, Window mainWindow, UserInput& input) {
  x_->RequestClose(mainWindow);
  Window question = 0;
  const bool asked = WaitUntil([&] {
    for (Window w : ShownWindowsOf(program))
      if (x_->Name(w) == "Confirm...") question = w;
    return question != 0 && x_->Active() == question;
  });
  EXPECT_TRUE(asked) << "no exit question after the window manager closed the main window";
  if (asked)
    input.PressWithAlt(XK_y);
  else
    kill(program.pid, SIGKILL);
  return Wait(program);
}

// The program started as a user starts it, with a file and no test variables:
// the import window comes up in front of the main window with the keys, named
// by its heading; a click on the main window, which the import window keeps
// disabled, brings the import window forward again; and the window manager's
// close of the main window still reaches the exit question, which quits.
TEST_F(WindowManagerTest, APlainStartWithAFileShowsTheImportWindowInFrontAndCanStillBeQuit) {
  UserInput input;
  ASSERT_TRUE(input.Usable()) << "the X server has no XTest extension";
  const std::string mesh = QTV_TestDataFile("/models/spot/spot_triangulated.obj");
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
  const auto [left, top] = x_->ScreenPosition(mainWindow);
  const XServer::Geometry frame = x_->GeometryOf(mainWindow);
  input.ActiveWindowChanges();
  input.Click(left + frame.width / 6, top + frame.height / 2);
  int changes = 0;
  EXPECT_TRUE(WaitUntil([&] {
    changes += input.ActiveWindowChanges();
    return changes > 0 && inFront();
  })) << changes << " changes of the active window; active 0x" << std::hex << x_->Active();

  // Closed by the window manager: the exit question, answered Yes from the keyboard.
  const Result r = QuitThroughTheExitQuestion(program, mainWindow, input);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The test build's variables in a user's environment change nothing: the
// program itself reads none of them. Started with the ones that make the test
// build report its start, answer its boxes, run steps and close when ready,
// it prints nothing, shows its main window and stays up; the window manager's
// close brings the exit question as a window of its own, and Alt+Y quits.
TEST_F(WindowManagerTest, TheTestVariablesInAUsersEnvironmentChangeNothing) {
  UserInput input;
  ASSERT_TRUE(input.Usable()) << "the X server has no XTest extension";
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

  const Result r = QuitThroughTheExitQuestion(program, mainWindow, input);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("Box ["), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Application exit"), std::string::npos) << r.out;
}

// An export cancelled by closing its window gives the keys back to the canvas:
// a hotkey works at once, without opening a menu first.
TEST_F(WindowManagerTest, ACancelledExportGivesTheKeysBackToTheCanvas) {
  const Process program = StartScript("focus main\nmenu File Export...\nxwindows\nreport listed\nwaitfor " +
                                      Trigger("closed") + "\nwaitfor canvasfocus 20000\nfocused\nreport focus\n");
  ASSERT_TRUE(WaitForOutput(program, "listed")) << ReadFile(program.err);
  const std::vector<Window> exports = NamedWindows(program, "Ternvale ready", "export window");
  ASSERT_EQ(exports.size(), 1u) << ReadFile(program.out);
  EXPECT_TRUE(WaitUntil([&] { return x_->Active() == exports[0]; })) << "the export window did not get the keys";
  x_->RequestClose(exports[0]);
  ASSERT_TRUE(WaitUntil([&] { return !x_->GeometryOf(exports[0]).viewable; }));
  Pull("closed");
  ASSERT_TRUE(WaitForOutput(program, "focus"));
  EXPECT_NE(ReadFile(program.out).find("Focus: the canvas"), std::string::npos) << ReadFile(program.out);
  Pull("close");
  const Result r = Wait(program);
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
      if (n > 0) EXPECT_NE(canvas, canvasBefore) << out;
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
      if (n + 1 < std::size(steps))
        EXPECT_TRUE(WaitUntil([&] {
          const XServer::Geometry now = x_->GeometryOf(frames[0]);
          return now.width != before.width || now.height != before.height;
        })) << "the window manager did not resize the frame";
      Pull(step);
    }
    Pull("close");
    const Result r = Wait(program);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
}

}  // namespace
}  // namespace ternvale_program
