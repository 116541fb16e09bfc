// The built program given an FBX file: the box fixture (a mesh under a
// skeleton node) comes in framed in all four viewports, and a change made in
// the program goes back into a copy of the scene through the export window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fbx/QTV_FbxDocument.h"
#include "fbx/QTV_FbxScene.h"

#include "fbx_program_fixtures.h"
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
  const std::string box = CopyFbxBox(root_).string();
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

using FbxProgramTest = ProgramTest;

// "Skin"'s Glossy strength changed from the imported 50 to 80 percent, then
// File > Export, the FBX kind in the window's type list, OK with its defaults
// (injection into the original scene) and the save dialog answered: the
// written scene's "Skin" has the shininess exponent of 80 percent, 2^8; the
// original file still has its 32.
TEST_F(FbxProgramTest, AShininessChangedInTheProgramIsWrittenThroughTheExportWindow) {
  REQUIRE_DISPLAY();
  const fs::path original = CopyFbxBox(root_);
  const fs::path written = root_ / "box-glossier.fbx";
  const Result r = RunScript(GlossierFbxExportScript("Skin", written), {{"TERNVALE_TEST_FILE_ANSWERS", written.string()}},
                             {original.string()});
  EXPECT_NE(r.out.find("Chose Type|FBX File done"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("File dialog [Save]: " + written.string()), std::string::npos) << r.err;
  ASSERT_NO_FATAL_FAILURE(ExpectGlossierFbxExport(r, "Skin", written));

  // "Skin"'s ShininessExponent in a scene read back by the program's own reader.
  const auto shininess = [](const fs::path& path) {
    QTV_FbxScene scene;
    std::string error;
    EXPECT_TRUE(scene.document.Read(path.string(), error)) << error;
    scene.Index();
    const QTV_FbxNode* objects = scene.document.Root().Find("Objects");
    std::vector<double> values;
    if (!objects) return -1.0;
    for (const QTV_FbxNode& object : objects->children)
      if (object.name == "Material" && QTV_FbxScene::NameOf(object) == "Skin")
        QTV_FbxScene::Property(object, "ShininessExponent", values);
    return values.empty() ? -1.0 : values[0];
  };
  EXPECT_NEAR(shininess(written), 256.0, 0.01);
  EXPECT_EQ(shininess(original), 32.0) << "the export writes a copy, never the original";
}

// A texture the FBX file holds is written to the temporary folder while the
// program runs and the map is read from it; once the program has ended,
// nothing of the import is left there.
TEST_F(FbxProgramTest, TheEmbeddedTextureAnImportWroteIsGoneOnceTheProgramEnds) {
  REQUIRE_DISPLAY();
  // Debian's assimp test model whose texture lies inside the file.
  const fs::path model = "/usr/share/assimp/models/FBX/embedded_ascii/box_embedded_texture_fragmented.fbx";
  if (!fs::is_regular_file(model)) GTEST_SKIP() << "Debian's assimp-testmodels is not installed";
  const fs::path original = root_ / "box.fbx";
  fs::copy_file(model, original);
  const auto mediaFolders = [&] {
    int found = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "tmp"))
      if (entry.is_directory() && entry.path().filename().string().rfind("fbx_media_", 0) == 0) ++found;
    return found;
  };
  const Result r = RunScript(std::string(kPressImportOK) + "objectmaps\n", {}, {original.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Importing the file"), std::string::npos) << r.out;
  EXPECT_EQ(mediaFolders(), 0) << "the import's media folder is still in the temporary folder";
}

// A stroke of the Paint Brush on the box, whose faces share their texture
// coordinates so much that its map cannot be painted: the refusal is said on
// the message line, naming the map and the object, not only in the hint panel.
TEST_F(FbxProgramTest, PaintingAMapWhoseTextureCoordinatesOverlapSaysWhyOnTheMessageLine) {
  REQUIRE_DISPLAY();
  const fs::path box = CopyFbxBox(root_);
  const std::string script = std::string(kPressImportOK) + "objectmaps\ntool Paint Brush\npointer centre\nmousedown\n"
                             "strokestep 6 0\nstrokestep 6 0\nstrokeup\nwaitsettled\n";
  const Result r = RunScript(script, {}, {box.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Warning: The map skin.png cannot be painted: the texture coordinates of "), std::string::npos)
      << r.out;
}

}  // namespace
