/*
 * Keeps a lazily filled per-vertex value whose validity is a bit in the mesh's flags container,
 * not stored beside the value. GetConcavity calls Compute when the bit is clear, stores the result
 * and sets the bit; InvalidateVertex clears bits around an edit so that later reads recompute.
 * Reads give 0 until InvalidateAll has turned the cache on.
 */
#include "mesh/containers/QTV_MeshConcaveContainer.h"

#include "mesh/QTV_Mesh.h"

void QTV_MeshConcaveContainer::OnSetVertexCount(int32_t, int32_t newCount) {
  concavity_.SetCount(newCount, true, true);
  // Bits of surviving vertices may still be set here; turning the cache off makes the next
  // InvalidateAll clear them instead of returning early.
  enabled_ = false;
}

float QTV_MeshConcaveContainer::GetConcavity(int32_t vertex) {
  if (!enabled_) return 0.0f;
  QTV_MeshFlagsContainer& flags = GetMesh()->GetFlagsContainer();
  if (!flags.IsVertexFlagSet(vertex, eVertexFlag_ConcavityCached)) {
    concavity_[vertex][0] = Compute(vertex);
    flags.SetVertexFlag(vertex, eVertexFlag_ConcavityCached);
  }
  return concavity_[vertex][0];
}

void QTV_MeshConcaveContainer::InvalidateAll() {
  if (enabled_) return;
  QTV_MeshFlagsContainer& flags = GetMesh()->GetFlagsContainer();
  const int32_t count = flags.GetVertexFlagCount();
  for (int32_t v = 0; v < count; ++v) flags.ClearVertexFlag(v, eVertexFlag_ConcavityCached);
  enabled_ = true;
}

void QTV_MeshConcaveContainer::InvalidateVertex(int32_t vertex) {
  QTV_Mesh* mesh = GetMesh();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const uint32_t vertices = static_cast<uint32_t>(flags.GetVertexFlagCount());
  // The unsigned comparison rejects negative indices as well: -1 becomes 4294967295.
  if (static_cast<uint32_t>(vertex) >= vertices) return;
  flags.ClearVertexFlag(vertex, eVertexFlag_ConcavityCached);
  // The rows are those of the last rebuild: a vertex added since has none,
  // and polygons dropped since are passed over.
  const QTV_BucketTable& rows = mesh->GetVertexPolygons();
  if (vertex >= rows.GetRowCount()) return;
  const int32_t* row = rows.GetRow(vertex);
  const int32_t polygons = mesh->GetPolygonCount();
  // row[0] is the number of polygons and the entries start at 1. Neighbours are cleared too,
  // because this vertex's position enters the centre of each polygon they share.
  for (int32_t k = 1; k <= row[0]; ++k) {
    const int32_t p = row[k];
    if (p < 0 || p >= polygons) continue;
    const int32_t corners = mesh->GetPolygonCornerCount(p);
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t w = mesh->GetPolygonCornerVertex(p, c);
      if (static_cast<uint32_t>(w) < vertices) flags.ClearVertexFlag(w, eVertexFlag_ConcavityCached);
    }
  }
}

float QTV_MeshConcaveContainer::Compute(int32_t vertex) const {
  const QTV_Mesh* mesh = GetMesh();
  const QTV_BucketTable& rows = mesh->GetVertexPolygons();
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  const QTV_VertexMap3D& normals = mesh->GetVertexNormals();
  const int32_t vertices = positions.GetCount();
  if (vertex >= rows.GetRowCount() || vertex >= vertices || vertex >= normals.GetCount()) return 0.0f;
  const int32_t* row = rows.GetRow(vertex);
  const int32_t m = row[0];
  if (m == 0) return 0.0f;
  const float* pv = positions[vertex];
  const float* nv = normals[vertex];
  const int32_t polygons = mesh->GetPolygonCount();
  float sum = 0.0f;
  for (int32_t k = 1; k <= m; ++k) {
    const int32_t p = row[k];
    if (p < 0 || p >= polygons) continue;
    const int32_t n = mesh->GetPolygonCornerCount(p);
    // Corners naming no vertex of the mesh stay out of the centre.
    float centre[3] = {0.0f, 0.0f, 0.0f};
    int32_t used = 0;
    for (int32_t c = 0; c < n; ++c) {
      const int32_t w = mesh->GetPolygonCornerVertex(p, c);
      if (static_cast<uint32_t>(w) >= static_cast<uint32_t>(vertices)) continue;
      const float* pw = positions[w];
      centre[0] += pw[0];
      centre[1] += pw[1];
      centre[2] += pw[2];
      ++used;
    }
    if (used == 0) continue;  // still counts in m
    const float count = static_cast<float>(used);
    // With the vertex at (0, 0, 0), normal (0, 0, 1) and other corners (6, 0, 3) and (3, 0, 9),
    // the centre is (3, 0, 4), the direction about (0.6, 0, 0.8) and the term about 0.8.
    float d[3] = {centre[0] / count - pv[0], centre[1] / count - pv[1], centre[2] / count - pv[2]};
    QTV_NormalizeApprox(d);
    sum += d[0] * nv[0] + d[1] * nv[1] + d[2] * nv[2];
  }
  // Skipped polygons weaken the mean: three terms of 0.5 with m = 4 give 0.375. m is not 0 here,
  // as an empty row returned earlier.
  return sum / static_cast<float>(m);
}
