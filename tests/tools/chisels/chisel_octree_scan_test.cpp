// The octree refresh along with the normals' passes against the plain walk
// from every visible polygon of every entry, over coordinates that are not
// numbers or infinite, hidden and degenerate polygons, a grid and a real
// mesh, and lists over many leaves of a grid of triangles, quads and holes,
// on 1, 4 and 8 threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "chisel_scene.h"
#include "deformers/QTV_Deformer_Unwarper.h"
#include "model/mesh/mesh_fixture.h"
#include "qtv_cruncher_threads.h"
#include "strokes/QTV_AffectedNormals.h"

// A namespace of its own: the suite's files share one translation unit in
// the batched build.
namespace chisel_octree_scan_test {

namespace AL = QTV_AffectedList;
using chisel_test::OctreeNode;
using chisel_test::OctreeNodeState;
using chisel_test::RefreshedOctree;
using chisel_test::StateOf;
using chisel_test::ChiselScene;
using chisel_test::Driven;

std::vector<uint32_t> Bits(const QTV_VertexMap3D& map) {
  std::vector<uint32_t> bits(3 * static_cast<size_t>(map.GetCount()));
  if (!bits.empty()) std::memcpy(bits.data(), map.GetData(), bits.size() * sizeof(uint32_t));
  return bits;
}

// The chisel's end of an iteration over the affected list: the normals are
// those of a recalculation on its own, bit for bit, and every octree node is
// as the plain walk from them makes it.
void ExpectEndAsPlainWalk(QTV_Mesh* mesh, Driven<QTV_BulgeChisel>& chisel) {
  const int32_t vertices = mesh->GetVertexCount(), polygons = mesh->GetPolygonCount();
  QTV_VertexMap3D alonePolygons, aloneVertices;
  alonePolygons.SetCount(polygons, true, true);
  aloneVertices.SetCount(vertices, true, true);
  std::copy(mesh->GetPolygonNormals().GetData(), mesh->GetPolygonNormals().GetData() + 3 * polygons,
            alonePolygons.GetData());
  std::copy(mesh->GetVertexNormals().GetData(), mesh->GetVertexNormals().GetData() + 3 * vertices,
            aloneVertices.GetData());
  RecalculateAffectedNormals(mesh, alonePolygons, aloneVertices);
  // The plain walk reads the polygon normals the iteration makes.
  std::copy(alonePolygons.GetData(), alonePolygons.GetData() + 3 * polygons, mesh->GetPolygonNormals().GetData());
  const std::map<const OctreeNode*, OctreeNodeState> expected = RefreshedOctree(mesh);
  chisel.AfterDeformMesh(mesh);
  EXPECT_EQ(Bits(mesh->GetPolygonNormals()), Bits(alonePolygons));
  EXPECT_EQ(Bits(mesh->GetVertexNormals()), Bits(aloneVertices));
  int wrong = 0;
  for (const auto& [node, state] : expected) wrong += !(StateOf(node) == state);
  EXPECT_EQ(wrong, 0);
}

struct ScanCase {
  const char* name;
  bool bunny;        // the test data's bunny, else a grid
  bool notNumbers;   // NaN and infinite coordinates among the moved vertices
  bool hidden;       // every 13th polygon hidden
  bool degenerate;   // a stretch of vertices pulled onto one point
};

class ChiselOctreeScan : public ChiselScene {};

// Two iterations' ends in turn on each mesh: every node is as the plain walk
// makes it, bit for bit (so a box that takes a NaN or keeps an infinity
// wrongly shows), and the normals are those of a recalculation on its own.
TEST_F(ChiselOctreeScan, RefreshAlongTheNormalsIsThePlainWalkOverHardCoordinates) {
  const ScanCase cases[] = {
      {"grid, NaN and infinite", false, true, false, false},
      {"grid, hidden and degenerate", false, false, true, true},
      {"bunny, NaN and infinite", true, true, false, false},
      {"bunny, everything", true, true, true, true},
  };
  const MeshData bunny = ReadObj(TestDataPath("models/bunny/stanford-bunny.obj"));
  ASSERT_GT(bunny.positions.size(), 30000u);
  const MeshData grid = QuadGrid(200);
  *QTV_SharedPostSmoothValue() = 0.0f;
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
  for (const ScanCase& c : cases) {
    for (int threads : {1, 4, 8}) {
      const std::string where = std::string(c.name) + ", " + std::to_string(threads) + " threads";
      SCOPED_TRACE(where);
      QTV_TestSetCruncherThreads(threads);
      auto mesh = std::make_unique<QTV_Mesh>();
      BuildMesh(mesh.get(), c.bunny ? bunny : grid);
      mesh->CalculateNormals(false);
      mesh->GetOctreeContainer().RefitBounds();
      QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
      ASSERT_TRUE(octree.IsBuilt());
      const int32_t vertices = mesh->GetVertexCount();
      if (c.hidden)
        for (int32_t p = 0; p < mesh->GetPolygonCount(); p += 13)
          mesh->GetFlagsContainer().SetPolygonFlag(p, ePolygonFlag_Hidden);
      Driven<QTV_BulgeChisel> chisel;
      for (int iteration = 0; iteration < 2; ++iteration) {
        SCOPED_TRACE(iteration);
        // A band of two fifths of the vertices, moved a little.
        const int32_t first = iteration * vertices / 4, count = 2 * vertices / 5;
        AL::Begin(mesh.get());
        for (int32_t i = 0; i < count; ++i) AL::AddVertex((first + i) % vertices, 1.0f);
        ASSERT_GE(AL::Vertices().Count(), 4096);  // long enough for the workers
        float* p = mesh->GetDisplayedPositions().GetData();
        for (int32_t i = 0; i < count; ++i) {
          const int64_t v = (first + i) % vertices;
          for (int k = 0; k < 3; ++k) p[3 * v + k] = p[3 * v + k] * 1.01f + 0.002f * static_cast<float>(k + 1);
        }
        if (c.degenerate)
          for (int32_t i = count / 2; i < count / 2 + 300; ++i)
            std::copy(p + 3 * static_cast<int64_t>((first + count / 2) % vertices),
                      p + 3 * static_cast<int64_t>((first + count / 2) % vertices) + 3,
                      p + 3 * static_cast<int64_t>((first + i) % vertices));
        if (c.notNumbers)
          for (int32_t i = 5; i < count; i += 97) {
            const int64_t v = (first + i) % vertices;
            p[3 * v + i % 3] = i % 2 ? std::nanf("") : (i % 4 == 1 ? INFINITY : -INFINITY);
          }
        ExpectEndAsPlainWalk(mesh.get(), chisel);
      }
      AL::Release();
    }
  }
  QTV_CruncherSetProcessorCount(0);
}

// A grid of side × side vertices, waved so that its normals differ, whose
// quads are cut into two triangles on every third row and left out (holes,
// with open edges around them) at every 29th.
MeshData MixedGrid(int side) {
  MeshData data = MixedQuadGrid(side, 1, 29, 7);
  for (auto& p : data.positions) p[2] = 0.3f * std::sin(0.21f * p[0]) * std::cos(0.17f * p[1]);
  return data;
}

struct ListCase {
  const char* name;
  int32_t count;    // entries
  int32_t stride;   // entry i is vertex (first + i * stride) mod the vertex count
  int32_t repeats;  // every such entry comes again right after it
  bool hidden;      // every 11th polygon hidden
};

// Lists of many leaves whose visits alternate, each slot's leaves passing
// through its few open runs and ending in several runs a leaf: around the
// length from which the workers run, one slot's share and a few of them, in
// order, scattered (a leaf's visits far apart) and with repeats, over a grid
// of triangles, quads and holes, on 1, 4 and 8 threads. Every node is as the
// plain walk makes it, bit for bit, and the normals are those of a
// recalculation on its own.
TEST_F(ChiselOctreeScan, RefreshAlongTheNormalsOverManyLeavesIsThePlainWalk) {
  const ListCase cases[] = {
      {"shortest for the workers, in order", 4096, 1, 0, false},
      {"one entry past a slot's share, scattered", 8193, 7919, 0, true},
      {"a slot's share, scattered with repeats", 8192, 389, 3, false},
      {"several shares, every fifth vertex, hidden", 30001, 5, 0, true},
      {"several shares, scattered with repeats, hidden", 24577, 104729, 1, true},
  };
  const MeshData grid = MixedGrid(240);
  *QTV_SharedPostSmoothValue() = 0.0f;
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
  for (const ListCase& c : cases) {
    for (int threads : {1, 4, 8}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
      QTV_TestSetCruncherThreads(threads);
      auto mesh = std::make_unique<QTV_Mesh>();
      BuildMesh(mesh.get(), grid);
      mesh->CalculateNormals(false);
      mesh->GetOctreeContainer().RefitBounds();
      ASSERT_TRUE(mesh->GetOctreeContainer().IsBuilt());
      ASSERT_GT(mesh->GetOctreeContainer().GetLeaves().size(), 64u);  // more leaves than a slot keeps open
      const int32_t vertices = mesh->GetVertexCount();
      if (c.hidden)
        for (int32_t p = 3; p < mesh->GetPolygonCount(); p += 11)
          mesh->GetFlagsContainer().SetPolygonFlag(p, ePolygonFlag_Hidden);
      Driven<QTV_BulgeChisel> chisel;
      for (int iteration = 0; iteration < 2; ++iteration) {
        SCOPED_TRACE(iteration);
        const int64_t first = iteration * vertices / 3;
        AL::Begin(mesh.get());
        std::vector<int32_t> moved;
        for (int32_t i = 0; static_cast<int32_t>(AL::Vertices().Count()) < c.count; ++i) {
          const int32_t v = static_cast<int32_t>((first + static_cast<int64_t>(i) * c.stride) % vertices);
          moved.push_back(v);
          for (int32_t r = 0; r <= c.repeats && AL::Vertices().Count() < c.count; ++r) AL::AddVertex(v, 1.0f);
        }
        ASSERT_EQ(AL::Vertices().Count(), c.count);
        float* p = mesh->GetDisplayedPositions().GetData();
        for (size_t i = 0; i < moved.size(); ++i) {
          const int64_t v = moved[i];
          for (int k = 0; k < 3; ++k)
            p[3 * v + k] = p[3 * v + k] * 1.02f + (iteration ? -0.01f : 0.01f) * static_cast<float>(i % 5 + k);
        }
        ExpectEndAsPlainWalk(mesh.get(), chisel);
      }
      AL::Release();
    }
  }
  QTV_CruncherSetProcessorCount(0);
}

struct RowCase {
  const char* name;
  int32_t firstRow, rows;  // the list: every vertex of these rows of the grid, in order
  int32_t hiddenEvery;     // every such polygon hidden from hiddenFrom on (0: none)
  int32_t hiddenFrom;
};

// Bands of whole rows of the grid, so that most listed vertices have their
// four quads in one leaf and the others' quads lie in two or four leaves
// (along the leaves' sides), with some of a vertex's quads hidden (no leaf),
// the band reaching the open edge and the triangle rows (six polygons a
// vertex), on 1, 4 and 8 threads. Every node is as the plain walk makes it,
// bit for bit, and the normals are those of a recalculation on its own.
TEST_F(ChiselOctreeScan, RefreshAlongTheNormalsOfWholeRowsIsThePlainWalk) {
  const RowCase cases[] = {
      {"rows in the middle", 100, 40, 0, 0},
      {"rows in the middle, every fifth hidden", 100, 40, 5, 2},
      {"rows in the middle, every second hidden", 100, 40, 2, 1},
      {"rows from the open edge, every ninth hidden", 0, 60, 9, 4},
      {"rows to the open edge", 180, 60, 0, 0},
  };
  const MeshData grid = MixedGrid(240);
  *QTV_SharedPostSmoothValue() = 0.0f;
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;
  for (const RowCase& c : cases) {
    for (int threads : {1, 4, 8}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
      QTV_TestSetCruncherThreads(threads);
      auto mesh = std::make_unique<QTV_Mesh>();
      BuildMesh(mesh.get(), grid);
      mesh->CalculateNormals(false);
      mesh->GetOctreeContainer().RefitBounds();
      ASSERT_TRUE(mesh->GetOctreeContainer().IsBuilt());
      ASSERT_GT(mesh->GetOctreeContainer().GetLeaves().size(), 16u);  // rows that cross several leaves
      if (c.hiddenEvery > 0)
        for (int32_t p = c.hiddenFrom; p < mesh->GetPolygonCount(); p += c.hiddenEvery)
          mesh->GetFlagsContainer().SetPolygonFlag(p, ePolygonFlag_Hidden);
      const int32_t vertices = mesh->GetVertexCount();
      const int32_t first = c.firstRow * 240, end = std::min(vertices, (c.firstRow + c.rows) * 240);
      Driven<QTV_BulgeChisel> chisel;
      for (int iteration = 0; iteration < 2; ++iteration) {
        SCOPED_TRACE(iteration);
        AL::Begin(mesh.get());
        for (int32_t v = first; v < end; ++v) AL::AddVertex(v, 1.0f);
        ASSERT_GE(AL::Vertices().Count(), 4096);  // long enough for the workers
        float* p = mesh->GetDisplayedPositions().GetData();
        for (int32_t v = first; v < end; ++v)
          for (int k = 0; k < 3; ++k)
            p[3 * static_cast<int64_t>(v) + k] +=
                (iteration ? -0.004f : 0.004f) * static_cast<float>((v * 7 + k) % 5) - 0.001f * static_cast<float>(k);
        ExpectEndAsPlainWalk(mesh.get(), chisel);
      }
      AL::Release();
    }
  }
  QTV_CruncherSetProcessorCount(0);
}

}  // namespace chisel_octree_scan_test
