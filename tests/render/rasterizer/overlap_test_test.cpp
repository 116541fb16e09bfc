// The UV-overlap test's drawing: the counting shader and its 0x200081
// instance, and the mesh utilities' overlap check drawing with it.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/containers/utility_mesh_fixture.h"
#include "model/mesh/mesh_fixture.h"
#include "rasterizer/QTV_OverlapTest.h"
#include "render/render_support.h"

namespace {

class OverlapTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureMathTables(); }
};

// One triangle's record over a size x size counting map.
QTV_OverlapTestOptions Triangle(const float corners[3][2], std::vector<uint8_t>& map, int32_t size) {
  QTV_OverlapTestOptions record;
  QTV_OverlapTest_PrepareOptions(record);
  QTV_RasterizeOptions& o = record.options;
  o.width = o.stride = o.height = size;
  o.destPixels = o.sourcePixels = map.data();
  o.bytesPerPixel = 1;
  for (int i = 0; i < 3; ++i) {
    o.vertexPosition[i][0] = corners[i][0];
    o.vertexPosition[i][1] = corners[i][1];
  }
  return record;
}

// A binding over the given polygons of a map of size x size pixels.
QTV_UVOverlapBinding Binding(const std::vector<int>& polygons, int size) {
  QTV_UVOverlapBinding b;
  b.polygons = polygons.data();
  b.polygonCount = static_cast<int32_t>(polygons.size());
  b.mapWidth = b.mapHeight = size;
  b.paintable = b.live = true;
  b.source = const_cast<int*>(polygons.data());
  return b;
}

std::vector<void*> g_marked;
void Mark(void* source) { g_marked.push_back(source); }

}  // namespace

TEST_F(OverlapTest, ATexelOverlapsFromItsThirdCovering) {
  std::vector<uint8_t> map(32 * 32, 0);
  const float corners[3][2] = {{2, 2}, {30, 4}, {10, 28}};
  QTV_OverlapTestOptions record = Triangle(corners, map, 32);
  QTV_OverlapTest_RasterizeTriangle(record);
  const int32_t drawn = record.drawn;
  EXPECT_GT(drawn, 200);
  EXPECT_EQ(record.overlapping, 0);
  QTV_OverlapTest_RasterizeTriangle(record);  // the second drawing: still none
  EXPECT_EQ(record.drawn, drawn);
  EXPECT_EQ(record.overlapping, 0);
  QTV_OverlapTest_RasterizeTriangle(record);  // the third: every texel
  EXPECT_EQ(record.overlapping, drawn);
  int32_t covered = 0;
  for (uint8_t v : map) {
    ASSERT_TRUE(v == 0 || v == 3);
    covered += v == 3 ? 1 : 0;
  }
  EXPECT_EQ(covered, drawn);

  // A triangle without area covers nothing.
  const float point[3][2] = {{5, 5}, {5, 5}, {5, 5}};
  QTV_OverlapTestOptions none = Triangle(point, map, 32);
  none.drawn = none.overlapping = 9;
  QTV_OverlapTest_RasterizeTriangle(none);
  EXPECT_EQ(none.drawn, 0);
  EXPECT_EQ(none.overlapping, 0);
}

TEST_F(OverlapTest, TwoPassesFindTheSharedPart) {
  // A small triangle inside a larger one, each drawn once per pass: in the
  // second pass the texels both cover count for both.
  std::vector<uint8_t> map(32 * 32, 0);
  const float large[3][2] = {{0, 0}, {32, 0}, {0, 32}};
  const float small[3][2] = {{0, 0}, {16, 0}, {0, 16}};
  QTV_OverlapTestOptions a = Triangle(large, map, 32), b = Triangle(small, map, 32);
  for (int pass = 0; pass < 2; ++pass) {
    QTV_OverlapTest_RasterizeTriangle(a);
    QTV_OverlapTest_RasterizeTriangle(b);
  }
  EXPECT_GT(b.overlapping, 0);
  EXPECT_EQ(b.overlapping, b.drawn);  // the smaller one lies wholly inside the larger
  EXPECT_GT(a.overlapping, 0);
  EXPECT_LT(a.overlapping, a.drawn);
}

