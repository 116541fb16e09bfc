#include "mesh/containers/QTV_MeshCalculateNormalsContainer.h"

#include <atomic>
#include <cstdint>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshParallel.h"
#include "mesh/QTV_MeshScratch.h"
#include "base/QTV_Trace.h"

void QTV_MeshCalculateNormalsContainer::CalculatePolygonNormals(bool visibleOnly) {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  QTV_TRACE("QTV_MeshCalculateNormalsContainer::CalculatePolygonNormals", 2);
  const int32_t polygonCount =
      mesh->GetPolygonCount() < mesh->GetPolygonNormals().GetCount() ? mesh->GetPolygonCount() : mesh->GetPolygonNormals().GetCount();

  if (!visibleOnly) {
    QTV_MeshParallelFor(polygonCount, "Calculate_Poly_Normals_ThreadFunc", [mesh](int32_t first, int32_t end) {
      for (int32_t p = first; p < end; ++p) mesh->CalculatePolygonNormal(p);
    });
    return;
  }

  // The visible lists are rebuilt here, on the calling thread, when stale.
  QTV_MeshLookupsContainer& lookups = *mesh;
  const int32_t items = lookups.GetVisibleVertexCount();
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  const int32_t rows = vertexPolygons.GetRowCount();
  // A polygon around several visible vertices is computed once: the walk
  // over the visible vertices only marks the polygons around them (a plain
  // store of 1, no exchange), and a second pass computes the marked ones in
  // index order, so the polygon records and corners are read in the order
  // they lie in memory.
  QTV_MeshScratch<uint8_t> marked(polygonCount, true, "the polygon-normal marks");
  uint8_t* const marks = marked.Data();
  QTV_MeshParallelFor(items, "Calculate_Poly_Normals_ThreadFunc", [&](int32_t first, int32_t end) {
    QTV_TRACE("Calculate_Poly_Normals_ThreadFunc", 3);
    for (int32_t i = first; i < end; ++i) {
      const int32_t v = lookups.GetVisibleVertex(i);
      if (v >= rows) continue;
      const int32_t* row = vertexPolygons.GetRow(v);
      for (int32_t j = 1; j <= row[0]; ++j) {
        const int32_t p = row[j];
        if (p < polygonCount) std::atomic_ref<uint8_t>(marks[p]).store(1, std::memory_order_relaxed);
      }
    }
  });
  QTV_MeshParallelFor(polygonCount, "Calculate_Poly_Normals_ThreadFunc", [mesh, marks](int32_t first, int32_t end) {
    for (int32_t p = first; p < end; ++p)
      if (marks[p]) mesh->CalculatePolygonNormal(p);
  });
}

void QTV_MeshCalculateNormalsContainer::CalculateVertexNormals(bool visibleOnly) {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  QTV_TRACE("QTV_MeshCalculateNormalsContainer::CalculateVertexNormals", 2);
  const int32_t vertexCount = mesh->GetVertexNormals().GetCount();
  if (!visibleOnly) {
    QTV_MeshParallelFor(vertexCount, "Calculate_Vertex_Normals_ThreadFunc", [mesh](int32_t first, int32_t end) {
      for (int32_t v = first; v < end; ++v) mesh->CalculateVertexNormal(v);
    });
    return;
  }
  QTV_MeshLookupsContainer& lookups = *mesh;
  const int32_t items = lookups.GetVisibleVertexCount();
  // The visible list is in the octree's order: the vertices are marked from
  // it and computed in index order (each once; a normal depends only on the
  // polygon normals), which reads the rows and writes the normals in the
  // order they lie in memory.
  QTV_MeshScratch<uint8_t> marked(vertexCount, true, "the vertex-normal marks");
  uint8_t* const marks = marked.Data();
  QTV_MeshParallelFor(items, "Calculate_Vertex_Normals_ThreadFunc", [&](int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
      const int32_t v = lookups.GetVisibleVertex(i);
      if (v < vertexCount) std::atomic_ref<uint8_t>(marks[v]).store(1, std::memory_order_relaxed);
    }
  });
  QTV_MeshParallelFor(vertexCount, "Calculate_Vertex_Normals_ThreadFunc", [mesh, marks](int32_t first, int32_t end) {
    for (int32_t v = first; v < end; ++v)
      if (marks[v]) mesh->CalculateVertexNormal(v);
  });
}

void QTV_MeshCalculateNormalsContainer::CalculateHotVertexNormals() {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  QTV_TRACE("QTV_MeshCalculateNormalsContainer::CalculateHotVertexNormals", 2);
  QTV_MeshHotSelectionContainer& selection = *mesh;
  const int32_t count = selection.GetSelectedVertexCount();
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  const int32_t rows = vertexPolygons.GetRowCount();
  const int32_t polygonCount =
      mesh->GetPolygonCount() < mesh->GetPolygonNormals().GetCount() ? mesh->GetPolygonCount() : mesh->GetPolygonNormals().GetCount();
  const int32_t vertexCount = mesh->GetVertexNormals().GetCount();
  mesh->NewMarkPass(eCFlag_Channel_User01);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t v = selection.GetSelectedVertex(i);
    if (v >= rows) continue;
    const int32_t* row = vertexPolygons.GetRow(v);
    for (int32_t j = 1; j <= row[0]; ++j) {
      const int32_t p = row[j];
      if (p >= polygonCount || mesh->IsPolygonMarked(eCFlag_Channel_User01, p)) continue;
      mesh->MarkPolygon(eCFlag_Channel_User01, p);
      mesh->CalculatePolygonNormal(p);
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t v = selection.GetSelectedVertex(i);
    if (v < vertexCount) mesh->CalculateVertexNormal(v);
  }
}
