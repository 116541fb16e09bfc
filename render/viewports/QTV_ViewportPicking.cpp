// Picking and screen regions of the viewport manager: the octree leaves a
// viewport shows, the surface point under a normalised point and the box of
// the scene the cameras fit their clipping planes to.
//
// A pick tests only the triangles of the leaves under a 0.002-wide rectangle
// around the point whose pick-tree nodes reach the rectangle, rejecting back
// faces and triangles whose screen box misses the rectangle before any
// weight is computed: its cost grows with the log of the mesh.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/QTV_Math.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
#include "viewports/QTV_ViewportPicking.h"
#include "spatial/QTV_OctreePickTree.h"

namespace {

using Node = QTV_OctreeNode<int>;

constexpr float kSmall = 1.1920929e-7f;
constexpr float kPickHalfWidth = 0.001f;
constexpr float kWeightSlack = 0.01f;

// A node the walks append rather than descend into.
bool IsLeaf(const Node* node) {
  return !node->HasChildren() && (node->GetPolygonRangeSize() > 0 || node->GetVertexRangeSize() > 0);
}

bool Overlaps(const float lo[2], const float hi[2], const float rectangleMin[2], const float rectangleMax[2]) {
  return lo[0] <= rectangleMax[0] && hi[0] >= rectangleMin[0] && lo[1] <= rectangleMax[1] && hi[1] >= rectangleMin[1];
}

// A triangle corner in normalised device coordinates (no division).
struct ScreenCorner {
  float x, y, z;
};

ScreenCorner Project(const float m[16], const float* p) {
  return {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
          p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
}

void Interpolate(const float* a, const float* b, const float* c, float wa, float wb, float wc, float out[3]) {
  for (int k = 0; k < 3; ++k) out[k] = wa * a[k] + wb * b[k] + wc * c[k];
}

// Whether polygons of the material index are left out under the property
// filter; `state` keeps the previous polygon's material and decision.
struct MaterialFilter {
  const char* property = nullptr;
  int32_t lastMaterial = -1;
  bool skip = false;

  bool Skips(QTV_Mesh* mesh, int32_t polygon) {
    if (!property) return false;
    const int32_t material = mesh->GetPolygonMaterial(polygon);
    if (material != lastMaterial && material >= 0 && material < mesh->GetMaterialCount()) {
      QTV_Material* m = mesh->GetMaterial(material).Raw();
      if (QTV_IsLive(m)) skip = !m->GetCustomPropertyBool(property);
    }
    lastMaterial = material;
    return skip;
  }
};

}  // namespace

void CollectOctreeNodesInFrustum(std::vector<Node*>& list, Node* node, const QTV_Viewport* viewport,
                                 bool frustumTest, const float* rectangleMin, const float* rectangleMax) {
  if (!node || !viewport) return;
  if (frustumTest && !viewport->IsBoxInFrustum(node->contentMin, node->contentMax, kSmall)) return;
  if (rectangleMin && rectangleMax) {
    float lo[3], hi[3];
    ComputeBoundingBox(lo, hi, viewport->ViewProjectionMatrix, true, node->contentMin, node->contentMax);
    if (!Overlaps(lo, hi, rectangleMin, rectangleMax)) return;
  }
  if (!IsLeaf(node)) {
    for (Node* child : node->children) CollectOctreeNodesInFrustum(list, child, viewport, frustumTest, rectangleMin, rectangleMax);
    return;
  }
  list.push_back(node);
}

namespace {

void CollectPassing(std::deque<Node*>& out, QTV_Mesh* mesh, const QTV_ViewportView& view, Node* node, bool frustum,
                    bool facing, bool rectangle, const float rectangleMin[3], const float rectangleMax[3], bool mirror) {
  if (!node) return;
  if (mesh->GetOctreeContainer().IsNodeCulled(&view, node, frustum, facing, rectangle, rectangleMin, rectangleMax,
                                              mirror))
    return;
  if (!IsLeaf(node)) {
    for (Node* child : node->children)
      CollectPassing(out, mesh, view, child, frustum, facing, rectangle, rectangleMin, rectangleMax, mirror);
    return;
  }
  out.push_back(node);
}

}  // namespace

std::deque<Node*> QTV_ViewportManager::CollectPolygonsInScreenRegion(QTV_Mesh* mesh, QTV_Viewport* viewport,
                                                                     Node* root, bool frustumTest, bool facingTest,
                                                                     bool rectangleTest, const float rectangleMin[2],
                                                                     const float rectangleMax[2], bool mirror) {
  std::deque<Node*> leaves;
  if (!mesh || !viewport || !root) return leaves;
  QTV_ViewportView view;
  viewport->GetViewportView(view);
  const float lo[3] = {rectangleMin ? rectangleMin[0] : -1.0f, rectangleMin ? rectangleMin[1] : -1.0f, 0.0f};
  const float hi[3] = {rectangleMax ? rectangleMax[0] : 1.0f, rectangleMax ? rectangleMax[1] : 1.0f, 0.0f};
  CollectPassing(leaves, mesh, view, root, frustumTest, facingTest, rectangleTest, lo, hi, mirror);
  return leaves;
}

void QTV_ViewportManager::CollectPolygonsInScreenRegion(QTV_Viewport* viewport, QTV_Mesh* mesh, Node* root,
                                                        const float minCorner[2], const float maxCorner[2],
                                                        bool symmetric, std::vector<Node*>& leaves) {
  if (IndexOf(viewport) < 0) return;
  const std::deque<Node*> found =
      CollectPolygonsInScreenRegion(mesh, viewport, root, true, true, true, minCorner, maxCorner, symmetric);
  leaves.insert(leaves.end(), found.begin(), found.end());
}

bool QTV_ViewportManager::PickSurfacePoint(QTV_Viewport* viewport, float x, float y, QTV_Mesh** mesh,
                                           int32_t* polygon) {
  return PickSurfacePoint(viewport, x, y, false, nullptr, mesh, polygon, nullptr);
}

namespace {

// The projected box of a scene-space box, from its centre and half extents
// (the matrix is affine), widened a little for the rounding of the corner
// projections it stands for: x, y and depth ranges.
struct ScreenRange {
  float lo[3], hi[3];
  float slack[3];  // how far lo and hi lie outside the exact projected box at most
};

ScreenRange ProjectBox(const float m[16], const float absM[16], const float* lo, const float* hi) {
  ScreenRange r;
  const float c[3] = {0.5f * (lo[0] + hi[0]), 0.5f * (lo[1] + hi[1]), 0.5f * (lo[2] + hi[2])};
  const float h[3] = {0.5f * (hi[0] - lo[0]), 0.5f * (hi[1] - lo[1]), 0.5f * (hi[2] - lo[2])};
  for (int k = 0; k < 3; ++k) {
    const float centre = c[0] * m[k] + c[1] * m[4 + k] + c[2] * m[8 + k] + m[12 + k];
    const float extent = h[0] * absM[k] + h[1] * absM[4 + k] + h[2] * absM[8 + k];
    // The rounding of a corner's projection grows with its terms, which can
    // cancel out: the slack follows the sum of their sizes.
    const float terms = std::fabs(c[0]) * absM[k] + std::fabs(c[1]) * absM[4 + k] + std::fabs(c[2]) * absM[8 + k] +
                        absM[12 + k] + extent;
    const float slack = 1e-5f * terms + 1e-6f;
    r.lo[k] = centre - extent - slack;
    r.hi[k] = centre + extent + slack;
    r.slack[k] = slack;
  }
  return r;
}

// Whether a leaf passes the tests of CollectOctreeNodesInFrustum: its
// content box in the frustum and its projected box over the rectangle (a
// node's box holds its children's, so its ancestors pass them too).
bool LeafReachesPick(const Node* leaf, const QTV_Viewport& viewport, const float absM[16], const float pickMin[2],
                     const float pickMax[2]) {
  // Sure answers from the cheap projected box first: well inside the view's
  // cube (no frustum plane can have the box behind it) and reaching the
  // rectangle even when shrunk by twice the slack.
  const ScreenRange r = ProjectBox(viewport.ViewProjectionMatrix, absM, leaf->contentMin, leaf->contentMax);
  bool sure = true;
  for (int k = 0; k < 3 && sure; ++k) sure = r.lo[k] > -0.999f && r.hi[k] < 0.999f;
  for (int k = 0; k < 2 && sure; ++k)
    sure = r.lo[k] + 2.0f * r.slack[k] <= pickMax[k] && r.hi[k] - 2.0f * r.slack[k] >= pickMin[k];
  if (sure) return true;
  if (!viewport.IsBoxInFrustum(leaf->contentMin, leaf->contentMax, kSmall)) return false;
  float lo[3], hi[3];
  ComputeBoundingBox(lo, hi, viewport.ViewProjectionMatrix, true, leaf->contentMin, leaf->contentMax);
  return Overlaps(lo, hi, pickMin, pickMax);
}

// The best hit of one mesh so far: the nearest, and among equally near ones
// the first in visible-list order (polygon position, then fan triangle), as
// a walk of the leaves' polygons in list order would keep it.
struct MeshHit {
  float depth;
  bool found = false;
  int32_t position = -1, fan = -1;
  int32_t polygon = -1;
  float screen[3] = {0.0f, 0.0f, 0.0f};
  float weights[3] = {0.0f, 0.0f, 0.0f};
  int32_t corners[3] = {-1, -1, -1};

