// The surface pick of one mesh, shared by the viewport manager's pick (every
// object in turn) and the work that runs its own picks.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class QTV_Mesh;
class QTV_Viewport;
template <class T>
class QTV_OctreeNode;

// The nearest hit so far of a pick.
struct QTV_SurfacePick {
  float depth = 10000.0f;  // interpolated normalised depth of the hit; only a smaller one replaces it
  QTV_Mesh* mesh = nullptr;
  int32_t polygon = -1;
  float hitPoint[3] = {0.0f, 0.0f, 0.0f};   // normalised x, y and depth
  float normal[3] = {0.0f, 1.0f, 0.0f};     // interpolated unit normal; (0, 1, 0) for a zero length
  float basePoint[3] = {0.0f, 0.0f, 0.0f};  // the hit on the unmorphed surface
};

// Tests the fan triangles of the mesh's visible polygons in the octree leaves
// under the pick rectangle around normalised (x, y): back faces (unless
// doubleSided) and triangles whose screen box misses the rectangle are passed
// over, a point within weight 0.01 outside a triangle still hits it. With a
// property name, polygons whose material lacks that bool property are left
// out. A strictly nearer hit replaces `pick`; true when one did. The
// viewport's matrices and FrustumPlanes must be current; `leaves` is scratch.
// A raised `cancel` (checked before every polygon) abandons the pick: false.
bool QTV_PickMeshSurface(const QTV_Viewport& viewport, QTV_Mesh* mesh, bool doubleSided, float x, float y,
                         const char* propertyName, std::vector<QTV_OctreeNode<int>*>& leaves, QTV_SurfacePick& pick,
                         const std::atomic<bool>* cancel = nullptr);
