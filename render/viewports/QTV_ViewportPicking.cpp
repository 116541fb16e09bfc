// Picking and screen regions of the viewport manager: the octree leaves a
// viewport shows, the surface point under a normalised point and the box of
// the scene the cameras fit their clipping planes to.
//
// A pick tests only the triangles of the leaves under a 0.002-wide rectangle
// around the point, rejecting back faces and triangles whose screen box
// misses the rectangle before any weight is computed.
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

bool QTV_PickMeshSurface(const QTV_Viewport& viewport, QTV_Mesh* mesh, bool doubleSided, float x, float y,
                         const char* propertyName, std::vector<Node*>& leaves, QTV_SurfacePick& pick,
                         const std::atomic<bool>* cancel) {
  if (!mesh) return false;
  const float pickMin[2] = {x - kPickHalfWidth, y - kPickHalfWidth * viewport.Aspect};
  const float pickMax[2] = {x + kPickHalfWidth, y + kPickHalfWidth * viewport.Aspect};
  const float* m = viewport.ViewProjectionMatrix;
  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  const int32_t visibleCount = lookups.GetVisiblePolygonCount();  // brings the lists up to date
  leaves.clear();
  CollectOctreeNodesInFrustum(leaves, mesh->GetOctreeContainer().GetRootNode(), &viewport, true, pickMin, pickMax);
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  const int32_t vertexCount = mesh->GetVertexCount();
  MaterialFilter filter{propertyName};
  bool improved = false;
  float weights[3] = {0.0f, 0.0f, 0.0f};
  int32_t corners[3] = {-1, -1, -1};

  for (Node* leaf : leaves) {
    const int32_t end = std::min(leaf->polygonEnd, visibleCount);
    for (int32_t g = std::max(leaf->polygonBegin, 0); g < end; ++g) {
      if (cancel && cancel->load()) return false;
      const int32_t h = lookups.GetVisiblePolygon(g);
      if (filter.Skips(mesh, h)) continue;
      const int32_t n = mesh->GetPolygonCornerCount(h);
      if (n < 3) continue;
      const int32_t a = mesh->GetPolygonCornerVertex(h, 0);
      if (a < 0 || a >= vertexCount) continue;
      const ScreenCorner A = Project(m, positions[a]);
      for (int32_t k = 1; k + 1 < n; ++k) {
        const int32_t b = mesh->GetPolygonCornerVertex(h, k), c = mesh->GetPolygonCornerVertex(h, k + 1);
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
        if (!(pick.depth > z)) continue;

        pick.depth = z;
        pick.polygon = h;
        pick.mesh = mesh;
        pick.hitPoint[0] = wA * A.x + wB * B.x + wC * C.x;
        pick.hitPoint[1] = wA * A.y + wB * B.y + wC * C.y;
        pick.hitPoint[2] = z;
        weights[0] = wA;
        weights[1] = wB;
        weights[2] = wC;
        corners[0] = a;
        corners[1] = b;
        corners[2] = c;
        improved = true;
      }
    }
  }
  if (!improved) return false;
  // The normal and the unmorphed point of the best hit only.
  const QTV_VertexMap3D& normals = mesh->GetVertexNormals();
  const QTV_VertexMap3D& bases = mesh->GetBasePositions();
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
