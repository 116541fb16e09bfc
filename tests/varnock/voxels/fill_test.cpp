/*
 * Runs the engine's transfer from a source mesh's texture to a destination tile through the lookup
 * table of a map group, and compares the resulting bytes. The shared setup leaves a square mesh, a
 * 64 x 64 group with an allocated lookup and a tile that points to the group. A test then binds a
 * pattern map to the source, fills the lookup, gives the tile a fresh map and starts the transfer.
 * Each lookup entry holds a source UV and a polygon index, and the polygon leads to the material
 * whose map is sampled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "qtv_cruncher_threads.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "threads/QTV_ThreadCruncher.h"
#include "varnock/engine/engine_fixture.h"

namespace {

using varnock_fixture::EngineTest;

// Two triangles over the unit square, both of material 0.
MeshData Square() {
  // The UVs equal the x and y of the corners, and the triangles share the diagonal from corner 0
  // to corner 2.
  MeshData data;
  data.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  data.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  data.polygons = {{0, 1, 2}, {0, 2, 3}};
  data.polygonUVs = {{0, 1, 2}, {0, 2, 3}};
  return data;
}

class FillTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    source_ = MeshFromData("Source", Square(), {"Skin"});
    engine_.sourceMesh = source_;
    auto group = std::make_unique<MapGroupInfo>();
    group->name = "Body";
    group->width = group->height = 64;
    engine_.mapGroups.push_back(std::move(group));
    // The engine owns the group. The raw pointer stays valid when mapGroups grows, because the
    // vector moves only the unique_ptr and not the group.
    group_ = engine_.mapGroups.back().get();
    ASSERT_TRUE(group_->AllocateLookup());
    tile_.mapGroup = group_;
    tile_.channel = "Color";
  }
  void TearDown() override {
    // The first test changes the number of cruncher threads, so the processor count is set to 0
    // after each test.
    QTV_CruncherSetProcessorCount(0);
    EngineTest::TearDown();
  }
  void Identity() {
    // The UVs point at texel centres: x = 0 gives 0.5 / 64 = 0.0078125, which a 64 wide map turns
    // back into 0.5, well away from a texel border. Polygon 0 serves the whole map, since both
    // triangles have the same material.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) group_->lookup[y * 64 + x] = {(x + 0.5f) / 64, (y + 0.5f) / 64, 0};
  }
  QTV_Mesh* source_ = nullptr;
  MapGroupInfo* group_ = nullptr;
  QTV_DestMapInfo tile_;
};

TEST_F(FillTest, AnIdentityLookupReproducesTheSourceMap) {
  QTV_MaterialMapSource* source = BindPatternMap(source_, "Skin", "Color", 64, 64);
  // These checks follow the chain from polygon to material to channel to map, so that a later
  // mismatch points at the transfer and not at the setup.
  ASSERT_EQ(source_->FindMaterial("Skin")->FindChannelByName("Color")->GetMapSource(), source);
  ASSERT_EQ(source_->GetMaterialAt(0), source_->FindMaterial("Skin"));
  ASSERT_EQ(source_->GetPolygon(1)->material, 0);
  for (int threads : {1, 8}) {
    QTV_TestSetCruncherThreads(threads);
    Identity();
    // The map starts out white, so a texel the transfer misses shows up in the comparison.
    tile_.mapSource = NewMap(64, 64, 1.0f);
    engine_.TransferVoxelsToDestViaSourceToDestMap(&tile_);
    EXPECT_EQ(memcmp(tile_.mapSource->GetPixels(), source->GetPixels(), 64 * 64 * 3), 0) << threads;
    EXPECT_EQ(tile_.mapSource->GetOverdrawBuffer().GetWidth(), 64);
  }
}

// Entries naming no source, a polygon the source lacks, or a UV that is not
// a number leave the texel as the map was made.
TEST_F(FillTest, EntriesWithoutAUsableSourceKeepTheFillColour) {
  BindPatternMap(source_, "Skin", "Color", 64, 64);
  Identity();
  group_->lookup[0].polygon = -1;
  group_->lookup[1].polygon = 2;  // the source has polygons 0 and 1
  group_->lookup[2].polygon = 1 << 30;
  group_->lookup[3].u = NAN;
  group_->lookup[4].v = INFINITY;
  tile_.mapSource = NewMap(64, 64, 1.0f);
  engine_.TransferVoxelsToDestViaSourceToDestMap(&tile_);
  const uint8_t* pixels = tile_.mapSource->GetPixels();
  for (int t = 0; t < 5; ++t)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(pixels[t * 3 + c], 255) << t;
  // Byte 15 begins texel 5, the first entry left intact. It must have changed, or the test would
  // also pass if nothing were transferred.
  EXPECT_NE(memcmp(pixels + 15, "\xff\xff\xff", 3), 0);
}

TEST_F(FillTest, AGreyOrRgbaSourceIsSampledByItsOwnPixelSize) {
  for (int bytes : {1, 4}) {
    QTV_Mesh* mesh = MeshFromData("Grey", Square(), {"Skin"});
    engine_.sourceMesh = mesh;
    QTV_MaterialMapSource* source = BindPatternMap(mesh, "Skin", "Color", 64, 64, bytes);
    Identity();
    tile_.mapSource = NewMap(64, 64, 1.0f);
    engine_.TransferVoxelsToDestViaSourceToDestMap(&tile_);
    const uint8_t* in = source->GetPixels();
    const uint8_t* out = tile_.mapSource->GetPixels();
    for (int t = 0; t < 64 * 64; ++t)
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(out[t * 3 + c], in[t * bytes + (bytes == 1 ? 0 : c)]) << bytes << " " << t;
  }
}

TEST_F(FillTest, AMaterialWithoutAMapInTheChannelIsSkipped) {
  BindPatternMap(source_, "Skin", "Color", 64, 64);
  Identity();
  tile_.channel = "Bump";
  tile_.mapSource = NewMap(64, 64, 0.5f);
  engine_.TransferVoxelsToDestViaSourceToDestMap(&tile_);
  // A fill of 0.5 is 127.5 of 255 and is stored as 127, so this value shows that the texel was not
  // written.
  EXPECT_EQ(tile_.mapSource->GetPixels()[100], 127);
}

}  // namespace
