#include "mesh/containers/QTV_MeshCalculateNormalsContainer.h"

#include <atomic>
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshParallel.h"
#include "mesh/QTV_MeshPages.h"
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
    QTV_MeshTakePages(mesh->GetVertexNormals().GetData(), static_cast<size_t>(vertexCount) * 3 * sizeof(float));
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

namespace {

// The hot pass's polygon marks, kept between calls: a deformer runs the pass
// at every motion step, and a fresh zeroed array for every polygon of the
// mesh cost more than the normals of a small selection. All clear between
// calls: the computing pass clears each mark it takes, so a call touches only
// the marks of its own polygons. One call at a time holds them; a call made
// meanwhile (another thread) takes a scratch array of its own.
struct HotPolygonMarks {
  std::mutex lock;
  std::vector<uint8_t> marks;
  bool dirty = false;  // a call began and did not finish: clear all first
};

HotPolygonMarks& SharedHotMarks() {
  static HotPolygonMarks* shared = new HotPolygonMarks;  // never destroyed: used until exit
  return *shared;
}

// Clear marks for `count` polygons: the shared ones while this call holds
// them, else a zeroed scratch array.
class HotMarks {
 public:
  explicit HotMarks(int32_t count) : shared_(SharedHotMarks()), held_(shared_.lock.try_lock()) {
    if (!held_) {
      scratch_.emplace(count, true, "the polygon-normal marks");
      data_ = scratch_->Data();
      return;
    }
    try {
      if (shared_.dirty) std::fill(shared_.marks.begin(), shared_.marks.end(), uint8_t{0});
      if (shared_.marks.size() < static_cast<size_t>(count)) shared_.marks.resize(static_cast<size_t>(count), 0);
    } catch (...) {
      shared_.lock.unlock();
      throw;
    }
    shared_.dirty = true;
    data_ = shared_.marks.data();
  }
  ~HotMarks() {
    if (held_) shared_.lock.unlock();
  }
  HotMarks(const HotMarks&) = delete;
  HotMarks& operator=(const HotMarks&) = delete;
  uint8_t* Data() { return data_; }
  // Every mark set was cleared again.
  void AllClear() {
    if (held_) shared_.dirty = false;
  }

 private:
  HotPolygonMarks& shared_;
  bool held_;
  std::optional<QTV_MeshScratch<uint8_t>> scratch_;
  uint8_t* data_ = nullptr;
};

}  // namespace

void QTV_MeshCalculateNormalsContainer::CalculateHotVertexNormals() {
  QTV_Mesh* mesh = GetMesh();
  if (!mesh) return;
  QTV_TRACE("QTV_MeshCalculateNormalsContainer::CalculateHotVertexNormals", 2);
  QTV_MeshHotSelectionContainer& selection = *mesh;
  const int32_t count = selection.GetSelectedVertexCount();
  if (count <= 0) return;
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  const int32_t rows = vertexPolygons.GetRowCount();
  const int32_t polygonCount =
      mesh->GetPolygonCount() < mesh->GetPolygonNormals().GetCount() ? mesh->GetPolygonCount() : mesh->GetPolygonNormals().GetCount();
  const int32_t vertexCount = mesh->GetVertexNormals().GetCount();
  // As in the visible-only passes: the selected vertices mark the polygons
  // around them, the marked polygons are computed once each in index order,
  // then the selected vertices' normals (each vertex listed once, so every
  // worker writes only its own vertices). The computing pass clears each
  // mark it takes (see HotMarks).
  HotMarks marked(polygonCount);
  uint8_t* const marks = marked.Data();
  std::atomic<int32_t> lowest(polygonCount), highest(-1);
  QTV_MeshParallelFor(count, "Calculate_Poly_Normals_ThreadFunc", [&](int32_t first, int32_t end) {
    int32_t low = polygonCount, high = -1;
    for (int32_t i = first; i < end; ++i) {
      const int32_t v = selection.GetSelectedVertex(i);
      if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(rows)) continue;
      const int32_t* row = vertexPolygons.GetRow(v);
      for (int32_t j = 1; j <= row[0]; ++j) {
        const int32_t p = row[j];
        if (static_cast<uint32_t>(p) >= static_cast<uint32_t>(polygonCount)) continue;
        std::atomic_ref<uint8_t>(marks[p]).store(1, std::memory_order_relaxed);
        if (p < low) low = p;
        if (p > high) high = p;
      }
    }
    for (int32_t seen = lowest.load(std::memory_order_relaxed);
         low < seen && !lowest.compare_exchange_weak(seen, low, std::memory_order_relaxed);) {
    }
    for (int32_t seen = highest.load(std::memory_order_relaxed);
         high > seen && !highest.compare_exchange_weak(seen, high, std::memory_order_relaxed);) {
    }
  });
  const int32_t low = lowest.load(), high = highest.load();
  if (high >= low)
    QTV_MeshParallelFor(high - low + 1, "Calculate_Poly_Normals_ThreadFunc", [mesh, marks, low](int32_t first, int32_t end) {
      for (int32_t p = low + first; p < low + end; ++p)
        if (marks[p]) {
          marks[p] = 0;
          mesh->CalculatePolygonNormal(p);
        }
    });
  marked.AllClear();
  QTV_MeshParallelFor(count, "Calculate_Vertex_Normals_ThreadFunc", [&](int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
      const int32_t v = selection.GetSelectedVertex(i);
      if (static_cast<uint32_t>(v) < static_cast<uint32_t>(vertexCount)) mesh->CalculateVertexNormal(v);
    }
  });
}
