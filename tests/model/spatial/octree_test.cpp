#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "graphics/QTV_GL_Draw.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "model/mesh/mesh_fixture.h"
#include "qtv_gl_test_context.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

using Node = QTV_OctreeMeshContainer::Node;

// A flat n x n grid of quads on [0, n*spacing]^2, z = 0.
MeshData Grid(int n, float spacing = 1.0f) {
  MeshData d;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) d.positions.push_back({x * spacing, y * spacing, 0.0f});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x;
      d.polygons.push_back({a, a + 1, a + n + 2, a + n + 1});
    }
  return d;
}

QTV_Mesh* Build(const MeshData& data) {
  auto* mesh = new QTV_Mesh();
  BuildMesh(mesh, data);
  return mesh;
}

void WalkNodes(Node* node, const std::function<void(Node*)>& visit) {
  if (!node) return;
  visit(node);
  for (Node* child : node->children) WalkNodes(child, visit);
}

// The invariants every build leaves: ranges nest, every visible vertex and
// polygon lies in exactly one leaf, the polygon leaf index names that leaf.
void ExpectPackedTree(QTV_Mesh* mesh) {
  QTV_MeshLookupsContainer& lookups = *mesh;
  Node* root = mesh->GetRootNode();
  ASSERT_NE(root, nullptr);
  const int32_t P = lookups.GetVisiblePolygonCount(), V = lookups.GetVisibleVertexCount();
  EXPECT_EQ(root->polygonBegin, 0);
  EXPECT_EQ(root->polygonEnd, P);
  EXPECT_EQ(root->vertexBegin, 0);
  EXPECT_EQ(root->vertexEnd, V);
  WalkNodes(root, [](Node* node) {
    EXPECT_EQ(node->HasChildren(), node->children[0] != nullptr);
    for (Node* child : node->children) {
      if (!child) continue;
      EXPECT_EQ(child->parent, node);
      EXPECT_EQ(child->depth, node->depth + 1);
      EXPECT_LE(node->vertexBegin, child->vertexBegin);
      EXPECT_GE(node->vertexEnd, child->vertexEnd);
      EXPECT_LE(node->polygonBegin, child->polygonBegin);
      EXPECT_GE(node->polygonEnd, child->polygonEnd);
    }
  });
  const std::vector<Node*> leaves = mesh->GetLeaves();
  std::vector<int> vertexSeen(static_cast<size_t>(mesh->GetVertexCount()), 0);
  std::vector<int> polygonSeen(static_cast<size_t>(mesh->GetPolygonCount()), 0);
  int32_t nextVertex = 0, nextPolygon = 0;
  for (Node* leaf : leaves) {
    EXPECT_FALSE(leaf->HasChildren());
    EXPECT_EQ(leaf->vertexBegin, nextVertex);  // leaves tile the lists in order
    EXPECT_EQ(leaf->polygonBegin, nextPolygon);
    nextVertex = leaf->vertexEnd;
    nextPolygon = leaf->polygonEnd;
    for (int32_t i = leaf->vertexBegin; i < leaf->vertexEnd; ++i) ++vertexSeen[lookups.GetVisibleVertex(i)];
    for (int32_t i = leaf->polygonBegin; i < leaf->polygonEnd; ++i) {
      const int32_t p = lookups.GetVisiblePolygon(i);
      ++polygonSeen[p];
      EXPECT_EQ(mesh->GetPolygonLeaf(p), leaf);
    }
  }
  for (int32_t i = 0; i < V; ++i) EXPECT_EQ(vertexSeen[lookups.GetVisibleVertex(i)], 1);
  for (int32_t i = 0; i < P; ++i) EXPECT_EQ(polygonSeen[lookups.GetVisiblePolygon(i)], 1);
}

// The exact box of the displayed corners of the polygons of a leaf's vertices.
void ExactContentBox(QTV_Mesh* mesh, Node* leaf, float lo[3], float hi[3]) {
  QTV_MeshLookupsContainer& lookups = *mesh;
  bool first = true;
  for (int32_t i = leaf->vertexBegin; i < leaf->vertexEnd; ++i) {
    const int32_t* row = mesh->GetVertexPolygons().GetRow(lookups.GetVisibleVertex(i));
    for (int32_t j = 1; j <= row[0]; ++j)
      for (int32_t c = 0; c < mesh->GetPolygonCornerCount(row[j]); ++c) {
        const float* p = mesh->GetDisplayedPositions()[mesh->GetPolygonCornerVertex(row[j], c)];
        for (int k = 0; k < 3; ++k) {
          if (first || p[k] < lo[k]) lo[k] = p[k];
          if (first || p[k] > hi[k]) hi[k] = p[k];
        }
        first = false;
      }
  }
}

}  // namespace

TEST(Octree, BuildPacksTheVisibleListsIntoNestedRanges) {
  std::unique_ptr<QTV_Mesh> meshOwner(Build(Grid(40)));
  QTV_Mesh* mesh = meshOwner.get();
  EXPECT_EQ(mesh->GetMaxDepth(), 4);
  EXPECT_TRUE(mesh->IsBuilt());
  ExpectPackedTree(mesh);
  EXPECT_GT(mesh->GetLeaves().size(), 1u);
}

TEST(Octree, FewerThanTenVisibleVerticesEndAsOneRootLeaf) {
  std::unique_ptr<QTV_Mesh> meshOwner(Build(Grid(2)));  // 9 vertices
  QTV_Mesh* mesh = meshOwner.get();
  Node* root = mesh->GetRootNode();
  EXPECT_FALSE(root->HasChildren());
  ASSERT_EQ(mesh->GetLeaves().size(), 1u);
  EXPECT_EQ(mesh->GetLeaves()[0], root);
  ExpectPackedTree(mesh);
}

TEST(Octree, AVertexOnACellBoundaryGoesToTheFirstOctantHoldingIt) {
  // 21 x 21 vertices on [0, 2]^2: x = 1 and y = 1 are the root's midpoints.
  std::unique_ptr<QTV_Mesh> meshOwner(Build(Grid(20, 0.1f)));
  QTV_Mesh* mesh = meshOwner.get();
  QTV_MeshLookupsContainer& lookups = *mesh;
  for (Node* leaf : mesh->GetLeaves())
    for (int32_t i = leaf->vertexBegin; i < leaf->vertexEnd; ++i) {
      const float* p = mesh->GetBasePositions()[lookups.GetVisibleVertex(i)];
      if (p[0] != 1.0f || leaf == mesh->GetRootNode()) continue;
      // Octant order is lll, hll, hhl, lhl, ...: below y = 1 the low-x cell
      // comes first, above it the high-x one.
      if (p[1] <= 1.0f)
        EXPECT_EQ(leaf->cellMax[0], 1.0f) << "vertex at y = " << p[1];
      else
        EXPECT_EQ(leaf->cellMin[0], 1.0f) << "vertex at y = " << p[1];
    }
}

TEST(Octree, HiddenGeometryIsInNoLeaf) {
  std::unique_ptr<QTV_Mesh> meshOwner(Build(Grid(10)));
  QTV_Mesh* mesh = meshOwner.get();
  for (int p = 0; p < 10; ++p) mesh->SetPolygonFlag(p, ePolygonFlag_Hidden);  // the first row
  mesh->InvalidateVisibleLists();
  mesh->BuildOctree();
  ExpectPackedTree(mesh);
  for (int p = 0; p < 10; ++p) EXPECT_EQ(mesh->GetPolygonLeaf(p), nullptr);
  EXPECT_NE(mesh->GetPolygonLeaf(10), nullptr);

  for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPolygonFlag(p, ePolygonFlag_Hidden);
  mesh->InvalidateVisibleLists();
  mesh->BuildOctree();
  Node* root = mesh->GetRootNode();
  EXPECT_FALSE(root->HasChildren());
  EXPECT_EQ(root->vertexBegin, 0);
  EXPECT_EQ(root->vertexEnd, 0);
  EXPECT_EQ(root->polygonBegin, 0);
  EXPECT_EQ(root->polygonEnd, 0);
}

TEST(Octree, MeshWithoutVerticesStaysFullySplit) {
  QTV_Mesh mesh;
  mesh.SetMaxDepth(2);
  Node* root = mesh.GetRootNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(mesh.GetLeaves().size(), 64u);
  EXPECT_EQ(root->vertexBegin, -1);
  EXPECT_EQ(root->polygonEnd, -1);
}

TEST(Octree, DepthChangesDiscardTheTree) {
  std::unique_ptr<QTV_Mesh> meshOwner(Build(Grid(10)));
  QTV_Mesh* mesh = meshOwner.get();
  Node* root = mesh->GetRootNode();
  mesh->SetMaxDepth(4);
  EXPECT_TRUE(mesh->IsBuilt());
  EXPECT_EQ(mesh->GetRootNode(), root);
  mesh->SetMaxDepth(3);
  EXPECT_FALSE(mesh->IsBuilt());
  EXPECT_NE(mesh->GetRootNode(), nullptr);  // built again on demand
  ExpectPackedTree(mesh);
}

