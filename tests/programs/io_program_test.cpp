// Files named on the program's command line: after the ready signal an OBJ
// file is imported as the current object; a file of a kind that cannot be
// opened yet is refused with a warning and the program runs on.
#include <gtest/gtest.h>

#include <fstream>

#include "program_runner.h"
#include "qtv_test_data.h"

namespace {

using namespace ternvale_program;

using IOProgramTest = ProgramTest;

TEST_F(IOProgramTest, ObjNamedOnTheCommandLineIsImported) {
  REQUIRE_DISPLAY();
  const std::string spot = QTV_TestDataFile("/models/spot/spot_triangulated.obj");
  const Result r = Run(kBinDir + "/ternvale", {spot});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Message: Importing the file " + spot + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Warning: "), std::string::npos) << r.out;
}

TEST_F(IOProgramTest, FileThatCannotBeOpenedYetIsRefused) {
  REQUIRE_DISPLAY();
  const std::string scene = (root_ / "scene.fbx").string();
  std::ofstream(scene) << "not read";
  const Result r = Run(kBinDir + "/ternvale", {scene});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Warning: The file " + scene + " cannot be imported yet."), std::string::npos) << r.out;
}

}  // namespace
