/*
 * Works out how far one vertex moves towards the mean of its neighbours. One entry point walks the
 * vertex's polygons and the other takes a neighbour list gathered earlier; both pass a position
 * sum and a count to FinishSmoothing, which picks the normal for SmoothedMoveFromSum. The answer
 * is zeroed first because that last step leaves it untouched when the count is 0.
 */
#include "mesh/QTV_VertexSmoother.h"

#include "mesh/QTV_Mesh.h"

void QTV_VertexSmoother::ComputeSmoothedPosition(float d[3], const QTV_Mesh* mesh, int32_t v, float strength,
                                                 const float* positions) const {
  d[0] = d[1] = d[2] = 0.0f;
  if (!mesh) return;
  const int32_t vertexCount = mesh->GetVertexCount();
  if (v < 0 || v >= vertexCount) return;
  const float* source = positions ? positions : mesh->GetDisplayedPositions().GetData();
  if (!source) return;
  const float* p = source + static_cast<int64_t>(v) * 3;

  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  // A vertex beyond the flag table counts as not on an open edge, so all its neighbours are
  // averaged.
  const bool openEdgeMode = reduceOpenEdgeShrinking && v < flags.GetVertexFlagCount() &&
                            flags.IsVertexFlagSet(v, eVertexFlag_OpenEdge);
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  if (v >= vertexPolygons.GetRowCount()) return;
  const QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();

  float sum[3] = {0.0f, 0.0f, 0.0f};
  int32_t count = 0;
  const int32_t polygonCount = mesh->GetPolygonCount();
  const int32_t* row = vertexPolygons.GetRow(v);
  // Entry 0 of a row holds the number of polygons; their indices start at entry 1.
  for (int32_t i = 1; i <= row[0]; ++i) {
    const int32_t polygon = row[i];
    if (polygon < 0 || polygon >= polygonCount) continue;
    // The stored corners in one view when the mesh offers one.
    QTV_CornerVertexView view;
    const bool direct = mesh->GetCornerVertexView(polygon, view);
    const int32_t corners = direct ? view.count : mesh->GetPolygonCornerCount(polygon);
    for (int32_t c = 0; c < corners; ++c) {
      const int32_t w = direct ? view.first[c * view.stride] : mesh->GetPolygonCornerVertex(polygon, c);
      // Repeats are kept as weights: where four quads meet at v, each adds three corners, so count
      // is 12, with the four edge neighbours counted twice and the four diagonal ones once.
      if (w == v || w < 0 || w >= vertexCount) continue;
      if (openEdgeMode && !lookups.IsOpenEdge(v, w)) continue;
      const float* q = source + static_cast<int64_t>(w) * 3;
      sum[0] += q[0];
      sum[1] += q[1];
      sum[2] += q[2];
      ++count;
    }
  }
  FinishSmoothing(d, mesh, v, p, sum, count, strength);
}

void QTV_VertexSmoother::ComputeSmoothedPositionFrom(float d[3], const QTV_Mesh* mesh, int32_t v, float strength,
                                                     const int32_t* neighbours, int32_t n,
                                                     const float* positions) const {
  d[0] = d[1] = d[2] = 0.0f;
  if (!mesh || v < 0 || v >= mesh->GetVertexCount()) return;
  const float* source = positions ? positions : mesh->GetDisplayedPositions().GetData();
  if (!source) return;
  float sum[3] = {0.0f, 0.0f, 0.0f};
  // Entries are used as indices without a range test, so each must be a valid vertex; repeats must
  // stay in the list to match the polygon walk.
  for (int32_t i = 0; i < n; ++i) {
    const float* q = source + static_cast<int64_t>(neighbours[i]) * 3;
    sum[0] += q[0];
    sum[1] += q[1];
    sum[2] += q[2];
  }
  FinishSmoothing(d, mesh, v, source + static_cast<int64_t>(v) * 3, sum, n, strength);
}

void QTV_VertexSmoother::FinishSmoothing(float d[3], const QTV_Mesh* mesh, int32_t v, const float* p,
                                         const float sum[3], int32_t count, float strength) const {
  // Without a normal for v the move goes through unshaped. With both switches on, preventing
  // spreading wins.
  const bool shaped = (preventSpreading || preventShrinking) && v < mesh->GetVertexNormals().GetCount();
  SmoothedMoveFromSum(d, p, sum, count, strength, shaped ? mesh->GetVertexNormals()[v] : nullptr, preventSpreading);
}
