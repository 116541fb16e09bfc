// Hard edges: per-corner normals. Around each vertex the polygons whose
// normals are within the maximum smoothing angle of a seed polygon share one
// normal; the others seed normals of their own. Every polygon corner's normal
// index (QTV_PolygonCorner::normal) points at the normal it is shaded with.
//
// Shared mode (angle above 179.9, every edge smooth): the corner normals are
// the mesh root's vertex normals, borrowed, and each corner's index is its
// vertex. Otherwise the container owns its array: slot v holds vertex v's
// first cluster, later clusters follow the vertex count.
//
// Invariant: every corner's normal index names an element of the array.
// Everything here runs on the calling thread.
#pragma once

#include <cstdint>

#include "mesh/QTV_MeshContainer.h"
#include "mesh/QTV_VertexMap.h"

class QTV_MeshDiscontinuousNormalsContainer : public QTV_MeshContainerMesh {
 public:
  QTV_MeshDiscontinuousNormalsContainer() = default;
  virtual ~QTV_MeshDiscontinuousNormalsContainer() = default;

  // Shared mode: borrow the resized vertex normals again. Own array: resized
  // to the new count (kept), new vertices get (0, 0, 1), and corners that
  // pointed at a dropped or reused slot point at their vertex's slot.
  void OnSetVertexCount(int32_t oldCount, int32_t newCount) override;
  // The new polygons' corners point at their vertices' slots.
  void OnSetPolygonCount(int32_t oldCount, int32_t newCount) override;
  // The corner's normal index.
  virtual int32_t GetCornerNormalIndex(int32_t polygon, int32_t corner) const;

  // Clamped to 0..180 degrees.
  void SetMaxSmoothingAngle(float degrees);
  float GetMaxSmoothingAngle() const { return maxSmoothingAngle_; }
  // Borrows the root's vertex normals; every corner points at its vertex.
  void UseSharedNormals();
  bool IsShared() const { return cornerNormals_.IsExternal(); }
  // Shared mode above 179.9 degrees; otherwise an own copy of the vertex
  // normals with every corner pointing at its vertex's copy.
  void ResetCornerNormals();
  // The hard-edge pass over every vertex (or the visible ones); nothing in shared mode.
  void CalculateDiscontinuousNormals(bool visibleOnly);

  const QTV_VertexMap3D& GetCornerNormals() const { return cornerNormals_; }

 private:
  void PointCornersAtVertices(int32_t firstPolygon, int32_t endPolygon);
  // An own array holding exactly the vertex normals.
  void CopyVertexNormals();

  float maxSmoothingAngle_ = 180.0f;
  QTV_VertexMap3D cornerNormals_;
};