TEST(Octree, RefitWidensLeavesByTheDepthScaledMargin) {
  std::unique_ptr<QTV_Mesh> meshOwner(Build(Grid(30)));
  QTV_Mesh* mesh = meshOwner.get();
  auto check = [mesh]() {
    const float diagonal = mesh->GetBounds().diagonal;
    float unionLo[3] = {1e30f, 1e30f, 1e30f}, unionHi[3] = {-1e30f, -1e30f, -1e30f};
    for (Node* leaf : mesh->GetLeaves()) {
      if (leaf->GetVertexRangeSize() == 0) continue;
      float lo[3], hi[3];
      ExactContentBox(mesh, leaf, lo, hi);
      const float margin = diagonal * 0.0001f / static_cast<float>(1 << leaf->depth);
      for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(leaf->contentMin[k], lo[k] - margin);
        EXPECT_FLOAT_EQ(leaf->contentMax[k], hi[k] + margin);
        unionLo[k] = std::min(unionLo[k], leaf->contentMin[k]);
        unionHi[k] = std::max(unionHi[k], leaf->contentMax[k]);
      }
    }
    Node* root = mesh->GetRootNode();
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(root->contentMin[k], unionLo[k]);
      EXPECT_EQ(root->contentMax[k], unionHi[k]);
    }
  };
  check();
  // Lift one vertex; the refit follows, the normal boxes take the tilt.
  mesh->GetDisplayedPositions()[100][2] = 3.0f;
  mesh->CalculateNormals(true);
  mesh->OctreeBoundsChanged();
  check();
  Node* leaf = mesh->GetPolygonLeaf(mesh->GetVertexPolygons().GetRow(100)[1]);
  EXPECT_GT(leaf->contentMax[2], 2.9f);
  EXPECT_LT(leaf->normalMin[0], 0.0f);
}

TEST(Octree, LeafPaintMarksAreClearedOnLeavesOnly) {
  std::unique_ptr<QTV_Mesh> meshOwner(Build(Grid(30)));
  QTV_Mesh* mesh = meshOwner.get();
  Node* root = mesh->GetRootNode();
  ASSERT_TRUE(root->HasChildren());
  root->flags |= Node::kPainted | Node::kPaintedSecond;
  for (Node* leaf : mesh->GetLeaves()) leaf->flags |= Node::kPainted | Node::kPaintedSecond | Node::kSelected;
  mesh->ClearLeafPaintMarks();
  for (Node* leaf : mesh->GetLeaves()) EXPECT_EQ(leaf->flags & ~Node::kHasChildren, Node::kSelected);
  EXPECT_EQ(root->flags & (Node::kPainted | Node::kPaintedSecond), Node::kPainted | Node::kPaintedSecond);
}

// A fresh build takes the visible vertices in ascending order and packs
// each leaf's list last entry first: every leaf's range runs down through
// its vertices. The grids reach past one block of 65536 vertices of the
// parallel distribution; two of them have vertices on the midpoint planes.
TEST(Octree, EachLeafRangeListsItsVerticesInDescendingOrder) {
  struct Case {
    int side;
    float spacing;
  };
  for (const Case& c : {Case{299, 1.0f}, Case{330, 0.25f}, Case{400, 0.01f}}) {
    SCOPED_TRACE(c.side);
    std::unique_ptr<QTV_Mesh> meshOwner(Build(Grid(c.side, c.spacing)));
    QTV_Mesh* mesh = meshOwner.get();
    QTV_MeshLookupsContainer& lookups = *mesh;
    ExpectPackedTree(mesh);
    size_t ordered = 0;
    for (Node* leaf : mesh->GetLeaves()) {
      for (int32_t i = leaf->vertexBegin + 1; i < leaf->vertexEnd; ++i)
        EXPECT_GT(lookups.GetVisibleVertex(i - 1), lookups.GetVisibleVertex(i));
      ordered += static_cast<size_t>(leaf->GetVertexRangeSize());
    }
    EXPECT_EQ(ordered, static_cast<size_t>((c.side + 1) * (c.side + 1)));
  }
}

TEST(Octree, NodeListsGrowInSteps) {
  const float box[3] = {0, 0, 0};
  Node node(nullptr, box, box);
  for (int i = 0; i < 5; ++i) node.AddVertex(i);
  EXPECT_EQ(node.vertexList.Count(), 5);
  EXPECT_EQ(node.vertexList.Capacity(), 8);  // 2, +2, +4
  for (int i = 0; i < 30000; ++i) node.AddPolygon(i);
  EXPECT_EQ(node.polygonList[29999], 29999);
  EXPECT_LE(node.polygonList.Capacity() - node.polygonList.Count(), 10000);
  node.ClearLists();
  EXPECT_EQ(node.vertexList.Count(), 0);
  EXPECT_EQ(node.polygonList.Capacity(), 0);
}

TEST(Octree, DisplayListsAreReleasedOnTheInterfaceThread) {
  QTV_GLTestContext gl(8, 8);
  ASSERT_TRUE(gl.IsCurrent());
  QTV_OS::SetInterfaceThread(std::this_thread::get_id());
  QTV_Mesh* mesh = Build(Grid(30));
  std::vector<GLuint> lists;
  auto record = [&]() {
    lists.clear();
    WalkNodes(mesh->GetRootNode(), [&](Node* node) {
      if (!node->displayList) node->displayList = new QTV_DisplayList;
      node->displayList->BeginRecord();
      node->displayList->EndRecord();
      node->flags |= Node::kListCurrent;
      lists.push_back(node->displayList->listId);
    });
  };
  record();
  mesh->InvalidateDisplayLists();
  for (GLuint list : lists) EXPECT_FALSE(glIsList(list));
  WalkNodes(mesh->GetRootNode(), [](Node* node) {
    EXPECT_EQ(node->displayList->listId, 0u);
    EXPECT_EQ(node->flags & Node::kListCurrent, 0u);
  });

  // A mesh that dies on a worker leaves its lists to the interface thread's flush.
  record();
  std::thread worker([mesh]() { delete mesh; });
  worker.join();
  for (GLuint list : lists) EXPECT_TRUE(glIsList(list));
  EXPECT_GE(QTV_GL_FlushDeferredDeletions(), static_cast<int>(lists.size()));
  for (GLuint list : lists) EXPECT_FALSE(glIsList(list));
}

TEST(Octree, TestDataMeshesPackEveryVisibleElementOnce) {
  for (const char* file : {"models/bunny/stanford-bunny.obj", "models/spot/spot_triangulated.obj"}) {
    const MeshData data = ReadObj(TestDataPath(file));
    ASSERT_FALSE(data.positions.empty()) << file;
    QTV_Mesh* mesh = Build(data);
    SCOPED_TRACE(file);
    ExpectPackedTree(mesh);
    delete mesh;
  }
}

namespace {

struct NodeBoxes {
  float content[6], normal[6];
  bool operator==(const NodeBoxes& o) const {
    return std::equal(content, content + 6, o.content) && std::equal(normal, normal + 6, o.normal);
  }
};

std::vector<NodeBoxes> AllNodeBoxes(QTV_Mesh* mesh) {
  std::vector<NodeBoxes> boxes;
  WalkNodes(mesh->GetRootNode(), [&](Node* node) {
    NodeBoxes b;
    std::copy(node->contentMin, node->contentMin + 3, b.content);
    std::copy(node->contentMax, node->contentMax + 3, b.content + 3);
    std::copy(node->normalMin, node->normalMin + 3, b.normal);
    std::copy(node->normalMax, node->normalMax + 3, b.normal + 3);
    boxes.push_back(b);
  });
  return boxes;
}

}  // namespace

// After vertices move, the refit fits again only the leaves around them, and
// leaves every box as fitting the whole tree would: each leaf holds the
// corners of the polygons around its vertices, each ancestor its children.
TEST(Octree, RefitAfterAChangeFitsTheMovedRegionAsAWholeRefitWould) {
  struct Case {
    const char* name;
    int first, count;  // vertices first .. first + count - 1 (row-major on a 41 x 41 grid) move
    float dz, dx;
    bool partial;  // fewer leaves fitted than the tree has
    float dy = 0.0f;
  };
  const Case cases[] = {
      {"one vertex lifted", 20 * 41 + 20, 1, 0.7f, 0.0f, true},
      {"one vertex pushed along x alone", 10 * 41 + 30, 1, 0.0f, 0.6f, true},
      {"one vertex pushed along y alone", 30 * 41 + 10, 1, 0.0f, 0.0f, true, 0.6f},
      {"a run of a row pushed sideways", 5 * 41 + 3, 12, 0.2f, 0.35f, true},
      {"a corner vertex thrown far out", 0, 1, 9.0f, -30.0f, true},
      {"nothing moved", 0, 0, 0.0f, 0.0f, true},
      {"every vertex moved", 0, 41 * 41, 0.25f, 0.0f, false},
  };
  std::unique_ptr<QTV_Mesh> meshOwner(Build(Grid(40, 0.5f)));
  QTV_Mesh* mesh = meshOwner.get();
  // A gentle wave, fitted as a whole, so that leaves and boxes are not all alike.
  for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) {
    float* p = mesh->GetDisplayedPositions()[v];
    p[2] = 0.3f * std::sin(0.7f * p[0]) * std::cos(0.4f * p[1]);
  }
  mesh->CalculateNormals(true);
  mesh->ClearNodeMarks(mesh->GetRootNode());
  mesh->RefitNode(mesh->GetRootNode());
  int32_t leafCount = 0;  // the leaves with vertices, those a refit fits
  for (Node* leaf : mesh->GetLeaves()) leafCount += leaf->GetVertexRangeSize() > 0 ? 1 : 0;
  ASSERT_GT(leafCount, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t v = c.first; v < c.first + c.count; ++v) {
      float* p = mesh->GetDisplayedPositions()[v];
      p[0] += c.dx;
      p[1] += c.dy;
      p[2] += c.dz;
    }
    mesh->CalculateNormals(true);
    mesh->OctreeBoundsChanged();
    const std::vector<NodeBoxes> partial = AllNodeBoxes(mesh);
    const int32_t fitted = mesh->GetLastRefitLeafCount();
    if (c.partial)
      EXPECT_LT(fitted, leafCount / 2);
    else
      EXPECT_GT(fitted, leafCount / 2);
    if (c.count == 0) { EXPECT_EQ(fitted, 0); }
    // Every moved vertex lies in the box of every leaf around it.
    for (int32_t v = c.first; v < c.first + c.count; ++v) {
      const float* p = mesh->GetDisplayedPositions()[v];
      const int32_t* row = mesh->GetVertexPolygons().GetRow(v);
      for (int32_t j = 1; j <= row[0]; ++j)
        for (Node* node = mesh->GetPolygonLeaf(row[j]); node; node = node->parent)
          for (int k = 0; k < 3; ++k) {
            EXPECT_LE(node->contentMin[k], p[k]);
            EXPECT_GE(node->contentMax[k], p[k]);
          }
    }
    mesh->ClearNodeMarks(mesh->GetRootNode());
    mesh->RefitNode(mesh->GetRootNode());
    EXPECT_TRUE(partial == AllNodeBoxes(mesh));
  }
}