TEST_F(OverlapTest, TheCountingByteStopsAt255) {
  std::vector<uint8_t> map(8 * 8, 0);
  const float corners[3][2] = {{0, 0}, {8, 0}, {0, 8}};
  QTV_OverlapTestOptions record = Triangle(corners, map, 8);
  for (int i = 0; i < 300; ++i) QTV_OverlapTest_RasterizeTriangle(record);
  EXPECT_EQ(record.overlapping, record.drawn);
  for (uint8_t v : map) ASSERT_TRUE(v == 0 || v == 255);
}

// Spot's UV triangles counted by one thread, and by eight that share a lock
// table, leave the same counting map.
TEST_F(OverlapTest, ThreadsSharingALockTableLeaveOneThreadsMap) {
  const MeshData spot = ReadObj(TestDataPath("models/spot/spot_triangulated.obj"));
  ASSERT_EQ(spot.polygonUVs.size(), spot.polygons.size());
  constexpr int32_t kSize = 128;
  std::vector<std::array<std::array<float, 2>, 3>> triangles;
  for (const std::vector<int>& uvs : spot.polygonUVs)
    for (size_t i = 2; i < uvs.size(); ++i) {
      const int corners[3] = {uvs[0], uvs[i - 1], uvs[i]};
      std::array<std::array<float, 2>, 3> t;
      for (int k = 0; k < 3; ++k) t[k] = {spot.uvs[corners[k]][0] * kSize, spot.uvs[corners[k]][1] * kSize};
      triangles.push_back(t);
    }
  auto run = [&](int threads, QTV_TexelLock* locks) {
    std::vector<uint8_t> map(kSize * kSize, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        for (int pass = 0; pass < 3; ++pass)
          for (size_t i = t; i < triangles.size(); i += threads) {
            const float corners[3][2] = {{triangles[i][0][0], triangles[i][0][1]},
                                         {triangles[i][1][0], triangles[i][1][1]},
                                         {triangles[i][2][0], triangles[i][2][1]}};
            QTV_OverlapTestOptions record = Triangle(corners, map, kSize);
            record.options.lockTable = locks;
            QTV_OverlapTest_RasterizeTriangle(record);
          }
      });
    for (std::thread& worker : workers) worker.join();
    return map;
  };
  static QTV_TexelLock table[kTexelLockCount];
  const std::vector<uint8_t> one = run(1, nullptr);
  const std::vector<uint8_t> eight = run(8, table);
  int covered = 0;
  for (uint8_t v : one) covered += v > 0 ? 1 : 0;
  EXPECT_GT(covered, kSize * kSize / 4);
  EXPECT_TRUE(one == eight);
  for (int i = 0; i < kTexelLockCount; ++i) ASSERT_EQ(table[i].load(), 0) << i;
}

