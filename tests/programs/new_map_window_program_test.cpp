// The new image map window under a window manager, as a user meets it: opened
// from the maps page's context menu with a click, its name typed on the
// keyboard the moment the window is up with the keys, with no pause for the
// program to come to rest. The window must be whole when it shows: nothing
// the program does after it shows may take the typed text away. The program
// runs as a user starts it (no test variables), under the window manager;
// the clicks and keys go through the X server (XTest), and the new map's
// name is read back from the project saved after OK through the File menu
// and the save dialog. (WindowManagerTest's new-map test takes the same steps
// at a user's pace: the window in front with the keys, then the name typed.)
#include <string>
#include <vector>

#include "program_runner.h"
#include "qtv_test_data.h"
// Last: Xlib's macros would clash with the engine's names.
#include "window_manager.h"

namespace ternvale_program {
namespace {

using NewMapWindowTest = WindowManagerProgramTest;

// The name is typed as soon as the window is up with the keys, with no wait
// for the program to come to rest: the map made with OK carries it.
TEST_F(NewMapWindowTest, TheNameTypedTheMomentTheWindowHasTheKeysNamesTheNewMap) {
  ASSERT_TRUE(x_->HasInput()) << "the X server has no XTest extension";
  // A picture named at the start opens its import window, whose OK imports
  // it as a map; the maps page shows then.
  Window mainWindow = 0;
  const Process program = StartPlainly({QTV_TestDataFile("/models/spot/spot_texture.png")}, mainWindow);
  ASSERT_NE(mainWindow, 0u) << "no main window: " << ReadFile(program.err);
  const Window importWindow = WaitForImportWindow(program, mainWindow);
  ASSERT_NE(importWindow, 0u) << "no import window for the picture; " << DescribeWindowsOf(program);
  ASSERT_TRUE(ClickOK(importWindow)) << "OK did not answer the import window";
  ASSERT_TRUE(WaitUntil([&] { return x_->Active() == mainWindow; })) << "active: " << x_->Name(x_->Active());
  const std::vector<Window> before = ShownWindowsOf(program);
  ASSERT_TRUE(ChooseNewMapFromTheMapsPageMenu(mainWindow));
  // The keys typed the moment a new window of the program's is active with the focus inside it.
  const Window dialog = TheMomentANewWindowHasTheKeys(program, before);
  ASSERT_NE(dialog, 0u) << "New Map opened no window with the keys; " << DescribeWindowsOf(program);
  ASSERT_TRUE(x_->TypeText("typed-name.png"));
  EXPECT_EQ(x_->Name(dialog), "Create New Image Map");
  ASSERT_TRUE(ClickOK(dialog)) << "OK did not answer the new map's window";
  ASSERT_TRUE(WaitUntil([&] { return x_->Active() == mainWindow; })) << "active: " << x_->Name(x_->Active());
  const fs::path project = root_ / "documents" / "typed-name.ternvale";
  ASSERT_TRUE(SaveProjectAs(program, mainWindow, project)) << DescribeWindowsOf(program);
  // The map's entry in the project: its name whole, nothing before or after it.
  EXPECT_NE(ReadFile(project).find("\tName\ttyped-name.png\n"), std::string::npos)
      << "the saved project names no map typed-name.png";
  const Result r = QuitThroughTheExitQuestion(program, mainWindow);
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

}  // namespace
}  // namespace ternvale_program
