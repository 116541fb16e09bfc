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
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"
// Last: Xlib's macros would clash with the engine's names.
#include "window_manager.h"

namespace ternvale_program {
namespace {

class LeftoverWritesTest : public WindowManagerProgramTest {
 protected:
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
      main = x_->WindowOf(p.pid, title);
      return main != 0 || waitpid(p.pid, nullptr, WNOHANG) != 0;
    });
    EXPECT_TRUE(shown && main) << "no window \"" << title << "\" showed: " << ReadFile(p.err);
    if (main) {
      x_->RequestClose(main);
      if (asksToExit) {
        Window question = 0;
        EXPECT_TRUE(WaitUntil([&] { return (question = x_->WindowOf(p.pid, "Confirm...")) != 0; }))
            << "the exit question did not show";
        if (question) {
          x_->RequestActivate(question);
          EXPECT_TRUE(WaitUntil([&] { return x_->Active() == question; })) << "the question did not get the keys";
          EXPECT_TRUE(x_->Type({XK_Alt_L, XK_y})) << "no keyboard to type on (XTest)";
        }
      }
    }
    return Wait(p);
  }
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
