// A project saved by the engine as the program assembles it (every library
// registered, no stand-ins): Spot with its texture on the Color channel,
// shown textured. The built program, started with that project, asks before
// it opens it and shows Spot framed in all four viewports with the texture's
// colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <algorithm>
#include <string>
#include <vector>

#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "programs/assembled_program.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
// Last: Xlib's macros would clash with the engine's names.
#include "program_window.h"

namespace {

using namespace ternvale_program;

// The engine assembled in this process, for the one save.
class AssembledSave : public AssembledEngine {
 public:
  void TestBody() override {}
  using AssembledEngine::SetUp;
  using AssembledEngine::TearDown;

  // Spot, the texture bound to its Color channel, every viewport textured;
  // saved to `path`. Spot is framed in viewports of the program window's
  // rectangles: a camera's zoom is fitted to its viewport's proportions.
  void Save(const std::string& path, const std::vector<ViewportReport>& rectangles) {
    QTV_IOManager* io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
    ASSERT_NE(io, nullptr) << "the program registers the input/output manager";
    for (size_t i = 0; i < rectangles.size(); ++i)
      if (QTV_Viewport* v = QTV_GetViewportManager()->GetViewport(static_cast<int32_t>(i)))
        v->SetScreenRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
    script_.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::Yes, QTV_Box::Yes});
    QTV_Object* spot = io->ImportObjFile(SpotMesh().c_str());
    ASSERT_NE(spot, nullptr);
    QTV_MaterialMapSource* texture =
        io->ImportImageMap(QTV_TestDataFile("/models/spot/spot_texture.png").c_str());
    ASSERT_NE(texture, nullptr);
    QTV_Mesh* mesh = spot->GetMesh();
    ASSERT_NE(mesh->GetMaterialAt(0), nullptr);
    QTV_GetMapManager()->AssignMapToMaterialChannel(mesh, texture, mesh->GetMaterialAt(0), "Color");
    mesh->RefreshMapBindings();
    for (int32_t i = 0; i < 4; ++i)
      if (QTV_Viewport* v = QTV_GetViewportManager()->GetViewport(i)) v->SetDisplayMode(3);  // Textured
    ASSERT_TRUE(io->SaveProjectToFile(path.c_str())) << io->GetLastSaveError();
  }
};

// Inside Spot's outline in each viewport the texture's colours: its black
// patches (no shading of the white surface comes near them), its white and
// its pink muzzle.
void ExpectSpotTextured(const Screenshot& shot, const std::string& out, const ObjMesh& spot) {
  const CanvasReport report = ParseCanvasReport(out);
  ASSERT_EQ(report.viewports.size(), 4u);
  for (size_t i = 0; i < report.viewports.size(); ++i) {
    const ViewportReport& view = report.viewports[i];
    const std::vector<unsigned char> mask = Silhouette(spot, view);
    size_t inside = 0, dark = 0, light = 0, pink = 0;
    for (int y = 3; y < view.height - 3; ++y)
      for (int x = 3; x < view.width - 3; ++x) {
        bool deep = true;  // clear of the outline by three pixels
        for (int d = -3; d <= 3 && deep; d += 3)
          deep = mask[static_cast<size_t>(y + d) * view.width + x] && mask[static_cast<size_t>(y) * view.width + x + d];
        if (!deep || !std::none_of(report.windowsOver.begin(), report.windowsOver.end(),
                                   [&](const Rect& r) { return r.Near(view.x + x, view.y + y, 3); }))
          continue;
        const auto& p = shot.At(view.x + x, view.y + y);
        ++inside;
        dark += std::max({p[0], p[1], p[2]}) < 100;
        light += std::min({p[0], p[1], p[2]}) > 150;
        pink += p[0] > p[1] + 25;
      }
    SCOPED_TRACE("viewport " + std::to_string(i) + ", " + std::to_string(inside) + " pixels inside the outline");
    ASSERT_GT(inside, 1000u);
    EXPECT_GT(dark, inside / 25) << "the texture's black patches";
    EXPECT_GT(light, inside / 4) << "the texture's white";
    EXPECT_GT(pink, inside / 100) << "the texture's pink and brown";
  }
}

// The layout of four viewports, chosen once the program is up.
constexpr const char* kFourViewports = "action ChangeViewportSetup_FourViewports\n";

class ProjectProgramTest : public ProgramWindowTest {
 protected:
  // The program's four viewport rectangles, read from a run of the empty
  // program; then Spot's project saved to `project` by the assembled engine.
  void SaveSpotProject(const std::string& project) {
    Result probe;
    RunAndShoot({}, kFourViewports, {}, probe);
    const std::vector<ViewportReport> rectangles = ParseCanvasReport(probe.out).viewports;
    ASSERT_EQ(rectangles.size(), 4u) << probe.out;
    AssembledSave engine;
    engine.SetUp();
    ASSERT_FALSE(HasFatalFailure());
    engine.Save(project, rectangles);
    engine.TearDown();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(fs::is_regular_file(project));
  }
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
