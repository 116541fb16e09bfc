// A user's session with the program itself under a window manager, as X input
// makes it: the pointer moved, clicks, drags and typed keys given through the
// X server's XTest extension, and what came of them read from outside, from
// the window manager's lists of the program's windows and from the screen.
// Built on the window manager's fixture (window_manager.h). Include it last:
// Xlib's macros would clash with the engine's names.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "program_runner.h"
#include "program_window.h"
#include "window_manager.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace ternvale_program::user_session {

// How long a click holds the button down: input at a hand's pace, not a wait
// for the program (a menu title let go at the instant it was pressed does not open).
constexpr auto kClickHold = std::chrono::milliseconds(40);
// A drag's time from one point to the next: a hand's pace.
constexpr auto kDragStep = std::chrono::milliseconds(20);
// A guard against a stuck step, long enough for a machine many times slower
// than usual (the program draws through the software rasteriser); not a measure.
constexpr auto kStepLimit = std::chrono::seconds(240);

// Waits until `condition` holds (true) or the limit passed (false).
inline bool WaitFor(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + kStepLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;
}

// The mouse and the keyboard of the display, through XTest.
class Hand {
 public:
  Hand() : display_(XOpenDisplay(nullptr)) {
    int event = 0, error = 0, major = 0, minor = 0;
    ready_ = display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
  }
  ~Hand() {
    if (display_) XCloseDisplay(display_);
  }
  Hand(const Hand&) = delete;
  Hand& operator=(const Hand&) = delete;
  bool Ready() const { return ready_; }

  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
  }
  // The first button pressed at the point, held as a hand holds it, let go.
  void Click(int x, int y) {
    MoveTo(x, y);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(kClickHold);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
  // The first button held along the points at a hand's pace: pressed at the
  // first, moved through the others, let go at the last.
  void Drag(const std::vector<std::pair<int, int>>& path) {
    if (path.empty()) return;
    MoveTo(path[0].first, path[0].second);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    for (const auto& [x, y] : path) {
      std::this_thread::sleep_for(kDragStep);
      MoveTo(x, y);
    }
    std::this_thread::sleep_for(kClickHold);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
  // The keys pressed together and let go, as on the keyboard.
  void Keys(const std::vector<KeySym>& keys) {
    for (KeySym key : keys) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, CurrentTime);
    XSync(display_, False);
  }
  // The text typed, Shift held for the characters that need it on a US keyboard.
  void Type(const std::string& text) {
    for (const char c : text) {
      const bool shifted =
          (c >= 'A' && c <= 'Z') || std::string_view("~!@#$%^&*()_+{}|:\"<>?").find(c) != std::string_view::npos;
      const KeySym key = static_cast<KeySym>(static_cast<unsigned char>(c));
      if (shifted)
        Keys({XK_Shift_L, key});
      else
        Keys({key});
    }
  }

 private:
  Display* display_ = nullptr;
  bool ready_ = false;
};

// Where a window lies on the screen.
struct Place {
  int left = 0, top = 0, width = 0, height = 0;
};

class UserSessionTest : public WindowManagerProgramTest {
 protected:
  // TERNVALE_TEST_SHOT_DUMP names a folder that gets the screens looked at as PPM pictures.
  static void DumpScreen(const std::string& name, const Screenshot& shot = TakeScreenshot()) {
    const char* dump = getenv("TERNVALE_TEST_SHOT_DUMP");
    if (!dump) return;
    std::ofstream ppm(std::filesystem::path(dump) / (name + ".ppm"), std::ios::binary);
    ppm << "P6\n" << shot.width << " " << shot.height << "\n255\n";
    for (const auto& px : shot.pixels) ppm.write(reinterpret_cast<const char*>(px.data()), 3);
  }
  void SetUp() override {
    WindowManagerProgramTest::SetUp();
    if (IsSkipped()) return;
    hand_ = std::make_unique<Hand>();
    if (!hand_->Ready()) GTEST_SKIP() << "the X server has no XTest extension for the keys and the mouse";
  }

