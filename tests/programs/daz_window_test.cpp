// The built program given a DAZ Studio scene: a hand-made DUF file of two
// nodes, "Left" and "Right", placed at x -1.5 and 1.5 and referring to a DSF
// file written from spot's quadrangulated mesh. The import window shows the
// scene's options; its OK brings both objects in, framed together in all
// four viewports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "daz_files.h"
#include "program_runner.h"
#include "qtv_test_data.h"
// Last: Xlib's macros would clash with the engine's names.
#include "program_window.h"

namespace {

using namespace ternvale_program;

TEST_F(ProgramWindowTest, ADufSceneNamedAtStartUpShowsBothObjectsFramedInFourViewports) {
  REQUIRE_DISPLAY();
  const std::string obj = QTV_TestDataFile("/models/spot/spot_quadrangulated.obj");
  const daz_files::ObjFile parts = daz_files::ReadObjParts(obj);
  ASSERT_FALSE(parts.polygons.empty()) << obj;
  const fs::path content = root_ / "Content";
  fs::create_directories(content / "data" / "Spot");
  fs::create_directories(content / "Scenes");
  std::ofstream(content / "data" / "Spot" / "spot.dsf", std::ios::binary) << daz_files::SpotDsf(parts);
  const std::string scene = (content / "Scenes" / "spots.duf").string();
  std::ofstream(scene, std::ios::binary) << "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"scene\" : {\n\t\t\"nodes\" : [\n" +
                                                daz_files::SceneNode("Left", "-1.5") + ",\n" +
                                                daz_files::SceneNode("Right", "1.5") + "\n\t\t]\n\t}\n}\n";

  Result result;
  const Screenshot shot = RunAndShoot(
      {scene},
      "action ChangeViewportSetup_FourViewports\nwait 700\ndialogshows Import... DUF File\npress OK\nwait 1500\n", {},
      result);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("Dialog shows Import... DUF File: yes"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Pressed OK done"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Warning: "), std::string::npos) << result.out;
  ASSERT_GT(shot.width, 0) << "the display could not be read\n" << result.out;

  // Both spots where the scene puts them, as one mesh.
  const ObjMesh spot = ReadObj(obj);
  ObjMesh both;
  for (const double x : {-1.5, 1.5}) {
    const int first = static_cast<int>(both.vertices.size());
    for (auto v : spot.vertices) {
      v[0] += x;
      both.vertices.push_back(v);
    }
    for (auto t : spot.triangles) both.triangles.push_back({t[0] + first, t[1] + first, t[2] + first});
  }
  // Side by side the two spots span a box whose enclosing sphere, fitted to
  // the view's height, leaves them a smaller part of the view than one spot.
  ExpectMeshFramedInFourViewports(shot, result.out, both, true, 0.3);
}

}  // namespace
