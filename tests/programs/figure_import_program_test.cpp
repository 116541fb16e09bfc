// A hand-made compressed character file whose geometry is Spot: imported by
// the engine as the program assembles it, it becomes one object named after
// the figure with its morph and Spot's texture on the Color channel; named on
// the built program's command line it is imported without a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "programs/assembled_program.h"
#include "qtv_test_deflate.h"
#include "qtv_test_data.h"
#include "program_runner.h"
#include "programs/hand_made_figure.h"

namespace {

namespace fs = std::filesystem;

class FigureImportEngine : public AssembledEngine {};

TEST_F(FigureImportEngine, CharacterFileBecomesOneObjectWithItsMorphAndTexture) {
  auto* io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
  ASSERT_NE(io, nullptr);
  io->ImportMorphs = true;
  io->ImportMaps = true;
  const std::string path = WriteHandMadeFigure(fs::path(root_) / "figure");
  io->ImportFileByKind(path.c_str());
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  int count = 0;
  for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) ++count;
  EXPECT_EQ(count, 1);
  QTV_Object* object = objects->GetCurrentObject();
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->GetName().c_str(), "Spot Figure");
  QTV_Mesh* mesh = object->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetVertexCount(), 2930);
  QTV_Morph* lift = QTV_MorphTreeGroup::FindMorphByName(mesh->GetMorphContainer().GetMorphGroup(), "Lift");
  ASSERT_NE(lift, nullptr);
  ASSERT_NE(mesh->GetMaterialAt(0), nullptr);
  auto* color = static_cast<QTV_MaterialChannel*>(mesh->GetMaterialAt(0)->Color);
  ASSERT_NE(color, nullptr);
  QTV_MaterialMapSource* map = color->GetBoundMapSource();
  ASSERT_NE(map, nullptr) << "the texture bound to Color";
  EXPECT_NE(std::string(map->GetName().c_str()).find("spot_texture"), std::string::npos) << map->GetName().c_str();
  EXPECT_TRUE(log_.warnings.empty()) << log_.warnings.front();
}

using namespace ternvale_program;
using FigureImportProgramTest = ProgramTest;

TEST_F(FigureImportProgramTest, CharacterFileNamedOnTheCommandLineIsImported) {
  REQUIRE_DISPLAY();
  const std::string path = WriteHandMadeFigure(root_ / "figure");
  const Result r = RunScript(kPressImportOK, {}, {path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Pressed OK done"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Message: Importing the file " + path + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Warning: "), std::string::npos) << r.out;
}

}  // namespace