// After vertices moved and nothing else changed, the region refresh leaves
// the polygon and vertex normals of a whole recalculation and the boxes of a
// whole refit, bit for bit; where the leaves cannot tell (a hidden vertex
// lies in none) it does nothing and answers false.
TEST(Octree, MovedRegionRefreshGivesTheNormalsAndBoxesOfAWholePass) {
  struct Case {
    const char* name;
    int first, count;
    float dz;
    bool hideOne;
    bool strokeAndBack;  // a stroke moved them (normals and leaves grown), then they came back
  };
  const Case cases[] = {
      {"a patch lifted", 12 * 41 + 8, 30, 0.6f, false, false},
      {"one vertex", 33 * 41 + 30, 1, -0.9f, false, false},
      {"nothing moved", 0, 0, 0.0f, false, false},
      {"hidden vertices", 5, 3, 0.4f, true, false},  // the bottom row, its polygons hidden
      {"a stroke undone", 20 * 41 + 20, 25, 0.7f, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QTV_Mesh> region(Build(Grid(40, 0.5f))), whole(Build(Grid(40, 0.5f)));
    for (QTV_Mesh* mesh : {region.get(), whole.get()}) {
      for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) {
        float* p = mesh->GetDisplayedPositions()[v];
        p[2] = 0.3f * std::sin(0.7f * p[0]) * std::cos(0.4f * p[1]);
      }
      if (c.hideOne) {
        for (int p = 0; p < 40; ++p) mesh->SetPolygonFlag(p, ePolygonFlag_Hidden);
        mesh->InvalidateVisibleLists();
        mesh->BuildOctree();
      }
      mesh->CalculateNormals(false);
      mesh->ClearNodeMarks(mesh->GetRootNode());
      mesh->RefitNode(mesh->GetRootNode());
      std::vector<float> fitted;
      for (int32_t v = c.first; v < c.first + c.count; ++v) fitted.push_back(mesh->GetDisplayedPositions()[v][2]);
      for (int32_t v = c.first; v < c.first + c.count; ++v) mesh->GetDisplayedPositions()[v][2] += c.dz;
      if (!c.strokeAndBack) continue;
      // The stroke's own follow-up: normals, and the leaves of the polygons
      // around the moved vertices grown and marked, as a chisel leaves them.
      mesh->CalculateNormals(false);
      for (int32_t v = c.first; v < c.first + c.count; ++v) {
        const float* p = mesh->GetDisplayedPositions()[v];
        const int32_t* row = mesh->GetVertexPolygons().GetRow(v);
        for (int32_t j = 1; j <= row[0]; ++j)
          for (Node* node = mesh->GetPolygonLeaf(row[j]); node; node = node->parent) {
            for (int k = 0; k < 3; ++k) {
              node->contentMin[k] = std::min(node->contentMin[k], p[k]);
              node->contentMax[k] = std::max(node->contentMax[k], p[k]);
            }
            node->PickTreeMoved();
          }
      }
      // The undo: the positions exactly as they were at the fit.
      for (int32_t v = c.first; v < c.first + c.count; ++v)
        mesh->GetDisplayedPositions()[v][2] = fitted[static_cast<size_t>(v - c.first)];
    }
    const std::vector<float> normalsBefore = {region->GetPolygonNormals().GetData(),
                                              region->GetPolygonNormals().GetData() +
                                                  3 * region->GetPolygonNormals().GetCount()};
    const bool refreshed = region->RefreshMovedRegion();
    EXPECT_EQ(refreshed, !c.hideOne);
    if (!refreshed) {
      EXPECT_TRUE(std::equal(normalsBefore.begin(), normalsBefore.end(), region->GetPolygonNormals().GetData()));
      continue;
    }
    whole->CalculateNormals(false);
    whole->ClearNodeMarks(whole->GetRootNode());
    whole->RefitNode(whole->GetRootNode());
    const auto same = [](const QTV_VertexMap3D& a, const QTV_VertexMap3D& b) {
      return a.GetCount() == b.GetCount() && std::equal(a.GetData(), a.GetData() + 3 * a.GetCount(), b.GetData());
    };
    EXPECT_TRUE(same(region->GetPolygonNormals(), whole->GetPolygonNormals()));
    EXPECT_TRUE(same(region->GetVertexNormals(), whole->GetVertexNormals()));
    EXPECT_TRUE(AllNodeBoxes(region.get()) == AllNodeBoxes(whole.get()));
    if (c.count > 0) {
      EXPECT_FALSE(std::equal(normalsBefore.begin(), normalsBefore.end(), region->GetPolygonNormals().GetData())); }
  }
}

