// The exports of the assembled program: Spot exported as an OBJ file through
// the export's own dialog (answered through the test seam), read back by the
// program's reader and an independent one; Spot's template read into a new
// project; and the built program, started with Spot, writing a template
// through its named action.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "program_runner.h"
#include "programs/assembled_program.h"
#include "qtv_os_script.h"
#include "qtv_test_data.h"

#ifdef TERNVALE_HAS_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so line endings arrive exactly as the exporter wrote them.
// A file that cannot be opened gives an empty string, which shows up later as line counts of 0 or
// as missing text.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts the lines that begin with start. With position 0, rfind can match only at the beginning
// of a line, so each comparison adds 0 or 1. The space in "v " matters: it keeps "vn " and "vt "
// lines out of the vertex count.
size_t CountLines(const std::string& text, const std::string& start) {
  size_t count = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) count += line.rfind(start, 0) == 0;
  return count;
}

class ExportAssembled : public AssembledEngine {};

TEST_F(ExportAssembled, SpotExportsAsAnObjFileThatReadsBack) {
  auto* io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
  ASSERT_NE(io, nullptr) << "the program registers the input/output manager";
  const std::string spot = QTV_TestDataFile("/models/spot/spot_quadrangulated.obj");
  QTV_Object* object = io->ImportObjFile(spot.c_str());
  ASSERT_NE(object, nullptr);
  QTV_GetObjectManager()->SetCurrentObject(object);

  const std::string path = root_ + "/spot_export.OBJ";
  QTV_OSScript script;
  // The answer has to be queued before the dialog call, which takes its path from the script.
  script.QueueFileAnswer(path);
  ASSERT_TRUE(io->ExportObjectsDialog());
  ASSERT_EQ(script.FileDialogs().size(), 1u);
  const std::string text = ReadAll(path);
  EXPECT_EQ(CountLines(text, "v "), 2930u);
  EXPECT_EQ(CountLines(text, "f "), 2928u);
  // As many normals as vertices: 2930 of each.
  EXPECT_EQ(CountLines(text, "vn "), 2930u);
  EXPECT_TRUE(fs::exists(root_ + "/spot_export.mtl"));

  QTV_Object* again = io->ImportObjFile(path.c_str());
  ASSERT_NE(again, nullptr);
  // The second import is a separate object, so the two meshes can be compared directly. The
  // polygon count also shows that quads stay quads: splitting each into two triangles would give
  // 5856 instead of 2928.
  EXPECT_EQ(again->GetMesh()->GetVertexCount(), object->GetMesh()->GetVertexCount());
  EXPECT_EQ(again->GetMesh()->GetPolygonCount(), 2928);
#ifdef TERNVALE_HAS_ASSIMP
  Assimp::Importer importer;
  // Flag 0 asks Assimp for no post-processing, so faces are not triangulated. The importer owns
  // the scene and must outlive its use.
  const aiScene* scene = importer.ReadFile(path, 0);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  size_t faces = 0;
  // Assimp may divide a file into several meshes, hence the sum.
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) faces += scene->mMeshes[m]->mNumFaces;
  EXPECT_EQ(faces, 2928u);
#endif
  QTV_GetObjectManager()->RemoveAllObjects();
}

// Spot's template, written through the template dialog with the objects
// ticked, read back after New Project: Spot comes back whole, and its OBJ
// export writes the same lines as before.
TEST_F(ExportAssembled, AfterNewProjectSpotsTemplateGivesSpotBack) {
  auto* io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
  ASSERT_NE(io, nullptr);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_Object* object = io->ImportObjFile(QTV_TestDataFile("/models/spot/spot_quadrangulated.obj").c_str());
  ASSERT_NE(object, nullptr);
  objects->SetCurrentObject(object);
  std::vector<float> positions;
  // The coordinates are copied out, 2930 * 3 = 8790 floats, because object must not be used once
  // NewProject has emptied the project.
  for (int32_t v = 0; v < object->GetMesh()->GetVertexCount(); ++v)
    for (int k = 0; k < 3; ++k) positions.push_back(object->GetMesh()->GetBasePositions()[v][k]);
  objects->GetObjectTree()->SetCustomPropertyBool("export/Template/doExport", true, 0);

  const std::string chosen = root_ + "/spot.qtvTemplate";
  QTV_OSScript script;
  script.QueueFileAnswer(chosen);
  ASSERT_TRUE(io->ExportTemplateDialog());
  ASSERT_TRUE(fs::is_regular_file(chosen));
  script.QueueBoxAnswers({QTV_Box::Yes});
  io->NewProject();
  // With no objects left, whatever appears after the import can only come from the template.
  ASSERT_EQ(objects->GetObjectCount(), 0);

  io->ImportFileByKind(chosen.c_str());
  ASSERT_EQ(objects->GetObjectCount(), 1);
  QTV_Object* back = objects->GetCurrentObject().Raw();
  ASSERT_NE(back, nullptr);
  QTV_Mesh* mesh = back->GetMesh();
  ASSERT_EQ(mesh->GetVertexCount(), 2930);
  EXPECT_EQ(mesh->GetPolygonCount(), 2928);
  std::vector<float> again;
  for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
    for (int k = 0; k < 3; ++k) again.push_back(mesh->GetBasePositions()[v][k]);
  // Compares length, vertex order and values with no tolerance, so the template must keep every
  // coordinate exactly.
  EXPECT_EQ(again, positions);

  const std::string path = root_ + "/spot_again.OBJ";
  script.QueueFileAnswer(path);
  ASSERT_TRUE(io->ExportObjectsDialog());
  const std::string text = ReadAll(path);
  EXPECT_EQ(CountLines(text, "v "), 2930u);
  EXPECT_EQ(CountLines(text, "f "), 2928u);
  objects->RemoveAllObjects();
}

using ExportProgramTest = ternvale_program::ProgramTest;


using namespace ternvale_program;

// Unlike the tests above, this one runs the built program as a separate process, steered by
// environment variables and a step file. The chosen name ends in .txt while the expected file ends
// in .qtvTemplate, so the export must replace the extension.
TEST_F(ExportProgramTest, TemplateActionWritesSpotsTemplate) {
  REQUIRE_DISPLAY();
  const std::string spot = QTV_TestDataFile("/models/spot/spot_quadrangulated.obj");
  const fs::path script = root_ / "export-script.txt";
  const std::string chosen = (root_ / "spot.txt").string();
  const std::string written = (root_ / "spot.qtvTemplate").string();
  // The temporary stream closes at the end of this statement, so the steps are on disk before Run
  // starts the program. The waitfor step holds the run until the template exists.
  std::ofstream(script) << kPressImportOK << "action ExportTemplateDialog\nwaitfor " << written << "\nwaitsettled\n";
  const Result r = Run(kBinDir + "/ternvale", {spot},
                       {{"TERNVALE_TEST_SCRIPT", script.string()}, {"TERNVALE_TEST_FILE_ANSWERS", chosen}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("Warning: "), std::string::npos) << r.out;
  ASSERT_TRUE(fs::is_regular_file(written)) << r.out << r.err;
  const std::string text = ReadAll(written);
  EXPECT_EQ(text.rfind("Ternvale-8.0 Project File", 0), 0u);
  // Nothing here sets export/Template/doExport, so finding an object reference proves the default.
  EXPECT_NE(text.find("objectReference"), std::string::npos) << "the objects top group is not ticked by default";
  EXPECT_EQ(text.find("IO_Properties"), std::string::npos);
}

}  // namespace
