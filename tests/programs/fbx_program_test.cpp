// The built program given an FBX file: the box fixture (a mesh under a
// skeleton node) comes in framed in all four viewports.
#include <gtest/gtest.h>

#include <string>

#include "program_runner.h"
#include "qtv_test_data.h"
// Last: Xlib's macros would clash with the engine's names.
#include "program_window.h"

namespace {

using namespace ternvale_program;

// The fixture's box: the 8 corners of [-1, 1]³ and its 6 quads as triangles.
ObjMesh Box() {
  ObjMesh box;
  for (int i = 0; i < 8; ++i) {
    const double x = (i == 1 || i == 2 || i == 5 || i == 6) ? 1 : -1;
    const double y = (i == 2 || i == 3 || i == 6 || i == 7) ? 1 : -1;
    const double z = i >= 4 ? 1 : -1;
    box.vertices.push_back({x, y, z});
  }
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (const auto& q : quads) {
    box.triangles.push_back({q[0], q[1], q[2]});
    box.triangles.push_back({q[0], q[2], q[3]});
  }
  return box;
}

TEST_F(ProgramWindowTest, StartedWithAnFbxFileShowsItsMeshFramedInFourViewports) {
  REQUIRE_DISPLAY();
  const std::string box = QTV_TestDataFile("/models/fbx/box.fbx");
  Result result;
  const Screenshot shot =
      RunAndShoot({box}, std::string("action ChangeViewportSetup_FourViewports\n") + kPressImportOK, {}, result);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("Importing the file"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Warning: "), std::string::npos) << result.out;
  ASSERT_GT(shot.width, 0) << "the display could not be read\n" << result.out;
  // Framed by its width, the cube reaches the top and bottom of the wide views.
  ExpectMeshFramedInFourViewports(shot, result.out, Box(), false);
}

}  // namespace
