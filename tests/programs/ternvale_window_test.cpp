// The built program's window on the X display: given a mesh, on the command
// line or through File > Import, it shows the mesh framed in all four
// viewports. The screen is read from the X server the program draws on (Xlib,
// loaded at run time).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

#include "program_runner.h"
// Last: Xlib's macros would clash with the engine's names.
#include "program_window.h"

namespace {

using namespace ternvale_program;

// The layout of four viewports, chosen once the program is up.
constexpr const char* kFourViewports = "action ChangeViewportSetup_FourViewports\n";

TEST_F(ProgramWindowTest, StartedWithAMeshShowsItFramedInFourViewports) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(fs::is_regular_file(SpotMesh())) << SpotMesh();
  Result result;
  // The import window shows the file's options; its OK imports.
  const Screenshot shot = RunAndShoot({SpotMesh()}, std::string(kFourViewports) + kPressImportOK, {}, result);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("Importing the file"), std::string::npos) << result.out;
  ASSERT_GT(shot.width, 0) << "the display could not be read\n" << result.out;
  ExpectMeshFramedInFourViewports(shot, result.out, ReadObj(SpotMesh()));
}

// A driver that refuses the context asked for by profile (the software
// rasteriser does so now and then on a busy machine) leaves the canvas
// drawing with a classic context instead of black for the whole run. The
// refusing driver is a library preloaded into the run that answers no
// context to every request by profile and passes the others on.
TEST_F(ProgramWindowTest, ADriverThatRefusesTheProfileContextStillShowsTheMesh) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(fs::is_regular_file(TERNVALE_REFUSE_PROFILE_CONTEXT)) << TERNVALE_REFUSE_PROFILE_CONTEXT;
  Result result;
  const Screenshot shot = RunAndShoot({SpotMesh()}, std::string(kFourViewports) + kPressImportOK,
                                      {{"LD_PRELOAD", TERNVALE_REFUSE_PROFILE_CONTEXT}}, result);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The program is refused its requests by profile and then gets a context
  // made the classic way, as the driver itself tells. (In most runs both
  // requests by profile reach the preloaded driver and the canvas says that
  // it draws with a classic context; in some the toolkit, refused once, asks
  // the classic way itself for its next request and the canvas takes that
  // context as the one it asked for; in others a request does not pass
  // through the preloaded driver, the shim's limit, and the software
  // rasteriser of a busy machine refuses it itself, which the canvas tells.
  // Either way the program is refused a context by profile, gets a classic
  // one and draws.)
  const auto count = [&](const std::string& what) {
    int n = 0;
    for (size_t at = result.err.find(what); at != std::string::npos; at = result.err.find(what, at + 1)) ++n;
    return n;
  };
  RecordProperty("preloaded_refusals", count("profile context refused"));
  RecordProperty("canvas_says_classic", count("the canvas draws with a classic one"));
  EXPECT_GE(count("Preloaded driver: profile context refused") + count("the canvas draws with a classic one"), 1)
      << result.err;
  EXPECT_GE(count("Preloaded driver: classic context made"), 1) << result.err;
  ASSERT_GT(shot.width, 0) << "the display could not be read\n" << result.out;
  ExpectMeshFramedInFourViewports(shot, result.out, ReadObj(SpotMesh()));
}

TEST_F(ProgramWindowTest, FileImportShowsTheChosenMeshFramedInFourViewports) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(fs::is_regular_file(SpotMesh())) << SpotMesh();
  Result result;
  // The import window shows the file's options; its OK imports.
  const Screenshot shot =
      RunAndShoot({}, std::string(kFourViewports) + "menu File Import\npress OK\nwaitfor nodialog\n",
                  {{"TERNVALE_TEST_FILE_ANSWERS", SpotMesh()}}, result);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("Menu File > Import chosen"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("File dialog [Open]: " + SpotMesh()), std::string::npos) << result.err;
  EXPECT_NE(result.out.find("Pressed OK done"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Importing the file"), std::string::npos) << result.out;
  ASSERT_GT(shot.width, 0) << "the display could not be read\n" << result.out;
  ExpectMeshFramedInFourViewports(shot, result.out, ReadObj(SpotMesh()));
}

// A mesh far beyond the range the float geometry carries (coordinates near
// 1e30) is refused with a warning that names the file and its coordinates;
// the viewports keep showing their background checker instead of one flat
// fill. The same mesh at a large but workable size is framed and drawn.
TEST_F(ProgramWindowTest, AMeshWithHugeCoordinatesIsRefusedAndTheViewStaysUsable) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(fs::is_regular_file(SpotMesh())) << SpotMesh();
  const auto scaled = [&](double scale, const std::string& name) {
    ObjMesh mesh = ReadObj(SpotMesh());
    std::ofstream out(root_ / name);
    out.precision(9);
    for (auto& v : mesh.vertices) {
      for (double& c : v) c *= scale;
      out << "v " << v[0] << " " << v[1] << " " << v[2] << "\n";
    }
    for (const auto& t : mesh.triangles) out << "f " << t[0] + 1 << " " << t[1] + 1 << " " << t[2] + 1 << "\n";
    return mesh;
  };

  const std::string huge = (root_ / "huge_spot.obj").string();
  scaled(1e30, "huge_spot.obj");
  Result result;
  Screenshot shot = RunAndShoot({huge}, std::string(kFourViewports) + kPressImportOK, {}, result);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("Warning: The file " + huge + " holds coordinates from -"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Warning: Error importing the file " + huge), std::string::npos) << result.out;
  ASSERT_GT(shot.width, 0) << "the display could not be read\n" << result.out;
  const CanvasReport report = ParseCanvasReport(result.out);
  ASSERT_EQ(report.viewports.size(), 4u) << result.out;
  for (const ViewportReport& view : report.viewports) {
    SCOPED_TRACE("viewport at " + std::to_string(view.x) + "," + std::to_string(view.y));
    for (double m : view.matrix) EXPECT_TRUE(std::isfinite(m));
    // The checker of the background: more than one colour across the view's middle row.
    std::map<std::array<unsigned char, 3>, int> colours;
    for (int x = view.width / 4; x < view.width * 3 / 4; ++x) ++colours[shot.At(view.x + x, view.y + view.height / 2)];
    EXPECT_GE(colours.size(), 2u) << "the viewport is one flat fill";
  }

  const std::string large = (root_ / "large_spot.obj").string();
  const ObjMesh mesh = scaled(1e15, "large_spot.obj");
  shot = RunAndShoot({large}, std::string(kFourViewports) + kPressImportOK, {}, result);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out.find("Warning: "), std::string::npos) << result.out;
  ASSERT_GT(shot.width, 0) << "the display could not be read\n" << result.out;
  ExpectMeshFramedInFourViewports(shot, result.out, mesh);
}

}  // namespace
