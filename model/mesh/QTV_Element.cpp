#include "mesh/QTV_Element.h"

#include <cstring>

#include "base/QTV_Memory.h"

namespace {

// A frontier of vertex indices: one buffer per walk, emptied by resetting the
// count, grown by half when a ring holds more entries than expected.
class Frontier {
 public:
  ~Frontier() { QTV_Free(data_); }
  bool Reserve(int32_t capacity) {
    if (capacity <= capacity_) return true;
    auto* block = static_cast<int32_t*>(QTV_Malloc(static_cast<uint64_t>(capacity) * sizeof(int32_t)));
    if (!block) return false;
    if (count_ > 0) std::memcpy(block, data_, static_cast<size_t>(count_) * sizeof(int32_t));
    QTV_Free(data_);
    data_ = block;
    capacity_ = capacity;
    return true;
  }
  bool Add(int32_t value) {
    if (count_ >= capacity_ && !Reserve(QTV_SimpleArray<int32_t>::GrownCapacity(capacity_))) return false;
    data_[count_++] = value;
    return true;
  }
  void Clear() { count_ = 0; }
  int32_t Count() const { return count_; }
  int32_t operator[](int32_t i) const { return data_[i]; }

 private:
  int32_t* data_ = nullptr;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

// A cleared byte per index, from the memory service.
class VisitedMarks {
 public:
  explicit VisitedMarks(int32_t count)
      : marks_(static_cast<uint8_t*>(QTV_Malloc(count > 0 ? static_cast<uint64_t>(count) : 1))) {
    if (marks_ && count > 0) std::memset(marks_, 0, static_cast<size_t>(count));
  }
  ~VisitedMarks() { QTV_Free(marks_); }
  bool Valid() const { return marks_ != nullptr; }
  uint8_t& operator[](int32_t i) { return marks_[i]; }

 private:
  uint8_t* marks_;
};

}  // namespace

unsigned int QTV_ElementParser::Parse(QTV_Mesh* mesh, int startVertex) {
  mesh_ = mesh;
  Begin(startVertex);
  const int32_t vertexCount = mesh_->GetVertexCount();
  const int32_t polygonCount = mesh_->GetPolygonCount();
  if (startVertex < 0 || startVertex >= vertexCount) return 0;

  VisitedMarks vertexVisited(vertexCount);
  VisitedMarks polygonVisited(polygonCount);
  Frontier frontiers[2];
  if (!vertexVisited.Valid() || !polygonVisited.Valid() || !frontiers[0].Reserve(vertexCount) ||
      !frontiers[1].Reserve(vertexCount))
    return 0;

  // The walk reads the mesh through one validated pointer; the hooks leave it alone.
  const QTV_Mesh& m = *mesh_;
  const QTV_BucketTable& vertexPolygons = m.GetVertexPolygons();
  // Rows may be stale after a count change: vertices without a row have no
  // polygons, and indices outside the mesh are passed over.
  const int32_t rowCount = vertexPolygons.GetRowCount();

  Frontier* current = &frontiers[0];
  Frontier* next = &frontiers[1];
  current->Add(startVertex);
  unsigned int visited = 0;
  for (;;) {
    next->Clear();
    for (int32_t i = 0; i < current->Count(); ++i) {
      const int32_t v = (*current)[i];
      if (!vertexVisited[v]) {
        vertexVisited[v] = 1;
        ++visited;
        VisitVertex(v);
      }
      if (v >= rowCount) continue;
      const int32_t* row = vertexPolygons.GetRow(v);
      for (int32_t k = 1; k <= row[0]; ++k) {
        const int32_t p = row[k];
        if (p < 0 || p >= polygonCount || polygonVisited[p]) continue;
        polygonVisited[p] = 1;
        VisitPolygon(p);
        const int32_t corners = m.GetPolygonCornerCount(p);
        for (int32_t c = 0; c < corners; ++c) {
          const int32_t w = m.GetPolygonCornerVertex(p, c);
          if (w == v || w < 0 || w >= vertexCount || vertexVisited[w]) continue;
          if (!next->Add(w)) return visited;  // out of memory: the walk ends here
        }
      }
    }
    if (next->Count() == 0) break;
    Frontier* swap = current;
    current = next;
    next = swap;
  }
  return visited;
}
