// Files named on the program's command line: after the ready signal an OBJ
// file opens the import window on its options and its OK imports it as the
// current object; a file of a kind that cannot be opened yet, a missing file
// or a folder is refused with a warning naming it and the program runs on.
#include <gtest/gtest.h>

#include <fstream>

#include "program_runner.h"
#include "qtv_test_data.h"

namespace {

using namespace ternvale_program;

using IOProgramTest = ProgramTest;

TEST_F(IOProgramTest, ObjNamedOnTheCommandLineShowsTheImportWindowWhoseOkImportsIt) {
  REQUIRE_DISPLAY();
  const std::string spot = QTV_TestDataFile("/models/spot/spot_triangulated.obj");
  const Result r = RunScript(
      "waitfor dialog\nwaitsettled\nobjectbounds\ndialogshows Import... OBJ File\nreport mark-ok\npress OK\n"
      "waitfor nodialog\nwaitsettled\nobjectbounds\n",
      {},
      {spot});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const size_t ok = r.out.find("mark-ok");
  ASSERT_NE(ok, std::string::npos) << r.out;
  const std::string before = r.out.substr(0, ok), after = r.out.substr(ok);
  EXPECT_NE(before.find("Object none"), std::string::npos) << "nothing is imported before OK\n" << r.out;
  EXPECT_EQ(before.find("Importing the file"), std::string::npos) << r.out;
  EXPECT_NE(before.find("Dialog shows Import... OBJ File: yes"), std::string::npos) << r.out;
  EXPECT_NE(after.find("Pressed OK done"), std::string::npos) << r.out;
  EXPECT_NE(after.find("Message: Importing the file " + spot + "\n"), std::string::npos) << r.out;
  EXPECT_NE(after.find("Object spot_triangulated.obj size "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Warning: "), std::string::npos) << r.out;
}

// A DAZ Studio scene that is no JSON goes, once the import window's OK is
// pressed, to its reader, which refuses it with a warning naming the file;
// the program goes on and ends normally.
TEST_F(IOProgramTest, BrokenSceneFileIsRefusedWithAWarningNamingIt) {
  REQUIRE_DISPLAY();
  const std::string scene = (root_ / "scene.duf").string();
  std::ofstream(scene) << "not read";
  const Result r = RunScript(kPressImportOK, {}, {scene});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Pressed OK done"), std::string::npos) << r.out;
  const size_t warning = r.out.find("Warning: ");
  ASSERT_NE(warning, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(scene, warning), std::string::npos) << r.out;
}

TEST_F(IOProgramTest, UnusableFileOrFolderNamedOnTheCommandLineIsNamedInAWarning) {
  REQUIRE_DISPLAY();
  fs::create_directories(root_ / "models");
  // Garbage with a few vertex and face lines, none of which makes a polygon:
  // the import window shows for it and its OK finds the garbage.
  const fs::path garbage = root_ / "garbage.obj";
  std::ofstream(garbage, std::ios::binary) << "\x7f" "ELF\x02\x01\nv 0 0 0\nv 1 1\nf 1 2\nf 7 8 9\n\xff\xfe";
  const struct {
    std::string argument;
    std::string warning;
    bool importWindow;  // the file opens the import window, whose OK is pressed
  } cases[] = {
      {(root_ / "gone.obj").string(), "Warning: The file " + (root_ / "gone.obj").string() + " does not exist.\n", false},
      {"gone.obj", "Warning: The file gone.obj does not exist.\n", false},  // beside the working folder
      {(root_ / "models").string(),
       "Warning: The file " + (root_ / "models").string() + " is a folder and cannot be opened.\n", false},
      {garbage.string(), "Warning: Error importing the file " + garbage.string() + "\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const Result r = RunScript(c.importWindow ? kPressImportOK : "waitsettled\n", {}, {c.argument});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Ternvale ready"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.warning), std::string::npos) << r.out;
  }
}

}  // namespace
