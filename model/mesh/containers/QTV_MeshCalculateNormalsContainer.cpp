#include "mesh/containers/QTV_MeshCalculateNormalsContainer.h"

#include <atomic>
#include <cstdint>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshParallel.h"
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
  // A polygon around several visible vertices is computed once, by the thread
  // that claims it first: one atomic exchange on the call's own claim bytes
  // (a test and mark on a locked mark channel would serialise the workers).
  std::vector<uint8_t> claimed(static_cast<size_t>(polygonCount), 0);
  QTV_MeshParallelFor(items, "Calculate_Poly_Normals_ThreadFunc", [&](int32_t first, int32_t end) {
    QTV_TRACE("Calculate_Poly_Normals_ThreadFunc", 3);
    for (int32_t i = first; i < end; ++i) {
      const int32_t v = lookups.GetVisibleVertex(i);
      if (v >= rows) continue;
      const int32_t* row = vertexPolygons.GetRow(v);
      for (int32_t j = 1; j <= row[0]; ++j) {
        const int32_t p = row[j];
        if (p >= polygonCount) continue;
        std::atomic_ref<uint8_t> claim(claimed[static_cast<size_t>(p)]);
        if (claim.load(std::memory_order_relaxed) != 0 || claim.exchange(1, std::memory_order_relaxed) != 0) continue;
        mesh->CalculatePolygonNormal(p);
      }
    }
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
  QTV_MeshParallelFor(items, "Calculate_Vertex_Normals_ThreadFunc", [&](int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
      const int32_t v = lookups.GetVisibleVertex(i);
      if (v < vertexCount) mesh->CalculateVertexNormal(v);
    }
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
