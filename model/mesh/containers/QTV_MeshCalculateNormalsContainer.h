// The mesh's threaded normal calculation: polygon normals, then the smooth
// vertex normals of the mesh root, spread over the thread cruncher's workers.
// No data of its own; each call keeps its job state on its own stack.
//
// Preconditions of every call: the vertex-polygon rows are current, and no
// count change runs meanwhile. Each worker writes only its own polygons' or
// vertices' normals; in the visible-only polygon pass the first thread to
// claim a shared polygon (an atomic claim per polygon, owned by the call)
// computes it, so each polygon is written by exactly one thread. Must not be
// entered from one of the cruncher's own workers.
#pragma once

#include <cstdint>

#include "mesh/QTV_MeshContainer.h"

class QTV_MeshCalculateNormalsContainer : public QTV_MeshContainerMesh {
 public:
  QTV_MeshCalculateNormalsContainer() = default;
  virtual ~QTV_MeshCalculateNormalsContainer() = default;

  // Every polygon's normal, or (visibleOnly) those of the polygons around the
  // visible vertices, each computed once ("Calculate_Poly_Normals_ThreadFunc").
  void CalculatePolygonNormals(bool visibleOnly);
  // Every vertex normal, or those of the visible vertices
  // ("Calculate_Vertex_Normals_ThreadFunc"). Polygon normals must be complete.
  void CalculateVertexNormals(bool visibleOnly);
  // The normals of the polygons around the hot-selected vertices (each
  // computed once), then those vertices' normals; no mark channel is used.
  void CalculateHotVertexNormals();
};
