// The texture conversion in the program as assembled: a hand-made pack that
// maps spot onto itself texel for texel converts its texture unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Modules/files/zip_fixture.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "graphics/QTV_ImageLoader.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "programs/assembled_program.h"
#include "qtv_test_data.h"

namespace {

class VarnockProgram : public AssembledProgram {
 protected:
  QTV_Mesh* ImportSpot() {
    auto* io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
    if (!io) return nullptr;
    QTV_Object* object = io->ImportObjFile(QTV_TestDataFile("/models/spot/spot_triangulated.obj").c_str());
    return object ? object->GetMesh() : nullptr;
  }
};

TEST_F(VarnockProgram, AnIdentityPackConvertsSpotOntoSpotUnchanged) {
  QTV_Mesh* source = ImportSpot();
  QTV_Mesh* dest = ImportSpot();
  ASSERT_NE(source, nullptr);
  ASSERT_NE(dest, nullptr);
  QTV_MapManager* maps = QTV_GetMapManager();
  ASSERT_NE(maps, nullptr);
  const std::string texturePath = QTV_TestDataFile("/models/spot/spot_texture.png");
  QTV_MaterialMapSource* texture = maps->CreateMapSource();
  ASSERT_TRUE(texture->LoadFromImageFile(texturePath.c_str()));
  maps->AssignMapToMaterialChannel(source, texture, source->GetMaterialAt(0), "Color");
  source->RefreshMapBindings();

  // The pack: every texel of the 1024 x 1024 group reads its own texel of the source.
  const int side = 1024;
  std::string lookup(static_cast<size_t>(side) * side * sizeof(QTV_LookupEntry), '\0');
  auto* entries = reinterpret_cast<QTV_LookupEntry*>(lookup.data());
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) entries[y * side + x] = {(x + 0.5f) / side, (y + 0.5f) / side, 0};
  const std::string material = dest->GetMaterialAt(0)->GetName();
  const std::string data = root_ + "/VarnockData/";
  std::filesystem::create_directories(data);
  std::ofstream(data + "Spot.VKPack", std::ios::binary) << zip_fixture::Build({
      {"settings.ini", "description Spot to spot\nsourceObj spot*.obj\ndestObj spot*.obj\n"},
      {"DestMapGroups.txt", "group Body 1024 1024\nmat " + material + "\nDISABLE_MANUAL_BLEED\n"},
      {"SourceBleedIndices.txt", material + " 1\n"},
      {"DestBleedIndices.txt", material + " 1\n"},
      {"_S2D_Body.raw", lookup, 0},
  });

  VarnockConversionJob job;
  QTV_LoadVarnockConfigurationsFrom(job, false, data.c_str());
  ASSERT_NE(job.currentConfiguration, nullptr);
  EXPECT_EQ(job.currentConfiguration->description, "Spot to spot");

  QTV_VarnockTransferEngine engine;
  engine.SetUp(job.currentConfiguration, source, dest, (root_ + "/Content").c_str(), "", "png", 2);
  ASSERT_TRUE(engine.hasMapGroups);
  engine.clientMode = true;
  engine.enhancedFilterStrength = 0.0f;
  engine.sourceName = "spot";
  engine.textureFilesPath = "/MyConversion/VK-%SOURCE%-%GROUP%-%CHANNEL%";
  engine.materialFilePath = "/MyConversion/VK-%SOURCE%";
  engine.Run();
  EXPECT_EQ(engine.GetError(), 0);
  EXPECT_FALSE(engine.cancelled);

  const std::string written = root_ + "/Content/Runtime/Textures/MyConversion/VK-spot-Body-Color.png";
  ASSERT_TRUE(std::filesystem::exists(written));
  QTV_ImageFileData expected, actual;
  ASSERT_TRUE(QTV_ReadImageFile(texturePath.c_str(), expected, false));
  ASSERT_TRUE(QTV_ReadImageFile(written.c_str(), actual, false));
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  EXPECT_EQ(memcmp(actual.rgb, expected.rgb, static_cast<size_t>(side) * side * 3), 0);
  // The channels no source map feeds make no file.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/Content/Runtime/Textures/MyConversion/VK-spot-Body-Bump.png"));
}

}  // namespace