namespace {

constexpr float kTolerance = 1.1920929e-7f;  // the cell-containment tolerance, 2^-23

// The octant order of the children: (x, y, z) halves, 0 low, 1 high.
constexpr int kOctant[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

// The octants from the root to the cell a point is placed in, by the rules
// (the first child in octant order whose cell, widened by the tolerance,
// holds it, else the child with the nearest cell centre), splitting the
// root's cell down to the given depth.
std::vector<int> ExpectedPath(const float rootMin[3], const float rootMax[3], int depth, const float* p) {
  std::vector<int> path;
  float lo[3], hi[3];
  std::copy(rootMin, rootMin + 3, lo);
  std::copy(rootMax, rootMax + 3, hi);
  for (int d = 0; d < depth; ++d) {
    float mid[3];
    for (int k = 0; k < 3; ++k) mid[k] = (lo[k] + hi[k]) * 0.5f;
    int chosen = -1;
    float best = 0.0f;
    for (int pass = 0; pass < 2 && chosen < 0; ++pass)
      for (int c = 0; c < 8; ++c) {
        float clo[3], chi[3], d2 = 0.0f;
        bool holds = true;
        for (int k = 0; k < 3; ++k) {
          clo[k] = kOctant[c][k] ? mid[k] : lo[k];
          chi[k] = kOctant[c][k] ? hi[k] : mid[k];
          holds = holds && !(p[k] < clo[k] - kTolerance || p[k] > chi[k] + kTolerance);
          const float e = (clo[k] + chi[k]) * 0.5f - p[k];
          d2 += e * e;
        }
        if (pass == 0 && holds) {
          chosen = c;
          break;
        }
        if (pass == 1 && (chosen < 0 || d2 < best)) chosen = c, best = d2;
      }
    path.push_back(chosen);
    for (int k = 0; k < 3; ++k) (kOctant[chosen][k] ? lo : hi)[k] = mid[k];
  }
  return path;
}

// Every visible vertex lies in the leaf its path from the root names (or
// the node above where the tree collapsed), at most five named.
void ExpectVerticesInTheirLeaves(QTV_Mesh* mesh, int depth) {
  QTV_MeshLookupsContainer& lookups = *mesh;
  Node* root = mesh->GetRootNode();
  int32_t misplaced = 0;
  for (int32_t i = 0; i < lookups.GetVisibleVertexCount(); ++i) {
    const float* p = mesh->GetBasePositions()[lookups.GetVisibleVertex(i)];
    Node* node = root;
    for (int o : ExpectedPath(root->cellMin, root->cellMax, depth, p)) {
      if (!node->HasChildren()) break;  // collapsed below
      node = node->children[o];
    }
    if ((i < node->vertexBegin || i >= node->vertexEnd) && ++misplaced <= 5)
      ADD_FAILURE() << "vertex " << lookups.GetVisibleVertex(i) << " at (" << p[0] << ", " << p[1] << ", " << p[2]
                    << ") is not in its leaf";
  }
  EXPECT_EQ(misplaced, 0);
}

// Widens a box by a point: the first point sets it, later ones replace a
// bound only when strictly beyond it.
void Widen(bool& any, float lo[3], float hi[3], const float* q) {
  for (int k = 0; k < 3; ++k) {
    if (!any || q[k] < lo[k]) lo[k] = q[k];
    if (!any || q[k] > hi[k]) hi[k] = q[k];
  }
  any = true;
}

struct ExpectedBoxes {
  float content[6], normal[6];
};

// Every node's boxes as one walk on one thread gives them: each leaf with
// vertices takes the corners and normals of the polygons around its vertices
// in range order, each polygon once, the content box widened by
// diagonal * 0.0001 / 2^depth; each ancestor copies the first such leaf
// under it (depth first) and widens by the others' boxes; other nodes keep
// what they had.
std::map<Node*, ExpectedBoxes> ExpectedNodeBoxes(QTV_Mesh* mesh) {
  QTV_MeshLookupsContainer& lookups = *mesh;
  std::map<Node*, ExpectedBoxes> boxes;
  WalkNodes(mesh->GetRootNode(), [&](Node* node) {
    ExpectedBoxes& b = boxes[node];
    std::memcpy(b.content, node->contentMin, 12);
    std::memcpy(b.content + 3, node->contentMax, 12);
    std::memcpy(b.normal, node->normalMin, 12);
    std::memcpy(b.normal + 3, node->normalMax, 12);
  });
  std::set<Node*> started;
  // The leaf that last took each polygon: a polygon is taken once per leaf.
  std::vector<const Node*> takenBy(static_cast<size_t>(mesh->GetPolygonCount()), nullptr);
  WalkNodes(mesh->GetRootNode(), [&](Node* leaf) {
    if (leaf->HasChildren() || leaf->GetVertexRangeSize() <= 0) return;
    ExpectedBoxes& b = boxes[leaf];
    bool anyCorner = false, anyNormal = false;
    for (int32_t i = leaf->vertexBegin; i < leaf->vertexEnd; ++i) {
      const int32_t* row = mesh->GetVertexPolygons().GetRow(lookups.GetVisibleVertex(i));
      for (int32_t j = 1; j <= row[0]; ++j) {
        if (takenBy[static_cast<size_t>(row[j])] == leaf) continue;
        takenBy[static_cast<size_t>(row[j])] = leaf;
        for (int32_t c = 0; c < mesh->GetPolygonCornerCount(row[j]); ++c)
          Widen(anyCorner, b.content, b.content + 3,
                mesh->GetDisplayedPositions()[mesh->GetPolygonCornerVertex(row[j], c)]);
        Widen(anyNormal, b.normal, b.normal + 3, mesh->GetPolygonNormals()[row[j]]);
      }
    }
    const float margin = mesh->GetBounds().diagonal * 0.0001f / static_cast<float>(1 << leaf->depth);
    for (int k = 0; k < 3; ++k) {
      b.content[k] -= margin;
      b.content[3 + k] += margin;
    }
    for (Node* up = leaf->parent; up; up = up->parent) {
      ExpectedBoxes& a = boxes[up];
      if (started.insert(up).second) {
        a = b;
        continue;
      }
      bool grow = true;
      Widen(grow, a.content, a.content + 3, b.content);
      Widen(grow, a.content, a.content + 3, b.content + 3);
      Widen(grow, a.normal, a.normal + 3, b.normal);
      Widen(grow, a.normal, a.normal + 3, b.normal + 3);
    }
  });
  return boxes;
}

void ExpectNodeBoxesBitForBit(QTV_Mesh* mesh) {
  const std::map<Node*, ExpectedBoxes> expected = ExpectedNodeBoxes(mesh);
  ASSERT_EQ(expected.size(), AllNodeBoxes(mesh).size());
  int32_t mismatches = 0;
  WalkNodes(mesh->GetRootNode(), [&](Node* node) {
    const ExpectedBoxes& b = expected.at(node);
    const bool same = std::memcmp(b.content, node->contentMin, 12) == 0 &&
                      std::memcmp(b.content + 3, node->contentMax, 12) == 0 &&
                      std::memcmp(b.normal, node->normalMin, 12) == 0 &&
                      std::memcmp(b.normal + 3, node->normalMax, 12) == 0;
    if (!same && ++mismatches <= 5)
      ADD_FAILURE() << "node at depth " << node->depth << " with vertices [" << node->vertexBegin << ", "
                    << node->vertexEnd << "): content x " << node->contentMin[0] << " .. " << node->contentMax[0]
                    << " expected " << b.content[0] << " .. " << b.content[3];
  });
  EXPECT_EQ(mismatches, 0);
}

}  // namespace

// Scanned and modelled meshes at the mesh's depth and a finer one: every
// node's boxes are bit for bit those of one walk on one thread.
TEST(Octree, TestDataMeshesAreFittedAsOneSerialWalk) {
  for (const char* file : {"models/bunny/stanford-bunny.obj", "models/spot/spot_quadrangulated.obj",
                           "models/beast/beast.obj"}) {
    const MeshData data = ReadObj(TestDataPath(file));
    ASSERT_FALSE(data.positions.empty()) << file;
    std::unique_ptr<QTV_Mesh> mesh(Build(data));
    for (int32_t depth : {4, 6}) {
      SCOPED_TRACE(std::string(file) + " at depth " + std::to_string(depth));
      mesh->SetMaxDepth(depth);
      ExpectNodeBoxesBitForBit(mesh.get());
    }
  }
}

// A large flat grid whose rows and columns lie on the split planes, with 0
// and -0 coordinates mixed, a few points within the tolerance of a plane and
// NaN coordinates: every vertex lies in the leaf the placement rules give,
// and every node's boxes are bit for bit those of one walk on one thread,
// before and after NaN positions are put at many places of the leaves'
// ranges and -0 and NaN into the normals.
TEST(Octree, LargeGridOnTheSplitPlanesIsPlacedAndFittedAsOneSerialWalk) {
  const int n = 600;
  MeshData data = Grid(n);
  for (size_t v = 0; v < data.positions.size(); ++v) {
    auto& p = data.positions[v];
    p[0] -= n / 2;  // the planes x = 0, +-n/4 hold whole columns
    p[1] -= n / 2;
    if (v % 3 == 1) p[2] = -0.0f;
    if (p[0] == 0.0f && v % 2 == 0) p[0] = -0.0f;
    if (p[1] == 0.0f && v % 5 == 0) p[1] = -0.0f;
    if (v % 97 == 0) p[2] = (v % 194 == 0 ? 0.5f : -0.5f) * kTolerance;
    if (p[0] == 0.0f && v % 7 == 3) p[0] = kTolerance;
    if (p[0] == 0.0f && v % 7 == 5) p[0] = -2.0f * kTolerance;
    if (p[1] == 0.0f && v % 11 == 4) p[1] = -kTolerance;
  }
  data.positions[data.positions.size() / 2 + 37][2] = std::nanf("");
  // A last vertex, x NaN, cornering a triangle with two of the grid.
  data.positions.push_back({std::nanf(""), -float(n / 2) + 1.0f, 0.0f});
  data.polygons.push_back({static_cast<int>(data.positions.size()) - 1, 0, 1});
  std::unique_ptr<QTV_Mesh> meshOwner(Build(data));
  QTV_Mesh* mesh = meshOwner.get();
  ASSERT_TRUE(std::isfinite(mesh->GetBounds().diagonal));
  QTV_MeshLookupsContainer& lookups = *mesh;

  for (int32_t depth : {2, 3}) {
    SCOPED_TRACE(depth);
    mesh->SetMaxDepth(depth);
    Node* root = mesh->GetRootNode();
    ExpectPackedTree(mesh);
    // Large leaves, so that the work is shared out within leaves.
    int32_t largest = 0;
    for (Node* leaf : mesh->GetLeaves()) largest = std::max(largest, leaf->GetVertexRangeSize());
    EXPECT_GT(largest, 5000);
    int32_t misplaced = 0;
    for (int32_t i = 0; i < lookups.GetVisibleVertexCount(); ++i) {
      const float* p = mesh->GetBasePositions()[lookups.GetVisibleVertex(i)];
      Node* node = root;
      for (int c : ExpectedPath(root->cellMin, root->cellMax, depth, p)) {
        if (!node->HasChildren()) break;  // collapsed below
        node = node->children[c];
      }
      if ((i < node->vertexBegin || i >= node->vertexEnd) && ++misplaced <= 5)
        ADD_FAILURE() << "vertex " << lookups.GetVisibleVertex(i) << " at (" << p[0] << ", " << p[1] << ", "
                      << p[2] << ") is not in its leaf";
    }
    EXPECT_EQ(misplaced, 0);
    ExpectNodeBoxesBitForBit(mesh);
  }

  // NaN and -0 displayed coordinates at every 256th place of each leaf's
  // range, past its first, and -0 and NaN normal components, then a whole
  // refit.
  for (Node* leaf : mesh->GetLeaves())
    for (int32_t r = 1; leaf->vertexBegin + 256 * r < leaf->vertexEnd; ++r) {
      float* p = mesh->GetDisplayedPositions()[lookups.GetVisibleVertex(leaf->vertexBegin + 256 * r)];
      p[r % 3] = r % 2 ? -0.0f : std::nanf("");
    }
  // The flat grid's normals have 0 in x and y: give some -0 there, a few NaN.
  for (int32_t p = 0; p < mesh->GetPolygonNormals().GetCount(); ++p) {
    float* normal = mesh->GetPolygonNormals()[p];
    const uint32_t mix = static_cast<uint32_t>(p) * 2654435761u;
    normal[0] = (mix >> 20) & 1 ? -0.0f : 0.0f;
    normal[1] = (mix >> 21) & 1 ? -0.0f : 0.0f;
    if (p % 4099 == 7) normal[p % 3] = std::nanf("");
  }
  mesh->ClearNodeMarks(mesh->GetRootNode());
  mesh->RefitNode(mesh->GetRootNode());
  ExpectNodeBoxesBitForBit(mesh);
}

// Clouds of vertices on and beside the split planes of the unit cube, at
// the depths the whole split reaches: on one plane of one axis, with the
// other two axes at the centres of cells that take every pair of halves at
// every level (which decides the octant the tie takes), at the plane and
// within, at and beyond the tolerance on both sides; and on two or three
// planes at once. Every vertex lies in the leaf the placement rules give.
TEST(Octree, VerticesOnAndBesideSplitPlanesArePlacedByTheRules) {
  struct Case {
    const char* name;
    int depth;
    int planeAxes;  // bit a: axis a lies on (or beside) a plane, the others at cell centres
    int stride;     // the cells taken on the other axes, every stride-th
  };
  const Case cases[] = {
      {"x planes, depth 3", 3, 1, 1},  {"y planes, depth 3", 3, 2, 1},   {"z planes, depth 3", 3, 4, 1},
      {"x planes, depth 4", 4, 1, 1},  {"y planes, depth 4", 4, 2, 1},   {"z planes, depth 4", 4, 4, 1},
      {"z planes, depth 5", 5, 4, 3},  {"x planes, depth 6", 6, 1, 7},   {"x and y planes, depth 4", 4, 3, 1},
      {"y and z planes, depth 4", 4, 6, 1}, {"all three planes, depth 3", 3, 7, 1},
  };
  const float offsets[] = {0.0f,  0.5f * kTolerance,  -0.5f * kTolerance, kTolerance, -kTolerance,
                           1.5f * kTolerance, -1.5f * kTolerance, 3.0f * kTolerance, -3.0f * kTolerance};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int side = 1 << c.depth;
    MeshData data;
    // The cube's corners set the root's cell to [0, 1]^3: its planes are k / side exactly.
    data.positions.push_back({0.0f, 0.0f, 0.0f});
    data.positions.push_back({1.0f, 1.0f, 1.0f});
    auto centre = [side](int cell) { return (static_cast<float>(cell) + 0.5f) / static_cast<float>(side); };
    auto plane = [side](int m, float offset) { return static_cast<float>(m) / static_cast<float>(side) + offset; };
    // Per axis, the values it takes: plane values (every inner plane with
    // every offset) on the plane axes, cell centres on the others.
    std::vector<float> values[3];
    for (int a = 0; a < 3; ++a) {
      if (c.planeAxes & (1 << a)) {
        for (int m = 1; m < side; ++m)
          for (float offset : offsets)
            if (c.planeAxes == 7 ? offset == 0.0f || offset == kTolerance || offset == -kTolerance : true)
              values[a].push_back(plane(m, offset));
      } else {
        for (int cell = 0; cell < side; cell += c.stride) values[a].push_back(centre(cell));
      }
    }
    for (float x : values[0])
      for (float y : values[1])
        for (float z : values[2]) data.positions.push_back({x, y, z});
    const int count = static_cast<int>(data.positions.size());
    ASSERT_GE(count, std::min(4096, side * side * side));  // a whole split, not one of the occupied cells only
    for (int v = 0; v + 2 < count; v += 3) data.polygons.push_back({v, v + 1, v + 2});
    std::unique_ptr<QTV_Mesh> meshOwner(Build(data));
    QTV_Mesh* mesh = meshOwner.get();
    mesh->SetMaxDepth(c.depth);
    Node* root = mesh->GetRootNode();
    ExpectPackedTree(mesh);
    ASSERT_EQ(root->cellMin[0], 0.0f);
    ASSERT_EQ(root->cellMax[2], 1.0f);
    ExpectVerticesInTheirLeaves(mesh, c.depth);
  }
}

