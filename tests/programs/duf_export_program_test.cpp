// The DAZ Studio exports of the assembled program: Spot with its texture as
// the diffuse map, written as a DUF material preset into a content folder the
// way the DUF panel asks for it, and the preset applied back to Spot through
// the program's DUF reader, which finds the map at the path the export wrote;
// a sculpted morph of Spot written as a DSF asset and read back as a morph.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "daz/QTV_DazImport.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "assembled_program.h"
#include "qtv_os_script.h"
#include "qtv_test_data.h"

namespace {

namespace fs = std::filesystem;

class DufExportProgramTest : public AssembledProgram {
 protected:
  void SetUp() override {
    AssembledProgram::SetUp();
    if (HasFatalFailure()) return;
    io_ = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
    ASSERT_NE(io_, nullptr) << "the program registers the input/output manager";
    io_->SetDefaultExportProperties();
    content_ = root_ + "/Content";
    fs::create_directories(content_);
    spot_ = io_->ImportObjFile(QTV_TestDataFile("/models/spot/spot_quadrangulated.obj").c_str());
    ASSERT_NE(spot_, nullptr);
    objects_->SetCurrentObject(spot_);
  }
  void TearDown() override {
    if (objects_) objects_->RemoveAllObjects();
    AssembledProgram::TearDown();
  }

  QTV_IOManager* io_ = nullptr;
  QTV_Object* spot_ = nullptr;
  std::string content_;
};

TEST_F(DufExportProgramTest, APresetOfSpotAppliesBackWithTheSameMapPaths) {
  // Spot's texture, imported from a folder outside the content folder.
  fs::create_directories(root_ + "/maps");
  fs::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), root_ + "/maps/spot_texture.png");
  QTV_MaterialMapSource* texture = io_->ImportImageMap((root_ + "/maps/spot_texture.png").c_str());
  ASSERT_NE(texture, nullptr);
  QTV_Mesh* mesh = spot_->GetMesh();
  QTV_Material* material = mesh->GetMaterialContainer().GetMaterialAt(0);
  ASSERT_NE(material, nullptr);
  QTV_GetMapManager()->AssignMapToMaterialChannel(mesh, texture, material, "Color");
  material->CacheChannels();
  material->Glossy->Strength = 0.5f;

  // What the DUF panel calls on OK with "export to the content folder" ticked.
  io_->SetCustomPropertyString("export/DufMat/contentPath", content_.c_str());
  ASSERT_TRUE(io_->GetCustomPropertyBool("export/DufMat/exportToContentFolder"));
  QTV_OSScript script;
  ASSERT_TRUE(io_->ExportDufMaterials(0, "", 1)) << log_.warnings.size();
  EXPECT_TRUE(script.Boxes().empty());
  const std::string map = content_ + "/Runtime/Textures/MyVendorName/MyProduct/spot_texture.png";
  const std::string preset = content_ + "/People/MyVendorName/MyProduct/MyDufFile.DUF";
  ASSERT_TRUE(fs::exists(map));
  ASSERT_TRUE(fs::exists(preset));
  EXPECT_TRUE(fs::exists(content_ + "/People/MyVendorName/MyProduct/MyDufFile.png"));
  EXPECT_EQ(texture->GetMapFileName(), map);

  // The preset, applied to Spot with its channels reset, binds the same file.
  material->Color->bindingID = 0;
  material->Glossy->Strength = 1.0f;
  ASSERT_TRUE(io_->ImportDufMaterials(preset.c_str()));
  EXPECT_EQ(material->Color->GetMapFileName(), map);
  EXPECT_FLOAT_EQ(material->Glossy->Strength, 0.5f);
}

TEST_F(DufExportProgramTest, ASculptedMorphOfSpotReadsBackFromItsDsfFile) {
  spot_->SetCustomPropertyString("fixedAsset/path", "/data/Spot/spot.dsf#spot");
  io_->SetCustomPropertyString("export/DSF/contentPath", content_.c_str());
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  morphs->ClearMorphs();
  auto* ears = new QTV_MorphUnion();
  ears->SetName("%s", "Ears Up");
  morphs->GetUnionTree()->AddMember(ears);
  QTV_Mesh* mesh = spot_->GetMesh();
  QTV_Morph* morph = morphs->GetUnionMorphOnMesh(mesh, ears, true).Raw();
  ASSERT_NE(morph, nullptr);
  QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
  container.BeginUsingMorph(morph);
  morph->GetVertex(5)[1] = 0.25f;
  morph->GetVertex(7)[0] = -0.125f;
  container.EndUsingMorph(morph);

  ASSERT_TRUE(io_->ExportDsfMorphs());
  const std::string path = content_ + "/data/Spot/Morphs/MyVendorName/MyProduct/Ears Up.dsf";
  ASSERT_TRUE(fs::exists(path));

  // Read back as a morph of Spot: the program's DSF reader.
  morphs->ClearMorphs();
  ASSERT_TRUE(QTV_ImportDazContent(*io_, 10, path));
  QTV_List<QTV_MorphUnion*> unions;
  QTV_CollectMorphUnions(morphs->GetUnionTree(), false, unions);
  QTV_Morph* read = nullptr;
  for (QTV_MorphUnion* u : unions)
    if (u->GetName() == "Ears Up") read = morphs->GetUnionMorphOnMesh(mesh, u, false).Raw();
  ASSERT_NE(read, nullptr);
  container.BeginUsingMorph(read);
  EXPECT_FLOAT_EQ(read->GetVertex(5)[1], 0.25f);
  EXPECT_FLOAT_EQ(read->GetVertex(7)[0], -0.125f);
  EXPECT_FLOAT_EQ(read->GetVertex(6)[0], 0.0f);
  container.EndUsingMorph(read);
}

}  // namespace
