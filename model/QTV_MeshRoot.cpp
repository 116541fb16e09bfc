#include "QTV_MeshRoot.h"

#include <algorithm>
#include <vector>

void QTV_MeshRoot::SetVertexCount(int32_t count) { vertexCount_ = count < 0 ? 0 : count; }

void QTV_MeshRoot::SetTextureVertexCount(int32_t count) { textureVertexCount_ = count < 0 ? 0 : count; }

void QTV_MeshRoot::SetPolygonCount(int32_t count) { polygonCount_ = count < 0 ? 0 : count; }

// Both builders walk the same data in their counting and filling passes.
// Corners naming no vertex of the mesh (-1 or out of range) are passed over,
// so that a polygon with bad corners cannot reach outside the rows.

void QTV_MeshRoot::BuildVertexPolygons() {
  const int32_t vertices = vertexCount_;
  const int32_t polygons = polygonCount_;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0)
      vertexPolygons_.BeginCount(vertices);
    else
      vertexPolygons_.Allocate();
    for (int32_t p = 0; p < polygons; ++p) {
      const int32_t corners = GetPolygonCornerCount(p);
      for (int32_t c = 0; c < corners; ++c) {
        const int32_t v = GetPolygonCornerVertex(p, c);
        if (v < 0 || v >= vertices) continue;
        if (pass == 0)
          vertexPolygons_.Count(v);
        else
          vertexPolygons_.Add(v, p);
      }
    }
  }
  vertexPolygons_.FreeCounts();
}

void QTV_MeshRoot::BuildVertexNeighbors() {
  const int32_t vertices = vertexCount_;
  const int32_t rows = vertexPolygons_.GetRowCount() < vertices ? vertexPolygons_.GetRowCount() : vertices;
  // Generation stamps: a vertex is marked in the pass of vertex k when its stamp is k + 1.
  std::vector<int32_t> stamp(static_cast<size_t>(vertices), 0);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0)
      vertexNeighbors_.BeginCount(vertices);
    else
      vertexNeighbors_.Allocate();
    std::fill(stamp.begin(), stamp.end(), 0);
    for (int32_t k = 0; k < rows; ++k) {
      const int32_t mark = k + 1;
      stamp[k] = mark;
      const int32_t* row = vertexPolygons_.GetRow(k);
      for (int32_t i = 1; i <= row[0]; ++i) {
        const int32_t p = row[i];
        if (p < 0 || p >= polygonCount_) continue;
        const int32_t corners = GetPolygonCornerCount(p);
        for (int32_t c = 0; c < corners; ++c) {
          const int32_t w = GetPolygonCornerVertex(p, c);
          if (w < 0 || w >= vertices || stamp[w] == mark) continue;
          stamp[w] = mark;
          if (pass == 0)
            vertexNeighbors_.Count(k);
          else
            vertexNeighbors_.Add(k, w);
        }
      }
    }
  }
  vertexNeighbors_.FreeCounts();
}