// Grids of more vertices than a parallel refit takes, fitted whole: their
// boxes are bit for bit those of one walk on one thread, with 0 and -0
// mixed in the positions and the normals (the first of equal bounds met
// stays) and no NaN. A rough grid (z noise as large as a depth-4 cell's
// height) scatters each leaf's vertices, so that most polygons are around
// vertices of several leaves; a flat one keeps them together. One NaN
// position at the end: the boxes stay those of the walk.
TEST(Octree, LargeGridsWithMixedZerosAreFittedAsOneSerialWalk) {
  struct Case {
    const char* name;
    bool rough;
  };
  for (const Case& c : {Case{"flat", false}, Case{"rough", true}}) {
    SCOPED_TRACE(c.name);
    const int n = 160;  // 25,921 vertices
    MeshData data = Grid(n, 0.01f);
    for (size_t v = 0; v < data.positions.size(); ++v) {
      auto& p = data.positions[v];
      const uint32_t mix = static_cast<uint32_t>(v) * 2654435761u;
      p[2] = c.rough ? 0.001f * static_cast<float>((mix >> 8) % 97) : 0.0f;
      if ((mix >> 20) % 5 == 0) p[2] = -0.0f;
      if (p[0] == 0.0f && (mix >> 21) & 1) p[0] = -0.0f;
      if (p[1] == 0.0f && (mix >> 22) & 1) p[1] = -0.0f;
    }
    std::unique_ptr<QTV_Mesh> meshOwner(Build(data));
    QTV_Mesh* mesh = meshOwner.get();
    mesh->SetMaxDepth(4);
    ExpectPackedTree(mesh);
    ExpectNodeBoxesBitForBit(mesh);

    for (int32_t p = 0; p < mesh->GetPolygonNormals().GetCount(); ++p) {
      float* normal = mesh->GetPolygonNormals()[p];
      const uint32_t mix = static_cast<uint32_t>(p) * 2246822519u;
      if ((mix >> 20) & 1) normal[0] = normal[0] == 0.0f ? -0.0f : normal[0];
      if ((mix >> 21) & 1) normal[1] = normal[1] == 0.0f ? -0.0f : normal[1];
    }
    mesh->ClearNodeMarks(mesh->GetRootNode());
    mesh->RefitNode(mesh->GetRootNode());
    ExpectNodeBoxesBitForBit(mesh);

    mesh->GetDisplayedPositions()[static_cast<int32_t>(data.positions.size() / 3)][1] = std::nanf("");
    mesh->ClearNodeMarks(mesh->GetRootNode());
    mesh->RefitNode(mesh->GetRootNode());
    ExpectNodeBoxesBitForBit(mesh);
  }
}

namespace {

// The first polygon a leaf's walk takes (the first of the first row of its
// vertices) and that polygon's first corner.
int32_t FirstWalkPolygon(QTV_Mesh* mesh, Node* leaf) {
  QTV_MeshLookupsContainer& lookups = *mesh;
  for (int32_t i = leaf->vertexBegin; i < leaf->vertexEnd; ++i) {
    const int32_t* row = mesh->GetVertexPolygons().GetRow(lookups.GetVisibleVertex(i));
    if (row[0] > 0) return row[1];
  }
  return 0;
}
int32_t FirstWalkCorner(QTV_Mesh* mesh, Node* leaf) {
  return mesh->GetPolygonCornerVertex(FirstWalkPolygon(mesh, leaf), 0);
}

}  // namespace

