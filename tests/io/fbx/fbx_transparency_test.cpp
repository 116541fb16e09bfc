// A material's transparency written back into a file another program made
// (Debian's assimp-testmodels): whichever form the option picks, the file's
// transparent colour times its factor is the channel's strength, the opacity
// the file carries follows it, and assimp and our importer read the strength
// back.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fbx/QTV_FbxDocument.h"
#include "fbx/QTV_FbxExchange.h"
#include "fbx/QTV_FbxScene.h"
#include "io/manager/io_manager_scene.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"

namespace {

constexpr const char* kCube = "/usr/share/assimp/models/FBX/phong_cube.fbx";
constexpr const char* kPackage = "assimp-testmodels";
constexpr const char* kMaterial = "phong1";

class FbxTransparencyWriteBack : public IOManagerScene {
 protected:
  FbxTransparencyWriteBack() : IOManagerScene("fbx_transparency") {}
  // Objects are removed before the map sources, and the base class is torn down last because
  // objects_ is inherited from it. The null checks let this run even if the setup stopped early.
  void TearDown() override {
    if (objects_) objects_->RemoveAllObjects();
    if (QTV_MapManager* maps = QTV_GetMapManager()) maps->DeleteAllMapSources();
    IOManagerScene::TearDown();
  }
  // Returns the first material in queue 0 whose name is exactly kMaterial, or null if there is
  // none. The test asks again after each import, because the objects behind an earlier pointer
  // have been removed by then.
  QTV_Material* Material() {
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      QTV_Mesh* mesh = object->GetMesh();
      // The mesh test in the loop condition passes over objects that have no mesh.
      for (int32_t i = 0; mesh && i < mesh->GetMaterialListCount(); ++i)
        if (std::string(mesh->GetMaterialAt(i)->GetName().c_str()) == kMaterial) return mesh->GetMaterialAt(i);
    }
    return nullptr;
  }
};

// Each case imports the cube, sets a strength, exports it and reads the result in three ways. A
// failed ASSERT ends the whole test, while a failed EXPECT lets the remaining checks and cases
// run.
TEST_F(FbxTransparencyWriteBack, EveryReaderGetsTheStrength) {
  ASSERT_TRUE(std::filesystem::exists(kCube)) << kCube << " is missing: it comes with the package " << kPackage;
  struct Case {
    bool colour;  // the transparency carried in the colour (factor 1) rather than the factor
    bool ascii;
    float strength;
  };
  // Both places for the transparency are tried in both file forms.
  const Case cases[] = {
      {false, false, 0.5f}, {false, true, 0.2f}, {false, false, 0.9f},
      {true, false, 0.2f},  {true, true, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.colour ? "in the colour" : "in the factor") + (c.ascii ? ", text form" : ", binary form") +
                 ", strength " + std::to_string(c.strength));
    // Set before the first import and still in force for the second one at the end of the case.
    // The exporter does not take it from here and is given the same choice separately.
    io_->UseTransparencyColor = c.colour;
    io_->ImportFileByKind(kCube);
    QTV_Material* material = Material();
    ASSERT_NE(material, nullptr) << Warnings();
    material->Transparency->Strength = c.strength;
    const std::string out = root_ + "/transparency.fbx";
    {
      // The block ends the exchange's life before anything reads the file back.
      QTV_FbxExchange exchange;
      exchange.SetWriterFormat(c.ascii ? "FBX ascii (*.fbx)" : "FBX binary (*.fbx)");
      exchange.SetUseTransparencyColorForExport(c.colour);
      exchange.SetInjectIntoOriginalFile(true);
      ASSERT_TRUE(exchange.ExportToOriginalFile(out)) << Warnings();
    }
    // This must follow the export, which needs the changed material. It must also precede the
    // second import: otherwise Material() could find the old object, which already holds the
    // expected strength.
    objects_->RemoveAllObjects();

    // The file's own properties: colour times factor, and the opacity beside them.
    QTV_FbxScene written;
    std::string error;
    ASSERT_TRUE(written.document.Read(out, error)) << error;
    written.Index();
    // Points into the document held by `written`, so it is valid only as long as that is.
    const QTV_FbxNode* node = nullptr;
    for (const QTV_FbxNode& o : written.document.Root().Find("Objects")->children)
      if (o.name == "Material" && QTV_FbxScene::NameOf(o) == kMaterial) node = &o;
    ASSERT_NE(node, nullptr);
    std::vector<double> colour, factor, opacity;
    // The size checks guard the factor[0] and opacity[0] reads below.
    ASSERT_TRUE(QTV_FbxScene::Property(*node, "TransparentColor", colour) && colour.size() == 3);
    ASSERT_TRUE(QTV_FbxScene::Property(*node, "TransparencyFactor", factor) && factor.size() == 1);
    ASSERT_TRUE(QTV_FbxScene::Property(*node, "Opacity", opacity) && opacity.size() == 1);
    // Only the product is checked, so one test serves both options: with the strength in the
    // colour, 0.2 times 1 gives 0.2 on each channel, and the opacity has to be 0.8. The tolerance
    // absorbs the gap between the float 0.2f and a double 0.2, about 3e-9.
    for (double v : colour) EXPECT_NEAR(v * factor[0], c.strength, 1e-6);
    EXPECT_NEAR(opacity[0], 1.0 - c.strength, 1e-6);

    // assimp: its transparent colour is the file's colour times the factor.
    Assimp::Importer reader;
    // The importer owns the returned scene, so `reader` has to stay alive through the checks. The
    // flags of 0 ask for no post-processing.
    const aiScene* scene = reader.ReadFile(out, 0);
    ASSERT_NE(scene, nullptr) << reader.GetErrorString();
    bool seen = false;
    for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
      aiString name;
      scene->mMaterials[m]->Get(AI_MATKEY_NAME, name);
      // A substring is enough here, unlike the exact match in Material(), so a name with something
      // added around it still counts.
      if (std::string(name.C_Str()).find(kMaterial) == std::string::npos) continue;
      seen = true;
      // The starting values of -1 lie outside the range of a strength, so a value that Get leaves
      // unset also fails the comparisons below.
      aiColor3D transparent(-1.0f, -1.0f, -1.0f);
      float assimpOpacity = -1.0f;
      EXPECT_EQ(scene->mMaterials[m]->Get(AI_MATKEY_COLOR_TRANSPARENT, transparent), aiReturn_SUCCESS);
      EXPECT_EQ(scene->mMaterials[m]->Get(AI_MATKEY_OPACITY, assimpOpacity), aiReturn_SUCCESS);
      EXPECT_NEAR(transparent.r, c.strength, 1e-6);
      EXPECT_NEAR(transparent.g, c.strength, 1e-6);
      EXPECT_NEAR(transparent.b, c.strength, 1e-6);
      EXPECT_NEAR(assimpOpacity, 1.0f - c.strength, 1e-6);
    }
    // Without this, a scene with no matching material would pass, as the loop would have checked
    // nothing.
    EXPECT_TRUE(seen) << "assimp reads no material " << kMaterial;

    // Our importer, by the same option.
    io_->ImportFileByKind(out.c_str());
    material = Material();
    ASSERT_NE(material, nullptr) << Warnings();
    EXPECT_NEAR(material->Transparency->Strength, c.strength, 1e-6);
    // Leaves the next case with an empty scene, so its Material() finds only what that case
    // imports.
    objects_->RemoveAllObjects();
  }
}

}  // namespace
