// Nothing of the user's is lost at a start: a home whose documents, home and
// settings folders hold the user's own files named as temporary files of
// whole-file writes look, beside what a write of the program's left when the
// program was killed in the middle of it. Ternvale and Varnock are started as
// a user starts them (no test variables), their window is closed through the
// window manager and Ternvale's exit question answered with its key: only
// the leftover of the program's own write is gone.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
// Last: Xlib's macros would clash with the engine's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace ternvale_program {
namespace {

// Waits until `condition` holds (true) or the run limit passed (false).
bool WaitUntil(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + kRunLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The X display as a user's session sees it: the windows its manager lists,
// the requests a pager sends, and keys typed on the keyboard (XTest).
class Desktop {
 public:
  Desktop() : display_(XOpenDisplay(nullptr)) {
    // A window that goes away between two questions is no reason to end the test.
    if (display_) XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~Desktop() {
    if (display_) XCloseDisplay(display_);
  }
  bool IsOpen() const { return display_ != nullptr; }
  bool HasWindowManager() {
    const std::vector<Window> check = Property(Root(), "_NET_SUPPORTING_WM_CHECK");
    return !check.empty() && Property(check[0], "_NET_SUPPORTING_WM_CHECK") == check;
  }
  // The process's managed window whose title begins with `title`; 0 while none.
  Window WindowOf(pid_t pid, const std::string& title) {
    for (Window w : Property(Root(), "_NET_CLIENT_LIST")) {
      const std::vector<Window> owner = Property(w, "_NET_WM_PID");
      if (owner.empty() || static_cast<pid_t>(owner[0]) != pid) continue;
      char* name = nullptr;
      const bool named = XFetchName(display_, w, &name) && name;
      const bool match = named && std::string(name).rfind(title, 0) == 0;
      if (name) XFree(name);
      if (match) return w;
    }
    return 0;
  }
  Window Active() {
    const std::vector<Window> active = Property(Root(), "_NET_ACTIVE_WINDOW");
    return active.empty() ? 0 : active[0];
  }
  // What the close button of the window's title bar does.
  void RequestClose(Window w) { Send(w, "_NET_CLOSE_WINDOW", {CurrentTime, 2, 0, 0, 0}); }
  // What a click on the window's entry in a task bar does.
  void RequestActivate(Window w) { Send(w, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0, 0}); }
  // The keys pressed together and let go, as on the keyboard.
  void Type(const std::vector<KeySym>& keys) {
    for (KeySym key : keys) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, CurrentTime);
    XSync(display_, False);
  }

 private:
  Window Root() const { return DefaultRootWindow(display_); }
  std::vector<Window> Property(Window w, const char* name) {
    std::vector<Window> out;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XSync(display_, False);
    if (XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0, 1 << 16, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32)
      for (unsigned long i = 0; i < count; ++i) out.push_back(reinterpret_cast<unsigned long*>(data)[i]);
    if (data) XFree(data);
    return out;
  }
  void Send(Window w, const char* message, const std::vector<long>& words) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display_, message, False);
    event.xclient.format = 32;
    for (size_t k = 0; k < words.size() && k < 5; ++k) event.xclient.data.l[k] = words[k];
    XSendEvent(display_, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display_);
  }

  Display* display_;
};

class LeftoverWritesTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (!HasDisplay()) GTEST_SKIP() << "needs a display (the test runner provides one with xvfb-run)";
    desktop_ = std::make_unique<Desktop>();
    if (!desktop_->IsOpen()) GTEST_SKIP() << "the X display cannot be opened";
    if (desktop_->HasWindowManager()) return;
    std::string why;
    manager_ = StartOpenbox(root_, why);
    if (!manager_) GTEST_SKIP() << why;
    if (!WaitUntil([&] { return desktop_->HasWindowManager() || waitpid(manager_, nullptr, WNOHANG) != 0; }) ||
        !desktop_->HasWindowManager())
      GTEST_SKIP() << "the window manager openbox could not be started: " << ReadFile(root_ / "openbox.log");
  }
  void TearDown() override {
    ProgramTest::TearDown();
    if (manager_ > 0) {
      kill(manager_, SIGTERM);
      waitpid(manager_, nullptr, 0);
    }
  }

  // The program begins a whole-file write of `target` (its "holdwrite" step)
  // and is killed outright while the write is under way, as a power cut or
  // the out-of-memory killer would end it. Answers the temporary file the
  // write left, empty when none was reported.
  std::string KilledWrite(const std::string& program, const fs::path& target) {
    const fs::path script = root_ / "hold-script.txt";
    std::ofstream(script) << "holdwrite " << target.string() << "\nreport held\n";
    const Process p = Start(program, {},
                            {{"TERNVALE_TEST_SCRIPT", script.string()},
                             {"TERNVALE_TEST_AUTOCLOSE", (root_ / "never").string()}});
    const bool held = WaitUntil([&] {
      return ReadFile(p.out).find("] held") != std::string::npos || waitpid(p.pid, nullptr, WNOHANG) != 0;
    });
    kill(p.pid, SIGKILL);
    const Result r = Wait(p);
    EXPECT_TRUE(held) << r.out << r.err;
    const std::string out = r.out, mark = "Writing ";
    const size_t at = out.find(mark);
    if (at == std::string::npos) return "";
    return out.substr(at + mark.size(), out.find('\n', at) - at - mark.size());
  }

  // The program started as a user starts it, then closed through the window
  // manager once its window `title` shows; Ternvale's question whether to
  // exit is answered "Yes" with its key (Alt+Y).
  Result RunAsAUser(const std::string& program, const std::string& title, bool asksToExit) {
    const Process p = Start(program, {}, {}, {"TERNVALE_TEST_AUTOCLOSE"});
    Window main = 0;
    const bool shown = WaitUntil([&] {
      main = desktop_->WindowOf(p.pid, title);
      return main != 0 || waitpid(p.pid, nullptr, WNOHANG) != 0;
    });
    EXPECT_TRUE(shown && main) << "no window \"" << title << "\" showed: " << ReadFile(p.err);
    if (main) {
      desktop_->RequestClose(main);
      if (asksToExit) {
        Window question = 0;
        EXPECT_TRUE(WaitUntil([&] { return (question = desktop_->WindowOf(p.pid, "Confirm...")) != 0; }))
            << "the exit question did not show";
        if (question) {
          desktop_->RequestActivate(question);
          EXPECT_TRUE(WaitUntil([&] { return desktop_->Active() == question; })) << "the question did not get the keys";
          desktop_->Type({XK_Alt_L, XK_y});
        }
      }
    }
    return Wait(p);
  }

  std::unique_ptr<Desktop> desktop_;
  pid_t manager_ = -1;
};

TEST_F(LeftoverWritesTest, AStartRemovesOnlyWhatAnInterruptedWriteOfItsOwnLeft) {
  const fs::path documents = root_ / "documents", home = root_ / "home";
  const fs::path ternvaleSettings = root_ / "config" / "Ternvale", varnockSettings = root_ / "config" / "Varnock";
  fs::create_directories(ternvaleSettings);
  fs::create_directories(varnockSettings);
  // The user's own files: names a person gives, the names the program's
  // writes once had, and the look of its current ones that no write made.
  const std::vector<fs::path> users = {
      documents / "notes.new-backup",
      documents / "thesis.new-layout",
      home / "plan.new-design",
      home / "Ternvale-Recovery.ternvale.new-qwerty",
      ternvaleSettings / "Ternvale_v8.ini.new-abcdef",
      varnockSettings / "Varnock_v8.ini.new-abcdef",
      documents / "scene.obj.~ternvale-abcdefgh12",
      home / "draft.txt.~ternvale-0123456789",
      ternvaleSettings / "notes.~ternvale-zzzzzzzzzz",
  };
  for (const fs::path& path : users) std::ofstream(path) << "the user's";
  const fs::path project = documents / "work.ternvale", texture = documents / "skin.png";
  std::ofstream(project) << "the saved project";
  std::ofstream(texture) << "the converted texture";

  // Each program killed in the middle of a write of its own.
  const std::string ternvaleLeftover = KilledWrite(kBinDir + "/ternvale", project);
  const std::string varnockLeftover = KilledWrite(kBinDir + "/varnock", texture);
  ASSERT_FALSE(ternvaleLeftover.empty());
  ASSERT_FALSE(varnockLeftover.empty());
  ASSERT_TRUE(fs::exists(ternvaleLeftover)) << ternvaleLeftover;
  ASSERT_TRUE(fs::exists(varnockLeftover)) << varnockLeftover;

  // Ternvale's start removes what its write left; Varnock's is Varnock's to remove.
  const Result ternvale = RunAsAUser(kBinDir + "/ternvale", "Ternvale", true);
  EXPECT_EQ(ternvale.exitCode, 0) << ternvale.err;
  EXPECT_FALSE(fs::exists(ternvaleLeftover)) << ternvaleLeftover;
  EXPECT_TRUE(fs::exists(varnockLeftover)) << varnockLeftover;
  const Result varnock = RunAsAUser(kBinDir + "/varnock", "Varnock", false);
  EXPECT_EQ(varnock.exitCode, 0) << varnock.err;
  EXPECT_FALSE(fs::exists(varnockLeftover)) << varnockLeftover;

  for (const fs::path& path : users) EXPECT_EQ(ReadFile(path), "the user's") << path;
  EXPECT_EQ(ReadFile(project), "the saved project");
  EXPECT_EQ(ReadFile(texture), "the converted texture");
}

}  // namespace
}  // namespace ternvale_program