// The one pass over the polygons that fits many small leaves at once gives
// every leaf the boxes of its own walk, bit for bit, over a table of grids
// with the values whose place in the walk decides a bound: both zeros on a
// bound, NaN in positions and normals, polygons whose corners reach many
// leaves, corners repeated, hidden polygons. The pass fits most leaves of
// each (the ones it cannot tell are walked), a plain grid all of them.
TEST(Octree, PolygonPassFitsLeavesAsTheirWalks) {
  struct Case {
    const char* name;
    std::function<void(MeshData&)> shape;             // the grid before it is built
    std::function<void(QTV_Mesh*)> touch;             // the built mesh before the fit
    bool allByPass;                                   // no leaf needs its walk
    int depth = 4;
    int n = 160;  // 25,921 vertices
    int32_t moreLeavesThan = 100;
  };
  const int n = 160;
  auto mix = [](size_t v, int shift) { return ((static_cast<uint32_t>(v) * 2654435761u) >> shift) & 1; };
  // A NaN in some polygon normals, and +0 or -0 as the x of others.
  auto MixNormals = [&](QTV_Mesh* mesh) {
    for (int32_t p = 0; p < mesh->GetPolygonNormals().GetCount(); ++p) {
      float* normal = mesh->GetPolygonNormals()[p];
      if (p % 3001 == 5) normal[p % 3] = std::nanf("");
      if (p % 7 == 2) normal[0] = mix(static_cast<size_t>(p), 19) ? -0.0f : 0.0f;
    }
  };
  const Case cases[] = {
      {"rough", [](MeshData&) {}, [](QTV_Mesh*) {}, true},
      {"flat, +0 only",
       [](MeshData& d) {
         for (auto& p : d.positions) p[2] = 0.0f;
       },
       [](QTV_Mesh*) {}, true},
      {"flat, both zeros in a band",
       [&](MeshData& d) {
         for (size_t v = 0; v < d.positions.size(); ++v)
           d.positions[v][2] = d.positions[v][0] < 0.4f && mix(v, 20) ? -0.0f : 0.0f;
       },
       [](QTV_Mesh*) {}, false},
      {"both zeros on x and y bounds",
       [&](MeshData& d) {
         for (size_t v = 0; v < d.positions.size(); ++v) {
           auto& p = d.positions[v];
           if (p[0] == 0.0f && mix(v, 21)) p[0] = -0.0f;
           if (p[1] == 0.0f && mix(v, 22)) p[1] = -0.0f;
         }
       },
       [](QTV_Mesh*) {}, false},
      {"NaN positions, some first in their leaves' walks",
       [](MeshData&) {},
       [&](QTV_Mesh* mesh) {
         int k = 0;
         for (Node* leaf : mesh->GetLeaves())
           if (++k % 3 == 0) mesh->GetDisplayedPositions()[FirstWalkCorner(mesh, leaf)][k % 3] = std::nanf("");
         for (int32_t v = 37; v < mesh->GetVertexCount(); v += 4099) mesh->GetDisplayedPositions()[v][v % 3] = std::nanf("");
       },
       false},
      {"NaN and mixed zero normals, some first in their leaves' walks",
       [](MeshData&) {},
       [&](QTV_Mesh* mesh) {
         MixNormals(mesh);
         int k = 0;
         for (Node* leaf : mesh->GetLeaves())
           if (++k % 3 == 0) mesh->GetPolygonNormals()[FirstWalkPolygon(mesh, leaf)][k % 3] = std::nanf("");
       },
       false},
      {"flat +0, a -0 first in some leaves' walks",
       [](MeshData& d) {
         for (auto& p : d.positions) p[2] = 0.0f;
       },
       [&](QTV_Mesh* mesh) {
         int k = 0;
         for (Node* leaf : mesh->GetLeaves())
           if (++k % 2 == 0) mesh->GetDisplayedPositions()[FirstWalkCorner(mesh, leaf)][2] = -0.0f;
       },
       false},
      {"flat -0, a +0 first in some leaves' walks",
       [](MeshData& d) {
         for (auto& p : d.positions) p[2] = -0.0f;
       },
       [&](QTV_Mesh* mesh) {
         int k = 0;
         for (Node* leaf : mesh->GetLeaves())
           if (++k % 2 == 0) mesh->GetDisplayedPositions()[FirstWalkCorner(mesh, leaf)][2] = 0.0f;
       },
       false},
      {"polygons across many leaves",
       [&](MeshData& d) {
         // Fans whose corners stride across the grid, and corners repeated.
         const int side = n + 1;
         for (int f = 0; f < 6; ++f) {
           std::vector<int> fan;
           for (int k = 0; k < 40; ++k) fan.push_back((f * 1009 + k * 613 * side / 40 + k * 37) % (side * side));
           d.polygons.push_back(fan);
         }
         d.polygons.push_back({5, 6, 6, side + 6});
       },
       [](QTV_Mesh*) {}, true},
      {"hidden polygons",
       [](MeshData&) {},
       [](QTV_Mesh* mesh) {
         for (int p = 0; p < mesh->GetPolygonCount(); p += 3) mesh->SetPolygonFlag(p, ePolygonFlag_Hidden);
         mesh->InvalidateVisibleLists();
         mesh->BuildOctree();
       },
       true},
      // More leaves than the pass's threads keep tables of: the blocks keep
      // the boxes of the leaves they reach.
      {"rough, more leaves than the threads keep tables of", [](MeshData&) {}, [](QTV_Mesh*) {}, true, 6, 400, 16384},
      {"NaN and mixed zero normals, more leaves than the threads keep tables of",
       [](MeshData&) {},
       [&](QTV_Mesh* mesh) {
         MixNormals(mesh);
       },
       false, 6, 400, 16384},
      // Leaves of thousands of vertices each, most of their polygons whole.
      {"rough, large leaves", [](MeshData&) {}, [](QTV_Mesh*) {}, true, 2, 400, 40},
      {"flat, +0 only, large leaves",
       [](MeshData& d) {
         for (auto& p : d.positions) p[2] = 0.0f;
       },
       [](QTV_Mesh*) {}, true, 3, 400, 40},
      {"flat, both zeros in a band, large leaves",
       [&](MeshData& d) {
         for (size_t v = 0; v < d.positions.size(); ++v)
           d.positions[v][2] = d.positions[v][0] < 0.4f && mix(v, 20) ? -0.0f : 0.0f;
       },
       [](QTV_Mesh*) {}, false, 3, 400, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshData data = Grid(c.n, 0.01f);
    for (size_t v = 0; v < data.positions.size(); ++v)
      data.positions[v][2] = 0.001f * static_cast<float>(((static_cast<uint32_t>(v) * 2654435761u) >> 8) % 97);
    c.shape(data);
    std::unique_ptr<QTV_Mesh> meshOwner(Build(data));
    QTV_Mesh* mesh = meshOwner.get();
    mesh->SetMaxDepth(c.depth);
    mesh->GetRootNode();
    c.touch(mesh);
    mesh->ClearNodeMarks(mesh->GetRootNode());
    mesh->RefitNode(mesh->GetRootNode());
    const int32_t leaves = mesh->GetLastRefitLeafCount();
    const int32_t passed = mesh->GetLastPolygonPassFitCount();
    EXPECT_GT(leaves, c.moreLeavesThan);
    if (c.allByPass)
      EXPECT_EQ(passed, leaves);
    else
      EXPECT_GT(passed, leaves / 4);
    ExpectNodeBoxesBitForBit(mesh);
  }
}

namespace {

// FNV-1a over the bytes of the values fed in.
struct Fingerprint {
  uint64_t hash = 0xCBF29CE484222325ull;
  void Bytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  }
  template <class T>
  void Value(const T& value) {
    Bytes(&value, sizeof(value));
  }
};

// The whole built tree: every node depth first with its depth, whether it has
// children, its cell, content and normal boxes (bit patterns) and its ranges;
// the visible vertex and polygon lists in the order the packing left them;
// and every polygon's leaf by its place in the leaf list (-1 for none).
uint64_t TreeFingerprint(QTV_Mesh* mesh) {
  QTV_MeshLookupsContainer& lookups = *mesh;
  Fingerprint f;
  WalkNodes(mesh->GetRootNode(), [&](Node* node) {
    f.Value(node->depth);
    f.Value(node->HasChildren());
    f.Bytes(node->cellMin, sizeof(node->cellMin));
    f.Bytes(node->cellMax, sizeof(node->cellMax));
    f.Bytes(node->contentMin, sizeof(node->contentMin));
    f.Bytes(node->contentMax, sizeof(node->contentMax));
    f.Bytes(node->normalMin, sizeof(node->normalMin));
    f.Bytes(node->normalMax, sizeof(node->normalMax));
    f.Value(node->vertexBegin);
    f.Value(node->vertexEnd);
    f.Value(node->polygonBegin);
    f.Value(node->polygonEnd);
  });
  for (int32_t i = 0; i < lookups.GetVisibleVertexCount(); ++i) f.Value(lookups.GetVisibleVertex(i));
  for (int32_t i = 0; i < lookups.GetVisiblePolygonCount(); ++i) f.Value(lookups.GetVisiblePolygon(i));
  const std::vector<Node*> leaves = mesh->GetLeaves();
  std::map<const Node*, int32_t> place;
  for (size_t k = 0; k < leaves.size(); ++k) place[leaves[k]] = static_cast<int32_t>(k);
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
    const Node* leaf = mesh->GetPolygonLeaf(p);
    f.Value(leaf ? place.at(leaf) : -1);
  }
  return f.hash;
}

// A triangulated n x n grid of vertices with z rising in steps of a
// thousandth through 97 levels along a slant: each cell of the tree holds
// vertices scattered over its rows, and most triangles have corners in
// several leaves.
MeshData RoughTriangleGrid(int n) {
  MeshData d;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      d.positions.push_back({x * 0.01f, y * 0.01f, 0.001f * static_cast<float>((x * 7 + y * 13) % 97)});
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x) {
      const int a = y * n + x, b = a + 1, c = a + n, e = c + 1;
      d.polygons.push_back({a, b, e});
      d.polygons.push_back({a, e, c});
    }
  return d;
}

// A flat n x n grid of quads on the unit square: whole columns and rows of
// vertices lie on split planes, and every vertex on the planes z = 0.
MeshData FlatUnitGrid(int n) {
  MeshData d;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) d.positions.push_back({x / float(n), y / float(n), 0.0f});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x;
      d.polygons.push_back({a, a + 1, a + n + 2, a + n + 1});
    }
  return d;
}

// The mesh moved by (dx, dy, dz): far from the origin a coordinate's step
// is many times the tolerance of the cells.
MeshData Moved(MeshData d, float dx, float dy, float dz) {
  for (auto& p : d.positions) {
    p[0] += dx;
    p[1] += dy;
    p[2] += dz;
  }
  return d;
}

}  // namespace

// Built trees of scanned, modelled and generated meshes, at the import's depth
// and finer ones, one after the other on the same mesh (each build starts
// from the lists the one before packed), against the fingerprints of the
// trees this build gave when they were recorded: the same leaves, the same
// vertices and polygons in each, in the same order, and the same boxes.
TEST(Octree, BuiltTreesMatchTheirRecordedFingerprints) {
  struct Case {
    const char* name;
    std::function<MeshData()> make;
    std::vector<std::pair<int32_t, uint64_t>> depths;  // depth, fingerprint
  };
  auto file = [](const char* path) { return [path] { return ReadObj(TestDataPath(path)); }; };
  const Case cases[] = {
      {"bunny",
       file("models/bunny/stanford-bunny.obj"),
       {{4, 0x072556d19ad2cb49ull}, {6, 0xf7467280fa3ad98bull}, {3, 0x90e0dc83b3ac58c4ull}}},
      {"spot quads",
       file("models/spot/spot_quadrangulated.obj"),
       {{4, 0x5324151cc4465850ull}, {5, 0xa6032db882e8862bull}}},
      {"spot triangles", file("models/spot/spot_triangulated.obj"), {{4, 0x2b0ac2ff43df25a3ull}}},
      {"spot control",
       file("models/spot/spot_control_mesh.obj"),
       {{4, 0x51507bdb1d6bcaa8ull}, {2, 0x5c5d2cfb87b57292ull}}},
      {"beast", file("models/beast/beast.obj"), {{4, 0xce7da148230f2258ull}, {6, 0x16be282d6a998f45ull}}},
      {"rough grid", [] { return RoughTriangleGrid(301); }, {{4, 0x11ce7ff060ee8328ull}, {5, 0x98223656f05a1045ull}}},
      {"flat grid", [] { return FlatUnitGrid(320); }, {{4, 0xd73f4eda7acb25c7ull}, {3, 0x67fc04b80d539eecull}}},
      {"far rough grid",
       [] { return Moved(RoughTriangleGrid(257), 3000.0f, -700.0f, 20.0f); },
       {{4, 0x52243001929fa15dull}, {6, 0xb764f30f44627c51ull}}},
      {"far flat grid",
       [] { return Moved(FlatUnitGrid(256), -5000.0f, 9000.0f, 1.0f); },
       {{4, 0xb61c743b728fdd9cull}, {5, 0x12c36df440d5b379ull}}},
  };
  for (const Case& c : cases) {
    const MeshData data = c.make();
    ASSERT_FALSE(data.positions.empty()) << c.name;
    std::unique_ptr<QTV_Mesh> mesh(Build(data));
    for (const auto& [depth, expected] : c.depths) {
      SCOPED_TRACE(std::string(c.name) + " at depth " + std::to_string(depth));
      mesh->SetMaxDepth(depth);
      ExpectPackedTree(mesh.get());
      EXPECT_EQ(TreeFingerprint(mesh.get()), expected) << std::hex << "0x" << TreeFingerprint(mesh.get());
    }
  }
}

