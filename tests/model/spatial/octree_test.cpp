#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "graphics/QTV_GL_Draw.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "model/mesh/mesh_fixture.h"
#include "qtv_gl_test_context.h"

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
  };
  const Case cases[] = {
      {"one vertex lifted", 20 * 41 + 20, 1, 0.7f, 0.0f, true},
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
    if (c.count == 0) EXPECT_EQ(fitted, 0);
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
    if (c.count > 0)
      EXPECT_FALSE(std::equal(normalsBefore.begin(), normalsBefore.end(), region->GetPolygonNormals().GetData()));
  }
}
