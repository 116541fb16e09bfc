#include "mesh/QTV_Element.h"

#include <algorithm>
#include <new>

namespace {

// Appends without letting an allocation failure escape: false when the ring
// could not grow.
bool Append(std::vector<int32_t>& ring, int32_t value) {
  try {
    ring.push_back(value);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Makes the stamps cover count entries (new ones unreached); false when they
// could not grow.
bool Cover(std::vector<uint16_t>& stamps, int32_t count) {
  if (count <= 0 || stamps.size() >= static_cast<size_t>(count)) return true;
  try {
    stamps.resize(static_cast<size_t>(count), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

unsigned int QTV_ElementParser::Parse(QTV_Mesh* mesh, int startVertex) {
  mesh_ = mesh;
  Begin(startVertex);
  const int32_t vertexCount = mesh_->GetVertexCount();
  const int32_t polygonCount = mesh_->GetPolygonCount();
  if (startVertex < 0 || startVertex >= vertexCount) return 0;
  if (!Cover(vertexStamps_, vertexCount) || !Cover(polygonStamps_, polygonCount)) return 0;

  // A new stamp for this walk; when the counter wraps, every stamp is cleared
  // once so that no old walk's stamp can read as this one's.
  if (++stamp_ == 0) {
    std::fill(vertexStamps_.begin(), vertexStamps_.end(), uint16_t{0});
    std::fill(polygonStamps_.begin(), polygonStamps_.end(), uint16_t{0});
    stamp_ = 1;
  }
  const uint16_t stamp = stamp_;
  uint16_t* vertexStamps = vertexStamps_.data();
  uint16_t* polygonStamps = polygonStamps_.data();

  // The walk reads the mesh through one validated pointer; the hooks leave it alone.
  const QTV_Mesh& m = *mesh_;
  const QTV_BucketTable& vertexPolygons = m.GetVertexPolygons();
  // Rows may be stale after a count change: vertices without a row have no
  // polygons, and indices outside the mesh are passed over.
  const int32_t rowCount = vertexPolygons.GetRowCount();

  std::vector<int32_t>* current = &rings_[0];
  std::vector<int32_t>* next = &rings_[1];
  current->clear();
  if (!Append(*current, startVertex)) return 0;
  unsigned int visited = 0;
  for (;;) {
    next->clear();
    // Indexed, not iterated: the ring is read while the hooks run.
    for (size_t i = 0; i < current->size(); ++i) {
      const int32_t v = (*current)[i];
      if (vertexStamps[v] != stamp) {
        vertexStamps[v] = stamp;
        ++visited;
        VisitVertex(v);
      }
      if (v >= rowCount) continue;
      const int32_t* row = vertexPolygons.GetRow(v);
      for (int32_t k = 1; k <= row[0]; ++k) {
        const int32_t p = row[k];
        if (p < 0 || p >= polygonCount || polygonStamps[p] == stamp) continue;
        polygonStamps[p] = stamp;
        VisitPolygon(p);
        // The stored corners in one view where the mesh gives one (not while
        // welded), else corner by corner.
        QTV_CornerVertexView view;
        const bool viewed = m.GetCornerVertexView(p, view);
        const int32_t corners = viewed ? view.count : m.GetPolygonCornerCount(p);
        for (int32_t c = 0; c < corners; ++c) {
          const int32_t w = viewed ? view.first[c * view.stride] : m.GetPolygonCornerVertex(p, c);
          if (w == v || w < 0 || w >= vertexCount || vertexStamps[w] == stamp) continue;
          if (!Append(*next, w)) return visited;  // out of memory: the walk ends here
        }
      }
    }
    if (next->empty()) break;
    std::swap(current, next);
  }
  return visited;
}