// A rebuild clears the placing marks the last build left on the visible
// polygons, whichever of them are still set or were cleared meanwhile, and
// keeps every other bit: the marks of the polygons outside the visible
// lists and every other bit of every word. Every visible polygon is placed
// again (and marked), in the tree of a rebuild whose marks nobody touched.
TEST(Octree, RebuildClearsTheLastBuildsMarksAndKeepsEveryOtherFlag) {
  struct Case {
    const char* name;
    std::function<bool(int32_t)> marked;  // a visible polygon's mark before the rebuild
  };
  const Case cases[] = {
      {"no marks", [](int32_t) { return false; }},
      {"every third marked", [](int32_t p) { return p % 3 == 0; }},
      {"all but every fourth marked", [](int32_t p) { return p % 4 != 0; }},
      {"every mark", [](int32_t) { return true; }},
  };
  const MeshData data = RoughTriangleGrid(121);
  auto otherBits = [](int32_t p) {
    uint32_t bits = 0;
    if (p % 5 == 1) bits |= ePolygonFlag_Selected;
    if (p % 7 == 2) bits |= ePolygonFlag_Locked;
    if (p % 4 == 3) bits |= ePolygonFlag_LayoutPlaced;
    if (p % 11 == 0) bits |= ePolygonFlag_UVOutsideMap;
    if (p % 13 == 4) bits |= ePolygonFlag_Hidden;
    return bits;
  };
  auto buildWithBits = [&] {
    std::unique_ptr<QTV_Mesh> mesh(Build(data));
    QTV_MeshFlagsContainer& flags = *mesh;
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) flags.SetPolygonFlags(p, otherBits(p));
    mesh->InvalidateVisibleLists();
    mesh->SetMaxDepth(4);
    mesh->GetRootNode();
    return mesh;
  };
  std::unique_ptr<QTV_Mesh> reference = buildWithBits();
  reference->BuildOctree();
  const uint64_t expected = TreeFingerprint(reference.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QTV_Mesh> mesh = buildWithBits();
    QTV_MeshFlagsContainer& flags = *mesh;
    const int32_t count = mesh->GetPolygonCount();
    std::vector<uint32_t> before(static_cast<size_t>(count));
    for (int32_t p = 0; p < count; ++p) {
      const bool hidden = flags.IsPolygonFlagSet(p, ePolygonFlag_Hidden);
      if (hidden ? p % 2 == 0 : c.marked(p))
        flags.SetPolygonFlag(p, ePolygonFlag_WorkingMark);
      else
        flags.ClearPolygonFlag(p, ePolygonFlag_WorkingMark);
      before[static_cast<size_t>(p)] = flags.GetPolygonFlags(p);
    }
    mesh->BuildOctree();
    ExpectPackedTree(mesh.get());
    EXPECT_EQ(TreeFingerprint(mesh.get()), expected);
    int32_t wrong = 0, firstWrong = -1;
    for (int32_t p = 0; p < count; ++p) {
      const uint32_t word = before[static_cast<size_t>(p)];
      const uint32_t want = (word & ePolygonFlag_Hidden) ? word : word | ePolygonFlag_WorkingMark;
      if (flags.GetPolygonFlags(p) == want) continue;
      if (wrong++ == 0) firstWrong = p;
    }
    EXPECT_EQ(wrong, 0) << "first polygon " << firstWrong << " of " << count;
  }
}

// A welded mesh answers its corners one at a time (no corner view): the
// pass over the polygons gathers them, the polygons' leaves are claimed
// through the rows, and the tree is that of the walks: every polygon in the
// leaf of one of its corners, every leaf's boxes those of its walk.
TEST(Octree, WeldedMeshIsPlacedAndFittedThroughItsAnsweredCorners) {
  const int n = 160;
  MeshData data = RoughTriangleGrid(n + 1);
  // The polygons right of the middle column take copies of its vertices.
  const int side = n + 1, middle = n / 2;
  std::map<int, int> copies;
  for (auto& polygon : data.polygons) {
    bool right = false;
    for (int v : polygon) right = right || v % side > middle;
    if (!right) continue;
    for (int& v : polygon) {
      if (v % side != middle) continue;
      auto [it, added] = copies.emplace(v, static_cast<int>(data.positions.size()));
      if (added) data.positions.push_back(data.positions[static_cast<size_t>(v)]);
      v = it->second;
    }
  }
  std::unique_ptr<QTV_Mesh> meshOwner(Build(data));
  QTV_Mesh* mesh = meshOwner.get();
  mesh->GetWeldContainer().Weld(1e-8f, false);
  ASSERT_TRUE(mesh->GetWeldContainer().IsWelded());
  QTV_CornerVertexView view;
  ASSERT_FALSE(mesh->GetCornerVertexView(0, view));
  mesh->SetMaxDepth(4);
  ExpectPackedTree(mesh);
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
    const Node* leaf = mesh->GetPolygonLeaf(p);
    ASSERT_NE(leaf, nullptr);
    QTV_MeshLookupsContainer& lookups = *mesh;
    bool holdsCorner = false;
    for (int32_t c = 0; c < mesh->GetPolygonCornerCount(p); ++c)
      for (int32_t i = leaf->vertexBegin; i < leaf->vertexEnd; ++i)
        holdsCorner = holdsCorner || lookups.GetVisibleVertex(i) == mesh->GetPolygonCornerVertex(p, c);
    EXPECT_TRUE(holdsCorner) << "polygon " << p;
  }
  mesh->ClearNodeMarks(mesh->GetRootNode());
  mesh->RefitNode(mesh->GetRootNode());
  EXPECT_GT(mesh->GetLastPolygonPassFitCount(), mesh->GetLastRefitLeafCount() / 2);
  ExpectNodeBoxesBitForBit(mesh);
}

// Rows older than the polygons (corners dropped from some polygons after the
// rows were made, so that the rows list more corners than the polygons
// hold): the owners are claimed through the rows, the marks set while the
// owners were read from the records do not stand in the claims' way, and
// the flags end as a build with current rows leaves them. Every visible
// polygon lies in the first leaf (in leaf order) holding a vertex whose
// row lists it.
TEST(Octree, RowsOlderThanThePolygonsPlaceAndMarkThroughTheRows) {
  struct Case {
    const char* name;
    std::function<MeshData()> make;
    int32_t dropEvery;  // every so many polygons lose their last corner
    std::function<bool(int32_t)> marked;
    int32_t depth;
  };
  const Case cases[] = {
      {"quads, one in three", [] { return Grid(90); }, 3, [](int32_t) { return false; }, 4},
      {"quads, one in 97, every other marked", [] { return Grid(130, 0.5f); }, 97, [](int32_t p) { return p % 2 == 0; },
       3},
      {"flat quads, the first only", [] { return FlatUnitGrid(140); }, 1 << 30, [](int32_t) { return true; }, 4},
      {"rough triangles, one in five", [] { return RoughTriangleGrid(121); }, 5, [](int32_t p) { return p % 3 == 1; },
       4},
  };
  for (const Case& c : cases)
    for (int threads : {1, 2, 4, 8}) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads) + " threads");
      const QTV_CruncherScope scope(threads);
      std::unique_ptr<QTV_Mesh> mesh(Build(c.make()));
      QTV_MeshFlagsContainer& flags = *mesh;
      mesh->SetMaxDepth(c.depth);
      const int32_t count = mesh->GetPolygonCount();
      for (int32_t p = 0; p < count; ++p) {
        if (p % 17 == 5) flags.SetPolygonFlag(p, ePolygonFlag_Hidden);
        if (p % 6 == 1) flags.SetPolygonFlag(p, ePolygonFlag_Selected);
      }
      mesh->InvalidateVisibleLists();
      mesh->GetRootNode();
      // The rows are not made again: the polygons lose corners behind them.
      for (int32_t p = 0; p < count; p += c.dropEvery)
        mesh->SetPolygonCornerCount(p, mesh->GetPolygonCornerCount(p) - 1);
      std::vector<uint32_t> before(static_cast<size_t>(count));
      for (int32_t p = 0; p < count; ++p) {
        if (!flags.IsPolygonFlagSet(p, ePolygonFlag_Hidden) && c.marked(p))
          flags.SetPolygonFlag(p, ePolygonFlag_WorkingMark);
        before[static_cast<size_t>(p)] = flags.GetPolygonFlags(p);
      }
      mesh->BuildOctree();
      ExpectPackedTree(mesh.get());
      const std::vector<Node*> leaves = mesh->GetLeaves();
      QTV_MeshLookupsContainer& lookups = *mesh;
      const QTV_BucketTable& rows = mesh->GetVertexPolygons();
      std::vector<int32_t> firstLeaf(static_cast<size_t>(count), -1);
      for (size_t k = 0; k < leaves.size(); ++k)
        for (int32_t i = leaves[k]->vertexBegin; i < leaves[k]->vertexEnd; ++i) {
          const int32_t* row = rows.GetRow(lookups.GetVisibleVertex(i));
          for (int32_t j = 1; j <= row[0]; ++j)
            if (firstLeaf[static_cast<size_t>(row[j])] < 0)
              firstLeaf[static_cast<size_t>(row[j])] = static_cast<int32_t>(k);
        }
      int32_t wrongLeaf = 0, wrongFlags = 0;
      for (int32_t p = 0; p < count; ++p) {
        const uint32_t word = before[static_cast<size_t>(p)];
        const bool hidden = (word & ePolygonFlag_Hidden) != 0;
        const uint32_t want = hidden ? word : word | ePolygonFlag_WorkingMark;
        if (flags.GetPolygonFlags(p) != want && wrongFlags++ < 5) ADD_FAILURE() << "flags of polygon " << p;
        if (hidden) continue;
        const int32_t k = firstLeaf[static_cast<size_t>(p)];
        const Node* wantLeaf = k >= 0 ? leaves[static_cast<size_t>(k)] : nullptr;
        if (mesh->GetPolygonLeaf(p) != wantLeaf && wrongLeaf++ < 5) ADD_FAILURE() << "leaf of polygon " << p;
      }
      EXPECT_EQ(wrongFlags, 0);
      EXPECT_EQ(wrongLeaf, 0);
    }
}

