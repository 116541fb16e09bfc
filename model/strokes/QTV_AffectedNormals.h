// Brings the normals around the affected-point list up to date after its
// vertices moved: the polygon normals of every polygon that touches an
// affected vertex (each recalculated once) and the vertex normals of the
// affected vertices, on the thread cruncher's workers.
#pragma once

#include "mesh/QTV_VertexMap.h"
#include "threads/QTV_ThreadCruncher.h"

class QTV_Mesh;

// `mesh` is the affected list's mesh; the normals are written into the two
// maps (callers pass the mesh's own polygon and vertex normal maps). Returns
// when every worker has finished. An empty list changes nothing.
void RecalculateAffectedNormals(QTV_Mesh* mesh, QTV_VertexMap3D& polygonNormals, QTV_VertexMap3D& vertexNormals);

// The same, with `alongside`, a work function of the thread cruncher's
// kind, called once by every slot of the vertex pass for this call only,
// after its vertices and once every polygon normal is in place (chunk first
// and end 0, the slot's index and the slot count set, data
// `alongsideData`), so that work which reads the positions and the polygon
// normals, but not the vertex normals, needs no hand-out of its own. When
// there is no vertex pass it is called once on this thread as slot 0 of 1.
void RecalculateAffectedNormals(QTV_Mesh* mesh, QTV_VertexMap3D& polygonNormals, QTV_VertexMap3D& vertexNormals,
                                TThreadCruncherFunction alongside, void* alongsideData);

// Work that goes along with the passes of a recalculation, on the slots
// that run them, so that it reads what the passes just read and wrote while
// it is in cache and needs no hand-out of its own. `notes` holds one
// pointer per polygon of the mesh: a polygon's note is set (by Polygons)
// and read (by Vertices) within one recalculation only.
class QTV_AffectedNormalsVisitor {
 public:
  virtual ~QTV_AffectedNormalsVisitor() = default;
  // Polygons whose normals slot `slot` has just recalculated, ascending:
  // every polygon of the recalculation comes in exactly one call, that of
  // the slot that recalculated it, which alone may set its note.
  virtual void Polygons(int32_t slot, const int32_t* polygons, int32_t count, void** notes) = 0;
  // Vertices of the list whose normals slot `slot` has just recalculated,
  // ascending: every vertex of the list the mesh holds comes in exactly one
  // call. Every polygon normal and note is in place by then.
  virtual void Vertices(int32_t slot, const int32_t* vertices, int32_t count, void* const* notes) = 0;
  // Called once by every slot of `slots` when it has done its share (once,
  // as slot 0 of 1, on the calling thread for a list without vertex pass).
  virtual void Finish(int32_t slot, int32_t slots) = 0;
};

// The same, with the visitor called along (may be null).
void RecalculateAffectedNormals(QTV_Mesh* mesh, QTV_VertexMap3D& polygonNormals, QTV_VertexMap3D& vertexNormals,
                                QTV_AffectedNormalsVisitor* visitor);

// Makes the recalculation's per-polygon storage for `mesh` ahead (idle
// time, interface thread), so that the first recalculation after a load
// does not clear it first.
void QTV_PrepareAffectedNormals(const QTV_Mesh* mesh);
