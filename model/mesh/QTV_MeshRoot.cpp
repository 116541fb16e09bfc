#include "mesh/QTV_MeshRoot.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshParallel.h"
#include "mesh/QTV_MeshPages.h"
#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "base/QTV_Trace.h"

namespace {

// Calls f with the vertex of every corner of the polygon, in corner order.
template <class F>
inline void ForEachCornerVertex(const QTV_MeshRoot& root, int32_t polygon, F&& f) {
  QTV_CornerVertexView view;
  if (root.GetCornerVertexView(polygon, view)) {
    const int32_t* v = view.first;
    for (int32_t c = 0; c < view.count; ++c, v += view.stride) f(*v);
  } else {
    const int32_t corners = root.GetPolygonCornerCount(polygon);
    for (int32_t c = 0; c < corners; ++c) f(root.GetPolygonCornerVertex(polygon, c));
  }
}

// Calls f(p, v) with the vertex of every corner of polygons [first, end), in
// polygon and corner order, as ForEachCornerVertex gives them. The root of an
// unwelded mesh (whose corner views are its corner records) is walked through
// the records themselves: one call per polygon range instead of one per
// polygon, and the corner count held in a register.
template <class F>
inline void ForEachPolygonCorner(const QTV_MeshRoot& root, const QTV_Mesh* mesh, int32_t first, int32_t end, F&& f) {
  const QTV_MeshRoot* meshRoot = mesh;
  if (mesh && meshRoot == &root && !mesh->GetWeldContainer().IsWelded()) {
    for (int32_t p = first; p < end; ++p) {
      const QTV_Polygon& record = *mesh->GetPolygon(p);
      const QTV_PolygonCorner* corner = record.corners;
      if (!corner) continue;
      const int32_t n = record.cornerCount;
      for (int32_t c = 0; c < n; ++c) f(p, corner[c].vertex);
    }
    return;
  }
  for (int32_t p = first; p < end; ++p) ForEachCornerVertex(root, p, [&f, p](int32_t v) { f(p, v); });
}

// Copies `count` elements of three floats in ranges on the worker threads:
// a fresh target's pages are first touched by several threads at once.
void CopyElements3(float* target, const float* source, int32_t count) {
  if (count > 0) QTV_MeshTakePages(target, static_cast<size_t>(count) * 3 * sizeof(float));
  QTV_MeshParallelFor(count, "CopyElements", [target, source](int32_t first, int32_t end) {
    std::memcpy(target + 3 * static_cast<int64_t>(first), source + 3 * static_cast<int64_t>(first),
                static_cast<size_t>(end - first) * 3 * sizeof(float));
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// QTV_IntRun

QTV_IntRun& QTV_IntRun::operator=(QTV_IntRun&& other) noexcept {
  if (this != &other) {
    QTV_Free(data_);
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  return *this;
}

QTV_IntRun::~QTV_IntRun() { QTV_Free(data_); }

void QTV_IntRun::Reserve(size_t n) {
  if (n <= capacity_) return;
  auto* block = static_cast<int32_t*>(QTV_Malloc(static_cast<uint64_t>(n) * sizeof(int32_t)));
  if (!block) QTV_ThrowError("Cannot allocate a list of %llu entries", static_cast<unsigned long long>(n));
  if (size_ > 0) std::memcpy(block, data_, size_ * sizeof(int32_t));
  QTV_Free(data_);
  data_ = block;
  capacity_ = n;
}

void QTV_IntRun::Grow(size_t n) {
  const size_t least = size_ + n;
  Reserve(least > 2 * capacity_ ? least : 2 * capacity_);
}

QTV_MeshRoot::QTV_MeshRoot() = default;

QTV_MeshRoot::~QTV_MeshRoot() = default;

// ---------------------------------------------------------------------------
// Materials: the material list belongs to the mesh's material container; a
// root made from a mesh (a subdivided copy) answers with that mesh's list.

int32_t QTV_MeshRoot::GetMaterialCount() { return mesh_ ? mesh_->GetMaterialContainer().GetMaterialListCount() : 0; }

QTV_SafePtr<QTV_Material> QTV_MeshRoot::GetMaterial(int32_t index) {
  if (!mesh_ || index < 0 || index >= GetMaterialCount()) return QTV_SafePtr<QTV_Material>();
  return QTV_SafePtr<QTV_Material>(mesh_->GetMaterialContainer().GetMaterialAt(index));
}

// ---------------------------------------------------------------------------
// Normals

void QTV_MeshRoot::CalculatePolygonNormal(int32_t polygon) {
  // One call for the polygon's corners where the derived mesh has a view of
  // them (the hot normal passes run this for every polygon a drag moves).
  QTV_CornerVertexView view;
  if (GetCornerVertexView(polygon, view)) {
    const int32_t* first = view.first;
    const int32_t stride = view.stride;
    ComputePolygonNormal(polygon, view.count, [first, stride](int32_t corner) { return first[corner * stride]; });
    return;
  }
  ComputePolygonNormal(polygon, GetPolygonCornerCount(polygon),
                       [this, polygon](int32_t corner) { return GetPolygonCornerVertex(polygon, corner); });
}

// The root's polygon normal of every polygon `polygonAt(i)` names for i in
// [0, count), as CalculatePolygonNormal computes it: the corners of the
// mesh's own unwelded root are read from its records (the view the slot
// asks for, without the call), other roots' through their view or per corner.
template <class PolygonAt>
void QTV_MeshRoot::ComputeRootPolygonNormals(int32_t count, PolygonAt&& polygonAt) {
  const int32_t polygons = std::min(polygonCount_, polygonNormals_.GetCount());
  const float* positions = displayedPositions_.GetData();
  const int32_t vertices = displayedPositions_.GetCount();
  float* normals = polygonNormals_.GetData();
  const QTV_MeshRoot* meshRoot = mesh_;
  if (mesh_ && meshRoot == this && !mesh_->GetWeldContainer().IsWelded()) {
    const QTV_Mesh* mesh = mesh_;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t polygon = polygonAt(i);
      if (static_cast<uint32_t>(polygon) >= static_cast<uint32_t>(polygons)) continue;
      const QTV_Polygon& record = *mesh->GetPolygon(polygon);
      const QTV_PolygonCorner* corner = record.corners;
      const auto cornerVertex = [corner](int32_t c) { return corner[c].vertex; };
      float* normal = normals + 3 * static_cast<int64_t>(polygon);
      const int32_t corners = corner ? record.cornerCount : 0;
      // Quads and triangles, most of the polygons, with their corner count
      // known here: the same operations with the fan's loop unrolled.
      if (corners == 4)
        QTV_FanNormal(positions, vertices, 4, cornerVertex, normal);
      else if (corners == 3)
        QTV_FanNormal(positions, vertices, 3, cornerVertex, normal);
      else
        QTV_FanNormal(positions, vertices, corners, cornerVertex, normal);
    }
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const int32_t polygon = polygonAt(i);
    if (static_cast<uint32_t>(polygon) >= static_cast<uint32_t>(polygons)) continue;
    float* normal = normals + 3 * static_cast<int64_t>(polygon);
    QTV_CornerVertexView view;
    if (GetCornerVertexView(polygon, view)) {
      const int32_t* corner = view.first;
      const int32_t stride = view.stride;
      QTV_FanNormal(positions, vertices, view.count, [corner, stride](int32_t c) { return corner[c * stride]; },
                    normal);
    } else {
      QTV_FanNormal(positions, vertices, GetPolygonCornerCount(polygon),
                    [this, polygon](int32_t c) { return GetPolygonCornerVertex(polygon, c); }, normal);
    }
  }
}

void QTV_MeshRoot::CalculateRootPolygonNormals(int32_t first, int32_t end) {
  if (first < 0) first = 0;
  if (end <= first) return;
  ComputeRootPolygonNormals(end - first, [first](int32_t i) { return first + i; });
}

void QTV_MeshRoot::CalculateRootPolygonNormals(const int32_t* polygons, int32_t count) {
  ComputeRootPolygonNormals(count, [polygons](int32_t i) { return polygons[i]; });
}

void QTV_MeshRoot::ComputeVertexNormal(int32_t vertex) {
  float n[3] = {0.0f, 0.0f, 0.0f};
  const float* polygonNormals = polygonNormals_.GetData();
  const int32_t polygons = polygonNormals_.GetCount();
  if (vertex < vertexPolygons_.GetRowCount()) {
    const int32_t* row = vertexPolygons_.GetRow(vertex);
    for (int32_t i = 1; i <= row[0]; ++i) {
      const int32_t p = row[i];
      if (static_cast<uint32_t>(p) >= static_cast<uint32_t>(polygons)) continue;
      const float* pn = polygonNormals + 3 * static_cast<int64_t>(p);
      n[0] += pn[0];
      n[1] += pn[1];
      n[2] += pn[2];
    }
  }
  QTV_NormalizeApprox(n);
  float* normal = vertexNormals_[vertex];
  normal[0] = n[0];
  normal[1] = n[1];
  normal[2] = n[2];
}

void QTV_MeshRoot::CalculateVertexNormal(int32_t vertex) { ComputeVertexNormal(vertex); }

void QTV_MeshRoot::SaveSmoothVertexNormals() {
  smoothNormalsWanted_ = false;
  const int32_t count = vertexNormals_.GetCount();
  if (smoothVertexNormals_.GetCount() != count) smoothVertexNormals_.SetCount(count, false, false);
  CopyElements3(smoothVertexNormals_.GetData(), vertexNormals_.GetData(), count);
}

void QTV_MeshRoot::SaveSmoothVertexNormalsWhenAsked() {
  smoothVertexNormals_.SetCount(0, true, true);
  smoothNormalsWanted_ = true;
}

void QTV_MeshRoot::MakeWantedSmoothVertexNormals() { SaveSmoothVertexNormals(); }

// ---------------------------------------------------------------------------
// Counts

void QTV_MeshRoot::CopyBaseToDisplayedPositions() {
  const int32_t count = basePositions_.GetCount();
  if (displayedPositions_.GetCount() != count) displayedPositions_.SetCount(count, false, false);
  CopyElements3(displayedPositions_.GetData(), basePositions_.GetData(), count);
}

void QTV_MeshRoot::AfterRawBuild() { CopyBaseToDisplayedPositions(); }

void QTV_MeshRoot::SetVertexCount(int32_t count) {
  if (count < 0) count = 0;
  basePositions_.SetCount(count, true, true);
  displayedPositions_.SetCount(count, true, true);
  vertexNormals_.SetCount(count, true, true);
  vertexOffsets_.SetCount(0, true, true);
  smoothVertexNormals_.SetCount(0, true, true);
  smoothNormalsWanted_ = false;
  neighborsWanted_.store(false, std::memory_order_release);
}

void QTV_MeshRoot::SetTextureVertexCount(int32_t count) { textureVertices_.SetCount(count < 0 ? 0 : count, true, true); }

void QTV_MeshRoot::SetPolygonCount(int32_t count) {
  if (count < 0) count = 0;
  polygonNormals_.SetCount(count, true, true);
  polygonCount_ = count;
  neighborsWanted_.store(false, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Adjacency. Both builders walk the same data in their counting and filling
// passes. Corners naming no vertex of the mesh (-1 or out of range) are
// passed over, so that a polygon with bad corners cannot reach outside the rows.

void QTV_MeshRoot::BuildVertexPolygons() {
  QTV_TRACE("QTV_MeshRoot::BuildVertexPolygons", 1);
  if (GetVertexCount() <= 0) {
    vertexPolygons_.AllocateRows(0, 0);
    return;
  }
  if (!BuildVertexPolygonsBySlices()) BuildVertexPolygonsShared();
}

// The polygons in consecutive slices, each slice on one worker at a time:
//   1. a slice finds the span of vertex indices its corners name and, while
//      the spans of all slices together stay within a bound, counts its
//      corners per vertex of its span in counts of its own;
//   2. blocks of vertices lay their rows out and turn every slice's count of a
//      vertex into the place, in the storage, of that slice's first polygon in
//      the vertex's row (the slices in order);
//   3. each slice writes its polygons, in order, at its places, moving them on.
// A row then holds the polygons of the first slice, then those of the next,
// each slice's in ascending order: the rows of one walk over the polygons, with
// no shared counter and no sorting. All slices are dealt to all workers.
bool QTV_MeshRoot::BuildVertexPolygonsBySlices() {
  const int32_t vertices = GetVertexCount();
  const int32_t polygons = polygonCount_ > 0 ? polygonCount_ : 0;
  // A few slices per worker, so that a worker that starts late leaves its
  // share to the others; one slice for a mesh the calling thread builds alone.
  const int32_t threads = QTV_CruncherSlotsInScope();
  constexpr int32_t kSlicesPerThread = 4;
  constexpr int32_t kLeastSlice = kMeshParallelMinimum / 4;
  int32_t slices = 1;
  if (polygons >= kMeshParallelMinimum) {
    slices = kSlicesPerThread * (threads > 0 ? threads : 1);
    if (slices > polygons / kLeastSlice) slices = polygons / kLeastSlice;
    if (slices < 1) slices = 1;
  }
  const int64_t perSlice = (static_cast<int64_t>(polygons) + slices - 1) / slices;
  auto sliceFirst = [&](int32_t slice) {
    const int64_t first = perSlice * slice;
    return static_cast<int32_t>(first < polygons ? first : polygons);
  };
  // Slice r counts the vertices lo..hi (none when hi < lo) in counts[r].
  struct Slice {
    int32_t lo = 0;
    int32_t hi = -1;
    int32_t* counts = nullptr;
  };
  struct SlicesOwner {
    std::vector<Slice> list;
    ~SlicesOwner() {
      for (Slice& slice : list) QTV_Free(slice.counts);
    }
  } owner;
  owner.list.resize(static_cast<size_t>(slices));
  std::vector<Slice>& sliceList = owner.list;
  // The spans of all slices together: about the vertex count for a mesh whose
  // vertex indices follow its polygons, a multiple of it when they are
  // scattered. One slice's span is never more than the vertices.
  const int64_t spanBound = 2 * static_cast<int64_t>(vertices) + static_cast<int64_t>(slices) * 1024;
  std::atomic<int64_t> spans{0};
  std::atomic<bool> tooWide{false};
  QTV_ThreadCrunchDealt(slices, 1, "BuildVertexPolygons count", [&](int32_t firstSlice, int32_t endSlice) {
    for (int32_t r = firstSlice; r < endSlice; ++r) {
      Slice& slice = sliceList[static_cast<size_t>(r)];
      const int32_t first = sliceFirst(r), end = sliceFirst(r + 1);
      int32_t lo = vertices, hi = -1;
      auto widen = [&lo, &hi, vertices](int32_t, int32_t v) {
        if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(vertices)) return;
        lo = v < lo ? v : lo;
        hi = v > hi ? v : hi;
      };
      // Counts for the vertices lo..hi, the span reckoned against the bound;
      // false when the spans grow too wide.
      auto takeCounts = [&]() {
        const int64_t span = static_cast<int64_t>(hi) - lo + 1;
        if (slices > 1 && (tooWide.load(std::memory_order_relaxed) ||
                          spans.fetch_add(span, std::memory_order_relaxed) + span > spanBound)) {
          tooWide.store(true, std::memory_order_relaxed);
          return false;
        }
        int32_t* counts = static_cast<int32_t*>(QTV_Calloc(static_cast<uint64_t>(span) * sizeof(int32_t)));
        if (!counts)
          QTV_ThrowError("Cannot allocate %lld counts for the vertex-polygon rows", static_cast<long long>(span));
        slice.lo = lo;
        slice.hi = hi;
        slice.counts = counts;
        return true;
      };
      // First a guess of the span, from the slice's first and last polygons
      // widened by an eighth: where vertex indices follow the polygons, as in
      // most meshes, every corner falls inside it and the corners are walked
      // once, counting. Counts at its edges may stay 0; the rows are the same.
      if (end > first) {
        ForEachPolygonCorner(*this, mesh_, first, first + 1, widen);
        ForEachPolygonCorner(*this, mesh_, end - 1, end, widen);
      }
      if (hi >= lo) {
        const int32_t slack = (hi - lo) / 8 + 64;
        lo = lo > slack ? lo - slack : 0;
        hi = hi < vertices - 1 - slack ? hi + slack : vertices - 1;
        if (!takeCounts()) continue;
        int32_t* counts = slice.counts;
        const uint32_t width = static_cast<uint32_t>(hi - lo);
        const int32_t from = lo;
        bool outside = false;
        ForEachPolygonCorner(*this, mesh_, first, end, [counts, from, width, vertices, &outside](int32_t, int32_t v) {
          if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(vertices)) return;
          const uint32_t at = static_cast<uint32_t>(v - from);
          if (at <= width)
            ++counts[at];
          else
            outside = true;
        });
        if (!outside) continue;
        // A corner outside the guess: the exact span, counted again.
        spans.fetch_sub(static_cast<int64_t>(width) + 1, std::memory_order_relaxed);
        QTV_Free(slice.counts);
        slice = Slice{};
      }
      lo = vertices;
      hi = -1;
      ForEachPolygonCorner(*this, mesh_, first, end, widen);
      if (hi < lo) continue;
      if (!takeCounts()) continue;
      int32_t* counts = slice.counts;
      ForEachPolygonCorner(*this, mesh_, first, end, [counts, lo, vertices](int32_t, int32_t v) {
        if (static_cast<uint32_t>(v) < static_cast<uint32_t>(vertices)) ++counts[v - lo];
      });
    }
  });
  if (tooWide.load()) return false;

  // Blocks of vertices: each sums its rows' sizes from the slices whose spans
  // meet it, then, from the sum of the blocks before it, places its rows and
  // turns the counts into places. Blocks small enough to meet few slices.
  constexpr int32_t kBlock = 16384;
  const int32_t blocks = static_cast<int32_t>((static_cast<int64_t>(vertices) + kBlock - 1) / kBlock);
  std::vector<std::vector<int32_t>> meeting(static_cast<size_t>(blocks));
  for (int32_t r = 0; r < slices; ++r) {
    const Slice& slice = sliceList[static_cast<size_t>(r)];
    if (slice.hi < slice.lo) continue;
    for (int32_t b = slice.lo / kBlock; b <= slice.hi / kBlock; ++b) meeting[static_cast<size_t>(b)].push_back(r);
  }
  auto blockEnd = [vertices, blocks](int32_t b) { return b + 1 == blocks ? vertices : (b + 1) * kBlock; };
  std::vector<int64_t> blockStart(static_cast<size_t>(blocks) + 1, 0);
  QTV_ThreadCrunchDealt(blocks, 1, "BuildVertexPolygons sizes", [&](int32_t firstBlock, int32_t endBlock) {
    for (int32_t b = firstBlock; b < endBlock; ++b) {
      const int32_t first = b * kBlock, end = blockEnd(b);
      int64_t total = end - first;
      for (int32_t r : meeting[static_cast<size_t>(b)]) {
        const Slice& slice = sliceList[static_cast<size_t>(r)];
        const int32_t from = slice.lo > first ? slice.lo : first;
        const int32_t to = slice.hi + 1 < end ? slice.hi + 1 : end;
        int64_t sum = 0;
        for (int32_t v = from; v < to; ++v) sum += slice.counts[v - slice.lo];
        total += sum;
      }
      blockStart[static_cast<size_t>(b) + 1] = total;
    }
  });
  for (int32_t b = 0; b < blocks; ++b) blockStart[static_cast<size_t>(b) + 1] += blockStart[static_cast<size_t>(b)];
  const int64_t storageSize = blockStart[static_cast<size_t>(blocks)];
  if (storageSize > INT32_MAX)
    QTV_ThrowError("Too many polygon corners for the vertex-polygon rows (%lld)", static_cast<long long>(storageSize));
  int32_t* storage = vertexPolygons_.AllocateRows(vertices, static_cast<int32_t>(storageSize));
  QTV_MeshTakePages(storage, static_cast<size_t>(storageSize) * sizeof(int32_t));
  // Per block, in a list of the block's own: the rows' sizes summed slice by
  // slice, then the rows placed in order (each list entry becoming the place
  // of the row's next polygon), then each slice's counts, slices in order,
  // turned into its places, moving the rows' next places on: loops over
  // plain arrays, with no test per vertex and slice.
  QTV_ThreadCrunchDealt(blocks, 1, "BuildVertexPolygons layout", [&](int32_t firstBlock, int32_t endBlock) {
    std::vector<int32_t> next(static_cast<size_t>(kBlock));
    for (int32_t b = firstBlock; b < endBlock; ++b) {
      const std::vector<int32_t>& meets = meeting[static_cast<size_t>(b)];
      const int32_t first = b * kBlock, end = blockEnd(b);
      int32_t* rows = next.data() - first;  // rows[v] for v in [first, end)
      std::fill(next.begin(), next.begin() + (end - first), 0);
      for (int32_t r : meets) {
        const Slice& slice = sliceList[static_cast<size_t>(r)];
        const int32_t from = slice.lo > first ? slice.lo : first;
        const int32_t to = slice.hi + 1 < end ? slice.hi + 1 : end;
        const int32_t* counts = slice.counts - slice.lo;
        for (int32_t v = from; v < to; ++v) rows[v] += counts[v];
      }
      int64_t at = blockStart[static_cast<size_t>(b)];
      for (int32_t v = first; v < end; ++v) {
        vertexPolygons_.PlaceRow(v, static_cast<int32_t>(at));
        const int32_t n = rows[v];
        storage[at] = n;
        rows[v] = static_cast<int32_t>(at + 1);
        at += 1 + static_cast<int64_t>(n);
      }
      for (int32_t r : meets) {
        const Slice& slice = sliceList[static_cast<size_t>(r)];
        const int32_t from = slice.lo > first ? slice.lo : first;
        const int32_t to = slice.hi + 1 < end ? slice.hi + 1 : end;
        int32_t* counts = slice.counts - slice.lo;
        for (int32_t v = from; v < to; ++v) {
          const int32_t own = counts[v];
          counts[v] = rows[v];
          rows[v] += own;
        }
      }
    }
  });
  QTV_ThreadCrunchDealt(slices, 1, "BuildVertexPolygons fill", [&](int32_t firstSlice, int32_t endSlice) {
    for (int32_t r = firstSlice; r < endSlice; ++r) {
      const Slice& slice = sliceList[static_cast<size_t>(r)];
      if (slice.hi < slice.lo) continue;
      int32_t* places = slice.counts;
      const int32_t lo = slice.lo;
      ForEachPolygonCorner(*this, mesh_, sliceFirst(r), sliceFirst(r + 1),
                           [storage, places, lo, vertices](int32_t p, int32_t v) {
                             if (static_cast<uint32_t>(v) < static_cast<uint32_t>(vertices))
                               storage[places[v - lo]++] = p;
                           });
    }
  });
  return true;
}

// In three passes on the worker threads, as one walk over the polygons in
// order would fill the rows: count the corners per vertex, scatter every
// corner's polygon into its vertex's row (in any order), then put each row
// in ascending order.
void QTV_MeshRoot::BuildVertexPolygonsShared() {
  const int32_t vertices = GetVertexCount();
  const int32_t polygons = polygonCount_;
  // Corners per vertex, then the scatter cursors.
  auto* counts = static_cast<int32_t*>(QTV_Calloc(static_cast<uint64_t>(vertices) * sizeof(int32_t)));
  if (!counts) QTV_ThrowError("Cannot allocate %d counts for the vertex-polygon rows", vertices);
  struct CountsOwner {
    int32_t* block;
    ~CountsOwner() { QTV_Free(block); }
  } countsOwner{counts};
  QTV_MeshParallelFor(polygons, "BuildVertexPolygons count", [&](int32_t first, int32_t end) {
    ForEachPolygonCorner(*this, mesh_, first, end, [counts, vertices](int32_t, int32_t v) {
      if (static_cast<uint32_t>(v) < static_cast<uint32_t>(vertices))
        std::atomic_ref<int32_t>(counts[v]).fetch_add(1, std::memory_order_relaxed);
    });
  });
  // Each row is its count followed by its polygons, laid out in blocks of
  // vertices on the worker threads.
  QTV_MeshParallelLayout(
      vertices, "BuildVertexPolygons layout", [&](int32_t v) { return int64_t(counts[v]) + 1; },
      [&](int64_t storage) {
        if (storage > INT32_MAX)
          QTV_ThrowError("Too many polygon corners for the vertex-polygon rows (%lld)", static_cast<long long>(storage));
        vertexPolygons_.AllocateRows(vertices, static_cast<int32_t>(storage));
      },
      [&](int32_t v, int64_t offset) {
        vertexPolygons_.PlaceRow(v, static_cast<int32_t>(offset));
        counts[v] = 0;
      });
  QTV_MeshParallelFor(polygons, "BuildVertexPolygons scatter", [&](int32_t first, int32_t end) {
    ForEachPolygonCorner(*this, mesh_, first, end, [&](int32_t p, int32_t v) {
      if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(vertices)) return;
      const int32_t slot = std::atomic_ref<int32_t>(counts[v]).fetch_add(1, std::memory_order_relaxed);
      vertexPolygons_.RowToFill(v)[1 + slot] = p;
    });
  });
  QTV_MeshParallelFor(vertices, "BuildVertexPolygons rows", [&](int32_t first, int32_t end) {
    for (int32_t v = first; v < end; ++v) {
      int32_t* row = vertexPolygons_.RowToFill(v);
      const int32_t n = counts[v];
      row[0] = n;
      QTV_MeshSortRun(row + 1, row + 1 + n, 16);
    }
  });
}

namespace {

// Held while wanted neighbour rows are made (any mesh: they are rare).
std::mutex& NeighbourRowsLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

void QTV_MeshRoot::BuildVertexNeighborsWhenAsked() {
  std::lock_guard<std::mutex> guard(NeighbourRowsLock());
  vertexNeighbors_.AllocateRows(0, 0);  // no rows: both arrays given back
  neighborsWanted_.store(true, std::memory_order_release);
}

void QTV_MeshRoot::MakeWantedVertexNeighbors() const {
  std::lock_guard<std::mutex> guard(NeighbourRowsLock());
  if (!neighborsWanted_.load(std::memory_order_acquire)) return;  // another thread made them meanwhile
  // The rows are a cache of the polygons' corners: making them from a
  // question leaves the mesh as it was. Roots live inside their mesh, never
  // in const storage.
  const_cast<QTV_MeshRoot*>(this)->FillVertexNeighbors(nullptr);
  neighborsWanted_.store(false, std::memory_order_release);
}

void QTV_MeshRoot::BuildVertexNeighbors(VertexVisitor* visitor) {
  neighborsWanted_.store(false, std::memory_order_release);
  FillVertexNeighbors(visitor);
}

void QTV_MeshRoot::FillVertexNeighbors(VertexVisitor* visitor) {
  QTV_TRACE("QTV_MeshRoot::BuildVertexNeighbors", 1);
  const int32_t vertices = GetVertexCount();
  const int32_t rows = vertexPolygons_.GetRowCount() < vertices ? vertexPolygons_.GetRowCount() : vertices;
  const int32_t polygons = polygonCount_;

  // Appends the neighbours of vertex k to `out`, once each, in order of
  // first appearance, in one walk over its polygons; `out` from `start` on
  // is the row so far. Most vertices have a handful: they are told apart by
  // a look through those found so far. Once a vertex has more than
  // kLookThrough, the walk goes on with `stamps`, one word per vertex, taken
  // on first need and zeroed by the allocator (so only the pages around such
  // vertices are ever touched): w is met in this row when its word equals
  // `stamp`. Either way the list is the same.
  constexpr size_t kLookThrough = 48;
  struct Scratch {
    std::vector<int32_t> visitA, visitB;  // the visitor's
    uint32_t* stamps = nullptr;
    uint32_t stamp = 0;
    ~Scratch() { QTV_Free(stamps); }
  };
  // With a visitor, the corners its walk gave are gone through instead.
  auto collect = [&](int32_t k, Scratch& scratch, QTV_IntRun& out) {
    const size_t start = out.Size();
    bool stamped = false;
    // Past kLookThrough, the marks take over (rare: kept out of the walk's
    // own loop so that the common look-through is compiled into it).
    auto startStamps = [&](int32_t w) __attribute__((noinline)) {
      const int32_t* seen = out.Data() + start;
      const size_t found = out.Size() - start;
      if (!scratch.stamps) {
        scratch.stamps = static_cast<uint32_t*>(QTV_Calloc(static_cast<uint64_t>(vertices) * sizeof(uint32_t)));
        if (!scratch.stamps) QTV_ThrowError("Cannot allocate %d vertex marks for the neighbour rows", vertices);
      }
      const uint32_t stamp = ++scratch.stamp;
      scratch.stamps[k] = stamp;
      for (size_t i = 0; i < found; ++i) scratch.stamps[seen[i]] = stamp;
      scratch.stamps[w] = stamp;
      stamped = true;
    };
    auto meet = [&](int32_t w) __attribute__((always_inline)) {
      if (static_cast<uint32_t>(w) >= static_cast<uint32_t>(vertices) || w == k) return;
      if (stamped) {
        if (scratch.stamps[w] == scratch.stamp) return;
        scratch.stamps[w] = scratch.stamp;
      } else {
        const int32_t* seen = out.Data() + start;
        const size_t found = out.Size() - start;
        for (size_t i = 0; i < found; ++i)
          if (seen[i] == w) return;
        if (found == kLookThrough) startStamps(w);
      }
      out.Add(w);
    };
    if (visitor) {
      // The visitor appends to the rows themselves; corners it has not kept
      // once each are taken back out and met one by one.
      if (visitor->Visit(k, out, scratch.visitB)) return;
      std::vector<int32_t>& corners = scratch.visitA;
      corners.assign(out.Data() + start, out.Data() + out.Size());
      out.Truncate(start);
      for (int32_t w : corners) meet(w);
      return;
    }
    const int32_t* row = vertexPolygons_.GetRow(k);
    for (int32_t i = 1; i <= row[0]; ++i) {
      const int32_t p = row[i];
      if (static_cast<uint32_t>(p) >= static_cast<uint32_t>(polygons)) continue;
      ForEachCornerVertex(*this, p, meet);
    }
  };
  // One walk over the rows in ranges on the worker threads, each range with
  // scratch of its own: a range keeps its rows as they will lie in the table
  // (each row's count, then its neighbours). The rows are then laid out in
  // row order, the vertices past the polygon rows with none, and each
  // range's rows copied into place.
  struct Range {
    int32_t first = 0;
    int32_t end = 0;
    QTV_IntRun lists;
    int64_t offset = 0;
  };
  std::vector<Range> ranges;
  std::mutex rangesLock;
  // The ranges take their scratch from a pool and put it back, so that the
  // vertex marks are had once per thread at most, not once per range.
  std::vector<std::unique_ptr<Scratch>> scratchPool;
  std::mutex scratchLock;
  QTV_MeshParallelFor(rows, "BuildVertexNeighbors", [&](int32_t first, int32_t end) {
    std::unique_ptr<Scratch> owned;
    {
      std::lock_guard<std::mutex> guard(scratchLock);
      if (!scratchPool.empty()) {
        owned = std::move(scratchPool.back());
        scratchPool.pop_back();
      }
    }
    if (!owned) owned = std::make_unique<Scratch>();
    Scratch& scratch = *owned;
    Range range;
    range.first = first;
    range.end = end;
    // Room for two neighbours per polygon of a vertex: what a vertex of
    // triangles or quads needs at most, so that the lists are written once
    // and not moved as they grow (pages reserved beyond are never touched).
    // A visitor asks room for all the corners of a vertex's polygons before
    // it keeps its neighbours of them (four a quad): the range's last
    // vertices would find too little and move the whole list, so a stretch
    // of kVisitorRoom entries more is reserved.
    constexpr size_t kVisitorRoom = 1024;
    size_t room = visitor ? kVisitorRoom : 0;
    for (int32_t k = first; k < end; ++k) room += 1 + 2 * static_cast<size_t>(vertexPolygons_.GetRow(k)[0]);
    range.lists.Reserve(room);
    for (int32_t k = first; k < end; ++k) {
      const size_t at = range.lists.Size();
      range.lists.Add(0);  // the row's count, written below
      collect(k, scratch, range.lists);
      range.lists[at] = static_cast<int32_t>(range.lists.Size() - at - 1);
    }
    {
      std::lock_guard<std::mutex> guard(scratchLock);
      scratchPool.push_back(std::move(owned));
    }
    std::lock_guard<std::mutex> guard(rangesLock);
    ranges.push_back(std::move(range));
  });
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
  int64_t total = 0;
  for (Range& range : ranges) {
    range.offset = total;
    total += static_cast<int64_t>(range.lists.Size());
  }
  const int64_t tail = total;
  total += vertices - rows;
  if (total > 0x7fffffff) QTV_ThrowError("The neighbour rows need %lld entries, too many", static_cast<long long>(total));
  int32_t* storage = vertexNeighbors_.AllocateRows(vertices, static_cast<int32_t>(total));
  QTV_MeshTakePages(storage, static_cast<size_t>(total) * sizeof(int32_t));
  QTV_ThreadCrunchDealt(static_cast<int32_t>(ranges.size()), 1, "BuildVertexNeighbors place",
                        [&](int32_t first, int32_t end) {
                          for (int32_t r = first; r < end; ++r) {
                            const Range& range = ranges[static_cast<size_t>(r)];
                            if (!range.lists.Empty())
                              std::memcpy(storage + range.offset, range.lists.Data(),
                                          range.lists.Size() * sizeof(int32_t));
                            int64_t at = range.offset;
                            for (int32_t k = range.first; k < range.end; ++k) {
                              vertexNeighbors_.PlaceRow(k, static_cast<int32_t>(at));
                              at += 1 + static_cast<int64_t>(range.lists[static_cast<size_t>(at - range.offset)]);
                            }
                          }
                        });
  for (int32_t k = rows; k < vertices; ++k) {
    const int64_t at = tail + (k - rows);
    storage[at] = 0;
    vertexNeighbors_.PlaceRow(k, static_cast<int32_t>(at));
  }
}

// ---------------------------------------------------------------------------
// Mark channels

void QTV_MeshRoot::NewMarkPass(int32_t channel) {
  lock_.Lock();
  try {
    vertexMarks_[channel].BeginPass(GetVertexCount());
    polygonMarks_[channel].BeginPass(polygonCount_);
  } catch (...) {
    lock_.Unlock();
    throw;
  }
  lock_.Unlock();
}

void QTV_MeshRoot::MarkVertex(int32_t channel, int32_t vertex) {
  lock_.Lock();
  vertexMarks_[channel].Mark(vertex);
  lock_.Unlock();
}

void QTV_MeshRoot::UnmarkVertex(int32_t channel, int32_t vertex) {
  lock_.Lock();
  vertexMarks_[channel].Unmark(vertex);
  lock_.Unlock();
}

int32_t QTV_MeshRoot::GetVertexMarkCount(int32_t channel) {
  lock_.Lock();
  const int32_t count = vertexMarks_[channel].Count();
  lock_.Unlock();
  return count;
}

bool QTV_MeshRoot::IsVertexMarked(int32_t channel, int32_t vertex) {
  lock_.Lock();
  const bool marked = vertexMarks_[channel].IsMarked(vertex);
  lock_.Unlock();
  return marked;
}

void QTV_MeshRoot::MarkPolygon(int32_t channel, int32_t polygon) {
  lock_.Lock();
  polygonMarks_[channel].Mark(polygon);
  lock_.Unlock();
}

void QTV_MeshRoot::UnmarkPolygon(int32_t channel, int32_t polygon) {
  lock_.Lock();
  polygonMarks_[channel].Unmark(polygon);
  lock_.Unlock();
}

bool QTV_MeshRoot::IsPolygonMarked(int32_t channel, int32_t polygon) {
  lock_.Lock();
  const bool marked = polygonMarks_[channel].IsMarked(polygon);
  lock_.Unlock();
  return marked;
}

void QTV_MeshRoot::MarkVertices(int32_t channel, const int32_t* vertices, int32_t count, int32_t stride) {
  lock_.Lock();
  QTV_GenerationMarks& marks = vertexMarks_[channel];
  for (int64_t i = 0; i < count; ++i) marks.Mark(vertices[i * stride]);
  lock_.Unlock();
}

void QTV_MeshRoot::GetVertexMarks(int32_t channel, const int32_t* vertices, int32_t count, uint8_t* marked) {
  lock_.Lock();
  const QTV_GenerationMarks& marks = vertexMarks_[channel];
  for (int64_t i = 0; i < count; ++i) marked[i] = marks.IsMarked(vertices[i]) ? 1 : 0;
  lock_.Unlock();
}

void QTV_MeshRoot::MarkPolygons(int32_t channel, const int32_t* polygons, int32_t count, int32_t stride) {
  lock_.Lock();
  QTV_GenerationMarks& marks = polygonMarks_[channel];
  for (int64_t i = 0; i < count; ++i) marks.Mark(polygons[i * stride]);
  lock_.Unlock();
}