  bool Takes(float z, int32_t g, int32_t k) const {
    if (z < depth) return true;
    return found && z == depth && (g < position || (g == position && k < fan));
  }
};

// Tests the fan triangles of the polygon at visible position g, as the pick
// always has: back faces (unless doubleSided) and triangles whose screen box
// misses the rectangle are passed over, weights within the slack hit. The
// corner vertices come from the pick tree's entry (up to four) or the mesh.
void TestPolygon(QTV_Mesh* mesh, const QTV_VertexMap3D& positions, int32_t vertexCount, const float* m,
                 const QTV_OctreePickTree::Entry& entry, bool doubleSided, float x, float y, const float pickMin[2],
                 const float pickMax[2], MeshHit& best) {
  const int32_t g = entry.position, h = entry.polygon, n = entry.cornerCount;
  if (n < 3) return;
  const bool kept = n <= QTV_OctreePickTree::kKeptCorners;
  const auto corner = [&](int32_t c) { return kept ? entry.corners[c] : mesh->GetPolygonCornerVertex(h, c); };
  const int32_t a = corner(0);
  if (a < 0 || a >= vertexCount) return;
  const ScreenCorner A = Project(m, positions[a]);
  for (int32_t k = 1; k + 1 < n; ++k) {
    const int32_t b = corner(k), c = corner(k + 1);
    if (b < 0 || b >= vertexCount || c < 0 || c >= vertexCount) continue;
    const ScreenCorner B = Project(m, positions[b]);
    const ScreenCorner C = Project(m, positions[c]);
    if (!doubleSided && (B.x - A.x) * (C.y - A.y) - (C.x - A.x) * (B.y - A.y) < kSmall) continue;
    const float lo[2] = {std::min({A.x, B.x, C.x}), std::min({A.y, B.y, C.y})};
    const float hi[2] = {std::max({A.x, B.x, C.x}), std::max({A.y, B.y, C.y})};
    if (!Overlaps(lo, hi, pickMin, pickMax)) continue;

    const float d = (B.y - C.y) * (A.x - C.x) - (A.y - C.y) * (B.x - C.x);
    const float r1 = std::fabs(d) > 1e-30f ? 1.0f / d : d;
    const float r2 = std::fabs(-d) > 1e-30f ? 1.0f / -d : -d;
    const float sA = ((C.y - y) * (B.x - C.x) - (C.x - x) * (B.y - C.y)) * r1;
    const float sB = ((C.y - y) * (A.x - C.x) - (C.x - x) * (A.y - C.y)) * r2;
    const float sC = 1.0f - sA - sB;
    const auto within = [](float s) { return s >= -kWeightSlack && s <= 1.0f + kWeightSlack; };
    if (!within(sA) || !within(sB) || !within(sC)) continue;
    const float wA = std::fmin(std::fmax(sA, 0.0f), 1.0f);
    const float wB = std::fmin(std::fmax(sB, 0.0f), 1.0f);
    const float wC = 1.0f - wA - wB;
    const float z = wA * A.z + wB * B.z + wC * C.z;
    if (!best.Takes(z, g, k)) continue;

    best.depth = z;
    best.found = true;
    best.position = g;
    best.fan = k;
    best.polygon = h;
    best.screen[0] = wA * A.x + wB * B.x + wC * C.x;
    best.screen[1] = wA * A.y + wB * B.y + wC * C.y;
    best.screen[2] = z;
    best.weights[0] = wA;
    best.weights[1] = wB;
    best.weights[2] = wC;
    best.corners[0] = a;
    best.corners[1] = b;
    best.corners[2] = c;
  }
}

}  // namespace

bool QTV_PickMeshSurface(const QTV_Viewport& viewport, QTV_Mesh* mesh, bool doubleSided, float x, float y,
                         const char* propertyName, std::vector<Node*>& leaves, QTV_SurfacePick& pick,
                         const std::atomic<bool>* cancel) {
  if (!mesh) return false;
  const float pickMin[2] = {x - kPickHalfWidth, y - kPickHalfWidth * viewport.Aspect};
  const float pickMax[2] = {x + kPickHalfWidth, y + kPickHalfWidth * viewport.Aspect};
  const float* m = viewport.ViewProjectionMatrix;
  float absM[16];
  for (int i = 0; i < 16; ++i) absM[i] = std::fabs(m[i]);
  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  const int32_t visibleCount = lookups.GetVisiblePolygonCount();  // brings the lists up to date
  leaves.clear();
  // The candidates; each is held to the exact leaf tests only when its turn
  // comes (the nearest first, until the rest lie behind the best hit).
  mesh->GetOctreeContainer().CollectPickCandidates(m, pickMin, pickMax, leaves);
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  const int32_t vertexCount = mesh->GetVertexCount();
  MaterialFilter filter{propertyName};
  MeshHit best;
  best.depth = pick.depth;

  // The leaves nearest first; each leaf's pick tree, nearer nodes first. A
  // leaf or node is passed over when its screen box misses the rectangle or
  // all it holds lies behind the best hit (an interpolated depth can leave a
  // triangle's depth range by a hundredth of it: the slack of the weights).
  const auto nearest = [](const ScreenRange& r) { return r.lo[2] - 0.05f * (r.hi[2] - r.lo[2]); };
  struct LeafOrder {
    float near;
    Node* leaf;
  };
  LeafOrder order[64];
  std::vector<LeafOrder> moreOrder;
  LeafOrder* ordered = order;
  if (leaves.size() > 64) {
    moreOrder.resize(leaves.size());
    ordered = moreOrder.data();
  }
  for (size_t i = 0; i < leaves.size(); ++i)
    ordered[i] = {nearest(ProjectBox(m, absM, leaves[i]->contentMin, leaves[i]->contentMax)), leaves[i]};
  std::sort(ordered, ordered + leaves.size(), [](const LeafOrder& a, const LeafOrder& b) {
    return a.near < b.near || (a.near == b.near && a.leaf->polygonBegin < b.leaf->polygonBegin);
  });
  // The first lines of each candidate's tree are asked for at once, so that
  // their misses overlap.
  for (size_t l = 0; l < leaves.size(); ++l) {
    const Node* leaf = ordered[l].leaf;
    if (leaf->pickTreeState.load(std::memory_order_acquire) != Node::kPickTreeCurrent || !leaf->pickTree) continue;
    const std::vector<QTV_OctreePickTree::Pair>& pairs = leaf->pickTree->GetPairs();
    for (size_t k = 0; k < pairs.size() && k < 2; ++k) __builtin_prefetch(&pairs[k]);
  }
  using PickNode = QTV_OctreePickTree::Node;
  constexpr int kStack = 64;
  const PickNode* stack[kStack];
  for (size_t l = 0; l < leaves.size(); ++l) {
    if (cancel && cancel->load()) return false;
    if (ordered[l].near > best.depth) break;
    Node* leaf = ordered[l].leaf;
    if (!LeafReachesPick(leaf, viewport, absM, pickMin, pickMax)) continue;
    const QTV_OctreePickTree* tree = QTV_GetLeafPickTree(leaf);
    if (!tree || tree->IsEmpty()) continue;
    const QTV_OctreePickTree::Pair* pairs = tree->GetPairs().data();
    const QTV_OctreePickTree::Entry* entries = tree->GetEntries().data();
    const int32_t begin = std::max(leaf->polygonBegin, 0), end = std::min(leaf->polygonEnd, visibleCount);
    int depth = 0;
    stack[depth++] = &pairs[0].node[0];
    while (depth > 0) {
      const PickNode& node = *stack[--depth];
      if (node.count > 0) {
        if (cancel && cancel->load()) return false;
        // The corners' positions are asked for before the first test.
        for (int32_t i = node.first; i < node.first + node.count; ++i)
          for (int32_t c = 0; c < std::min(entries[i].cornerCount, QTV_OctreePickTree::kKeptCorners); ++c)
            if (static_cast<uint32_t>(entries[i].corners[c]) < static_cast<uint32_t>(vertexCount))
              __builtin_prefetch(positions[entries[i].corners[c]]);
        for (int32_t i = node.first; i < node.first + node.count; ++i) {
          const QTV_OctreePickTree::Entry& entry = entries[i];
          if (entry.position < begin || entry.position >= end) continue;
          if (filter.Skips(mesh, entry.polygon)) continue;
          TestPolygon(mesh, positions, vertexCount, m, entry, doubleSided, x, y, pickMin, pickMax, best);
        }
        continue;
      }
      // Both children share a cache line; those that reach the pick go on
      // the stack, the nearer one on top, and their children's lines are
      // asked for meanwhile.
      const QTV_OctreePickTree::Pair& children = pairs[node.first];
      const PickNode* take[2];
      float near[2];
      int taken = 0;
      for (const PickNode& child : children.node) {
        const ScreenRange r = ProjectBox(m, absM, child.box.lo, child.box.hi);
        if (!Overlaps(r.lo, r.hi, pickMin, pickMax) || nearest(r) > best.depth) continue;
        if (child.count == 0)
          __builtin_prefetch(&pairs[child.first]);
        else
          __builtin_prefetch(&entries[child.first]);
        near[taken] = nearest(r);
        take[taken++] = &child;
      }
      if (depth + 2 > kStack) continue;  // deeper than any tree of a leaf's polygons
      if (taken == 2 && near[0] < near[1]) std::swap(take[0], take[1]);
      for (int t = 0; t < taken; ++t) stack[depth++] = take[t];
    }
  }
  if (!best.found) return false;
  pick.depth = best.depth;
  pick.polygon = best.polygon;
  pick.mesh = mesh;
  std::memcpy(pick.hitPoint, best.screen, sizeof(best.screen));
  // The normal and the unmorphed point of the best hit only.
  const QTV_VertexMap3D& normals = mesh->GetVertexNormals();
  const QTV_VertexMap3D& bases = mesh->GetBasePositions();
  const int32_t* corners = best.corners;
  const float* weights = best.weights;
  float normal[3];
  Interpolate(normals[corners[0]], normals[corners[1]], normals[corners[2]], weights[0], weights[1], weights[2], normal);
  const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  for (int i = 0; i < 3; ++i) pick.normal[i] = length < kSmall ? (i == 1 ? 1.0f : 0.0f) : normal[i] / length;
  Interpolate(bases[corners[0]], bases[corners[1]], bases[corners[2]], weights[0], weights[1], weights[2],
              pick.basePoint);
  return true;
}

bool QTV_ViewportManager::PickSurfacePoint(QTV_Viewport* viewport, float x, float y, bool mapToBaseMesh,
                                           const char* propertyName, QTV_Mesh** outMesh, int32_t* outPolygon,
                                           float hitPoint[3]) {
  if (outMesh) *outMesh = nullptr;
  if (outPolygon) *outPolygon = -1;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!viewport || !objects) return false;
  viewport->UpdateFrustumPlanes();
  QTV_SurfacePick pick;
  std::vector<Node*> leaves;
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_PickMeshSurface(*viewport, object->GetMesh(), object->RenderDoubleSided, x, y, propertyName, leaves, pick);
  }
  if (!pick.mesh) return false;
  std::memcpy(lastPickedNormal_, pick.normal, sizeof(lastPickedNormal_));
  std::memcpy(lastPickedPoint_, pick.basePoint, sizeof(lastPickedPoint_));
  QTV_Mesh* hitMesh = pick.mesh;
  int32_t hitPolygon = pick.polygon;
  if (mapToBaseMesh) {
    hitPolygon = hitMesh->GetBasePolygon(hitPolygon);
    if (QTV_Mesh* base = hitMesh->GetMesh()) hitMesh = base;
  }
  if (hitPoint) std::memcpy(hitPoint, pick.hitPoint, sizeof(pick.hitPoint));
  if (outMesh) *outMesh = hitMesh;
  if (outPolygon) *outPolygon = hitPolygon;
  return true;
}

bool QTV_ViewportManager::GetObjectsBox(float minimum[3], float maximum[3]) {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return false;
  bool first = true;
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    const QTV_MeshBounds& bounds = mesh->GetBounds();
    for (int k = 0; k < 3; ++k) {
      minimum[k] = first ? bounds.displayedMinimum[k] : std::fmin(minimum[k], bounds.displayedMinimum[k]);
      maximum[k] = first ? bounds.displayedMaximum[k] : std::fmax(maximum[k], bounds.displayedMaximum[k]);
    }
    first = false;
  }
  return !first;
}

void QTV_ViewportManager::GetSceneBounds(float minimum[3], float maximum[3]) const {
  for (int k = 0; k < 3; ++k) {
    minimum[k] = -1.0f;
    maximum[k] = 1.0f;
  }
  GetObjectsBox(minimum, maximum);
  const float dx = maximum[0] - minimum[0], dy = maximum[1] - minimum[1], dz = maximum[2] - minimum[2];
  if (std::sqrt(dx * dx + dy * dy + dz * dz) < kSmall)
    for (int k = 0; k < 3; ++k) {
      minimum[k] -= 0.5f;
      maximum[k] += 0.5f;
    }
}