TEST_F(OverlapTest, UVOverlapTestMarksOverlapsAndMapsOutside) {
  // Polygons: 0 and 1 the two quads (the unit square once); 2 a copy of quad
  // 0 on the same texture vertices; 3 a triangle reaching u = -0.01.
  MeshData data = TwoQuads();
  data.positions.push_back({0, 0, 1});
  data.uvs.push_back({-0.01f, 0.5f});
  data.polygons.push_back({0, 1, 4, 3});
  data.polygonUVs.push_back({0, 1, 4, 3});
  data.polygons.push_back({0, 1, 6});
  data.polygonUVs.push_back({0, 1, 6});
  UtilityMesh m(data);
  struct Case {
    std::vector<int> polygons;
    bool marked;
    std::vector<uint32_t> bits;  // the flag bits 512 | 1024 | 2048 per listed polygon
  };
  const Case cases[] = {
      {{0, 1}, false, {0, 0}},
      {{0, 2}, true, {1024 | 2048, 1024 | 2048}},  // two coincident polygons: 2 / 2 = 1 < 2
      {{3}, false, {512}},
  };
  for (const Case& c : cases) {
    g_marked.clear();
    for (int p = 0; p < 4; ++p) m.mesh->GetFlagsContainer().SetPolygonFlags(p, 0);
    const std::vector<QTV_UVOverlapBinding> bindings = {Binding(c.polygons, 64)};
    m.Utilities().TestUVOverlap(bindings, nullptr, Mark, &QTV_CountOverlapTriangle);
    EXPECT_EQ(g_marked.size(), c.marked ? 1u : 0u) << c.polygons[0];
    for (size_t k = 0; k < c.polygons.size(); ++k)
      EXPECT_EQ(m.PolygonFlags(c.polygons[k]) & (512 | 1024 | 2048), c.bits[k]) << c.polygons[k];
  }
  // Layouts covering the square more than twice are marked without rasterizing.
  std::vector<int> thrice = {0, 1, 2, 2, 2, 2};
  g_marked.clear();
  m.Utilities().TestUVOverlap({Binding(thrice, 64)}, nullptr, Mark, &QTV_CountOverlapTriangle);
  EXPECT_EQ(g_marked.size(), 1u);
  // A hidden polygon takes no part.
  m.mesh->GetFlagsContainer().SetPolygonFlags(2, 1);
  g_marked.clear();
  std::vector<int> withHidden = {0, 2};
  m.Utilities().TestUVOverlap({Binding(withHidden, 64)}, nullptr, Mark, &QTV_CountOverlapTriangle);
  EXPECT_TRUE(g_marked.empty());
  // A set cancel flag ends the test before the first triangle.
  const std::atomic<uint8_t> cancel{1};
  std::vector<int> pair = {0, 2};
  m.mesh->GetFlagsContainer().SetPolygonFlags(2, 0);
  g_marked.clear();
  m.Utilities().TestUVOverlap({Binding(pair, 64)}, &cancel, Mark, &QTV_CountOverlapTriangle);
  EXPECT_TRUE(g_marked.empty());
}

TEST_F(OverlapTest, UVOverlapTestReadsTheMeshsMapBindings) {
  MeshData data = TwoQuads();
  data.polygons.push_back({0, 1, 4, 3});
  data.polygonUVs.push_back({0, 1, 4, 3});
  UtilityMesh m(data);
  auto sourceOwner = std::make_unique<QTV_MaterialMapSource>();
  QTV_MaterialMapSource* source = sourceOwner.get();
  source->SetDimensions(64, 64, 1);
  QTV_MaterialMapBinding* binding = m.mesh->GetMaterialContainer().CreateMapBinding(source);
  ASSERT_NE(binding, nullptr);
  const int32_t polygons[] = {0, 2};
  binding->SetPolygons(polygons, 2);
  binding->paintable = true;
  m.Utilities().TestUVOverlap(nullptr, &QTV_CountOverlapTriangle);
  EXPECT_TRUE(source->GetCustomPropertyBool("utility/cannotBePaintedDueToExcessiveUVOverlapping"));
  EXPECT_EQ(m.PolygonFlags(2) & 2048u, 2048u);
  delete m.mesh;
  m.mesh = nullptr;
}

// Spot's texture atlas does not overlap itself.
TEST_F(OverlapTest, UVOverlapTestPassesARealAtlas) {
  UtilityMesh m(ReadObj(TestDataPath("models/spot/spot_quadrangulated.obj")));
  std::vector<int> all(static_cast<size_t>(m.mesh->GetPolygonCount()));
  for (size_t p = 0; p < all.size(); ++p) all[p] = static_cast<int>(p);
  g_marked.clear();
  m.Utilities().TestUVOverlap({Binding(all, 1024)}, nullptr, Mark, &QTV_CountOverlapTriangle);
  EXPECT_TRUE(g_marked.empty());
  int overlapping = 0;
  for (int p : all) overlapping += (m.PolygonFlags(p) & 1024u) ? 1 : 0;
  EXPECT_LT(overlapping, static_cast<int>(all.size()) / 100);
}
