// The built program given a Maya scene whose nodes carry a namespace
// ("Slime_002:Body"): a change made in the program goes back through the
// export window with "Inject changes back into original FBX file", and the
// written scene has one node per mesh and its one material, for our reader
// and for assimp.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fbx/QTV_FbxDocument.h"
#include "fbx/QTV_FbxScene.h"
#include "io/fbx/fbx_exporter_fixtures.h"

#include "fbx_program_fixtures.h"
#include "program_runner.h"
#include "qtv_test_data.h"

namespace {

using namespace ternvale_program;

using FbxWriteBackProgramTest = ProgramTest;

TEST_F(FbxWriteBackProgramTest, NamespacedMayaNodesAreWrittenBackOncePerMesh) {
  REQUIRE_DISPLAY();
  const fs::path original = root_ / "slime.fbx";
  std::ofstream(original, std::ios::binary) << fbx_fixtures::MayaNamespaces();
  // The picture the material names, beside the scene.
  fs::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), root_ / "slime.png");
  const fs::path written = root_ / "slime-glossier.fbx";
  const Result r = RunScript(GlossierFbxExportScript("Slime_002_lambert2", written),
                             {{"TERNVALE_TEST_FILE_ANSWERS", written.string()}}, {original.string()});
  ASSERT_NO_FATAL_FAILURE(ExpectGlossierFbxExport(r, "Slime_002_lambert2", written));

  QTV_FbxScene scene;
  std::string error;
  ASSERT_TRUE(scene.document.Read(written.string(), error)) << error;
  scene.Index();
  std::vector<std::string> meshNodes;
  int materials = 0;
  double exponent = -1.0;
  for (const QTV_FbxNode& object : scene.document.Root().Find("Objects")->children) {
    if (object.name == "Model" && !scene.ChildrenOf(object.properties[0].AsInt(), "Geometry", "Mesh").empty())
      meshNodes.push_back(QTV_FbxScene::NameOf(object));
    if (object.name == "Material") {
      ++materials;
      std::vector<double> values;
      if (QTV_FbxScene::Property(object, "ShininessExponent", values) && !values.empty()) exponent = values[0];
    }
  }
  EXPECT_EQ(meshNodes, (std::vector<std::string>{"Slime_002:Body", "Slime_002:Eyes"}));
  EXPECT_EQ(materials, 1);
  EXPECT_NEAR(exponent, 256.0, 0.01) << "the change went into the file's material";

  Assimp::Importer importer;
  const aiScene* read = importer.ReadFile(written.string(), 0);
  ASSERT_NE(read, nullptr) << importer.GetErrorString();
  EXPECT_EQ(read->mNumMeshes, 2u);
  EXPECT_EQ(read->mNumMaterials, 1u);
  EXPECT_NE(read->mRootNode->FindNode("Slime_002:Body"), nullptr);
  EXPECT_NE(read->mRootNode->FindNode("Slime_002:Eyes"), nullptr);
}

}  // namespace
