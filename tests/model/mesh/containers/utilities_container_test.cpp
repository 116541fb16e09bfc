// The utilities container: texture vertices of their own per corner,
// compaction of unused texture vertices, and the UV-overlap test with its
// triangle rasterizer.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <vector>

#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"

namespace {

struct UtilityMesh {
  explicit UtilityMesh(const MeshData& data) : mesh(new QTV_Mesh()) { BuildMesh(mesh, data); }
  ~UtilityMesh() { delete mesh; }
  QTV_MeshUtilitiesContainer& Utilities() { return mesh->GetUtilitiesContainer(); }
  std::array<float, 2> CornerUV(int p, int c) {
    const int t = mesh->GetPolygonCornerTextureVertex(p, c);
    if (t < 0) return {-1.0f, -1.0f};
    return {mesh->GetTextureVertices()[t][0], mesh->GetTextureVertices()[t][1]};
  }
  uint32_t PolygonFlags(int p) { return mesh->GetFlagsContainer().GetPolygonFlags(p); }
  QTV_Mesh* mesh;
};

// Two unit quads side by side sharing the texture vertices 1 and 4 of their
// common edge: six texture vertices.
MeshData TwoQuads() {
  return MeshData{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}},
                  {{0, 0}, {0.5f, 0}, {1, 0}, {0, 1}, {0.5f, 1}, {1, 1}},
                  {{0, 1, 4, 3}, {1, 2, 5, 4}},
                  {{0, 1, 4, 3}, {1, 2, 5, 4}}};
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

TEST(UtilitiesContainer, MakeTextureVerticesFreeGivesEveryCornerItsOwn) {
  MeshData data = TwoQuads();
  data.polygonUVs[1][2] = -1;  // a corner without a texture vertex
  UtilityMesh m(data);
  ASSERT_EQ(m.mesh->GetPolygonCornerTextureVertex(1, 2), 0);  // the rebuild's repair
  m.mesh->SetPolygonCornerTextureVertex(1, 2, -1);
  const std::array<float, 2> before[2][4] = {{m.CornerUV(0, 0), m.CornerUV(0, 1), m.CornerUV(0, 2), m.CornerUV(0, 3)},
                                             {m.CornerUV(1, 0), m.CornerUV(1, 1), m.CornerUV(1, 2), m.CornerUV(1, 3)}};
  m.Utilities().MakeTextureVerticesFree();
  EXPECT_EQ(m.mesh->GetTextureVertexCount(), 8);
  EXPECT_EQ(m.mesh->GetFlagsContainer().GetTextureVertexFlagCount(), 8);  // the containers followed
  for (int p = 0; p < 2; ++p)
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(m.mesh->GetPolygonCornerTextureVertex(p, c), 4 * p + c);
      const std::array<float, 2> expected = p == 1 && c == 2 ? std::array<float, 2>{0, 0} : before[p][c];
      EXPECT_EQ(m.CornerUV(p, c), expected) << p << "," << c;
    }
}

TEST(UtilitiesContainer, CompactTextureVerticesRenumbersTheUsedOnes) {
  // Three texture vertices, corners use 0 and 2 only.
  UtilityMesh m(MeshData{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0.1f, 0.1f}, {0.5f, 0.5f}, {0.9f, 0.2f}},
                         {{0, 1, 2}}, {{0, 2, 0}}});
  m.Utilities().CompactTextureVertices();
  EXPECT_EQ(m.mesh->GetTextureVertexCount(), 2);
  EXPECT_EQ(m.mesh->GetPolygonCornerTextureVertex(0, 1), 1);
  EXPECT_EQ(m.CornerUV(0, 1), (std::array<float, 2>{0.9f, 0.2f}));
  m.Utilities().CompactTextureVertices();  // every one used: nothing changes
  EXPECT_EQ(m.mesh->GetTextureVertexCount(), 2);
  EXPECT_EQ(m.mesh->GetPolygonCornerTextureVertex(0, 1), 1);
}

// A corner without a texture vertex keeps none, and its polygon keeps its corners.
TEST(UtilitiesContainer, CompactionKeepsPolygonsWithCornersWithoutUVs) {
  UtilityMesh m(TwoQuads());
  m.mesh->SetTextureVertexCount(7);  // one unused texture vertex at the end
  m.mesh->SetPolygonCornerTextureVertex(0, 3, -1);
  m.Utilities().CompactTextureVertices();
  EXPECT_EQ(m.mesh->GetTextureVertexCount(), 5);  // 3 is no longer used either
  EXPECT_EQ(m.mesh->GetPolygonCornerCount(0), 4);
  EXPECT_EQ(m.mesh->GetPolygonCornerTextureVertex(0, 3), -1);
  EXPECT_EQ(m.CornerUV(1, 3), (std::array<float, 2>{0.5f, 1}));
  EXPECT_EQ(m.CornerUV(1, 2), (std::array<float, 2>{1, 1}));
}

