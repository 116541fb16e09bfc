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

// Makes the recalculation's per-polygon storage for `mesh` ahead (idle
// time, interface thread), so that the first recalculation after a load
// does not clear it first.
void QTV_PrepareAffectedNormals(const QTV_Mesh* mesh);
