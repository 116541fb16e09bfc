/*
 * Tests octree nodes, polygons and vertices against a view, and walks the visible vertices of a
 * mesh's octree node by node. A view derives its frustum planes from its matrix; the node test
 * combines frustum, normal and rectangle checks on a view passed in, while the polygon and vertex
 * filters read the shared current view, which must be set first. A query runs in order: Begin,
 * then the mode and ExtendBounds, then GetFirst, which gathers the nodes, then GetNext until it
 * returns false.
 */
#include "spatial/QTV_OctreeQueries.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "base/QTV_Math.h"
#include "mesh/QTV_Mesh.h"

namespace {

// 2^-23.
constexpr float kSmall = 1.1920929e-7f;
// The rectangle test grows the projected box by this much in x and y.
constexpr float kRectangleSlack = 0.01f;
// The element filters' edges of the view.
constexpr float kPolygonEdge = 1.01f;
constexpr float kVertexEdge = 1.0f;

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Shared by all threads and not owned. The atomic covers the pointer alone, so the view must stay
// alive and unchanged while the filters may read it.
std::atomic<const QTV_ViewportView*> g_currentView{nullptr};

// Whether the x-y extents of two boxes overlap; touching counts.
bool OverlapsXY(const float* aMin, const float* aMax, const float* bMin, const float* bMax) {
  return !(aMax[0] < bMin[0] || aMin[0] > bMax[0] || aMax[1] < bMin[1] || aMin[1] > bMax[1]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Views

QTV_ViewportView::QTV_ViewportView() { SetViewMatrix(kIdentity); }

void QTV_ViewportView::SetViewMatrix(const float matrix[16]) {
  std::memcpy(viewMatrix, matrix, sizeof(viewMatrix));
  // Column i of the row-vector matrix gives clip coordinate i; each plane is
  // w + c or w - c for c = x, y, z (left, right, bottom, top, near, far).
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      float* plane = frustumPlanes[2 * axis + side];
      const float sign = side == 0 ? 1.0f : -1.0f;
      // With the identity matrix, axis 0 gives the planes (1, 0, 0, 1) and (-1, 0, 0, 1), that is
      // x >= -1 and x <= 1. The planes are not normalized: the sign of a plane's value is
      // meaningful, its size is not a distance.
      for (int k = 0; k < 4; ++k) plane[k] = matrix[4 * k + 3] + sign * matrix[4 * k + axis];
    }
}

// The margin widens the box rather than shifting the planes, because their values are not
// distances. The test errs towards keeping: a box is rejected only when all eight corners lie
// behind one and the same plane, so a box beside a frustum edge can pass although it is outside.
bool QTV_ViewportView::IsBoxInFrustum(const float minimum[3], const float maximum[3], float margin) const {
  const float lo[3] = {minimum[0] - margin, minimum[1] - margin, minimum[2] - margin};
  const float hi[3] = {maximum[0] + margin, maximum[1] + margin, maximum[2] + margin};
  for (const float* plane : frustumPlanes) {
    bool anyInside = false;
    for (int corner = 0; corner < 8 && !anyInside; ++corner) {
      const float x = (corner & 1) ? hi[0] : lo[0];
      const float y = (corner & 2) ? hi[1] : lo[1];
      const float z = (corner & 4) ? hi[2] : lo[2];
      anyInside = plane[0] * x + plane[1] * y + plane[2] * z + plane[3] >= 0.0f;
    }
    if (!anyInside) return false;
  }
  return true;
}

void QTV_SetCurrentViewportView(const QTV_ViewportView* view) { g_currentView.store(view); }

const QTV_ViewportView* QTV_GetCurrentViewportView() { return g_currentView.load(); }

// Asks whether some normal in the box has a positive or near-zero dot product with viewDirection.
// A dot product over a box peaks at a corner and normalizing keeps its sign, so the eight corners
// are enough. For normals from (-0.1, -0.1, 0.8) to (0.1, 0.1, 1) and direction (0, 0, -1) every
// corner gives a negative value, and the result is false.
bool NormalBoxFacesView(const float minimum[3], const float maximum[3], const float viewDirection[3]) {
  // A maximum of about zero length counts as facing, so a node without usable normals is kept.
  if (std::sqrt(maximum[0] * maximum[0] + maximum[1] * maximum[1] + maximum[2] * maximum[2]) < kSmall) return true;
  float best = 0.0f;
  for (int corner = 0; corner < 8; ++corner) {
    float n[3] = {(corner & 1) ? maximum[0] : minimum[0], (corner & 2) ? maximum[1] : minimum[1],
                  (corner & 4) ? maximum[2] : minimum[2]};
    QTV_NormalizeApprox(n);
    const float dot = n[0] * viewDirection[0] + n[1] * viewDirection[1] + n[2] * viewDirection[2];
    // Corner 0 is taken unconditionally: otherwise the starting 0 would outlast eight negative
    // values and no box would ever face away.
    if (corner == 0 || dot > best) best = dot;
  }
  return best > -kSmall;
}

// ---------------------------------------------------------------------------
// The octree container's view tests

bool QTV_OctreeMeshContainer::IsNodeCulled(const QTV_ViewportView* view, Node* node, bool frustumTest, bool backfaceTest,
                                           bool rectangleTest, const float rectangleMin[3], const float rectangleMax[3],
                                           bool symmetric) {
  // Without a view or a node nothing is culled.
  if (!view || !node) return false;
  float contentMin[3], contentMax[3], normalMin[3], normalMax[3];
  // Working copies: the symmetry step below rewrites the boxes, and the node's own must stay as
  // they are.
  std::memcpy(contentMin, node->contentMin, sizeof(contentMin));
  std::memcpy(contentMax, node->contentMax, sizeof(contentMax));
  std::memcpy(normalMin, node->normalMin, sizeof(normalMin));
  std::memcpy(normalMax, node->normalMax, sizeof(normalMax));

  QTV_Mesh* mesh = GetMesh();
  if (symmetric && mesh) {
    // Made symmetric in the mesh's untransformed space, then carried back.
    const QTV_TransformMeshContainer& transform = *mesh;
    const bool identity = transform.forwardIsIdentity && transform.scaleRotationIsIdentity;
    if (!identity) {
      ComputeBoundingBox(contentMin, contentMax, transform.inverse, false);
      ComputeBoundingBox(normalMin, normalMax, transform.inverseRotation, false);
    }
    const QTV_MeshSymmetryContainer& symmetry = *mesh;
    if (symmetry.GetSymmetryMode() != 0) {
      const int a = symmetry.symmetryAxis >= 0 && symmetry.symmetryAxis < 3 ? symmetry.symmetryAxis : 0;
      const float c = symmetry.symmetryOffset;
      normalMin[a] = -std::fabs(normalMin[a]);
      normalMax[a] = std::fabs(normalMax[a]);
      // The larger distance from the symmetry plane is used on both sides, so the box covers the
      // content and its mirror image. With c = 1 and content from 2 to 4, h is 3 and the box
      // becomes -2 to 4.
      const float h = std::fmax(std::fabs(contentMin[a] - c), std::fabs(contentMax[a] - c));
      contentMin[a] = c - h;
      contentMax[a] = c + h;
    }
    if (!identity) {
      ComputeBoundingBox(contentMin, contentMax, transform.forward, false);
      ComputeBoundingBox(normalMin, normalMax, transform.rotation, false);
    }
  }

  if (frustumTest && !view->IsBoxInFrustum(contentMin, contentMax, kSmall)) return true;
  if (backfaceTest && !NormalBoxFacesView(normalMin, normalMax, view->viewDirection)) return true;
  if (rectangleTest) {
    float lo[3], hi[3];
    ComputeBoundingBox(lo, hi, view->viewMatrix, true, contentMin, contentMax);
    lo[0] -= kRectangleSlack;
    lo[1] -= kRectangleSlack;
    hi[0] += kRectangleSlack;
    hi[1] += kRectangleSlack;
    // The slack keeps near misses: a projected box ending at x = 0.495 reaches 0.505 and still
    // meets a rectangle starting at 0.5. Only x and y are compared, so depth plays no part.
    if (!OverlapsXY(lo, hi, rectangleMin, rectangleMax)) return true;
  }
  return false;
}

bool QTV_OctreeMeshContainer::IsPolygonOutsideView(int32_t polygon, bool test, bool, bool, void*, void*, bool skip) {
  if (skip || !test) return false;
  const QTV_ViewportView* view = QTV_GetCurrentViewportView();
  QTV_Mesh* mesh = GetMesh();
  if (!view || !mesh) return false;
  float lo[3], hi[3];
  mesh->GetPolygonViewBounds(polygon, lo, hi, view->viewMatrix);
  // One bound past the edge is enough, so a polygon spanning x from 0.9 to 1.2 counts as outside
  // although part of it is in view.
  return lo[0] < -kPolygonEdge || lo[1] < -kPolygonEdge || hi[0] > kPolygonEdge || hi[1] > kPolygonEdge;
}

bool QTV_OctreeMeshContainer::IsVertexOutsideView(int32_t vertex, bool test, bool, bool, void*, void*, bool mirrored) {
  const QTV_ViewportView* view = QTV_GetCurrentViewportView();
  QTV_Mesh* mesh = GetMesh();
  if (!view || !mesh) return false;
  float p[3];
  if (mirrored) {
    // The partner's position is taken, but a mirrored vertex never counts as outside.
    static_cast<const QTV_MeshSymmetryContainer&>(*mesh).GetPartnerVertexInView(vertex, p, view->viewMatrix);
    return false;
  }
  if (!test) return false;
  mesh->GetVertexInView(vertex, p, view->viewMatrix);
  return p[0] < -kVertexEdge || p[0] > kVertexEdge || p[1] < -kVertexEdge || p[1] > kVertexEdge;
}

// ---------------------------------------------------------------------------
// Query

QTV_OctreeQuery::QTV_OctreeQuery() { std::memcpy(viewMatrix_, kIdentity, sizeof(viewMatrix_)); }

// Drops all state of an earlier walk, including the mode and the rectangle, so both must be set
// after this call. The matrix and direction are copied; with a null view they are the identity and
// -z.
void QTV_OctreeQuery::Begin(QTV_Mesh* mesh, const QTV_ViewportView* view) {
  nodes_.clear();
  position_ = 0;
  itemIndex_ = itemCount_ = 0;
  current_ = nullptr;
  mesh_ = mesh;
  view_ = view;
  mode = kModeAll;
  std::memcpy(viewMatrix_, kIdentity, sizeof(viewMatrix_));
  viewDirection_[0] = 0.0f;
  viewDirection_[1] = 0.0f;
  viewDirection_[2] = -1.0f;
  if (view) {
    std::memcpy(viewMatrix_, view->viewMatrix, sizeof(viewMatrix_));
    std::memcpy(viewDirection_, view->viewDirection, sizeof(viewDirection_));
  }
  rectangleSet_ = restrictToRectangle_ = secondFlag_ = false;
  rectangleMin_[0] = rectangleMin_[1] = rectangleMin_[2] = 1e30f;
}

void QTV_OctreeQuery::ExtendBounds(bool restrict, bool second, const float minimum[3], const float maximum[3]) {
  for (int k = 0; k < 3; ++k) {
    // The first box is copied as it stands, replacing whatever the bounds held, so its minimum
    // must not exceed its maximum. Later boxes may come with swapped corners: 0 to 2 extended by 5
    // and 3 gives 0 to 5.
    if (!rectangleSet_) {
      rectangleMin_[k] = minimum[k];
      rectangleMax_[k] = maximum[k];
      continue;
    }
    rectangleMin_[k] = std::fmin(rectangleMin_[k], std::fmin(minimum[k], maximum[k]));
    rectangleMax_[k] = std::fmax(rectangleMax_[k], std::fmax(minimum[k], maximum[k]));
  }
  // Set after the loop, since setting it inside would merge the remaining axes with old bounds.
  rectangleSet_ = true;
  // The flags are only ever raised here; a later call passing false does not lift the restriction.
  if (restrict) restrictToRectangle_ = true;
  if (second) secondFlag_ = true;
}

void QTV_OctreeQuery::Collect(Node* node) {
  if (!node) return;
  if (restrictToRectangle_) {
    float lo[3], hi[3];
    ComputeBoundingBox(lo, hi, viewMatrix_, true, node->contentMin, node->contentMax);
    // Returning here drops the whole subtree, which relies on a node's content box enclosing those
    // of its children.
    if (!OverlapsXY(lo, hi, rectangleMin_, rectangleMax_)) return;
  }
  const int32_t polygons = node->GetPolygonRangeSize();
  const int32_t vertices = node->GetVertexRangeSize();
  const bool children = node->HasChildren();
  bool descend;
  // Nodes with children are always descended into; a childless one is kept if it holds items of
  // the mode's kind. In kModeVertices a leaf with 5 polygons and no vertices is left out. An
  // unlisted mode descends everywhere and collects nothing.
  switch (mode) {
    case kModeAll: descend = children || (polygons == 0 && vertices == 0); break;
    case kModeVertices: descend = children || vertices == 0; break;
    case kModePolygons: descend = children || polygons == 0; break;
    default: descend = true; break;
  }
  if (!descend) {
    nodes_.push_back(node);
    return;
  }
  for (Node* child : node->children) Collect(child);
}

// Moves to the first collected node at or after position that has vertices. The skip is needed
// because kModeAll and kModePolygons also collect nodes holding polygons alone. At the end
// current_ is cleared, so GetNext keeps returning false until GetFirst is called again.
bool QTV_OctreeQuery::StartAt(size_t position, int32_t& vertex) {
  for (position_ = position; position_ < nodes_.size(); ++position_) {
    Node* node = nodes_[position_];
    if (node->GetVertexRangeSize() <= 0) continue;
    current_ = node;
    itemCount_ = node->GetVertexRangeSize();
    itemIndex_ = 0;
    vertex = static_cast<QTV_MeshLookupsContainer&>(*mesh_).GetVisibleVertex(node->vertexBegin);
    return true;
  }
  current_ = nullptr;
  itemIndex_ = itemCount_ = 0;
  return false;
}

bool QTV_OctreeQuery::GetFirst(int32_t& vertex) {
  // A repeated GetFirst starts the walk again rather than collecting every
  // node a second time.
  nodes_.clear();
  current_ = nullptr;
  if (!mesh_) return false;
  // The mode and rectangle are applied here, so changing them during a walk has no effect until
  // the next GetFirst.
  Collect(static_cast<QTV_OctreeMeshContainer&>(*mesh_).GetRootNode());
  return StartAt(0, vertex);
}

bool QTV_OctreeQuery::GetNext(int32_t& vertex) {
  if (!current_) return false;
  // For a node with vertexBegin 10 and 3 vertices, StartAt gave entry 10 of the visible vertex
  // list; this gives 11 and 12, and the third call moves on to the next node.
  if (++itemIndex_ < itemCount_) {
    vertex = static_cast<QTV_MeshLookupsContainer&>(*mesh_).GetVisibleVertex(current_->vertexBegin + itemIndex_);
    return true;
  }
  return StartAt(position_ + 1, vertex);
}
