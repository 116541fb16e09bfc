// A project saved by the engine as the program assembles it (every library
// registered, no stand-ins): Spot with its texture on the Color channel,
// shown textured. The built program, started with that project, asks before
// it opens it and shows Spot framed in all four viewports with the texture's
// colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "maps/QTV_MaterialMapSource.h"
// Last: it includes Xlib, whose macros would clash with the engine's names.
#include "project_scene_program.h"

namespace {

using namespace ternvale_program;

// Spot, the texture bound to its Color channel, every viewport textured;
// saved to `path`.
class AssembledSpotSave : public AssembledSave {
 public:
  void Save(const std::string& path, const std::vector<ViewportReport>& rectangles) {
    QTV_MaterialMapSource* texture = nullptr;
    ImportTexturedSpot(rectangles, texture);
    ASSERT_FALSE(HasFatalFailure());
    SaveProject(path);
  }
};

// Inside Spot's outline in each viewport the texture's colours: its black
// patches (no shading of the white surface comes near them), its white and
// its pink muzzle.
void ExpectSpotTextured(const Screenshot& shot, const std::string& out, const ObjMesh& spot) {
  const CanvasReport report = ParseCanvasReport(out);
  ASSERT_EQ(report.viewports.size(), 4u);
  for (size_t i = 0; i < report.viewports.size(); ++i) {
    size_t inside = 0, dark = 0, light = 0, pink = 0;
    ForEachPixelDeepInside(shot, report, report.viewports[i], spot, [&](const std::array<unsigned char, 3>& p) {
      ++inside;
      dark += std::max({p[0], p[1], p[2]}) < 100;
      light += std::min({p[0], p[1], p[2]}) > 150;
      pink += p[0] > p[1] + 25;
    });
    SCOPED_TRACE("viewport " + std::to_string(i) + ", " + std::to_string(inside) + " pixels inside the outline");
    ASSERT_GT(inside, 1000u);
    EXPECT_GT(dark, inside / 25) << "the texture's black patches";
    EXPECT_GT(light, inside / 4) << "the texture's white";
    EXPECT_GT(pink, inside / 100) << "the texture's pink and brown";
  }
}

class ProjectProgramTest : public SavedProjectWindowTest {
 protected:
  // Spot's project saved to `project` by the assembled engine.
  void SaveSpotProject(const std::string& project) { SaveProjectInFourViewports<AssembledSpotSave>(project); }
};

TEST_F(ProjectProgramTest, SavedProjectOpensWithSpotTexturedInFourViewports) {
  REQUIRE_DISPLAY();
  const std::string project = (root_ / "saved.ternvale").string();
  SaveSpotProject(project);
  ASSERT_FALSE(HasFatalFailure());

  Result result;
  const Screenshot shot =
      RunAndShoot({project}, kFourViewports, {{"TERNVALE_TEST_ANSWERS", "Yes"}}, result);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The start scene is empty: nothing to discard, nothing asked.
  EXPECT_EQ(result.err.find("Are you sure that you would like to open a new project?"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.out.find("Warning: "), std::string::npos) << result.out;
  ASSERT_GT(shot.width, 0) << "the display could not be read\n" << result.out;
  const ObjMesh spot = ternvale_program::ReadObj(SpotMesh());
  ExpectMeshFramedInFourViewports(shot, result.out, spot);

  ExpectSpotTextured(shot, result.out, spot);
}

// The File menu's project items with their dialogs answered: the opened
// project saved under a new name, a new (empty) project, and the copy opened
// again show Spot textured as before.
TEST_F(ProjectProgramTest, FileMenuSavesAsStartsANewProjectAndOpensTheCopy) {
  REQUIRE_DISPLAY();
  const std::string project = (root_ / "saved.ternvale").string();
  SaveSpotProject(project);
  ASSERT_FALSE(HasFatalFailure());
  const std::string copy = (root_ / "copy.ternvale").string();
  fs::remove(copy);

  // Boxes: opening the project named at start-up, then the new project's
  // question (the scene holds Spot); opening the copy into the empty scene
  // asks nothing.
  const std::string script = std::string(kFourViewports) +
                             "menu File Save Project As\nwaitsettled\n"
                             "menu File New Project\nwaitsettled\n"
                             "menu File Open Project\nwaitsettled\n";
  Result result;
  const Screenshot shot = RunAndShoot(
      {project}, script, {{"TERNVALE_TEST_ANSWERS", "Yes,Yes"}, {"TERNVALE_TEST_FILE_ANSWERS", copy + "," + copy}},
      result);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out.find("not found among"), std::string::npos) << result.out;
  EXPECT_NE(result.err.find("Are you sure that you would like to create a new project?"), std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("Saved the project"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Warning: "), std::string::npos) << result.out;
  ASSERT_TRUE(fs::is_regular_file(copy));
  ASSERT_GT(shot.width, 0) << "the display could not be read\n" << result.out;
  const ObjMesh spot = ternvale_program::ReadObj(SpotMesh());
  ExpectMeshFramedInFourViewports(shot, result.out, spot);
  ExpectSpotTextured(shot, result.out, spot);
}

// Leaving the program as a user does, with and without changes the project
// file does not hold: the exit question says when changes would be lost and
// saves the project first when asked.
constexpr const char* kPlainQuestion =
    "Box [Confirm...]: Are you sure that you want to exit the program?\n\n(all unsaved changes will be lost)\n";
constexpr const char* kUnsavedQuestion =
    "Box [Confirm...]: Are you sure that you want to exit the program?\n\nThe project has unsaved changes.";

TEST_F(ProjectProgramTest, AnImportedMeshIsOfferedForSavingBeforeTheProgramEnds) {
  REQUIRE_DISPLAY();
  // A small mesh of the user's, named on the command line.
  const fs::path mesh = root_ / "quad.obj";
  std::ofstream(mesh) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";
  const fs::path project = root_ / "saved.ternvale";

  // The empty start scene: nothing to save, the plain question.
  const Result empty = RunScript("waitsettled\n");
  EXPECT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_NE(empty.err.find(kPlainQuestion), std::string::npos) << empty.err;

  // The mesh imported: the question says so; No saves the project first,
  // under the name the file dialog gives, and then the program ends.
  const Result imported = RunScript(kPressImportOK, {{"TERNVALE_TEST_ANSWERS", "No"},
                                                     {"TERNVALE_TEST_FILE_ANSWERS", project.string()}},
                                    {mesh.string()});
  EXPECT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_NE(imported.err.find(kUnsavedQuestion), std::string::npos) << imported.err;
  EXPECT_EQ(imported.err.find(kPlainQuestion), std::string::npos) << imported.err;
  EXPECT_NE(imported.out.find("Saved the project " + project.string()), std::string::npos) << imported.out;
  EXPECT_TRUE(fs::is_regular_file(project));

  // The saved project opened again and left at once: nothing unsaved.
  const Result reopened = RunScript("waitfor nodialog\nwaitsettled\n", {}, {project.string()});
  EXPECT_EQ(reopened.exitCode, 0) << reopened.err;
  EXPECT_NE(reopened.err.find(kPlainQuestion), std::string::npos) << reopened.err;
}

}  // namespace
