// The built program given an FBX file of the 6.1 form (as Maya writes it:
// the geometry inside its model record, the objects connected by name): the
// cube comes in framed in all four viewports, as a 7.x file's does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_runner.h"
#include "qtv_test_data.h"
// Last: Xlib's macros would clash with the engine's names.
#include "program_window.h"

namespace {

using namespace ternvale_program;

// The fixture's cube: the 8 corners of [-1, 1]³ and its 6 quads as triangles.
ObjMesh Cube61() {
  ObjMesh cube;
  for (int i = 0; i < 8; ++i) {
    const double x = (i == 1 || i == 2 || i == 5 || i == 6) ? 1 : -1;
    const double y = (i == 2 || i == 3 || i == 6 || i == 7) ? 1 : -1;
    const double z = i >= 4 ? 1 : -1;
    cube.vertices.push_back({x, y, z});
  }
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  for (const auto& q : quads) {
    cube.triangles.push_back({q[0], q[1], q[2]});
    cube.triangles.push_back({q[0], q[2], q[3]});
  }
  return cube;
}

TEST_F(ProgramWindowTest, StartedWithAn61FbxFileShowsItsMeshFramedInFourViewports) {
  REQUIRE_DISPLAY();
  // The scene beside the picture its texture names, so that no question asks for it.
  const std::string cube = (root_ / "cube61.fbx").string();
  fs::copy_file(QTV_TestDataFile("/models/fbx/cube61.fbx"), cube);
  fs::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), root_ / "skin.png");
  Result result;
  const Screenshot shot =
      RunAndShoot({cube}, std::string("action ChangeViewportSetup_FourViewports\n") + kPressImportOK, {}, result);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("Importing the file"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("FBX file format version for file '" + cube + "' is 6.1.0"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("cannot be read"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Warning: "), std::string::npos) << result.out;
  ASSERT_GT(shot.width, 0) << "the display could not be read\n" << result.out;
  ExpectMeshFramedInFourViewports(shot, result.out, Cube61(), false);
}

}  // namespace
