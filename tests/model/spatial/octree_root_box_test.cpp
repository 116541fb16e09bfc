// The octree's root cell: the box of the visible vertices' base positions
// that one walk in visible-list order gives (the first vertex sets it, later
// ones widen it only where strictly beyond it), bit for bit, whatever the
// positions hold: NaNs at the start of the list or of the workers' ranges,
// signed zeros, infinities, hidden parts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "model/mesh/mesh_fixture.h"

namespace {

struct RootBoxCase {
  const char* name;
  int side;  // grid side in vertices (0: no grid; -1: the test data's bunny)
  // Changes the base positions after the rebuild (v: vertex, p: its three floats).
  std::function<void(int v, float* p)> change;
  bool hideSome;
};

// The walk in list order, as the plain loop does it.
void PlainVisibleBox(QTV_Mesh* mesh, float lo[3], float hi[3]) {
  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  const int count = lookups.GetVisibleVertexCount();
  for (int k = 0; k < 3; ++k) lo[k] = hi[k] = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float* q = mesh->GetBasePositions()[lookups.GetVisibleVertex(i)];
    for (int k = 0; k < 3; ++k) {
      if (i == 0) {
        lo[k] = hi[k] = q[k];
        continue;
      }
      if (q[k] < lo[k]) lo[k] = q[k];
      if (q[k] > hi[k]) hi[k] = q[k];
    }
  }
}

std::vector<uint32_t> Bits(const float* lo, const float* hi) {
  std::vector<uint32_t> bits(6);
  std::memcpy(bits.data(), lo, 3 * sizeof(float));
  std::memcpy(bits.data() + 3, hi, 3 * sizeof(float));
  return bits;
}

}  // namespace

TEST(OctreeRootBox, IsTheBoxOfOneWalkInListOrderBitForBit) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::vector<RootBoxCase> cases = {
      {"no vertices", 0, nullptr, false},
      {"one quad", 2, nullptr, false},
      {"grid", 300, nullptr, false},
      {"grid, some hidden", 300, nullptr, true},
      {"bunny", -1, nullptr, false},
      {"bunny, some hidden, NaNs", -1, [](int v, float* p) { if (v % 4099 < 9) p[v % 3] = kNaN; }, true},
      {"first vertex NaN", 300, [](int v, float* p) { if (v == 0) p[0] = p[1] = p[2] = kNaN; }, false},
      {"NaN runs at many places",
       300,
       [](int v, float* p) {
         if (v % 997 < 40) p[v % 3] = kNaN;
         if (v % 4096 < 2500) p[2] = kNaN;
       },
       false},
      {"all NaN but the last", 300, [](int v, float* p) { if (v + 1 < 300 * 300) p[0] = p[1] = p[2] = kNaN; }, false},
      {"signed zeros",
       300,
       [](int v, float* p) {
         p[0] = (v % 3 == 0) ? -0.0f : 0.0f;
         p[1] = (v % 5 == 1) ? 0.0f : -0.0f;
         p[2] = v < 1000 ? 0.0f : -0.0f;
       },
       false},
      {"infinities",
       300,
       [](int v, float* p) {
         if (v % 7919 == 5) p[0] = kInf;
         if (v % 6007 == 11) p[1] = -kInf;
         if (v == 0) p[2] = -kInf;
       },
       false},
      {"infinities and NaNs, some hidden",
       300,
       [](int v, float* p) {
         if (v % 1009 < 30) p[1] = kNaN;
         if (v % 3001 == 0) p[2] = kInf;
         p[0] = (v & 1) ? -0.0f : p[0];
       },
       true},
  };
  for (const RootBoxCase& test : cases) {
    SCOPED_TRACE(test.name);
    QTV_Mesh* mesh = new QTV_Mesh();
    if (test.side > 0) BuildMesh(mesh, QuadGrid(test.side));
    if (test.side < 0) {
      const MeshData bunny = ReadObj(TestDataPath("models/bunny/stanford-bunny.obj"));
      ASSERT_FALSE(bunny.positions.empty());
      BuildMesh(mesh, bunny);
    }
    if (test.hideSome) {
      for (int p = 0; p < mesh->GetPolygonCount(); p += 2)
        mesh->GetFlagsContainer().SetPolygonFlag(p, ePolygonFlag_Hidden);
      mesh->GetLookupsContainer().InvalidateVisibleLists();
    }
    if (test.change)
      for (int v = 0; v < mesh->GetVertexCount(); ++v) test.change(v, mesh->GetBasePositions()[v]);
    // Twice: from the lists in index order and from the order the first
    // build packed them in.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      float lo[3], hi[3];
      PlainVisibleBox(mesh, lo, hi);
      mesh->GetOctreeContainer().BuildOctree();
      const QTV_OctreeMeshContainer::Node* root = mesh->GetRootNode();
      ASSERT_NE(root, nullptr);
      EXPECT_EQ(Bits(root->cellMin, root->cellMax), Bits(lo, hi));
    }
    delete mesh;
  }
}
