// The corner normal indices a reset of the corner normals points the corners
// at: each corner its vertex as the mesh answers it (its weld representative
// while the mesh is welded), in the shared mode and in the mode with an
// array of its own, on meshes of every kind of polygon.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"

namespace {

// Two copies of a grid side by side sharing a column of positions, so that a
// weld merges the copies' shared column.
MeshData CornerTwinGrids(int side) {
  MeshData data = QuadGrid(side);
  const int half = static_cast<int>(data.positions.size());
  const size_t halfPolygons = data.polygons.size();
  for (int v = 0; v < half; ++v)
    data.positions.push_back({data.positions[v][0] + static_cast<float>(side - 1), data.positions[v][1], 0});
  for (size_t p = 0; p < halfPolygons; ++p) {
    std::vector<int> polygon = data.polygons[p];
    for (int& v : polygon) v += half;
    data.polygons.push_back(polygon);
  }
  return data;
}

// The mesh with its first `count` polygons again on vertices of their own at
// the same positions, which a weld merges with the first ones.
MeshData CornerWithWeldableCopies(MeshData data, size_t count) {
  for (size_t p = 0; p < count && p < data.polygons.size(); ++p) {
    std::vector<int> polygon = data.polygons[p];
    for (int& v : polygon) {
      data.positions.push_back(data.positions[static_cast<size_t>(v)]);
      v = static_cast<int>(data.positions.size()) - 1;
    }
    data.polygons.push_back(polygon);
  }
  data.uvs.clear();
  data.polygonUVs.clear();
  return data;
}

// Polygons of 3 to 9 corners, repeated corners, a polygon of one vertex, an
// edge of three polygons, open edges and an unused vertex.
MeshData CornerOddPolygons() {
  MeshData data;
  for (int v = 0; v < 24; ++v)
    data.positions.push_back({static_cast<float>(v % 6), static_cast<float>(v / 6), 0.1f * static_cast<float>(v % 3)});
  data.polygons = {{0, 1, 7},
                   {1, 2, 8, 7},
                   {2, 3, 4, 10, 9},
                   {3, 4, 5, 11, 17, 16, 15, 14, 13},
                   {6, 7, 7, 12},
                   {8, 8, 8},
                   {1, 7, 13},
                   {1, 7, 19, 18},
                   {20, 21, 20, 22, 21}};
  return data;
}

struct CornerNormalCase {
  const char* name;
  std::function<MeshData()> data;
  bool weld;
  bool hideSome;
};

std::vector<int> CornerVertexList(const QTV_Mesh* mesh) {
  std::vector<int> list;
  for (int p = 0; p < mesh->GetPolygonCount(); ++p)
    for (int c = 0; c < mesh->GetPolygonCornerCount(p); ++c) list.push_back(mesh->GetPolygonCornerVertex(p, c));
  return list;
}

std::vector<int> CornerNormalIndexList(const QTV_Mesh* mesh) {
  std::vector<int> list;
  for (int p = 0; p < mesh->GetPolygonCount(); ++p)
    for (int c = 0; c < mesh->GetPolygonCornerCount(p); ++c) list.push_back(mesh->GetCornerNormalIndex(p, c));
  return list;
}

}  // namespace

TEST(CornerNormals, ResetPointsEveryCornerAtTheVertexTheMeshAnswers) {
  const std::vector<CornerNormalCase> cases = {
      {"empty", [] { return MeshData{}; }, false, false},
      {"odd polygons", CornerOddPolygons, false, false},
      {"odd polygons, some hidden", CornerOddPolygons, false, true},
      {"twin grids", [] { return CornerTwinGrids(40); }, false, false},
      {"twin grids welded", [] { return CornerTwinGrids(40); }, true, false},
      {"twin grids welded, some hidden", [] { return CornerTwinGrids(40); }, true, true},
      {"bunny", [] { return ReadObj(TestDataPath("models/bunny/stanford-bunny.obj")); }, false, false},
      {"spot quads welded",
       [] { return CornerWithWeldableCopies(ReadObj(TestDataPath("models/spot/spot_quadrangulated.obj")), 200); }, true,
       false},
  };
  for (const CornerNormalCase& test : cases) {
    SCOPED_TRACE(test.name);
    const MeshData data = test.data();
    if (std::string(test.name) != "empty") {
      ASSERT_FALSE(data.polygons.empty());
    }
    for (const float angle : {180.0f, 30.0f}) {
      SCOPED_TRACE(angle);
      QTV_Mesh* mesh = new QTV_Mesh();
      mesh->SetMaxSmoothingAngle(angle);
      BuildMesh(mesh, data);
      if (test.hideSome)
        for (int p = 0; p < mesh->GetPolygonCount(); p += 3)
          mesh->GetFlagsContainer().SetPolygonFlag(p, ePolygonFlag_Hidden);
      if (test.weld) {
        mesh->GetWeldContainer().Weld(1e-4f, false);
        ASSERT_TRUE(mesh->GetWeldContainer().IsWelded());
        std::vector<int> stored;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p)
          for (int c = 0; c < mesh->GetPolygonCornerCount(p); ++c)
            stored.push_back(mesh->GetPolygonCornerVertexUnwelded(p, c));
        ASSERT_NE(stored, CornerVertexList(mesh)) << "the weld merged no corner";
      }
      mesh->ResetCornerNormals();
      EXPECT_EQ(mesh->IsShared(), angle > 179.9f);
      EXPECT_EQ(CornerNormalIndexList(mesh), CornerVertexList(mesh));
      // Polygons added since point their corners the same way once they
      // have corners and the normals are reset again.
      const int polygons = mesh->GetPolygonCount();
      if (polygons > 0 && mesh->GetVertexCount() >= 3) {
        mesh->SetPolygonCount(polygons + 1);
        mesh->SetPolygonCornerCount(polygons, 3);
        for (int c = 0; c < 3; ++c) mesh->SetPolygonCornerVertex(polygons, c, mesh->GetVertexCount() - 1 - c);
        mesh->ResetCornerNormals();
        EXPECT_EQ(CornerNormalIndexList(mesh), CornerVertexList(mesh));
      }
      delete mesh;
    }
  }
}
