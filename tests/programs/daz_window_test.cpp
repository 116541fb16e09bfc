// The built program given a DAZ Studio scene: a hand-made DUF file of two
// nodes, "Left" and "Right", placed at x -1.5 and 1.5 and referring to a DSF
// file written from spot's quadrangulated mesh. The import window shows the
// scene's options; its OK brings both objects in, framed together in all
// four viewports. File > Import of a DSF morph file made for spot then adds
// its morph to the current object and the union list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// Writes the scene of two spots under `content` (its DSF in data/Spot) and
// answers the scene's path.
std::string WriteSpotsScene(const fs::path& content, const daz_files::ObjFile& parts) {
  fs::create_directories(content / "data" / "Spot");
  fs::create_directories(content / "Scenes");
  std::ofstream(content / "data" / "Spot" / "spot.dsf", std::ios::binary) << daz_files::SpotDsf(parts);
  const std::string scene = (content / "Scenes" / "spots.duf").string();
  std::ofstream(scene, std::ios::binary) << "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"scene\" : {\n\t\t\"nodes\" : [\n" +
                                                daz_files::SceneNode("Left", "-1.5") + ",\n" +
                                                daz_files::SceneNode("Right", "1.5") + "\n\t\t]\n\t}\n}\n";
  return scene;
}

// The name of the object in the first "Object <name> vertices" report; empty when none.
std::string ReportedCurrentObject(const std::string& out) {
  const std::string tag = "] Object ";
  const size_t at = out.find(tag);
  if (at == std::string::npos) return "";
  const size_t end = out.find(" vertices ", at);
  return end == std::string::npos ? "" : out.substr(at + tag.size(), end - at - tag.size());
}

// The count of the first "Morph unions <n>" report; -1 when none.
int UnionCount(const std::string& out) {
  const std::string tag = "Morph unions ";
  const size_t at = out.find(tag);
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + tag.size());
}

TEST_F(ProgramWindowTest, ADufSceneNamedAtStartUpShowsBothObjectsFramedInFourViewports) {
  REQUIRE_DISPLAY();
  const std::string obj = QTV_TestDataFile("/models/spot/spot_quadrangulated.obj");
  const daz_files::ObjFile parts = daz_files::ReadObjParts(obj);
  ASSERT_FALSE(parts.polygons.empty()) << obj;
  const std::string scene = WriteSpotsScene(root_ / "Content", parts);

  Result result;
  const Screenshot shot = RunAndShoot(
      {scene}, std::string("action ChangeViewportSetup_FourViewports\nwaitfor dialog\ndialogshows Import... DUF File\n") +
                   kPressImportOK,
      {}, result);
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

TEST_F(ProgramWindowTest, FileImportOfADsfMorphFileAfterTheDufSceneAddsItsUnionOnTheCurrentObject) {
  REQUIRE_DISPLAY();
  const std::string obj = QTV_TestDataFile("/models/spot/spot_quadrangulated.obj");
  const daz_files::ObjFile parts = daz_files::ReadObjParts(obj);
  ASSERT_FALSE(parts.polygons.empty()) << obj;
  const fs::path content = root_ / "Content";
  const std::string scene = WriteSpotsScene(content, parts);
  // A morph made for spot: two of its vertices raised.
  fs::create_directories(content / "data" / "Spot" / "Morphs");
  const std::string morph = (content / "data" / "Spot" / "Morphs" / "ears.dsf").string();
  std::ofstream(morph, std::ios::binary)
      << "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"modifier_library\" : [\n\t\t{\n\t\t\t\"id\" : \"ears\",\n"
         "\t\t\t\"name\" : \"Ears Up\",\n\t\t\t\"morph\" : {\n\t\t\t\t\"vertex_count\" : "
      << parts.vertices.size()
      << ",\n\t\t\t\t\"deltas\" : {\n\t\t\t\t\t\"count\" : 2,\n\t\t\t\t\t\"values\" : [\n"
         "\t\t\t\t\t\t[ 0, 0, 0.1, 0 ],\n\t\t\t\t\t\t[ 5, 0, 0.2, 0 ]\n\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t]\n}\n";

  const std::string script =
      std::string("waitfor dialog\ndialogshows Import... DUF File\n") + kPressImportOK +
      "objectmorphs\nmorphunions\n"
      "menu File Import\nwaitsettled\n"
      "objectmorphs\nmorphunions\n";
  const Result r = RunScript(script, {{"TERNVALE_TEST_FILE_ANSWERS", morph}}, {scene});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Pressed OK done"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Menu File > Import chosen"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Warning: "), std::string::npos) << r.out;
  const size_t imported = r.out.find("Menu File > Import chosen");
  ASSERT_NE(imported, std::string::npos) << r.out;
  const std::string before = r.out.substr(0, imported), after = r.out.substr(imported);

  // One of the scene's spots is current, and no union of the file's morph is listed yet.
  const std::string current = ReportedCurrentObject(before);
  ASSERT_TRUE(current == "Left" || current == "Right") << r.out;
  const std::string vertices = " vertices " + std::to_string(parts.vertices.size()) + " morphs";
  EXPECT_NE(before.find("Object " + current + vertices), std::string::npos) << r.out;
  EXPECT_EQ(before.find("Ears Up"), std::string::npos) << r.out;

  // The file's morph on that object alone, and one union more in the list: its own.
  const size_t line = after.find("Object " + current + vertices);
  ASSERT_NE(line, std::string::npos) << r.out;
  const std::string morphs = after.substr(line, after.find('\n', line) - line);
  EXPECT_EQ(morphs.substr(morphs.size() - std::min<size_t>(morphs.size(), 8)), " Ears Up") << r.out;
  EXPECT_NE(after.find("Morph union Ears Up on " + current + "\n"), std::string::npos) << r.out;
  ASSERT_GE(UnionCount(before), 0) << r.out;
  EXPECT_EQ(UnionCount(after), UnionCount(before) + 1) << r.out;
}

}  // namespace