  Place PlaceOf(Window window) {
    const auto [left, top] = x_->ScreenPosition(window);
    const XServer::Geometry g = x_->GeometryOf(window);
    return {left, top, g.width, g.height};
  }
  // The program's shown window whose title begins with `title`, once the
  // window manager gave it the keys; 0 when none came (or the program ended).
  Window WaitForActive(const Process& p, const std::string& title) {
    Window found = 0;
    const bool came = WaitFor([&] {
      found = 0;
      for (Window w : ShownWindowsOf(p))
        if (x_->Name(w).rfind(title, 0) == 0) found = w;
      return (found != 0 && x_->Active() == found) || !Runs(p);
    });
    return came && Runs(p) ? found : 0;
  }
  // Whether the window went away from the screen within the limit.
  bool WaitGone(Window window) {
    return WaitFor([&] { return !x_->GeometryOf(window).viewable; });
  }

  // The item in row `row` (from 0) of a popup list of `rows` rows of one
  // height that a click at the point opens; true once it went away again.
  using WindowManagerProgramTest::ChooseFromPopup;
  bool ChooseFromPopup(int x, int y, int row, int rows, const std::string& what) {
    return ChooseFromPopup(x, y, 1, rows * kLeastRowHeight, [&](const XServer::Geometry& g) {
      return std::make_pair(g.width / 2, (2 * row + 1) * g.height / (2 * rows));
    }, what);
  }
  // A click on the OK of a window of options (an import's, an export's): the
  // left button of the pair along its bottom.
  void ClickOK(Window window) {
    const Place p = PlaceOf(window);
    hand_->MoveTo(p.left + p.width / 4, p.top + p.height - 34);
    hand_->Click(p.left + p.width / 4, p.top + p.height - 34);
  }

  // The program's question box (titled "Confirm..."), once it has the keys; 0 when none came.
  Window WaitForQuestion(const Process& program) { return WaitForActive(program, "Confirm..."); }
  // The answers a question box offers: the labels along its bottom, told
  // apart by the dark text of each on its button, once the box is drawn
  // (its picture the same twice running); 0 when it never showed two.
  // The box's size is read at every look, as the window manager may still
  // be giving it its size when it first shows.
  int AnswersOf(Window box) {
    constexpr int kBand = 26;  // the buttons' middle rows, above the frame's edge
    std::vector<std::array<unsigned char, 3>> last;
    int answers = 0;
    WaitFor([&] {
      const Place p = PlaceOf(box);
      const auto band = PictureOf(box, 0, p.height - kBand - 4, p.width, p.height - 4);
      const bool settled = band.size() == static_cast<size_t>(p.width) * kBand && band == last;
      last = band;
      answers = 0;
      if (band.size() != static_cast<size_t>(p.width) * kBand) return false;
      std::vector<bool> dark(static_cast<size_t>(p.width), false);
      for (size_t i = 0; i < band.size(); ++i)
        if (std::max({band[i][0], band[i][1], band[i][2]}) < 110) dark[i % static_cast<size_t>(p.width)] = true;
      // A label's letters lie close together; the labels far apart.
      int gap = 1 << 20;
      for (int x = 4; x < p.width - 4; ++x) {
        if (dark[static_cast<size_t>(x)]) {
          if (gap > 24) ++answers;
          gap = 0;
        } else {
          ++gap;
        }
      }
      return settled && answers >= 2;
    });
    return answers;
  }
  // The question answered Yes from the keyboard (Alt+Y); true once it went away.
  bool AnswerYes(Window box) {
    hand_->Keys({XK_Alt_L, XK_y});
    return WaitGone(box);
  }

  // The screen's picture of the window.
  std::vector<std::array<unsigned char, 3>> PictureOf(Window window, int x0, int y0, int x1, int y1) {
    const Screenshot shot = TakeScreenshot();
    const Place p = PlaceOf(window);
    std::vector<std::array<unsigned char, 3>> out;
    for (int y = std::max(0, p.top + y0); y < std::min(shot.height, p.top + y1); ++y)
      for (int x = std::max(0, p.left + x0); x < std::min(shot.width, p.left + x1); ++x) out.push_back(shot.At(x, y));
    return out;
  }

  std::unique_ptr<Hand> hand_;
};

}  // namespace ternvale_program::user_session
