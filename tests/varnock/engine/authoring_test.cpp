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

// The tests run the whole engine on imported meshes and read the lookup file back from disk. Each
// test has to set configuration_.folder before it writes a configuration file, because the fixture
// leaves it unset.
class AuthoringTest : public IOManagerScene {
 protected:
  AuthoringTest() : IOManagerScene("varnock_authoring") {}

  // Returns null when the import yields no object, so callers assert on the result before using
  // the mesh.
  QTV_Mesh* ImportSpot() {
    QTV_Object* object = io_->ImportObjFile(QTV_TestDataFile("/models/spot/spot_triangulated.obj").c_str());
    return object ? object->GetMesh() : nullptr;
  }
  void WriteConfig(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(configuration_.folder);
    // The file name is appended directly, so the folder must end in a slash. The temporary stream
    // closes at the end of the statement, which puts the whole text on disk before the engine
    // looks for it.
    std::ofstream(configuration_.folder + name, std::ios::binary) << text;
  }
  VarnockConfiguration configuration_;
};

TEST_F(AuthoringTest, SpotOntoSpotGivesEachTexelItsOwnPlace) {
  QTV_Mesh* source = ImportSpot();
  // With the same model on both sides the right answer is known in advance: a texel should be
  // matched to its own UV position.
  QTV_Mesh* dest = ImportSpot();
  ASSERT_NE(source, nullptr);
  ASSERT_NE(dest, nullptr);
  ASSERT_GT(source->GetMaterialListCount(), 0);
  // The name comes from the mesh, so the "mat" line below matches whatever name the import gave
  // the material.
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
  // The groups file has to be written before SetUp, since the flag is already expected here, ahead
  // of Run.
  ASSERT_TRUE(engine.hasMapGroups);
  engine.SetErrorRadius(0.01f);
  engine.exportMaps = false;
  engine.simpleFileNames = true;
  engine.Run();
  EXPECT_EQ(engine.GetError(), 0);

  const std::string path = configuration_.folder + "_S2D_Body.raw";
  ASSERT_TRUE(std::filesystem::exists(path));
  // The file is a bare table without a header: 64 * 64 = 4096 entries of 12 bytes make 49152.
  ASSERT_EQ(std::filesystem::file_size(path), 49152u);
  std::vector<QTV_LookupEntry> table(64 * 64);
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_EQ(std::fread(table.data(), 12, table.size(), file), table.size());
  std::fclose(file);

  const std::vector<uint8_t> covered = SpotCoverage(64, QTV_TestDataFile("/models/spot/spot_triangulated.obj"));
  int coveredCount = 0, far = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Texels outside the model's UV islands have no expected place, so nothing is asked of them.
      if (!covered[y * 64 + x]) continue;
      ++coveredCount;
      const QTV_LookupEntry& e = table[y * 64 + x];
      ASSERT_GE(e.polygon, 0) << x << "," << y;
      ASSERT_LT(e.polygon, source->GetPolygonCount());
      // Measured in texels from the texel's centre: for x = 10 the centre is 10.5, so u * 64 may
      // lie between 9.5 and 11.5.
      const float du = e.u * 64 - (x + 0.5f), dv = e.v * 64 - (y + 0.5f);
      if (std::fabs(du) > 1.0f || std::fabs(dv) > 1.0f) {
        ++far;
        ADD_FAILURE() << "texel " << x << "," << y << " takes " << e.u * 64 << "," << e.v * 64;
      }
    }
  // Guards against an empty coverage mask, with which the loop would check nothing and still pass.
  EXPECT_GT(coveredCount, 500);
  EXPECT_EQ(far, 0);
}

}  // namespace

namespace {

// Two quads meeting at x = 1 in space whose UV islands lie apart: the texels
// of A's fringe reach, in space, past the shared edge onto B. With A and B in
// bleed groups of their own, A's texels still take only A's voxels.
TEST_F(AuthoringTest, BleedGroupsNeverExchangeVoxels) {
  // Face B reuses positions 2 and 3 with texture coordinates 5 and 8, so the shared edge has two
  // separate places in UV space.
  const std::string path = WriteFile("two.obj",
                                     "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
                                     "vt 0.05 0.05\nvt 0.4 0.05\nvt 0.4 0.95\nvt 0.05 0.95\n"
                                     "vt 0.6 0.05\nvt 0.95 0.05\nvt 0.95 0.95\nvt 0.6 0.95\n"
                                     "usemtl A\nf 1/1 2/2 3/3 4/4\nusemtl B\nf 2/5 5/6 6/7 3/8\n");
  QTV_Object* sourceObject = io_->ImportObjFile(path.c_str());
  QTV_Object* destObject = io_->ImportObjFile(path.c_str());
  ASSERT_NE(sourceObject, nullptr);
  ASSERT_NE(destObject, nullptr);
  QTV_Mesh* source = sourceObject->GetMesh();
  QTV_Mesh* dest = destObject->GetMesh();
  ASSERT_NE(source->FindMaterial("A"), nullptr);
  ASSERT_NE(source->FindMaterial("B"), nullptr);
  // Polygons are numbered in the order of the "f" lines; the assertion below confirms it for A, as
  // the final loop tells the materials apart by these numbers.
  const int polygonA = 0, polygonB = 1;
  ASSERT_EQ(source->GetMaterialAt(source->GetPolygonMaterial(polygonA)), source->FindMaterial("A"));

  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_MaterialMapSource* texture = maps->CreateMapSource();
  texture->Initialize(64, 64, nullptr);
  maps->AssignMapToMaterialChannel(source, texture, source->FindMaterial("A"), "Color");
  maps->AssignMapToMaterialChannel(source, texture, source->FindMaterial("B"), "Color");
  source->RefreshMapBindings();

  configuration_.folder = root_ + "/Groups/";
  // Both materials share one group and so one lookup table, which leaves the bleed indices as the
  // thing that separates them.
  WriteConfig("DestMapGroups.txt", "group Sheet 32 32\nmat A\nmat B\n");
  WriteConfig("SourceBleedIndices.txt", "A 1\nB 2\n");
  WriteConfig("DestBleedIndices.txt", "A 1\nB 2\n");
  QTV_VarnockTransferEngine engine;
  engine.SetUp(&configuration_, source, dest, (root_ + "/out").c_str(), "", "png", 2);
  engine.SetErrorRadius(0.2f);
  engine.exportMaps = false;
  engine.simpleFileNames = true;
  engine.Run();
  ASSERT_EQ(engine.GetError(), 0);

  std::vector<QTV_LookupEntry> table(32 * 32);
  FILE* file = std::fopen((configuration_.folder + "_S2D_Sheet.raw").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fread(table.data(), 12, table.size(), file), table.size());
  std::fclose(file);
  int sideA = 0, sideB = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const QTV_LookupEntry& e = table[y * 32 + x];
      if (e.polygon < 0) continue;
      // On 32 texels A spans u 1.6 to 12.8 and B 19.2 to 30.4, so column 16 falls in the gap
      // between the islands.
      const bool onA = x < 16;
      EXPECT_EQ(e.polygon, onA ? polygonA : polygonB) << x << "," << y;
      (onA ? sideA : sideB) += 1;
    }
  // Skipped texels could hide an empty table. Each island covers 11 by 28 = 308 texel centres,
  // well above the 100 asked for.
  EXPECT_GT(sideA, 100);
  EXPECT_GT(sideB, 100);
}

}  // namespace
