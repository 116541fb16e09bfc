/*
 * Checks the engine's preparation and control of a transfer: the size of the voxel grid, the
 * cutting of map groups into destination tiles, and the progress reports and lookup lifetime over
 * a run. Groups are added straight to the engine, which owns them, and BuildDestMapList derives
 * the tiles from their sizes, materials and ignored channels. The progress test skips that step
 * and puts its own tiles into the list, so that it can choose which are active.
 */
#include <gtest/gtest.h>

#include "engine/QTV_VarnockTransferEngine.h"
#include "spatial/QTV_PointKdTree.h"
#include "varnock/engine/engine_fixture.h"

namespace {

using varnock_fixture::EngineTest;

class GridTilesTest : public EngineTest {
 protected:
  MapGroupInfo* Group(const char* name, int w, int h, QTV_Material* material) {
    auto group = std::make_unique<MapGroupInfo>();
    group->name = name;
    group->width = w;
    group->height = h;
    // With a null material the group stays without materials, which the test for error 2 relies
    // on.
    if (material) group->materials.emplace_back(material);
    engine_.mapGroups.push_back(std::move(group));
    engine_.hasMapGroups = true;
    return engine_.mapGroups.back().get();
  }
  struct Rect {
    int l, t, r, b;
    bool operator==(const Rect& o) const { return l == o.l && t == o.t && r == o.r && b == o.b; }
  };
  // Keeps the order of destMaps, so comparing the result also checks the order in which the tiles
  // were cut.
  std::vector<Rect> TilesOf(const char* channel) {
    std::vector<Rect> rects;
    for (auto& tile : engine_.destMaps)
      if (tile->channel == channel)
        rects.push_back({tile->pixelLeft, tile->pixelTop, tile->pixelRight, tile->pixelBottom});
    return rects;
  }
};

TEST_F(GridTilesTest, GridCellsFollowTheErrorRadius) {
  QTV_DestMapInfo tile;
  tile.boundsMin[0] = tile.boundsMin[1] = tile.boundsMin[2] = 0.0f;
  tile.boundsMax[0] = 2.0f, tile.boundsMax[1] = 1.0f, tile.boundsMax[2] = 1.0f;
  // At radius 0.01 the side of length 2 gets 83 cells and the sides of length 1 get 42. At 0.001
  // all sides get 100 whatever their length, so that is the upper limit, and radius 0 gives a
  // single cell.
  struct Case {
    float radius;
    int x, y, z;
  } cases[] = {{0.01f, 83, 42, 42}, {0.001f, 100, 100, 100}, {0.0f, 1, 1, 1}};
  for (const Case& c : cases) {
    engine_.SetErrorRadius(c.radius);
    engine_.InitVoxelGrid(&tile);
    EXPECT_EQ(engine_.gridCellsX, c.x) << c.radius;
    EXPECT_EQ(engine_.gridCellsY, c.y) << c.radius;
    EXPECT_EQ(engine_.gridCellsZ, c.z) << c.radius;
    EXPECT_EQ(engine_.voxelGrid->GetCellCount(), c.x * c.y * c.z);
    EXPECT_FALSE(engine_.voxelGrid->GetUseMargin());
  }
}

TEST_F(GridTilesTest, AuthoringCutsGroupsIntoTilesOfAThousandAndTwentyFour) {
  QTV_Mesh* dest = MeshWithMaterials("Dest", {"Skin"});
  MapGroupInfo* group = Group("Body", 2500, 1000, dest->FindMaterial("Skin"));
  group->ignoredChannels["Specular"] = "Specular";
  engine_.destMesh = dest;
  engine_.BuildDestMapList();
  EXPECT_EQ(engine_.GetError(), 0);
  // Right and bottom are exclusive, so neighbours share the value 1024. The last tile takes the
  // remaining 2500 - 2048 = 452 columns, and a height of 1000 fits into one row.
  EXPECT_EQ(TilesOf("Color"), (std::vector<Rect>{{0, 0, 1024, 1000}, {1024, 0, 2048, 1000}, {2048, 0, 2500, 1000}}));
  EXPECT_TRUE(TilesOf("Specular").empty());
  // Three tiles for each of six channels; the ignored one adds none.
  EXPECT_EQ(engine_.destMaps.size(), 6u * 3u);
  EXPECT_FLOAT_EQ(engine_.destMaps[2]->uvRight, 1.0f);
  // The UV edges are fractions of the group's width: 1024 / 2500 = 0.4096.
  EXPECT_FLOAT_EQ(engine_.destMaps[1]->uvLeft, 1024.0f / 2500.0f);

  engine_.clientMode = true;
  // Building again replaces the earlier tiles. In client mode the group stays in one piece, even
  // though it is wider than 1024.
  engine_.BuildDestMapList();
  EXPECT_EQ(TilesOf("Color"), (std::vector<Rect>{{0, 0, 2500, 1000}}));
}

TEST_F(GridTilesTest, NoTileIsError2) {
  Group("Empty", 64, 64, nullptr);
  engine_.BuildDestMapList();
  EXPECT_TRUE(engine_.destMaps.empty());
  EXPECT_EQ(engine_.GetError(), 2);
}

class Recorder : public QTV_VarnockProgress {
 public:
  bool OnProgress(int percent) override {
    seen.push_back(percent);
    return true;
  }
  std::vector<int> seen;
};

TEST_F(GridTilesTest, ProgressCountsEveryTileAndLookupsLiveOverTheirGroup) {
  MapGroupInfo* group = Group("Body", 4, 4, nullptr);
  for (int i = 0; i < 4; ++i) {
    auto tile = std::make_unique<QTV_DestMapInfo>();
    tile->mapGroup = group;
    tile->channel = "Color";
    // An inactive tile lies before and between the active ones, so the lookup has to outlast tile
    // 1 and be freed only after tile 3.
    tile->active = i == 1 || i == 3;
    engine_.destMaps.push_back(std::move(tile));
  }
  ASSERT_TRUE(group->AllocateLookup());
  Recorder recorder;
  engine_.SetProgressCallback(&recorder);
  engine_.clientMode = true;
  engine_.TransferWithLookupFiles();
  // The inactive tiles make no reports of their own: four tiles give three values, with 65 halfway
  // between 30 and 100.
  EXPECT_EQ(recorder.seen, (std::vector<int>{30, 65, 100}));
  EXPECT_EQ(group->lookup, nullptr);  // freed after the group's last active tile
  EXPECT_EQ(engine_.GetError(), 0);
}

}  // namespace
