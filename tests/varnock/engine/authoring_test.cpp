// Building a lookup file end to end: spot onto spot, through the voxels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/QTV_VarnockTransferEngine.h"
#include "io/manager/io_manager_scene.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "qtv_spot_coverage.h"
#include "qtv_test_data.h"

namespace {

class AuthoringTest : public IOManagerScene {
 protected:
  AuthoringTest() : IOManagerScene("varnock_authoring") {}

  QTV_Mesh* ImportSpot() {
    QTV_Object* object = io_->ImportObjFile(QTV_TestDataFile("/models/spot/spot_triangulated.obj").c_str());
    return object ? object->GetMesh() : nullptr;
  }
  void WriteConfig(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(configuration_.folder);
    std::ofstream(configuration_.folder + name, std::ios::binary) << text;
  }
  VarnockConfiguration configuration_;
};

TEST_F(AuthoringTest, SpotOntoSpotGivesEachTexelItsOwnPlace) {
  QTV_Mesh* source = ImportSpot();
  QTV_Mesh* dest = ImportSpot();
  ASSERT_NE(source, nullptr);
  ASSERT_NE(dest, nullptr);
  ASSERT_GT(source->GetMaterialListCount(), 0);
  const std::string material = dest->GetMaterialAt(0)->GetName();

  QTV_MapManager* maps = QTV_GetMapManager();
  ASSERT_NE(maps, nullptr);
  QTV_MaterialMapSource* texture = maps->CreateMapSource();
  ASSERT_TRUE(texture->LoadFromImageFile(QTV_TestDataFile("/models/spot/spot_texture.png").c_str()));
  maps->AssignMapToMaterialChannel(source, texture, source->GetMaterialAt(0), "Color");
  source->RefreshMapBindings();

  configuration_.folder = root_ + "/Config/";
  WriteConfig("DestMapGroups.txt", "group Body 64 64\nmat " + material + "\n");
  QTV_VarnockTransferEngine engine;
  engine.SetUp(&configuration_, source, dest, (root_ + "/out").c_str(), "", "png", 2);
  ASSERT_TRUE(engine.hasMapGroups);
  engine.SetErrorRadius(0.01f);
  engine.exportMaps = false;
  engine.simpleFileNames = true;
  engine.Run();
  EXPECT_EQ(engine.GetError(), 0);

  const std::string path = configuration_.folder + "_S2D_Body.raw";
  ASSERT_TRUE(std::filesystem::exists(path));
  ASSERT_EQ(std::filesystem::file_size(path), 49152u);
  std::vector<QTV_LookupEntry> table(64 * 64);
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_EQ(std::fread(table.data(), 12, table.size(), file), table.size());
  std::fclose(file);

  const std::vector<uint8_t> covered = SpotCoverage(64, QTV_TestDataFile("/models/spot/spot_triangulated.obj"));
  int coveredCount = 0, far = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      if (!covered[y * 64 + x]) continue;
      ++coveredCount;
      const QTV_LookupEntry& e = table[y * 64 + x];
      ASSERT_GE(e.polygon, 0) << x << "," << y;
      ASSERT_LT(e.polygon, source->GetPolygonCount());
      const float du = e.u * 64 - (x + 0.5f), dv = e.v * 64 - (y + 0.5f);
      if (std::fabs(du) > 1.0f || std::fabs(dv) > 1.0f) {
        ++far;
        ADD_FAILURE() << "texel " << x << "," << y << " takes " << e.u * 64 << "," << e.v * 64;
      }
    }
  EXPECT_GT(coveredCount, 500);
  EXPECT_EQ(far, 0);
}

}  // namespace