// Islands of quads, each well inside one cell of the split, so that every
// polygon's corners lie in one leaf: the pass over the polygons takes them
// in runs, one leaf at a time. Flat normals hold zeros on x and y; where
// one polygon of a leaf holds the other zero (the first its walk takes, or
// one further on), the leaf's bound depends on the order and the leaf is
// walked; every other leaf takes the pass's boxes. Either way the boxes
// are bit for bit those of the walks.
TEST(Octree, PolygonPassRunsNoteTheZerosOfTheirPolygons) {
  struct Case {
    const char* name;
    float common;    // every normal's x and y
    int lane;        // the lane of the other zero
    bool walkFirst;  // on the first polygon of the walk, else on a later one
    int every;       // in every so many leaves
  };
  const Case cases[] = {
      {"+0, a -0 on x first in the walk", 0.0f, 0, true, 2},
      {"+0, a -0 on y first in the walk", 0.0f, 1, true, 3},
      {"-0, a +0 on x first in the walk", -0.0f, 0, true, 1},
      {"-0, a +0 on y later in the walk", -0.0f, 1, false, 2},
      {"+0 only", 0.0f, 0, true, 1 << 30},
  };
  const int cells = 8, quads = 20;
  MeshData data;
  for (int cy = 0; cy < cells; ++cy)
    for (int cx = 0; cx < cells; ++cx) {
      const int base = static_cast<int>(data.positions.size());
      for (int y = 0; y <= quads; ++y)
        for (int x = 0; x <= quads; ++x)
          data.positions.push_back({cx + 0.2f + 0.6f * x / quads, cy + 0.2f + 0.6f * y / quads, 0.0f});
      for (int y = 0; y < quads; ++y)
        for (int x = 0; x < quads; ++x) {
          const int a = base + y * (quads + 1) + x;
          data.polygons.push_back({a, a + 1, a + quads + 2, a + quads + 1});
        }
    }
  // The corners of the split's box, so that the islands sit inside their cells.
  data.positions.push_back({0.0f, 0.0f, 0.0f});
  data.positions.push_back({float(cells), float(cells), 0.0f});
  std::unique_ptr<QTV_Mesh> meshOwner(Build(data));
  QTV_Mesh* mesh = meshOwner.get();
  mesh->SetMaxDepth(3);
  ExpectPackedTree(mesh);
  std::vector<Node*> islands;
  for (Node* leaf : mesh->GetLeaves())
    if (leaf->GetVertexRangeSize() > 2) islands.push_back(leaf);
  ASSERT_EQ(islands.size(), static_cast<size_t>(cells * cells));
  for (const Case& c : cases)
    for (int threads : {1, 2, 4, 8}) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads) + " threads");
      const QTV_CruncherScope scope(threads);
      for (int32_t p = 0; p < mesh->GetPolygonNormals().GetCount(); ++p) {
        float* normal = mesh->GetPolygonNormals()[p];
        normal[0] = normal[1] = c.common;
        normal[2] = 1.0f;
      }
      int32_t mixed = 0;
      for (size_t k = 0; k < islands.size(); ++k) {
        if (k % static_cast<size_t>(c.every) != 0) continue;
        int32_t p = FirstWalkPolygon(mesh, islands[k]);
        if (!c.walkFirst) p += 3 * quads + 2;  // the island's polygons go on in rows
        mesh->GetPolygonNormals()[p][c.lane] = std::signbit(c.common) ? 0.0f : -0.0f;
        ++mixed;
      }
      mesh->ClearNodeMarks(mesh->GetRootNode());
      mesh->RefitNode(mesh->GetRootNode());
      ExpectNodeBoxesBitForBit(mesh);
      // The leaves without the other zero from the pass; the two corner
      // vertices' leaves, without polygons, from the pass too.
      EXPECT_EQ(mesh->GetLastPolygonPassFitCount(), mesh->GetLastRefitLeafCount() - mixed);
    }
}

// Runs of vertices in list order that stay in one cell and then step to
// its bounds, beyond them by the tolerance or less, across the planes and
// back, or to NaN: each vertex lies in the leaf the placement rules give,
// whatever cell the vertex before it lay in. Over a unit cube, a flat grid
// (z = 0 and -0), a box far from the origin and a small one.
TEST(Octree, VerticesSteppingOutOfTheirNeighboursCellsArePlacedByTheRules) {
  struct Case {
    const char* name;
    int depth;
    float origin, size;  // the root's cell: [origin, origin + size] on each axis
    bool flat;           // z is 0 (or -0) everywhere
    int stride;          // the cells taken, every stride-th on each axis
  };
  const Case cases[] = {
      {"unit cube, depth 3", 3, 0.0f, 1.0f, false, 1},
      {"unit cube, depth 4", 4, 0.0f, 1.0f, false, 3},
      {"flat, depth 4", 4, 0.0f, 1.0f, true, 1},
      {"far box, depth 2", 2, 1.0e6f, 64.0f, false, 1},
      {"small box, depth 3", 3, -3.0e-5f, 6.0e-5f, false, 1},
  };
  const float nan = std::nanf("");
  for (const Case& c : cases)
    for (int threads : {1, 2, 4, 8}) {
      SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(threads) + " threads");
      const QTV_CruncherScope scope(threads);
      const int side = 1 << c.depth;
      const float step = c.size / static_cast<float>(side);
      MeshData data;
      const float z0 = c.flat ? 0.0f : c.origin;
      data.positions.push_back({c.origin, c.origin, z0});
      data.positions.push_back({c.origin + c.size, c.origin + c.size, c.flat ? 0.0f : c.origin + c.size});
      const float offsets[] = {0.0f,
                               0.5f * kTolerance,
                               -0.5f * kTolerance,
                               kTolerance,
                               -kTolerance,
                               1.5f * kTolerance,
                               -1.5f * kTolerance,
                               3.0f * kTolerance,
                               -3.0f * kTolerance};
      for (int cx = 0; cx < side; cx += c.stride)
        for (int cy = 0; cy < side; cy += c.stride)
          for (int cz = 0; cz < (c.flat ? 1 : side); cz += c.stride) {
            const int cell[3] = {cx, cy, cz};
            std::array<float, 3> centre;
            for (int a = 0; a < 3; ++a) centre[a] = c.origin + (static_cast<float>(cell[a]) + 0.5f) * step;
            if (c.flat) centre[2] = (cx + cy) % 2 ? -0.0f : 0.0f;
            data.positions.push_back(centre);
            for (int a = 0; a < (c.flat ? 2 : 3); ++a)
              for (int m : {cell[a], cell[a] + 1}) {
                const float plane = c.origin + static_cast<float>(m) * step;
                for (float offset : offsets) {
                  std::array<float, 3> q = centre;
                  q[a] = plane + offset;
                  data.positions.push_back(q);
                  q[a] = std::nextafter(plane + offset, offset < 0.0f ? -INFINITY : INFINITY);
                  data.positions.push_back(q);
                  data.positions.push_back(centre);
                }
              }
            std::array<float, 3> q = centre;
            q[cx % 2] = nan;
            data.positions.push_back(q);
            data.positions.push_back(centre);
          }
      const int count = static_cast<int>(data.positions.size());
      for (int v = 0; v + 2 < count; v += 3) data.polygons.push_back({v, v + 1, v + 2});
      std::unique_ptr<QTV_Mesh> meshOwner(Build(data));
      QTV_Mesh* mesh = meshOwner.get();
      mesh->SetMaxDepth(c.depth);
      ExpectPackedTree(mesh);
      ExpectVerticesInTheirLeaves(mesh, c.depth);
    }
}
