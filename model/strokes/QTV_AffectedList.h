// The one affected-point list of the program: the vertices (and, beside
// them, the polygons) of one mesh that the current brush iteration or
// deformer step works on, each with a weight. Producers begin the list for a
// mesh and append; consumers walk the entries in order. Every appended
// vertex and polygon is also marked in the mesh's affected-list mark channel
// for the current pass, so membership is a constant-time test.
//
// The list is begun and appended to on the interface thread only; worker
// threads read it while that thread waits for them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/QTV_Lists.h"

class QTV_Mesh;

namespace QTV_AffectedList {

struct AffectedPoint {
  int32_t index;  // a vertex or polygon index of the list's mesh
  float weight;
};

using PointArray = QTV_SimpleArray<AffectedPoint>;

// The two lists and the list's mesh (null before the first begin and after
// the release). Readers use Count() and the entries in order.
PointArray& Vertices();
PointArray& Polygons();
QTV_Mesh* GetMesh();

// Makes `mesh` the list's mesh: each array keeps its storage while it holds
// entries and is large enough, or is empty and holds exactly the mesh's
// count, and otherwise gets storage for exactly the mesh's count; both are
// emptied and a new mark pass starts.
void Begin(QTV_Mesh* mesh);
// Append an entry and mark it in the list's mesh. Producers add each vertex
// and polygon at most once per begin (the mark tells them).
void AddVertex(int32_t index, float weight);
void AddPolygon(int32_t index, float weight);
// Appends n vertex entries at once, as n AddVertex calls in order would, and
// marks them in one step: for producers that gather the entries first.
void AddVertices(const AffectedPoint* points, int32_t n);
// For producers that write their entries in place: room for n more vertex
// entries past the count (storage grown as AddVertices grows it), answering
// the first of them; the count is unchanged. CommitVertices(n) then appends
// the n entries written there as AddVertices would have (same checks, same
// marks), with no copy.
AffectedPoint* ReserveVertices(int32_t n);
void CommitVertices(int32_t n);
// For producers that gather their entries on the thread cruncher's workers:
// each worker marks the entries it found in the list's mesh as they will be
// appended, from any thread (the mesh's lock guards the marks; the indices
// are checked as AddVertices checks them, before any is marked), and the
// interface thread then appends them written in place with
// CommitMarkedVertices(n), as CommitVertices(n) would but without marking
// them a second time. Every entry committed so must have been marked by
// MarkVerticesAhead since the begin (debug builds check it); the marks are
// those of the plain route whatever the order in which the workers mark.
void MarkVerticesAhead(const AffectedPoint* points, int32_t n);
void CommitMarkedVertices(int32_t n);
// The same for polygon entries (as n AddPolygon calls in order would).
void AddPolygons(const AffectedPoint* points, int32_t n);
// Makes the vertex list hold n entries (storage grows to exactly n when
// smaller); entries beyond the old count are not initialised.
void SetVertexCount(int32_t n);
// Frees both arrays and forgets the mesh.
void Release();

// The distinct vertex indices of the vertex list in ascending order, found
// on the thread cruncher's workers: for consumers whose result does not
// depend on the list's order and that read the mesh faster in index order.
// Indices outside the list's mesh are left out. The storage is reused from
// one call to the next. Interface thread only (the workers it starts write
// shared scratch storage).
void CollectSortedVertices(std::vector<int32_t>& sorted);

}  // namespace QTV_AffectedList
