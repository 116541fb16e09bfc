// Queries over a mesh's octree: the visible vertices that a view shows inside
// a screen rectangle (QTV_OctreeQuery), and the view of a viewport that the
// octree's node and element tests read (QTV_ViewportView). The node and
// element tests themselves are operations of QTV_OctreeMeshContainer.
//
// Queries never change the octree; they rely on the octree container
// stopping the view-dependent workers before any rebuild.
#pragma once

#include <cstdint>
#include <vector>

#include "spatial/QTV_OctreeMeshContainer.h"

class QTV_Mesh;

// The part of a viewport the octree tests read. The view matrix maps world
// positions to normalized view coordinates after perspective division (x and
// y from -1 to 1); a point (x, y, z, 1) is multiplied as a row vector, with
// the translation in elements 12 to 14.
struct QTV_ViewportView {
  float viewMatrix[16];
  float viewDirection[3] = {0.0f, 0.0f, -1.0f};
  // (a, b, c, d) of the six frustum planes; inside where a x + b y + c z + d >= 0.
  float frustumPlanes[6][4];

  // Identity matrix, direction (0, 0, -1).
  QTV_ViewportView();
  // Stores the matrix and derives the frustum planes from it.
  void SetViewMatrix(const float matrix[16]);
  // False only when every corner of the box, widened by margin, lies outside one plane.
  bool IsBoxInFrustum(const float minimum[3], const float maximum[3], float margin) const;
};

// The current viewport's view, which the element tests use; the viewport
// manager publishes it when it changes the current viewport. Null: none.
void QTV_SetCurrentViewportView(const QTV_ViewportView* view);
const QTV_ViewportView* QTV_GetCurrentViewportView();

// Whether a box of polygon normals faces the view direction: true when the
// box's maximum corner is shorter than 2^-23; otherwise each corner is
// normalised (reciprocal square root estimate) and the largest dot product
// with the direction must exceed -2^-23.
bool NormalBoxFacesView(const float minimum[3], const float maximum[3], const float viewDirection[3]);

// A short-lived iterator over the visible vertices of the octree nodes a view
// shows inside a screen rectangle. Construct, Begin, set the mode,
// ExtendBounds, GetFirst, then GetNext until false.
class QTV_OctreeQuery {
 public:
  using Node = QTV_OctreeMeshContainer::Node;

  // Which ranges decide descending and emptiness.
  static constexpr int32_t kModeAll = 0;
  static constexpr int32_t kModeVertices = 1;
  static constexpr int32_t kModePolygons = 2;

  QTV_OctreeQuery();
  // Empties the collection; stores the mesh; mode 0; the view's matrix and
  // direction (identity and (0, 0, -1) without a view); no rectangle.
  void Begin(QTV_Mesh* mesh, const QTV_ViewportView* view);
  // The first call after Begin sets the rectangle (normalized view
  // coordinates), later ones grow it; restrict limits the collection to
  // nodes whose projected content box overlaps the rectangle.
  void ExtendBounds(bool restrict, bool second, const float minimum[3], const float maximum[3]);
  // Collects from the octree root (building the tree when missing) and
  // answers the first vertex of the first node with a non-empty vertex range.
  bool GetFirst(int32_t& vertex);
  // The next vertex, moving on to the next collected node at the end of one.
  bool GetNext(int32_t& vertex);

  const std::vector<Node*>& GetCollectedNodes() const { return nodes_; }

  int32_t mode = kModeAll;

 private:
  void Collect(Node* node);
  bool StartAt(size_t position, int32_t& vertex);

  std::vector<Node*> nodes_;
  size_t position_ = 0;
  int32_t itemIndex_ = 0;
  int32_t itemCount_ = 0;
  Node* current_ = nullptr;
  bool rectangleSet_ = false;
  bool restrictToRectangle_ = false;
  bool secondFlag_ = false;  // kept for the callers' argument layout; nothing reads it
  float rectangleMin_[3] = {1e30f, 1e30f, 1e30f};
  float rectangleMax_[3] = {0.0f, 0.0f, 0.0f};
  float viewMatrix_[16];
  float viewDirection_[3] = {0.0f, 0.0f, -1.0f};
  QTV_Mesh* mesh_ = nullptr;
  const QTV_ViewportView* view_ = nullptr;
};
