/*
 * Builds flat quad grids and checks two things on them: which octree leaves and vertices a query
 * walk hands out, and when nodes, polygons and vertices are culled. A query test calls Begin, then
 * sets the mode and perhaps a rectangle, and only then walks with GetFirst and GetNext. The
 * culling tests probe just inside and just outside each limit, with views whose matrices make the
 * projected coordinates easy to work out. IsNodeCulled is given its view, while the polygon and
 * vertex tests depend on a view installed globally beforehand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "spatial/QTV_OctreeQueries.h"
#include "model/mesh/mesh_fixture.h"

namespace {

using Node = QTV_OctreeMeshContainer::Node;

// A flat n x n grid of quads on [-1, 1]^2 at z = 0, facing +z.
QTV_Mesh* Grid(int n) {
  // The caller owns the returned mesh. Vertices are numbered row by row, n + 1 to a row, and the
  // tests' fixed indices rely on that.
  MeshData d;
  const float step = 2.0f / static_cast<float>(n);
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) d.positions.push_back({-1.0f + x * step, -1.0f + y * step, 0.0f});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // a is the quad's low corner. With n = 2, polygon 3 has x = y = 1, so a = 4 and its corners
      // are 4, 5, 8, 7, counter-clockwise seen from +z.
      const int a = y * (n + 1) + x;
      d.polygons.push_back({a, a + 1, a + n + 2, a + n + 1});
    }
  auto* mesh = new QTV_Mesh();
  BuildMesh(mesh, d);
  return mesh;
}

// Starts with GetFirst, so a second call on the same query walks again from the beginning without
// another Begin.
std::vector<int32_t> AllVertices(QTV_OctreeQuery& query) {
  std::vector<int32_t> out;
  int32_t v = -1;
  for (bool more = query.GetFirst(v); more; more = query.GetNext(v)) out.push_back(v);
  return out;
}

// A view whose matrix scales x and y (orthographic, w = 1).
QTV_ViewportView ScaledView(float scale) {
  // With scale s, a point at x = 1 projects to exactly s, so the scale directly sets how far the
  // grid's edge passes the view's limit.
  QTV_ViewportView view;
  float m[16] = {scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
  view.SetViewMatrix(m);
  return view;
}

// Installs a view for the length of a scope. It keeps only the pointer, so the view must be
// declared before the guard and outlive it. The destructor sets null instead of the previous view,
// so nested guards would not restore the outer one.
class CurrentView {
 public:
  explicit CurrentView(const QTV_ViewportView* view) { QTV_SetCurrentViewportView(view); }
  ~CurrentView() { QTV_SetCurrentViewportView(nullptr); }
};

}  // namespace

TEST(OctreeQuery, WithoutARectangleEveryVisibleVertexComesOnceInPackedOrder) {
  std::unique_ptr<QTV_Mesh> meshOwner(Grid(30));
  QTV_Mesh* mesh = meshOwner.get();
  QTV_OctreeQuery query;
  query.Begin(mesh, nullptr);
  query.mode = QTV_OctreeQuery::kModeVertices;
  const std::vector<int32_t> got = AllVertices(query);
  QTV_MeshLookupsContainer& lookups = *mesh;
  std::vector<int32_t> packed;
  for (int32_t i = 0; i < lookups.GetVisibleVertexCount(); ++i) packed.push_back(lookups.GetVisibleVertex(i));
  // Comparing whole vectors checks order and count as well as membership, so a repeated or missing
  // vertex fails.
  EXPECT_EQ(got, packed);
  // A second walk starts again instead of handing everything out twice.
  EXPECT_EQ(AllVertices(query), packed);
}

TEST(OctreeQuery, RectangleSelectsTheVerticesUnderIt) {
  std::unique_ptr<QTV_Mesh> meshOwner(Grid(40));
  QTV_Mesh* mesh = meshOwner.get();
  const QTV_ViewportView view = ScaledView(1.0f);
  QTV_OctreeQuery query;

  // The grid projects to [-1, 1], so a rectangle starting at 2 touches no part of it.
  const float outsideMin[3] = {2.0f, 2.0f, -1.0f}, outsideMax[3] = {3.0f, 3.0f, 1.0f};
  query.Begin(mesh, &view);
  query.mode = QTV_OctreeQuery::kModeVertices;
  query.ExtendBounds(true, true, outsideMin, outsideMax);
  int32_t v = -1;
  EXPECT_FALSE(query.GetFirst(v));
  // GetNext must also stay false after a GetFirst that found nothing.
  EXPECT_FALSE(query.GetNext(v));

  // A corner rectangle, given in two pieces: every vertex inside it comes out,
  // and the pruning leaves out most of the rest.
  const float aMin[3] = {0.5f, 0.5f, 0.0f}, aMax[3] = {0.6f, 0.6f, 0.0f};
  const float bMin[3] = {0.9f, 0.9f, 0.0f}, bMax[3] = {1.0f, 1.0f, 0.0f};
  query.Begin(mesh, &view);
  query.mode = QTV_OctreeQuery::kModeVertices;
  query.ExtendBounds(true, true, aMin, aMax);
  // The false flags add to the rectangle the first call began. The pieces act as one box from 0.5
  // to 1.0: a vertex at 0.7, in neither piece, is still expected below.
  query.ExtendBounds(false, false, bMin, bMax);
  const std::vector<int32_t> got = AllVertices(query);
  int inside = 0;
  for (int32_t w = 0; w < mesh->GetVertexCount(); ++w) {
    const float* p = mesh->GetDisplayedPositions()[w];
    if (p[0] < 0.5f || p[1] < 0.5f) continue;
    ++inside;
    EXPECT_NE(std::find(got.begin(), got.end(), w), got.end()) << w;
  }
  EXPECT_GE(static_cast<int>(got.size()), inside);
  // At most 11 x 11 = 121 of the 1681 vertices are inside, so the limit of 840 leaves room for
  // extra vertices while still requiring real pruning.
  EXPECT_LT(got.size(), static_cast<size_t>(mesh->GetVertexCount()) / 2);
}

TEST(OctreeQuery, ModeDecidesWhichEmptyNodesAreSkipped) {
  std::unique_ptr<QTV_Mesh> meshOwner(Grid(30));
  QTV_Mesh* mesh = meshOwner.get();
  // A leaf holds a polygon only for the first of its vertices met, so some
  // leaves have vertices and no polygon.
  Node* root = mesh->GetRootNode();
  // With a lone root leaf there would be no empty leaves to skip and the cases would prove little.
  ASSERT_TRUE(root->HasChildren());
  const struct {
    int32_t mode;
    bool vertices, polygons;
  } cases[] = {{QTV_OctreeQuery::kModeVertices, true, false},
               {QTV_OctreeQuery::kModePolygons, false, true},
               {QTV_OctreeQuery::kModeAll, false, false}};
  for (const auto& c : cases) {
    QTV_OctreeQuery query;
    query.Begin(mesh, nullptr);
    query.mode = c.mode;
    int32_t v;
    // Called for its effect: the collected nodes are read after it, and neither the result nor v
    // is used.
    query.GetFirst(v);
    ASSERT_FALSE(query.GetCollectedNodes().empty());
    for (Node* node : query.GetCollectedNodes()) {
      EXPECT_FALSE(node->HasChildren());
      if (c.vertices) {
        EXPECT_GT(node->GetVertexRangeSize(), 0);
      }
      if (c.polygons) {
        EXPECT_GT(node->GetPolygonRangeSize(), 0);
      }
      if (!c.vertices && !c.polygons) {
        // Either kind of content is enough here, so a leaf with vertices but no polygon is
        // accepted.
        EXPECT_GT(node->GetVertexRangeSize() + node->GetPolygonRangeSize(), 0);
      }
    }
  }
}

TEST(OctreeQuery, MeshWithoutVisibleVerticesYieldsNothing) {
  QTV_Mesh mesh;
  QTV_OctreeQuery query;
  query.Begin(&mesh, nullptr);
  int32_t v;
  EXPECT_FALSE(query.GetFirst(v));
}

TEST(OctreeTests, PolygonOutsideViewAt101) {
  std::unique_ptr<QTV_Mesh> meshOwner(Grid(2));  // one quad reaches x = 1
  QTV_Mesh* mesh = meshOwner.get();
  // The limit is 1.01 and inclusive. Polygon 3 also has a corner at (0, 0), which stays in the
  // middle of the view at every scale, so corners past the limit make it outside even though
  // another is in view.
  const struct {
    float scale;
    bool outside;
  } cases[] = {{1.0f, false}, {1.01f, false}, {1.0101f, true}};
  for (const auto& c : cases) {
    const QTV_ViewportView view = ScaledView(c.scale);
    CurrentView current(&view);
    EXPECT_EQ(mesh->IsPolygonOutsideView(3, true, false, false, nullptr, nullptr, false), c.outside) << c.scale;
    // Without the first flag, or with the last one set, the answer is false even at scale 1.0101.
    EXPECT_FALSE(mesh->IsPolygonOutsideView(3, false, false, false, nullptr, nullptr, false));
    EXPECT_FALSE(mesh->IsPolygonOutsideView(3, true, false, false, nullptr, nullptr, true));
  }
}

TEST(OctreeTests, VertexOutsideViewAt1) {
  std::unique_ptr<QTV_Mesh> meshOwner(Grid(2));
  QTV_Mesh* mesh = meshOwner.get();
  const int corner = 8;  // (1, 1)
  const QTV_ViewportView exact = ScaledView(1.0f);
  {
    CurrentView current(&exact);
    EXPECT_FALSE(mesh->IsVertexOutsideView(corner, true, false, false, nullptr, nullptr, false));
  }
  // Vertices get no such margin as polygons do: 1.0001 is already outside, though a polygon is
  // kept up to 1.01.
  const QTV_ViewportView wider = ScaledView(1.0001f);
  CurrentView current(&wider);
  EXPECT_TRUE(mesh->IsVertexOutsideView(corner, true, false, false, nullptr, nullptr, false));
  EXPECT_FALSE(mesh->IsVertexOutsideView(corner, false, false, false, nullptr, nullptr, false));
  EXPECT_FALSE(mesh->IsVertexOutsideView(corner, true, false, false, nullptr, nullptr, true));
}

TEST(OctreeTests, FrustumBackfaceAndRectangleCulling) {
  std::unique_ptr<QTV_Mesh> meshOwner(Grid(2));
  QTV_Mesh* mesh = meshOwner.get();
  // Nine vertices are too few to split, so the root is a leaf and its boxes cover the whole grid.
  Node* root = mesh->GetRootNode();
  const float everywhereMin[3] = {-10, -10, -10}, everywhereMax[3] = {10, 10, 10};

  QTV_ViewportView view = ScaledView(1.0f);
  view.viewDirection[2] = 1.0f;
  EXPECT_FALSE(mesh->IsNodeCulled(&view, root, true, true, true, everywhereMin, everywhereMax, false));

  // Frustum: the grid moved out of the [-1, 1] cube in x.
  float shifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 0, 5.0f, 0, 0, 1};
  QTV_ViewportView away;
  away.SetViewMatrix(shifted);
  // Moved by 5, the grid spans x from 4 to 6. The next check repeats this with the frustum flag
  // off, and the node is kept.
  EXPECT_TRUE(mesh->IsNodeCulled(&away, root, true, false, false, everywhereMin, everywhereMax, false));
  EXPECT_FALSE(mesh->IsNodeCulled(&away, root, false, false, false, everywhereMin, everywhereMax, false));

  // Backface: the normals (+z) face a direction whose dot product with them
  // is not negative.
  view.viewDirection[2] = -1.0f;
  // The dot product of (0, 0, 1) and (0, 0, -1) is -1, so the node is culled; the edge-on case
  // below gives 0 and is kept.
  EXPECT_TRUE(mesh->IsNodeCulled(&view, root, false, true, false, everywhereMin, everywhereMax, false));
  view.viewDirection[2] = 1.0f;
  EXPECT_FALSE(mesh->IsNodeCulled(&view, root, false, true, false, everywhereMin, everywhereMax, false));
  view.viewDirection[0] = 1.0f;  // edge-on
  view.viewDirection[2] = 0.0f;
  EXPECT_FALSE(mesh->IsNodeCulled(&view, root, false, true, false, everywhereMin, everywhereMax, false));
  view.viewDirection[0] = 0.0f;
  view.viewDirection[2] = 1.0f;

  // Rectangle: the projected box, grown by 0.01, must reach the rectangle.
  const float margin = mesh->GetBounds().diagonal * 0.0001f;
  const float edge = root->contentMax[0];
  // The probes below lie only 0.0001 either side of the limit, so the edge must be known closely
  // before they mean anything.
  ASSERT_NEAR(edge, 1.0f + margin, 1e-6f);
  // The gap of 0.0099 is bridged by the 0.01 growth; the gap of 0.0101 in the next rectangle is
  // not.
  const float nearMin[3] = {edge + 0.0099f, -0.5f, 0}, nearMax[3] = {5, 0.5f, 0};
  const float farMin[3] = {edge + 0.0101f, -0.5f, 0}, farMax[3] = {5, 0.5f, 0};
  EXPECT_FALSE(mesh->IsNodeCulled(&view, root, false, false, true, nearMin, nearMax, false));
  EXPECT_TRUE(mesh->IsNodeCulled(&view, root, false, false, true, farMin, farMax, false));
}

TEST(OctreeTests, SymmetricTestMirrorsTheBoxes) {
  // A grid on x in [-1, 1], shifted to x in [1, 3]: only its mirror reaches x < 0.
  std::unique_ptr<QTV_Mesh> meshOwner(Grid(2));
  QTV_Mesh* mesh = meshOwner.get();
  // Both arrays move because the tree's cells come from base positions and its content boxes from
  // displayed ones. The boxes are stale until the rebuild below.
  for (int v = 0; v < mesh->GetVertexCount(); ++v) {
    mesh->GetBasePositions()[v][0] += 2.0f;
    mesh->GetDisplayedPositions()[v][0] += 2.0f;
  }
  mesh->CalculateBounds();
  mesh->BuildOctree();
  Node* root = mesh->GetRootNode();
  const QTV_ViewportView view = ScaledView(1.0f);
  const float leftMin[3] = {-0.9f, -0.5f, 0}, leftMax[3] = {-0.5f, 0.5f, 0};
  // Symmetry off: the node's own boxes, after the identity transforms.
  EXPECT_TRUE(mesh->IsNodeCulled(&view, root, false, false, true, leftMin, leftMax, true));
  // Mirroring needs both the mesh's symmetry mode and the call's last flag: the check above has
  // only the flag, the last one below only the mode, and both cull the node.
  mesh->SetSymmetryMode(true, false);
  mesh->symmetryAxis = 0;
  mesh->symmetryOffset = 0.0f;
  EXPECT_FALSE(mesh->IsNodeCulled(&view, root, false, false, true, leftMin, leftMax, true));
  EXPECT_TRUE(mesh->IsNodeCulled(&view, root, false, false, true, leftMin, leftMax, false));
}

TEST(OctreeTests, NormalBoxFacingThresholds) {
  const float toward[3] = {0, 0, -1};
  const struct {
    float lo[3], hi[3];
    bool faces;
  } cases[] = {
      {{0, 0, 1}, {0, 0, 1}, false},          // every dot product is -1
      {{0, 0, -1}, {0, 0, -1}, true},         // every dot product is 1
      {{-1, 0, 0}, {1, 0, 0}, true},          // edge-on: the dot product is 0
      {{0, 0, 0}, {0, 0, 0}, true},           // a maximum corner of length 0 counts as facing
      {{0, 0, 1}, {1e-8f, 0, 1e-8f}, true},   // so does one shorter than 2^-23
  };
  // In the last case the corner products are -1 and -1e-8, all negative, so only the rule for a
  // short maximum corner makes it face the view.
  for (const auto& c : cases) EXPECT_EQ(NormalBoxFacesView(c.lo, c.hi, toward), c.faces);
}

TEST(ViewportView, FrustumOfTheIdentityIsTheUnitCube) {
  // No matrix is set: a freshly constructed view must already act as the identity.
  QTV_ViewportView view;
  const float inMin[3] = {-0.5f, -0.5f, -0.5f}, inMax[3] = {0.5f, 0.5f, 0.5f};
  const float outMin[3] = {1.5f, -0.5f, -0.5f}, outMax[3] = {2.0f, 0.5f, 0.5f};
  // The nearest float to 1 + 1e-7 is 1 + 2^-23, so the box misses the cube by exactly the
  // tolerance passed below, and an equal distance still counts as inside.
  const float touchMin[3] = {1.0f + 1e-7f, 0, 0}, touchMax[3] = {2.0f, 0.5f, 0.5f};
  EXPECT_TRUE(view.IsBoxInFrustum(inMin, inMax, 0.0f));
  EXPECT_FALSE(view.IsBoxInFrustum(outMin, outMax, 0.0f));
  // The box starts 0.5 beyond the cube, which a tolerance of 0.6 covers.
  EXPECT_TRUE(view.IsBoxInFrustum(outMin, outMax, 0.6f));
  EXPECT_TRUE(view.IsBoxInFrustum(touchMin, touchMax, 1.1920929e-7f));
}
