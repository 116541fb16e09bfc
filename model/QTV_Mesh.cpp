/*
 * Stores a mesh's polygons as one array of records and keeps that array in step with the counts
 * held by the root class. A build sets the counts first, then each polygon's corner count, then
 * its corners, group and material, and ends with AfterRawBuild. Count changes and the final
 * rebuild are announced to the registered containers once the mesh's own data is up to date.
 */
#include "QTV_Mesh.h"

#include <cstring>
#include <new>

#include "QTV_Errors.h"
#include "QTV_Memory.h"
#include "QTV_Trace.h"

QTV_Mesh::QTV_Mesh(QTV_Object* owner) {
  // Registration order is the notification order.
  Register(static_cast<QTV_DisplayGroupFlagContainer*>(this), this);
  QTV_MeshRoot::SetMesh(this);
}

QTV_Mesh::~QTV_Mesh() {
  QTV_TRACE("QTV_Mesh::~QTV_Mesh", 1);
  const int32_t count = GetPolygonCount();
  // The corners must go back before the array is freed, because afterwards the records that point
  // to them are gone.
  for (int32_t p = 0; p < count; ++p) polygons_[p].ReleaseCorners();
  QTV_Free(polygons_);
  polygons_ = nullptr;
}

// Needs an earlier SetPolygonCornerCount for this polygon: the corner array is written without a
// null test, unlike in the getters.
void QTV_Mesh::SetPolygonCornerVertex(int32_t polygon, int32_t corner, int32_t vertex) {
  polygons_[polygon].corners[corner].vertex = vertex;
}

void QTV_Mesh::SetPolygonCornerTextureVertex(int32_t polygon, int32_t corner, int32_t textureVertex) {
  polygons_[polygon].corners[corner].textureVertex = textureVertex;
}

void QTV_Mesh::SetPolygonGroup(int32_t polygon, int32_t group) {
  // Narrowing keeps -1 as -1, but 40000 would read back as -25536, so callers must stay within
  // 32767.
  polygons_[polygon].group = static_cast<int16_t>(group);
}

void QTV_Mesh::SetPolygonMaterial(int32_t polygon, int32_t material) {
  polygons_[polygon].material = static_cast<int16_t>(material);
}

void QTV_Mesh::SetPolygonCornerCount(int32_t polygon, int32_t count) { polygons_[polygon].SetCornerCount(count); }

int32_t QTV_Mesh::GetPolygonGroup(int32_t polygon) const { return polygons_[polygon].group; }

void QTV_Mesh::SetCounts(int32_t vertices, int32_t textureVertices, int32_t polygons) {
  SetVertexCount(vertices);
  SetPolygonCount(polygons);
  SetTextureVertexCount(textureVertices);
  NotifySetCounts();
}

int32_t QTV_Mesh::GetPolygonCornerVertex(int32_t polygon, int32_t corner) const {
  const QTV_Polygon& record = polygons_[polygon];
  return record.corners ? record.corners[corner].vertex : -1;
}

int32_t QTV_Mesh::GetPolygonCornerTextureVertex(int32_t polygon, int32_t corner) const {
  const QTV_Polygon& record = polygons_[polygon];
  return record.corners ? record.corners[corner].textureVertex : -1;
}

int32_t QTV_Mesh::GetPolygonCornerVertexUnwelded(int32_t polygon, int32_t corner) const {
  // The qualified call bypasses virtual dispatch, so an override of GetPolygonCornerVertex does
  // not change this answer.
  return QTV_Mesh::GetPolygonCornerVertex(polygon, corner);
}

void QTV_Mesh::AfterRawBuild() {
  QTV_TRACE("QTV_Mesh::AfterRawBuild", 1);
  QTV_MeshRoot::AfterRawBuild();
  BuildVertexPolygons();
  // Neighbours are derived from the vertex-polygon rows, so those must be rebuilt first.
  BuildVertexNeighbors();
  NotifyAfterRawBuild();
}

void QTV_Mesh::SetVertexCount(int32_t count) {
  const int32_t old = GetVertexCount();
  QTV_MeshRoot::SetVertexCount(count);
  // The count is read back because the root clamps it: a request for -4 is announced as 0.
  NotifySetVertexCount(old, GetVertexCount());
}

void QTV_Mesh::SetTextureVertexCount(int32_t count) {
  const int32_t old = GetTextureVertexCount();
  QTV_MeshRoot::SetTextureVertexCount(count);
  NotifySetTextureVertexCount(old, GetTextureVertexCount());
}

void QTV_Mesh::SetPolygonCount(int32_t count) {
  const int32_t old = GetPolygonCount();
  const int32_t n = count < 0 ? 0 : count;
  if (n != old) {
    // The new array is had before anything changes: on failure the mesh stays
    // as it was, since every reader indexes polygon-count records.
    QTV_Polygon* records = nullptr;
    if (n > 0) {
      records = static_cast<QTV_Polygon*>(QTV_Malloc(static_cast<uint64_t>(n) * sizeof(QTV_Polygon)));
      if (!records) QTV_ThrowError("Cannot allocate %d polygon records", n);
    }
    for (int32_t p = n; p < old; ++p) polygons_[p].ReleaseCorners();
    const int32_t kept = n < old ? n : old;
    // The bytes carry the corner pointers over, so kept corners change owner without being copied.
    // Going from 5 to 3 releases records 3 and 4 and copies 0 to 2; going from 3 to 5 copies 0 to
    // 2 and constructs 3 and 4.
    if (kept > 0) std::memcpy(static_cast<void*>(records), polygons_, static_cast<size_t>(kept) * sizeof(QTV_Polygon));
    for (int32_t p = old; p < n; ++p) new (&records[p]) QTV_Polygon();
    QTV_Free(polygons_);
    polygons_ = records;
  }
  QTV_MeshRoot::SetPolygonCount(n);
  // Sent even when the count is unchanged, with both values equal.
  NotifySetPolygonCount(old, n);
}
