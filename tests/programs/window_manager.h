// The X display as the tests see it under a window manager: the few Xlib
// calls they make (libX11, and libXtst for the keyboard, loaded at run
// time), a wait for a condition, and the fixture that has a window manager
// run on the display (Debian's openbox, started for the test when none runs).
// Include it last: Xlib's macros would clash with the engine's names.
#pragma once

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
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
    // The keyboard of the tests that type (XTest); the others do without it.
    test_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (test_) {
      fakeKey_ = reinterpret_cast<decltype(fakeKey_)>(dlsym(test_, "XTestFakeKeyEvent"));
      fakeMotion_ = reinterpret_cast<decltype(fakeMotion_)>(dlsym(test_, "XTestFakeMotionEvent"));
      fakeButton_ = reinterpret_cast<decltype(fakeButton_)>(dlsym(test_, "XTestFakeButtonEvent"));
    }
    if (!open_ || !close_ || !atom_ || !property_ || !free_ || !attributes_ || !send_ || !flush_ || !transient_ ||
        !handler_ || !sync_ || !translate_ || !fetchName_ || !keycode_)
      return;
    // A window that goes away between two questions is no reason to end the test.
    handler_([](Display*, XErrorEvent*) { return 0; });
    display_ = open_(nullptr);
  }
  ~XServer() {
    if (display_) close_(display_);
    if (test_) dlclose(test_);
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
  // A click of the first button at the screen point, as with the mouse; false without XTest.
  bool Click(int x, int y) {
    if (!fakeMotion_ || !fakeButton_) return false;
    fakeMotion_(display_, -1, x, y, CurrentTime);
    fakeButton_(display_, 1, True, CurrentTime);
    fakeButton_(display_, 1, False, CurrentTime);
    sync_(display_, False);
    return true;
  }
  // The keys pressed together and let go, as on the keyboard; false without XTest.
  bool Type(const std::vector<KeySym>& keys) {
    if (!fakeKey_) return false;
    for (KeySym key : keys) fakeKey_(display_, keycode_(display_, key), True, CurrentTime);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key) fakeKey_(display_, keycode_(display_, *key), False, CurrentTime);
    sync_(display_, False);
    return true;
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
  void* test_ = nullptr;
  int (*fakeKey_)(Display*, unsigned int, Bool, unsigned long) = nullptr;
  int (*fakeMotion_)(Display*, int, int, int, unsigned long) = nullptr;
  int (*fakeButton_)(Display*, unsigned int, Bool, unsigned long) = nullptr;
};

// A guard against a stuck test, not a measure.
constexpr auto kWindowWaitLimit = std::chrono::seconds(60);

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

  std::unique_ptr<XServer> x_;
  pid_t manager_ = -1;
};

}  // namespace ternvale_program