TEST(UtilitiesContainer, CompactionOfARealMeshKeepsEveryCornersUV) {
  const MeshData spot = ReadObj(TestDataPath("models/spot/spot_triangulated.obj"));
  ASSERT_FALSE(spot.uvs.empty());
  UtilityMesh m(spot);
  const int half = m.mesh->GetPolygonCount() / 2;
  std::vector<std::array<float, 2>> before;
  for (int p = 0; p < half; ++p)
    for (int c = 0; c < 3; ++c) before.push_back(m.CornerUV(p, c));
  m.mesh->SetPolygonCount(half);
  m.Utilities().CompactTextureVertices();
  std::set<int> used;
  size_t k = 0;
  for (int p = 0; p < half; ++p)
    for (int c = 0; c < 3; ++c) {
      used.insert(m.mesh->GetPolygonCornerTextureVertex(p, c));
      ASSERT_EQ(m.CornerUV(p, c), before[k++]);
    }
  EXPECT_EQ(static_cast<int>(used.size()), m.mesh->GetTextureVertexCount());
  EXPECT_LT(m.mesh->GetTextureVertexCount(), static_cast<int>(spot.uvs.size()));
}

TEST(UVOverlapRaster, SharedEdgesAreCoveredOnce) {
  std::vector<uint8_t> buffer(16 * 16, 0);
  const float a[2] = {0, 0}, b[2] = {16, 0}, c[2] = {16, 16}, d[2] = {0, 16};
  int32_t texels = 0, overlapped = 0, total = 0;
  QTV_RasterizeOverlapTriangle(buffer.data(), 16, 16, a, b, c, texels, overlapped);
  total += texels;
  QTV_RasterizeOverlapTriangle(buffer.data(), 16, 16, a, c, d, texels, overlapped);
  total += texels;
  EXPECT_EQ(total, 256);
  for (uint8_t v : buffer) ASSERT_EQ(v, 1);
  // The same square twice more: the third layer counts as overlapped.
  QTV_RasterizeOverlapTriangle(buffer.data(), 16, 16, c, b, a, texels, overlapped);
  EXPECT_EQ(overlapped, 0);
  QTV_RasterizeOverlapTriangle(buffer.data(), 16, 16, a, b, c, texels, overlapped);
  EXPECT_EQ(overlapped, texels);
  const float e[2] = {3, 3};
  QTV_RasterizeOverlapTriangle(buffer.data(), 16, 16, e, e, e, texels, overlapped);  // no area
  EXPECT_EQ(texels, 0);
}

TEST(UtilitiesContainer, UVOverlapTestMarksOverlapsAndMapsOutside) {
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
    m.Utilities().TestUVOverlap(bindings, nullptr, Mark);
    EXPECT_EQ(g_marked.size(), c.marked ? 1u : 0u) << c.polygons[0];
    for (size_t k = 0; k < c.polygons.size(); ++k)
      EXPECT_EQ(m.PolygonFlags(c.polygons[k]) & (512 | 1024 | 2048), c.bits[k]) << c.polygons[k];
  }
  // Layouts covering the square more than twice are marked without rasterizing.
  std::vector<int> thrice = {0, 1, 2, 2, 2, 2};
  g_marked.clear();
  m.Utilities().TestUVOverlap({Binding(thrice, 64)}, nullptr, Mark);
  EXPECT_EQ(g_marked.size(), 1u);
  // A hidden polygon takes no part.
  m.mesh->GetFlagsContainer().SetPolygonFlags(2, 1);
  g_marked.clear();
  std::vector<int> withHidden = {0, 2};
  m.Utilities().TestUVOverlap({Binding(withHidden, 64)}, nullptr, Mark);
  EXPECT_TRUE(g_marked.empty());
  // A set cancel flag ends the test before the first triangle.
  const volatile uint8_t cancel = 1;
  std::vector<int> pair = {0, 2};
  m.mesh->GetFlagsContainer().SetPolygonFlags(2, 0);
  g_marked.clear();
  m.Utilities().TestUVOverlap({Binding(pair, 64)}, &cancel, Mark);
  EXPECT_TRUE(g_marked.empty());
}

TEST(UtilitiesContainer, UVOverlapTestReadsTheMeshsMapBindings) {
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
  m.Utilities().TestUVOverlap(nullptr);
  EXPECT_TRUE(source->GetCustomPropertyBool("utility/cannotBePaintedDueToExcessiveUVOverlapping"));
  EXPECT_EQ(m.PolygonFlags(2) & 2048u, 2048u);
  delete m.mesh;
  m.mesh = nullptr;
}

// Spot's texture atlas does not overlap itself.
TEST(UtilitiesContainer, UVOverlapTestPassesARealAtlas) {
  UtilityMesh m(ReadObj(TestDataPath("models/spot/spot_quadrangulated.obj")));
  std::vector<int> all(static_cast<size_t>(m.mesh->GetPolygonCount()));
  for (size_t p = 0; p < all.size(); ++p) all[p] = static_cast<int>(p);
  g_marked.clear();
  m.Utilities().TestUVOverlap({Binding(all, 1024)}, nullptr, Mark);
  EXPECT_TRUE(g_marked.empty());
  int overlapping = 0;
  for (int p : all) overlapping += (m.PolygonFlags(p) & 1024u) ? 1 : 0;
  EXPECT_LT(overlapping, static_cast<int>(all.size()) / 100);
}
