// The utilities container: texture vertices of their own per corner and
// compaction of unused texture vertices (the UV-overlap test draws with the
// renderer's counter: tests/render/rasterizer).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <vector>

#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "model/mesh/containers/utility_mesh_fixture.h"
#include "model/mesh/mesh_fixture.h"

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
