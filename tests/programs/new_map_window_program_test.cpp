// The new image map window under a window manager, as a user meets it: opened
// from the maps page's context menu with a click, its name typed on the
// keyboard the moment the window is up with the keys. The window must be
// whole when it shows: nothing the program does after it shows may take the
// typed text away. The program is the test build, started under the window
// manager; the clicks and keys go through the X server (XTest), and the new
// map's name is read back from the test build's report of its maps, at once
// after OK. (WindowManagerTest's new-map test takes the same steps in the
// program itself and reads the name back from a saved project.)
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"
#include "qtv_test_data.h"
// Last: Xlib's macros would clash with the engine's names.
#include "window_manager.h"

namespace ternvale_program {
namespace {

class NewMapWindowTest : public ScriptedWindowManagerTest {
 protected:
  // The program's shown window with that title once it is the active one with
  // the keyboard focus inside it; 0 when none came.
  Window WaitForActiveWindowNamed(const Process& p, const std::string& title) {
    Window found = 0;
    WaitUntil([&] {
      for (Window w : ShownWindowsOf(p))
        if (x_->Name(w) == title && x_->Active() == w && x_->FocusWithin(w)) found = w;
      return found != 0 || waitpid(p.pid, nullptr, WNOHANG) != 0;
    });
    return found;
  }
};

// The name is typed as soon as the window is up with the keys, with no wait
// for the program to come to rest: the map made with OK carries it.
TEST_F(NewMapWindowTest, TheNameTypedTheMomentTheWindowHasTheKeysNamesTheNewMap) {
  ASSERT_TRUE(x_->HasInput()) << "the X server has no XTest extension";
  // A picture imported first shows the maps page.
  env_["TERNVALE_TEST_FILE_ANSWERS"] = QTV_TestDataFile("/models/spot/spot_texture.png");
  const Process program = StartScript("waitsettled\naction ImportImageMap\nwaitsettled\nxwindows\nreport page\nwaitfor " +
                                      Trigger("typed") + "\npress OK\nwaitfor nodialog\nmaps\nhighlightmap typed-name.png\nreport named\n");
  ASSERT_TRUE(WaitForOutput(program, "page")) << ReadFile(program.err);
  const std::vector<Window> mains = NamedWindows(program, "Ternvale ready", "main window");
  ASSERT_EQ(mains.size(), 1u) << ReadFile(program.out);
  ASSERT_TRUE(ChooseNewMapFromTheMapsPageMenu(mains[0])) << "no context menu";
  const Window dialog = WaitForActiveWindowNamed(program, "Create New Image Map");
  ASSERT_NE(dialog, 0u) << DescribeWindowsOf(program) << "\n" << ReadFile(program.out);
  ASSERT_TRUE(x_->TypeText("typed-name.png"));
  Pull("typed");
  ASSERT_TRUE(WaitForOutput(program, "named")) << ReadFile(program.out) << ReadFile(program.err);
  EXPECT_NE(ReadFile(program.out).find("Map typed-name.png highlighted"), std::string::npos)
      << ReadFile(program.out) << ReadFile(program.err);
  Pull("close");
  const Result r = Wait(program);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
}  // namespace ternvale_program
