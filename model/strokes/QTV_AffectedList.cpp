#include "strokes/QTV_AffectedList.h"

#include <cstring>
#include <typeinfo>

#include "base/QTV_Errors.h"
#include "base/QTV_Lifetime.h"
#include "mesh/QTV_Mesh.h"

namespace QTV_AffectedList {
namespace {

PointArray gVertices;
PointArray gPolygons;
QTV_Mesh* gMesh = nullptr;

// Storage for exactly n entries when the array is empty or too small (the
// kept entries are dropped right after), then empty.
void Reset(PointArray& array, int32_t n) {
  if (array.Capacity() < n || array.Count() == 0) {
    if (!array.allocate(n)) QTV_ThrowError("OutOfMemory: affected list of %d entries", n);
  }
  array.setCount(0);
}

// Appends without growing past the list's mesh: an index outside the mesh
// is refused, so the mark channel is never written out of range.
void Append(PointArray& array, int32_t index, float weight, int32_t limit, const char* what) {
  if (!gMesh) QTV_ThrowError("AffectedList: %s %d appended before a begin", what, index);
  if (index < 0 || index >= limit)
    QTV_ThrowError("AffectedList: %s %d outside the mesh's %d", what, index, limit);
#ifndef NDEBUG
  // Producers add each element at most once per begin, so a full list means
  // one of them appends twice: caught here in debug builds.
  if (array.Count() >= array.Capacity())
    QTV_ThrowError("AffectedList: %s %d appended beyond the capacity %d", what, index, array.Capacity());
#endif
  // Release builds grow the storage rather than write past it.
  if (!array.add(AffectedPoint{index, weight})) QTV_ThrowError("OutOfMemory: affected list");
}

}  // namespace

PointArray& Vertices() { return gVertices; }
PointArray& Polygons() { return gPolygons; }
QTV_Mesh* GetMesh() { return gMesh; }

void Begin(QTV_Mesh* mesh) {
  if (!mesh || !mesh->IsIntact())
    QTV_ValidateGarbageCollectionItem(mesh, QTV_SafePtrAccessorName(typeid(QTV_Mesh), "operator ->"));
  gMesh = mesh;
  Reset(gVertices, mesh->GetVertexCount());
  Reset(gPolygons, mesh->GetPolygonCount());
  mesh->NewMarkPass(eCFlag_Channel_User06);
}

void AddVertex(int32_t index, float weight) {
  Append(gVertices, index, weight, gMesh ? gMesh->GetVertexCount() : 0, "vertex");
  gMesh->MarkVertex(eCFlag_Channel_User06, index);
}

void AddVertices(const AffectedPoint* points, int32_t n) {
  if (n <= 0) return;
  if (!gMesh) QTV_ThrowError("AffectedList: %d vertices appended before a begin", n);
  const int32_t limit = gMesh->GetVertexCount();
  for (int32_t i = 0; i < n; ++i)
    if (points[i].index < 0 || points[i].index >= limit)
      QTV_ThrowError("AffectedList: vertex %d outside the mesh's %d", points[i].index, limit);
  const int32_t count = gVertices.Count();
  if (count > gVertices.Capacity() - n) {
#ifndef NDEBUG
    QTV_ThrowError("AffectedList: %d vertices appended beyond the capacity %d", n, gVertices.Capacity());
#endif
    if (!gVertices.allocate(count + n)) QTV_ThrowError("OutOfMemory: affected list");
  }
  std::memcpy(gVertices.Data() + count, points, sizeof(AffectedPoint) * static_cast<size_t>(n));
  gVertices.setCount(count + n);
  static_assert(sizeof(AffectedPoint) % sizeof(int32_t) == 0, "entries are whole ints apart");
  gMesh->MarkVertices(eCFlag_Channel_User06, &points[0].index, n,
                      static_cast<int32_t>(sizeof(AffectedPoint) / sizeof(int32_t)));
}

void AddPolygon(int32_t index, float weight) {
  Append(gPolygons, index, weight, gMesh ? gMesh->GetPolygonCount() : 0, "polygon");
  gMesh->MarkPolygon(eCFlag_Channel_User06, index);
}

void SetVertexCount(int32_t n) {
  if (n < 0) n = 0;
  if (gVertices.Capacity() < n && !gVertices.allocate(n)) QTV_ThrowError("OutOfMemory: affected list of %d entries", n);
  gVertices.setCount(n);
}

void Release() {
  gVertices.clear();
  gPolygons.clear();
  gMesh = nullptr;
}

}  // namespace QTV_AffectedList
