// Visible lists, edge table, open-edge and seam marks of a mesh.
//
// The edge table is built in three passes so that the records of all rows lie
// in one block and the rows can be filled in parallel:
//   1. count, per smaller vertex, the polygon sides that may add a record;
//   2. scatter each side into its row (in any order), remembering its polygon
//      and corner;
//   3. per row: put the sides back in polygon and corner order, then run the
//      record rule in that order, compacting the row in place;
// and, when sides merged, the rows are packed into blocks of the records'
// own size.
// The result is the same as one pass over the polygons in index order: a
// row's records depend only on the sides that fall into that row.
#include "mesh/containers/QTV_MeshLookupsContainer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshParallel.h"
#include "mesh/QTV_MeshPages.h"
#include "spatial/QTV_PickTreesAhead.h"

namespace {

constexpr float kSameUVTolerance = 1e-8f;

template <class T>
T* AllocateArray(int64_t count, const char* what) {
  if (count <= 0) return nullptr;
  auto* block = static_cast<T*>(QTV_Malloc(static_cast<uint64_t>(count) * sizeof(T)));
  if (!block) QTV_ThrowError("Cannot allocate %s for %lld elements", what, static_cast<long long>(count));
  return block;
}

// Whether two texture vertices have the same coordinates within the tolerance;
// an index outside the texture vertices only matches itself.
bool SameUV(const float* uv, int32_t count, int32_t a, int32_t b) {
  if (a == b) return true;
  if (static_cast<uint32_t>(a) >= static_cast<uint32_t>(count) ||
      static_cast<uint32_t>(b) >= static_cast<uint32_t>(count))
    return false;
  const float* pa = uv + 2 * static_cast<int64_t>(a);
  const float* pb = uv + 2 * static_cast<int64_t>(b);
  return std::fabs(pa[0] - pb[0]) < kSameUVTolerance && std::fabs(pa[1] - pb[1]) < kSameUVTolerance;
}

// Runs body(block) for every block of [0, blocks) on the cruncher's threads.
template <class Body>
void ForEachBlock(int32_t blocks, const char* name, Body& body) {
  if (blocks == 1) {
    body(0);
    return;
  }
  QTV_ThreadCrunch(
      blocks,
      [](TThreadCruncherChunk* chunk) -> int {
        for (int32_t b = chunk->first; b < chunk->end; ++b) (*static_cast<Body*>(chunk->data))(b);
        return 0;
      },
      &body, name, 100);
}

// Sizes `list` to the indices of [0, count) that `hidden` does not name and
// fills it with them in ascending order; `error` is raised when a block
// meets more of them than it counted (the list is then left as written).
template <class Hidden>
void ListUnflagged(int32_t count, Hidden&& hidden, QTV_IndexList& list, const char* error) {
  if (count <= 0) return;
  constexpr int32_t kBlock = 65536;
  const int32_t blocks = static_cast<int32_t>((static_cast<int64_t>(count) + kBlock - 1) / kBlock);
  std::vector<int32_t> starts(static_cast<size_t>(blocks) + 1, 0);
  auto countBlock = [&](int32_t b) {
    const int32_t end = b + 1 == blocks ? count : (b + 1) * kBlock;
    int32_t n = 0;
    for (int32_t i = b * kBlock; i < end; ++i) n += !hidden(i);
    starts[static_cast<size_t>(b) + 1] = n;
  };
  ForEachBlock(blocks, "CountVisible", countBlock);
  for (int32_t b = 0; b < blocks; ++b) starts[static_cast<size_t>(b) + 1] += starts[static_cast<size_t>(b)];
  const int32_t total = starts[static_cast<size_t>(blocks)];
  if (total == 0) return;
  list.SetCount(total);
  int32_t* data = list.Data();
  QTV_MeshTakePages(data, static_cast<size_t>(total) * sizeof(int32_t));
  auto fillBlock = [&](int32_t b) {
    const int32_t end = b + 1 == blocks ? count : (b + 1) * kBlock;
    int32_t j = starts[static_cast<size_t>(b)];
    const int32_t last = starts[static_cast<size_t>(b) + 1];
    for (int32_t i = b * kBlock; i < end; ++i) {
      if (hidden(i)) continue;
      if (j >= last) QTV_ThrowError("%s", error);
      data[j++] = i;
    }
  };
  ForEachBlock(blocks, "ListVisible", fillBlock);
}

}  // namespace

// ---------------------------------------------------------------------------
// QTV_IndexList

QTV_IndexList::~QTV_IndexList() { QTV_Free(data_); }

void QTV_IndexList::SetCount(int32_t n) {
  if (n < 0) n = 0;
  if (n > capacity_) {
    auto* block = static_cast<int32_t*>(QTV_Malloc(static_cast<uint64_t>(n) * sizeof(int32_t)));
    if (!block) QTV_ThrowError("Cannot allocate an index list of %d entries", n);
    if (count_ > 0) std::memcpy(block, data_, static_cast<size_t>(count_) * sizeof(int32_t));
    QTV_Free(data_);
    data_ = block;
    capacity_ = n;
  }
  count_ = n;
}

// ---------------------------------------------------------------------------
// Container slots

QTV_MeshLookupsContainer::~QTV_MeshLookupsContainer() {
  FreeEdges();
  QTV_Free(viewVisibility_);
}

void QTV_MeshLookupsContainer::OnAfterRawBuild() {
  const bool keep = keepListsOnce_ && !ListsStale();
  keepListsOnce_ = false;
  if (!keep) InvalidateVisibleLists();
  // The table of the old polygons goes; the first question that needs one
  // builds it from these.
  FreeEdges();
}

void QTV_MeshLookupsContainer::OnSetVertexCount(int32_t, int32_t newCount) {
  InvalidateVisibleLists();
  if (newCount < 0) newCount = 0;
  if (newCount != viewVisibilityCount_) {
    uint8_t* block = AllocateArray<uint8_t>(newCount, "the view-visibility cache");
    QTV_Free(viewVisibility_);
    viewVisibility_ = block;
    viewVisibilityCount_ = newCount;
  }
  if (newCount > 0) std::memset(viewVisibility_, kViewUnknown, static_cast<size_t>(newCount));
}

void QTV_MeshLookupsContainer::OnSetPolygonCount(int32_t, int32_t) { InvalidateVisibleLists(); }

// ---------------------------------------------------------------------------
// Visible lists

void QTV_MeshLookupsContainer::InvalidateVisibleLists() {
  // The pick trees built ahead read the lists.
  QTV_PickTreesAhead::Stop();
  listsValid_ = false;
  visibleVertices_.Empty();
  visiblePolygons_.Empty();
}

bool QTV_MeshLookupsContainer::ListsStale() const {
  const QTV_Mesh* mesh = GetMesh();
  return !listsValid_ || visiblePolygons_.Count() > mesh->GetPolygonCount() ||
         visibleVertices_.Count() > mesh->GetVertexCount();
}

int32_t QTV_MeshLookupsContainer::GetVisibleVertexCount() {
  if (ListsStale()) BuildVisiblePolygons(false);
  return visibleVertices_.Count();
}

int32_t QTV_MeshLookupsContainer::GetVisibleVertexCountForRebuild() {
  const bool build = ListsStale();
  const int32_t count = GetVisibleVertexCount();
  keepListsOnce_ = build;
  return count;
}

int32_t QTV_MeshLookupsContainer::GetVisiblePolygonCount() {
  if (ListsStale()) BuildVisiblePolygons(false);
  return visiblePolygons_.Count();
}

const QTV_IndexList& QTV_MeshLookupsContainer::GetVisibleVertexList() {
  if (ListsStale()) BuildVisiblePolygons(false);
  return visibleVertices_;
}

void QTV_MeshLookupsContainer::BuildVisiblePolygons(bool all) {
  QTV_Mesh* mesh = GetMesh();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  listsValid_ = false;
  visibleVertices_.Empty();
  visiblePolygons_.Empty();
  // The flag arrays follow the counts; the smaller of the two bounds the walk.
  const int32_t polygons = std::min(mesh->GetPolygonCount(), flags.GetPolygonFlagCount());
  const int32_t vertices = std::min(mesh->GetVertexCount(), flags.GetVertexFlagCount());

  if (all) {
    visiblePolygons_.SetCount(mesh->GetPolygonCount());
    for (int32_t p = 0; p < visiblePolygons_.Count(); ++p) visiblePolygons_[p] = p;
    visibleVertices_.SetCount(mesh->GetVertexCount());
    for (int32_t v = 0; v < visibleVertices_.Count(); ++v) visibleVertices_[v] = v;
    for (int32_t v = 0; v < vertices; ++v) flags.ClearVertexFlag(v, eVertexFlag_Hidden);
    listsValid_ = true;
    return;
  }

  // The polygon flag words are read here first after a rebuild of a new
  // mesh, and written by the octree's build right after it on every worker:
  // fresh pages read first would map the system's shared page of zeros, and
  // each first write after would have to replace that mapping on every
  // thread of the process, far dearer than a first write. So their pages are
  // taken into use by a write here (every word kept; a page already in use
  // costs one compare-exchange).
  flags.TouchPolygonFlagPages(0, polygons);

  // Pass 1: a vertex is hidden unless one of its polygons is visible. The rows
  // are those of the last rebuild: a vertex added since has no polygon, and a
  // polygon dropped since does not count.
  const QTV_BucketTable& rows = mesh->GetVertexPolygons();
  const int32_t rowCount = rows.GetRowCount();
  QTV_MeshParallelFor(vertices, "BuildVisiblePolygons", [&](int32_t first, int32_t end) {
    for (int32_t v = first; v < end; ++v) {
      bool visible = false;
      if (v < rowCount) {
        const int32_t* row = rows.GetRow(v);
        for (int32_t k = 1; k <= row[0] && !visible; ++k) {
          const int32_t p = row[k];
          visible = p >= 0 && p < polygons && !flags.IsPolygonFlagSet(p, ePolygonFlag_Hidden);
        }
      }
      if (visible)
        flags.ClearVertexFlag(v, eVertexFlag_Hidden);
      else
        flags.SetVertexFlag(v, eVertexFlag_Hidden);
    }
  });

  // Pass 2: count, then fill, the polygons and then the vertices without
  // flag 1, in ascending order; both in blocks on the worker threads, each
  // block filling from the sum of the counts before it.
  ListUnflagged(polygons, [&flags](int32_t p) { return flags.IsPolygonFlagSet(p, ePolygonFlag_Hidden); },
                visiblePolygons_, "j is out of range in BuildVisiblePolygons");
  ListUnflagged(vertices, [&flags](int32_t v) { return flags.IsVertexFlagSet(v, eVertexFlag_Hidden); },
                visibleVertices_, "j is out of range in BuildVisiblePolygons (vertices)");
  listsValid_ = true;
}

// ---------------------------------------------------------------------------
// Edge table

void QTV_MeshLookupsContainer::FreeEdges() {
  for (void* block : {static_cast<void*>(edgeRowStarts_), static_cast<void*>(edgeKeys_),
                      static_cast<void*>(edgePolygon0_), static_cast<void*>(edgePolygon1_),
                      static_cast<void*>(edgeCorners_), static_cast<void*>(extraCornerRecords_),
                      static_cast<void*>(extraCorners_), static_cast<void*>(otherSideRecords_),
                      static_cast<void*>(otherSideTextures_)})
    QTV_Free(block);
  edgeRowStarts_ = nullptr;
  edgeKeys_ = edgePolygon0_ = edgePolygon1_ = nullptr;
  edgeCorners_ = nullptr;
  extraCornerRecords_ = otherSideRecords_ = nullptr;
  extraCorners_ = otherSideTextures_ = nullptr;
  extraCornerCount_ = otherSideCount_ = 0;
  edgeRowCount_ = 0;
  edgeRecordCount_ = 0;
  edgesBuilt_.store(false, std::memory_order_release);
}

namespace {
// One lazy build at a time, whichever mesh: builds are rare and brief.
std::mutex& EdgeTableBuildLock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

void QTV_MeshLookupsContainer::BuildDroppedEdgeTable() const {
  std::lock_guard<std::mutex> guard(EdgeTableBuildLock());
  if (edgesBuilt_.load(std::memory_order_acquire)) return;  // another thread built it meanwhile
  // The table is a cache of the mesh's polygons: filling it from a question
  // leaves the mesh as it was. Containers live inside their mesh, never in
  // const storage.
  const_cast<QTV_MeshLookupsContainer*>(this)->BuildPolygonEdges();
}

namespace {

// The texture vertices (u, t) of the smaller and the larger vertex of side c
// of polygon p (n corners) whose vertices are d and g.
inline void SideTextures(const QTV_Mesh* mesh, int32_t p, int32_t c, int32_t n, int32_t d, int32_t g, int32_t& u,
                         int32_t& t) {
  const int32_t l = mesh->GetPolygonCornerTextureVertex(p, c);
  const int32_t o = mesh->GetPolygonCornerTextureVertex(p, c + 1 == n ? 0 : c + 1);
  u = d < g ? l : o;
  t = d < g ? o : l;
}

// What pass 3 notes of a row apart from the records: (row, record in the
// row, two values).
struct RowNote {
  int32_t row;
  int32_t k;
  int32_t a;
  int32_t b;
};

// Sorts the notes by row and record and stores them as record indices (from
// the row starts) and `width` values each; answers the count.
int64_t StoreNotes(std::vector<RowNote>& notes, const int64_t* rowStarts, int width, int64_t*& records,
                   int32_t*& values, const char* what) {
  if (notes.empty()) return 0;
  std::sort(notes.begin(), notes.end(),
            [](const RowNote& x, const RowNote& y) { return x.row != y.row ? x.row < y.row : x.k < y.k; });
  const int64_t count = static_cast<int64_t>(notes.size());
  records = AllocateArray<int64_t>(count, what);
  values = AllocateArray<int32_t>(count * width, what);
  for (int64_t i = 0; i < count; ++i) {
    const RowNote& note = notes[static_cast<size_t>(i)];
    records[i] = rowStarts[note.row] + note.k;
    values[width * i] = note.a;
    if (width > 1) values[width * i + 1] = note.b;
  }
  return count;
}

// The index of `record` among the sorted `records`, or -1.
int64_t FindNote(const int64_t* records, int64_t count, int64_t record) {
  const int64_t* end = records + count;
  const int64_t* found = std::lower_bound(records, end, record);
  return found != end && *found == record ? found - records : -1;
}

// The steps of BuildPolygonEdges.

// Calls `side(p, c, lo, hi)` for every side of polygon p that joins two
// different vertices of the mesh.
template <class SideFn>
inline void ForEachSide(QTV_Mesh* mesh, int32_t vertices, int32_t p, SideFn&& side) {
  QTV_CornerVertexView view;
  if (mesh->GetCornerVertexView(p, view)) {
    const int32_t n = view.count;
    for (int32_t c = 0; c < n; ++c) {
      const int32_t d = view.first[static_cast<int64_t>(c) * view.stride];
      const int32_t g = view.first[static_cast<int64_t>(c + 1 == n ? 0 : c + 1) * view.stride];
      if (d == g || static_cast<uint32_t>(d) >= static_cast<uint32_t>(vertices) ||
          static_cast<uint32_t>(g) >= static_cast<uint32_t>(vertices))
        continue;
      side(p, c, d < g ? d : g, d < g ? g : d);
    }
    return;
  }
  const int32_t n = mesh->GetPolygonCornerCount(p);
  for (int32_t c = 0; c < n; ++c) {
    const int32_t d = mesh->GetPolygonCornerVertex(p, c);
    const int32_t g = mesh->GetPolygonCornerVertex(p, c + 1 == n ? 0 : c + 1);
    // A corner naming no vertex of the mesh makes no edge.
    if (d == g || static_cast<uint32_t>(d) >= static_cast<uint32_t>(vertices) ||
        static_cast<uint32_t>(g) >= static_cast<uint32_t>(vertices))
      continue;
    side(p, c, d < g ? d : g, d < g ? g : d);
  }
}

inline int32_t BumpRow(int32_t* cursors, int32_t row) {
  return std::atomic_ref<int32_t>(cursors[row]).fetch_add(1, std::memory_order_relaxed);
}

// One side of a row while pass 3 orders and merges the row.
struct RowSide {
  int32_t polygon;
  int32_t corner;
  int32_t key;
  int32_t neighbour;  // polygon 1
  int32_t u, t;       // texture vertices of the smaller and larger vertex on this side
  int32_t otherU, otherT;
  bool other;  // the other-side pair was overwritten
};

// The row's sides in polygon and corner order. Insertion sort: most rows
// hold a handful of sides.
inline void SortRowSides(std::vector<RowSide>& row, int32_t sides) {
  if (sides > 16)
    std::sort(row.begin(), row.begin() + sides, [](const RowSide& a, const RowSide& b) {
      return a.polygon != b.polygon ? a.polygon < b.polygon : a.corner < b.corner;
    });
  for (int32_t i = 1; i < sides && sides <= 16; ++i) {
    const RowSide side = row[i];
    int32_t j = i;
    while (j > 0 && (row[j - 1].polygon > side.polygon ||
                     (row[j - 1].polygon == side.polygon && row[j - 1].corner > side.corner))) {
      row[j] = row[j - 1];
      --j;
    }
    row[j] = side;
  }
}

// The texture vertices of the side's smaller and larger vertex.
inline void ReadSideTextures(QTV_Mesh* mesh, bool welded, RowSide& side) {
  const QTV_Polygon& polygon = *mesh->GetPolygon(side.polygon);
  if (!welded && polygon.corners) {
    // The corner records themselves: what the mesh's getters answer
    // while it is not welded.
    const int32_t n = polygon.cornerCount;
    const QTV_PolygonCorner& here = polygon.corners[side.corner];
    const QTV_PolygonCorner& next = polygon.corners[side.corner + 1 == n ? 0 : side.corner + 1];
    const bool up = here.vertex < next.vertex;
    side.u = up ? here.textureVertex : next.textureVertex;
    side.t = up ? next.textureVertex : here.textureVertex;
  } else {
    const int32_t n = mesh->GetPolygonCornerCount(side.polygon);
    const int32_t d = mesh->GetPolygonCornerVertex(side.polygon, side.corner);
    const int32_t g = mesh->GetPolygonCornerVertex(side.polygon, side.corner + 1 == n ? 0 : side.corner + 1);
    SideTextures(mesh, side.polygon, side.corner, n, d, g, side.u, side.t);
  }
}

// The record rule over an ordered row: a side joins the first record of its
// key (its neighbour, and its texture pair as the other side's when it
// differs); with texture vertices it stays a record of its own. The records
// are compacted to the row's front; answers their count.
inline int32_t MergeRowSides(std::vector<RowSide>& row, int32_t sides, QTV_Mesh* mesh, bool welded,
                             bool hasTextureVertices, const float* uv, int32_t textureVertexCount) {
  int32_t size = 0;
  for (int32_t i = 0; i < sides; ++i) {
    RowSide side = row[i];
    ReadSideTextures(mesh, welded, side);
    RowSide* found = nullptr;
    for (int32_t k = 0; k < size; ++k)
      if (row[k].key == side.key) {
        found = &row[k];
        break;
      }
    int32_t neighbour = -1;
    if (found) {
      if (hasTextureVertices &&
          (!SameUV(uv, textureVertexCount, side.u, found->u) || !SameUV(uv, textureVertexCount, side.t, found->t))) {
        // Both name the same two vertices in the same order, so this
        // side's pair is the pair of the found record's vertices.
        found->otherU = side.u;
        found->otherT = side.t;
        found->other = true;
      }
      neighbour = found->polygon;
      if (found->neighbour == -1) found->neighbour = side.polygon;
      // Without texture vertices an edge keeps its single record.
      if (!hasTextureVertices) continue;
    }
    side.neighbour = neighbour;
    row[size++] = side;  // size <= i: the side was read before the slot is written
  }
  return size;
}

// Writes row v's merged records back to its slots; corners past the byte
// and changed texture pairs are noted for the side tables.
inline void WriteRowRecords(const std::vector<RowSide>& row, int32_t size, int32_t v, int32_t* keys,
                            int32_t* polygon0, int32_t* polygon1, uint8_t* corners, std::vector<RowNote>& extraCorners,
                            std::vector<RowNote>& otherSides) {
  constexpr uint8_t kCornerElsewhere = QTV_MeshLookupsContainer::kCornerElsewhere;
  for (int32_t k = 0; k < size; ++k) {
    const RowSide& record = row[k];
    keys[k] = record.key;
    polygon0[k] = record.polygon;
    polygon1[k] = record.neighbour;
    if (record.corner < kCornerElsewhere) {
      corners[k] = static_cast<uint8_t>(record.corner);
    } else {
      corners[k] = kCornerElsewhere;
      extraCorners.push_back(RowNote{v, k, record.corner, 0});
    }
    if (record.other) otherSides.push_back(RowNote{v, k, record.otherU, record.otherT});
  }
}

// Packs rows that merged sides (cursors[v]: the records of row v) into blocks
// of the records' own size, replacing the given blocks; false (nothing
// replaced, `count` the records) when the blocks cannot be had.
bool PackEdgeRows(int32_t vertices, const int32_t* cursors, int64_t*& rowStarts, int32_t*& edgeKeys,
                  int32_t*& edgePolygon0, int32_t*& edgePolygon1, uint8_t*& edgeCorners, int64_t& count) {
  int64_t* starts = AllocateArray<int64_t>(static_cast<int64_t>(vertices) + 1, "edge rows");
  // The packed row starts, from the records per row.
  const int64_t at = QTV_MeshParallelLayout(
      vertices, "BuildPolygonEdges packed starts", [&](int32_t v) { return int64_t(cursors[v]); }, [](int64_t) {},
      [&](int32_t v, int64_t from) { starts[v] = from; });
  starts[vertices] = at;
  count = at;
  int32_t* keys = nullptr;
  int32_t* polygon0 = nullptr;
  int32_t* polygon1 = nullptr;
  uint8_t* corners = nullptr;
  if (at > 0) {
    keys = static_cast<int32_t*>(QTV_Malloc(static_cast<uint64_t>(at) * sizeof(int32_t)));
    polygon0 = static_cast<int32_t*>(QTV_Malloc(static_cast<uint64_t>(at) * sizeof(int32_t)));
    polygon1 = static_cast<int32_t*>(QTV_Malloc(static_cast<uint64_t>(at) * sizeof(int32_t)));
    corners = static_cast<uint8_t*>(QTV_Malloc(static_cast<uint64_t>(at)));
    if (!keys || !polygon0 || !polygon1 || !corners) {
      for (void* block : {static_cast<void*>(starts), static_cast<void*>(keys), static_cast<void*>(polygon0),
                          static_cast<void*>(polygon1), static_cast<void*>(corners)})
        QTV_Free(block);
      return false;
    }
    QTV_MeshParallelFor(vertices, "BuildPolygonEdges pack", [&](int32_t first, int32_t end) {
      for (int32_t v = first; v < end; ++v) {
        const int64_t from = rowStarts[v], to = starts[v];
        const size_t n = static_cast<size_t>(cursors[v]);
        std::memcpy(keys + to, edgeKeys + from, n * sizeof(int32_t));
        std::memcpy(polygon0 + to, edgePolygon0 + from, n * sizeof(int32_t));
        std::memcpy(polygon1 + to, edgePolygon1 + from, n * sizeof(int32_t));
        std::memcpy(corners + to, edgeCorners + from, n);
      }
    });
  }
  QTV_Free(rowStarts);
  QTV_Free(edgeKeys);
  QTV_Free(edgePolygon0);
  QTV_Free(edgePolygon1);
  QTV_Free(edgeCorners);
  rowStarts = starts;
  edgeKeys = keys;
  edgePolygon0 = polygon0;
  edgePolygon1 = polygon1;
  edgeCorners = corners;
  return true;
}

}  // namespace

void QTV_MeshLookupsContainer::BuildPolygonEdges() {
  QTV_Mesh* mesh = GetMesh();
  const int32_t vertices = mesh->GetVertexCount();
  const int32_t polygons = mesh->GetPolygonCount();
  const int32_t textureVertexCount = mesh->GetTextureVertexCount();
  const bool hasTextureVertices = textureVertexCount > 0;
  const float* uv = mesh->GetTextureVertices().GetData();
  const bool welded = mesh->GetWeldContainer().IsWelded();
  FreeEdges();
  if (vertices <= 0) {
    edgesBuilt_.store(true, std::memory_order_release);
    return;
  }

  edgeRowStarts_ = AllocateArray<int64_t>(static_cast<int64_t>(vertices) + 1, "edge rows");
  // Sides per row in pass 1, the scatter cursors in pass 2, the records per
  // row after pass 3.
  int32_t* cursors = AllocateArray<int32_t>(vertices, "edge rows");
  std::memset(cursors, 0, static_cast<size_t>(vertices) * sizeof(int32_t));
  struct CursorsOwner {
    int32_t* block;
    ~CursorsOwner() { QTV_Free(block); }
  } cursorsOwner{cursors};

  // Pass 1: sides per smaller vertex.
  QTV_MeshParallelFor(polygons, "BuildPolygonEdges count", [&](int32_t first, int32_t end) {
    for (int32_t p = first; p < end; ++p)
      ForEachSide(mesh, vertices, p, [&](int32_t, int32_t, int32_t lo, int32_t) { BumpRow(cursors, lo); });
  });
  // The row starts in blocks of vertices on the worker threads.
  const int64_t total = QTV_MeshParallelLayout(
      vertices, "BuildPolygonEdges starts", [&](int32_t v) { return int64_t(cursors[v]); }, [](int64_t) {},
      [&](int32_t v, int64_t at) {
        edgeRowStarts_[v] = at;
        cursors[v] = 0;
      });
  edgeRowStarts_[vertices] = total;
  if (total == 0) {
    edgeRowCount_ = vertices;
    edgesBuilt_.store(true, std::memory_order_release);
    return;
  }
  edgeKeys_ = AllocateArray<int32_t>(total, "edge records");
  edgePolygon0_ = AllocateArray<int32_t>(total, "edge records");
  edgePolygon1_ = AllocateArray<int32_t>(total, "edge records");
  edgeCorners_ = AllocateArray<uint8_t>(total, "edge records");

  // Pass 2: every side into its row; polygon 1 holds the corner for the
  // ordering of pass 3.
  QTV_MeshParallelFor(polygons, "BuildPolygonEdges scatter", [&](int32_t first, int32_t end) {
    for (int32_t p = first; p < end; ++p)
      ForEachSide(mesh, vertices, p, [&](int32_t polygon, int32_t c, int32_t lo, int32_t hi) {
        const int64_t at = edgeRowStarts_[lo] + BumpRow(cursors, lo);
        edgeKeys_[at] = hi;
        edgePolygon0_[at] = polygon;
        edgePolygon1_[at] = c;
      });
  });

  // Pass 3: the record rule per row, in polygon and corner order, compacting
  // the row in place; cursors[v] becomes the row's record count.
  std::atomic<int64_t> records{0};
  std::mutex notesLock;
  std::vector<RowNote> otherSides, extraCorners;
  QTV_MeshParallelFor(vertices, "BuildPolygonEdges rows", [&](int32_t first, int32_t end) {
    std::vector<RowSide> row;
    std::vector<RowNote> myOtherSides, myExtraCorners;
    int64_t made = 0;
    for (int32_t v = first; v < end; ++v) {
      const int64_t start = edgeRowStarts_[v];
      const int32_t sides = static_cast<int32_t>(edgeRowStarts_[v + 1] - start);
      if (sides == 0) continue;
      row.resize(static_cast<size_t>(sides));
      for (int32_t i = 0; i < sides; ++i)
        row[i] = RowSide{edgePolygon0_[start + i], edgePolygon1_[start + i], edgeKeys_[start + i], -1, -1, -1, -1, -1,
                         false};
      SortRowSides(row, sides);
      const int32_t size = MergeRowSides(row, sides, mesh, welded, hasTextureVertices, uv, textureVertexCount);
      WriteRowRecords(row, size, v, edgeKeys_ + start, edgePolygon0_ + start, edgePolygon1_ + start,
                      edgeCorners_ + start, myExtraCorners, myOtherSides);
      cursors[v] = size;
      made += size;
    }
    records.fetch_add(made, std::memory_order_relaxed);
    if (!myOtherSides.empty() || !myExtraCorners.empty()) {
      std::lock_guard<std::mutex> guard(notesLock);
      otherSides.insert(otherSides.end(), myOtherSides.begin(), myOtherSides.end());
      extraCorners.insert(extraCorners.end(), myExtraCorners.begin(), myExtraCorners.end());
    }
  });
  edgeRecordCount_ = records.load();

  // Rows that merged sides (a mesh without texture vertices keeps one record
  // per edge, about half its sides) leave room behind them: the records move
  // into blocks of their own size, the rows packed.
  int64_t packed = 0;
  if (edgeRecordCount_ < total &&
      !PackEdgeRows(vertices, cursors, edgeRowStarts_, edgeKeys_, edgePolygon0_, edgePolygon1_, edgeCorners_, packed)) {
    FreeEdges();
    QTV_ThrowError("Cannot allocate edge records for %lld elements", static_cast<long long>(packed));
  }
  extraCornerCount_ =
      StoreNotes(extraCorners, edgeRowStarts_, 1, extraCornerRecords_, extraCorners_, "edge record corners");
  otherSideCount_ =
      StoreNotes(otherSides, edgeRowStarts_, 2, otherSideRecords_, otherSideTextures_, "edge record texture pairs");
  edgeRowCount_ = vertices;
  edgesBuilt_.store(true, std::memory_order_release);
}

int32_t QTV_MeshLookupsContainer::CornerOfRecord(int64_t record) const {
  const uint8_t corner = edgeCorners_[record];
  if (corner != kCornerElsewhere) return corner;
  const int64_t i = FindNote(extraCornerRecords_, extraCornerCount_, record);
  return i >= 0 ? extraCorners_[i] : -1;
}

QTV_MeshEdge QTV_MeshLookupsContainer::GetEdgeRecord(int32_t vertex, int32_t k) const {
  EnsureEdgeTable();
  const int64_t r = edgeRowStarts_[vertex] + k;
  const int32_t key = edgeKeys_[r];
  const int32_t polygon = edgePolygon0_[r];
  QTV_MeshEdge record{key, vertex, key, -1, -1, -1, -1, polygon, edgePolygon1_[r]};
  const QTV_Mesh* mesh = GetMesh();
  const int32_t c = CornerOfRecord(r);
  if (polygon >= 0 && polygon < mesh->GetPolygonCount() && c >= 0) {
    const int32_t n = mesh->GetPolygonCornerCount(polygon);
    if (c < n) {
      const int32_t d = mesh->GetPolygonCornerVertex(polygon, c);
      const int32_t g = mesh->GetPolygonCornerVertex(polygon, c + 1 == n ? 0 : c + 1);
      if ((d == vertex && g == key) || (d == key && g == vertex))
        SideTextures(mesh, polygon, c, n, d, g, record.texture0, record.texture1);
    }
  }
  const int64_t other = FindNote(otherSideRecords_, otherSideCount_, r);
  if (other >= 0) {
    record.otherTexture0 = otherSideTextures_[2 * other];
    record.otherTexture1 = otherSideTextures_[2 * other + 1];
  } else {
    record.otherTexture0 = record.texture0;
    record.otherTexture1 = record.texture1;
  }
  return record;
}

int64_t QTV_MeshLookupsContainer::GetEdgeTableBytes() const {
  if (!edgeRowStarts_) return 0;
  return (static_cast<int64_t>(edgeRowCount_) + 1) * static_cast<int64_t>(sizeof(int64_t)) +
         edgeRecordCount_ * static_cast<int64_t>(3 * sizeof(int32_t) + 1) +
         extraCornerCount_ * static_cast<int64_t>(sizeof(int64_t) + sizeof(int32_t)) +
         otherSideCount_ * static_cast<int64_t>(sizeof(int64_t) + 2 * sizeof(int32_t));
}

int32_t QTV_MeshLookupsContainer::CountSidesBetween(int32_t lo, int32_t hi, int32_t enough) const {
  // The table's build and the rows' build met the same polygons with the
  // same corner answers (both in the rebuild, through the corner view where
  // the mesh has one): a side joining lo and hi has a corner on lo, so its
  // polygon is in lo's row; a polygon with several corners on lo is listed
  // once per corner, in a run (the rows are in ascending order).
  const QTV_Mesh* mesh = GetMesh();
  const QTV_BucketTable& rows = mesh->GetVertexPolygons();
  const int32_t vertices = rows.GetRowCount();  // the vertex count the rows were built for
  if (lo < 0 || lo >= hi || hi >= vertices) return 0;
  const int32_t polygons = mesh->GetPolygonCount();
  const int32_t* row = rows.GetRow(lo);
  int32_t sides = 0;
  int32_t previous = -1;
  auto side = [&](int32_t d, int32_t g) {
    if (d == g || static_cast<uint32_t>(d) >= static_cast<uint32_t>(vertices) ||
        static_cast<uint32_t>(g) >= static_cast<uint32_t>(vertices))
      return;
    if ((d == lo && g == hi) || (d == hi && g == lo)) ++sides;
  };
  for (int32_t k = 1; k <= row[0] && sides < enough; ++k) {
    const int32_t p = row[k];
    if (p == previous) continue;
    previous = p;
    if (static_cast<uint32_t>(p) >= static_cast<uint32_t>(polygons)) continue;
    QTV_CornerVertexView view;
    if (mesh->GetCornerVertexView(p, view)) {
      const int32_t n = view.count;
      for (int32_t c = 0; c < n; ++c)
        side(view.first[static_cast<int64_t>(c) * view.stride],
             view.first[static_cast<int64_t>(c + 1 == n ? 0 : c + 1) * view.stride]);
      continue;
    }
    const int32_t n = mesh->GetPolygonCornerCount(p);
    for (int32_t c = 0; c < n; ++c)
      side(mesh->GetPolygonCornerVertex(p, c), mesh->GetPolygonCornerVertex(p, c + 1 == n ? 0 : c + 1));
  }
  return sides;
}

bool QTV_MeshLookupsContainer::FindEdge(int32_t a, int32_t b, QTV_MeshEdge* record) const {
  const int32_t lo = a < b ? a : b;
  const int32_t hi = a < b ? b : a;
  if (!record) return CountSidesBetween(lo, hi, 1) > 0;
  EnsureEdgeTable();
  if (lo < 0 || lo >= edgeRowCount_) return false;
  const int64_t start = edgeRowStarts_[lo], end = edgeRowStarts_[lo + 1];
  for (int64_t r = start; r < end; ++r) {
    if (edgeKeys_[r] != hi) continue;
    if (record) *record = GetEdgeRecord(lo, static_cast<int32_t>(r - start));
    return true;
  }
  return false;
}

void QTV_MeshLookupsContainer::GetOtherSideTextureVertices(const QTV_MeshEdge& record, int32_t* outA, int32_t* outB,
                                                           int32_t a, int32_t, int32_t ta, int32_t tb) {
  const bool aFirst = record.vertex0 == a;
  const int32_t firstA = aFirst ? record.texture0 : record.texture1;
  const int32_t firstOther = aFirst ? record.texture1 : record.texture0;
  const int32_t secondA = aFirst ? record.otherTexture0 : record.otherTexture1;
  const int32_t secondOther = aFirst ? record.otherTexture1 : record.otherTexture0;
  if (ta == firstA && tb == firstOther) {
    *outA = secondA;
    *outB = secondOther;
  } else {
    *outA = firstA;
    *outB = firstOther;
  }
}

bool QTV_MeshLookupsContainer::IsOpenEdge(int32_t a, int32_t b) const {
  const QTV_Mesh* mesh = GetMesh();
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const uint32_t count = static_cast<uint32_t>(flags.GetVertexFlagCount());
  if (static_cast<uint32_t>(a) >= count || static_cast<uint32_t>(b) >= count) return false;
  if (!flags.IsVertexFlagSet(a, eVertexFlag_OpenEdge) || !flags.IsVertexFlagSet(b, eVertexFlag_OpenEdge)) return false;
  // The edge's first record has no polygon 1 when no second side joins the two.
  return CountSidesBetween(a < b ? a : b, a < b ? b : a, 2) == 1;
}

// ---------------------------------------------------------------------------
// Open edges and seams

namespace {

// Per corner count (3 or 4, bit 4 of the index) and mask of the corners on
// the vertex (bits 0 to 3): `one` 0 unless exactly one corner c is on it;
// otherwise the places of the vertex of the corner before c, of the corner
// after c and of c's texture vertex, counted in int32 from the first
// corner's vertex (a corner record is three int32), and `one` 1. Each is
// read by a load of its own, not cut out of one word.
struct AroundTable {
  struct Entry {
    uint8_t before = 0, after = 0, texture = 0, one = 0;
  };
  Entry entry[32] = {};
  constexpr AroundTable() {
    for (int32_t quad = 0; quad < 2; ++quad) {
      const int32_t n = 3 + quad;
      for (int32_t c = 0; c < n; ++c) {
        const int32_t before = c == 0 ? n - 1 : c - 1;
        const int32_t after = c + 1 == n ? 0 : c + 1;
        Entry& e = entry[quad << 4 | 1 << c];
        e.before = static_cast<uint8_t>(3 * before);
        e.after = static_cast<uint8_t>(3 * after);
        e.texture = static_cast<uint8_t>(3 * c + 1);
        e.one = 1;
      }
    }
  }
  constexpr const Entry& operator[](uint32_t i) const { return entry[i]; }
};
static_assert(sizeof(QTV_PolygonCorner) == 3 * sizeof(int32_t), "the table counts corners as three int32");
constexpr AroundTable kAround{};

// Vertex flags 16 (open edge) and 256 (texture seam) of one vertex from its
// vertex-polygon row. Per polygon of the vertex: the corner vertices before
// and after its first corner on the vertex (before = -1 when there is none,
// or when the corner before names no vertex). `met` holds every such pair's
// two vertices, so that an edge to v is interior when v is met at least
// twice (once from each side).
struct OpenEdgeWalk {
  const QTV_Mesh* mesh;
  QTV_MeshFlagsContainer* flags;
  const QTV_BucketTable* rows;
  int32_t rowCount;
  int32_t polygons;
  bool welded;  // corners answer weld representatives: through the getters
  int32_t vertices;  // the mesh's vertex count: corners naming none are no neighbours
  // The flag words' pages are known to be mapped for writing (see
  // WriteFlags): a word already holding the flags found is left alone.
  bool pagesWritten = false;

  // With `corners`, the corner vertices of a's polygons are appended to it,
  // polygon after polygon. Answers true when they are a's neighbour row
  // itself (each vertex of the mesh other than a once, in order of first
  // appearance): so where the walk holds the corners in its own array;
  // otherwise all of them are appended.
  bool Vertex(int32_t a, std::vector<int32_t>& met, QTV_IntRun* corners = nullptr) const {
    const int32_t* row = a < rowCount ? rows->GetRow(a) : nullptr;
    const int32_t size = row ? row[0] : 0;
    if (size > 0) {
      if (!welded && (corners ? Quick<true>(a, row, size, corners) : Quick<false>(a, row, size, corners))) return true;
      const bool done = corners ? (welded ? Paired<true, true>(a, row, size, corners)
                                          : Paired<false, true>(a, row, size, corners))
                                : (welded ? Paired<true, false>(a, row, size, corners)
                                          : Paired<false, false>(a, row, size, corners));
      if (done) return true;
    }
    Sorted(a, row, size, met, corners);
    return false;
  }

  // Appends to `corners` the values of listed[0, count) that name a vertex of
  // the mesh, each once, in order of first appearance (the list holds no
  // corner on the walk's own vertex): the vertex's neighbour row. A value is
  // looked for among those kept so far, newest first (a repeat is mostly a
  // corner of the polygon before), only when a bit per value's low six bits
  // says one like it was kept: most new values are taken without a look.
  // Values equal to `own` (the walk's vertex, where the list holds its
  // corners too) are passed over as well.
  void AppendOnce(const int32_t* listed, int32_t count, QTV_IntRun& corners, int32_t own = -1) const {
    int32_t* kept = corners.Room(static_cast<size_t>(count));
    int32_t keptCount = 0;
    uint64_t like = 0;
    const uint32_t vertexCount = static_cast<uint32_t>(vertices);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = listed[i];
      if (static_cast<uint32_t>(v) >= vertexCount || v == own) continue;
      const uint64_t bit = uint64_t(1) << (static_cast<uint32_t>(v) & 63u);
      if (like & bit) {
        int32_t j = keptCount;
        while (j > 0 && kept[j - 1] != v) --j;
        if (j > 0) continue;
      }
      like |= bit;
      kept[keptCount++] = v;
    }
    corners.Keep(static_cast<size_t>(keptCount));
  }

  // The corners of polygon p: the records themselves while the mesh is not
  // welded (what its getters then answer), the getters otherwise.
  template <bool kWelded>
  struct Corners {
    const QTV_Mesh* mesh;
    int32_t p;
    const QTV_PolygonCorner* records;
    int32_t n;
    Corners(const QTV_Mesh* m, int32_t polygon) : mesh(m), p(polygon) {
      if constexpr (kWelded) {
        records = nullptr;
        n = m->GetPolygonCornerCount(p);
      } else {
        const QTV_Polygon& record = *m->GetPolygon(p);
        records = record.corners;
        n = records ? record.cornerCount : 0;
      }
    }
    int32_t Vertex(int32_t c) const {
      if constexpr (kWelded) return mesh->GetPolygonCornerVertex(p, c);
      return records[c].vertex;
    }
    int32_t Texture(int32_t c) const {
      if constexpr (kWelded) return mesh->GetPolygonCornerTextureVertex(p, c);
      return records[c].textureVertex;
    }
  };

  // The polygons of a vertex, and the corner vertices handed to the
  // neighbour walk, that the paired walk holds: a vertex with more goes the
  // sorted way.
  static constexpr int32_t kPairRoom = 16;
  static constexpr int32_t kListRoom = 128;

  // Whether some value of met[0, count) is there only once (count <= 2 *
  // kPairRoom; met 16-byte aligned, with room to the next multiple of four).
  static bool SomeValueOnce(int32_t* met, int32_t count) {
#if defined(__SSE2__)
    for (int32_t j = count; j & 3; ++j) met[j] = 0;  // read below, masked off
    const int32_t groups = (count + 3) / 4;
    const uint32_t live = count == 32 ? ~0u : (1u << count) - 1u;
    // Each value compared with all at once; the values found with it need
    // no look of their own.
    uint32_t left = live;
    while (left) {
      const int32_t i = __builtin_ctz(left);
      const __m128i key = _mm_set1_epi32(met[i]);
      uint32_t same = 0;
      for (int32_t g = 0; g < groups; ++g)
        same |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(
                    _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(met + 4 * g)), key))))
                << (4 * g);
      same &= live;
      if (!(same & (same - 1))) return true;
      left &= ~same;
    }
    return false;
#else
    for (int32_t i = 0; i < count; ++i) {
      int32_t same = 0;
      for (int32_t j = 0; j < count && same < 2; ++j) same += met[j] == met[i];
      if (same < 2) return true;
    }
    return false;
#endif
  }

#if defined(__SSE2__)
  // Whether some value of met[0, count) is there only once, for 0 < count <=
  // 4 * kGroups and no value negative; met is 16-byte aligned and the lanes
  // from count to 4 * kGroups hold -1, which meets no value and whose own
  // answers are masked off. Each group of four is compared with every group
  // turned by each lane offset: every pair of lanes once per order.
  template <int kGroups>
  static bool SomeValueOnceFew(const int32_t* met, int32_t count) {
    __m128i values[kGroups];
    __m128i turned[kGroups][3];
    for (int g = 0; g < kGroups; ++g) {
      values[g] = _mm_load_si128(reinterpret_cast<const __m128i*>(met + 4 * g));
      turned[g][0] = _mm_shuffle_epi32(values[g], _MM_SHUFFLE(0, 3, 2, 1));
      turned[g][1] = _mm_shuffle_epi32(values[g], _MM_SHUFFLE(1, 0, 3, 2));
      turned[g][2] = _mm_shuffle_epi32(values[g], _MM_SHUFFLE(2, 1, 0, 3));
    }
    uint32_t matched = 0;
    for (int g = 0; g < kGroups; ++g) {
      __m128i same = _mm_setzero_si128();
      for (int h = 0; h < kGroups; ++h) {
        if (h != g) same = _mm_or_si128(same, _mm_cmpeq_epi32(values[g], values[h]));
        for (int r = 0; r < 3; ++r) same = _mm_or_si128(same, _mm_cmpeq_epi32(values[g], turned[h][r]));
      }
      matched |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(same))) << (4 * g);
    }
    const uint32_t live = (1u << count) - 1u;
    return (matched & live) != live;
  }

  // SomeValueOnceFew<1> and <2> (a vertex of up to four polygons, most of a
  // mesh's) in straight code, each group's turns held in registers: the same
  // comparisons of the same lanes, or'ed in another order. The loops above
  // are left rolled, their vectors going through memory.
  static __m128i SameAsTurned(__m128i values, __m128i other) {
    const __m128i one = _mm_cmpeq_epi32(values, _mm_shuffle_epi32(other, _MM_SHUFFLE(0, 3, 2, 1)));
    const __m128i two = _mm_cmpeq_epi32(values, _mm_shuffle_epi32(other, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128i three = _mm_cmpeq_epi32(values, _mm_shuffle_epi32(other, _MM_SHUFFLE(2, 1, 0, 3)));
    return _mm_or_si128(_mm_or_si128(one, two), three);
  }
  static bool SomeValueOnceOneGroup(const int32_t* met, int32_t count) {
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(met));
    const uint32_t matched = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(SameAsTurned(a, a))));
    const uint32_t live = (1u << count) - 1u;
    return (matched & live) != live;
  }
  static bool SomeValueOnceTwoGroups(const int32_t* met, int32_t count) {
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(met));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(met + 4));
    const __m128i across = _mm_cmpeq_epi32(a, b);
    const __m128i sameA = _mm_or_si128(_mm_or_si128(SameAsTurned(a, a), SameAsTurned(a, b)), across);
    const __m128i sameB = _mm_or_si128(_mm_or_si128(SameAsTurned(b, b), SameAsTurned(b, a)), across);
    const uint32_t matched = static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(sameA))) |
                             static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(sameB))) << 4;
    const uint32_t live = (1u << count) - 1u;
    return (matched & live) != live;
  }
#endif

  // The vertices of at most kQuickRoom polygons, each a triangle or a quad
  // with exactly one corner on a, read from the corner records (the mesh not
  // welded): the same flags and neighbours as Paired, in a loop without
  // inner searches. Each polygon's corner on a is found by comparing its
  // corners all at once, the neighbours listed are the other corners in
  // order, and the pairs' values (none negative) are compared by lanes.
  // False, with nothing written, for any other vertex.
  static constexpr int32_t kQuickRoom = 8;
  template <bool kList>
  bool Quick(int32_t a, const int32_t* row, int32_t size, QTV_IntRun* corners) const {
    if (size > kQuickRoom || polygons <= 0) return false;
    // The records read from a local of the frame: read through the mesh for
    // every polygon, the array's address would be loaded again each time.
    const QTV_Polygon* const polygonRecords = mesh->GetPolygon(0);
    alignas(16) int32_t met[2 * kQuickRoom];
    // Each polygon's corner vertices in four lanes (a triangle's fourth -1,
    // which names no vertex): with a's own corner passed over, the corners
    // the neighbour row is made of, in order.
    alignas(16) int32_t listed[4 * kQuickRoom];
    int32_t signs = 0;  // the pairs' values or'ed: negative when one is
    // The texture vertices of a's corners and'ed and or'ed: all alike when
    // the two are.
    int32_t texturesAll = -1, texturesAny = 0;
#if defined(__SSE2__)
    const __m128i onA = _mm_set1_epi32(a);
#endif
    for (int32_t k = 0; k < size; ++k) {
      const int32_t p = row[k + 1];
      if (static_cast<uint32_t>(p) >= static_cast<uint32_t>(polygons)) return false;
      const QTV_Polygon& record = polygonRecords[p];
      const QTV_PolygonCorner* records = record.corners;
      const int32_t n = record.cornerCount;
      if (!records || static_cast<uint32_t>(n - 3) > 1u) return false;
      // Compared from registers: a load of the four lanes just stored would
      // wait for the stores to reach the cache.
      const int32_t v0 = records[0].vertex, v1 = records[1].vertex, v2 = records[2].vertex;
      const int32_t v3 = n == 4 ? records[3].vertex : -1;
      if constexpr (kList) {
        int32_t* v = listed + 4 * k;
        v[0] = v0;
        v[1] = v1;
        v[2] = v2;
        v[3] = v3;
      }
#if defined(__SSE2__)
      const uint32_t on = static_cast<uint32_t>(
          _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_setr_epi32(v0, v1, v2, v3), onA))));
#else
      const uint32_t on = static_cast<uint32_t>(v0 == a) | static_cast<uint32_t>(v1 == a) << 1 |
                          static_cast<uint32_t>(v2 == a) << 2 | static_cast<uint32_t>(v3 == a) << 3;
#endif
      // The corners around the one on a, from the corner count and which
      // corners are on a (none, or more than one: not this walk's).
      const AroundTable::Entry& around = kAround[on | static_cast<uint32_t>(n - 3) << 4];
      if (!around.one) return false;
      const int32_t* const fields = &records[0].vertex;
      const int32_t before = fields[around.before];
      const int32_t after = fields[around.after];
      met[2 * k] = before;
      met[2 * k + 1] = after;
      signs |= before | after;
      // Seam: the corners of a do not all use one texture vertex.
      const int32_t t = fields[around.texture];
      texturesAll &= t;
      texturesAny |= t;
    }
    uint32_t bits = texturesAll != texturesAny ? eVertexFlag_TextureSeam : 0u;
    const int32_t metCount = 2 * size;
    if (signs < 0) {
      // A corner naming no vertex: open where it comes before a, otherwise
      // the pairs as Paired compares them.
      bool open = false;
      for (int32_t k = 0; k < size; ++k) open |= met[2 * k] == -1;
      if (open || SomeValueOnce(met, metCount)) bits |= eVertexFlag_OpenEdge;
    } else {
#if defined(__SSE2__)
      for (int32_t j = metCount; j & 3; ++j) met[j] = -1;
      bool once;
      switch ((metCount + 3) / 4) {
        case 1:
          once = SomeValueOnceOneGroup(met, metCount);
          break;
        case 2:
          once = SomeValueOnceTwoGroups(met, metCount);
          break;
        case 3:
          once = SomeValueOnceFew<3>(met, metCount);
          break;
        default:
          once = SomeValueOnceFew<4>(met, metCount);
          break;
      }
      if (once) bits |= eVertexFlag_OpenEdge;
#else
      if (SomeValueOnce(met, metCount)) bits |= eVertexFlag_OpenEdge;
#endif
    }
    if constexpr (kList) AppendOnce(listed, 4 * size, *corners, a);
    WriteFlags(a, bits);
    return true;
  }

  // The same flags (and, with kList, the same neighbours once the neighbour
  // walk has dropped the repeats) as Sorted: the pairs met are held in a
  // small array and compared all at once instead of sorted, and the corner
  // vertices other than a itself are listed in an array and handed over in
  // one piece. False, with nothing written, when they do not fit.
  template <bool kWelded, bool kList>
  bool Paired(int32_t a, const int32_t* row, int32_t size, QTV_IntRun* corners) const {
    if (size > kPairRoom) return false;
    alignas(16) int32_t met[2 * kPairRoom];
    int32_t listed[kListRoom];
    int32_t metCount = 0, listedCount = 0;
    uint32_t bits = 0;
    int32_t texture = 0;
    bool anyCorner = false;
    for (int32_t k = 1; k <= size; ++k) {
      const int32_t p = row[k];
      int32_t before = -1, after = -1;
      bool found = false;
      if (p >= 0 && p < polygons) {
        const Corners<kWelded> polygon(mesh, p);
        const int32_t n = polygon.n;
        if (kList && listedCount + n > kListRoom) return false;
        for (int32_t c = 0; c < n; ++c) {
          const int32_t v = polygon.Vertex(c);
          if (v != a) {
            if (kList) listed[listedCount++] = v;
            continue;
          }
          if (!found) {
            found = true;
            before = polygon.Vertex(c == 0 ? n - 1 : c - 1);
            after = polygon.Vertex(c + 1 == n ? 0 : c + 1);
          }
          // Seam: the corners of a do not all use one texture vertex.
          if (!(bits & eVertexFlag_TextureSeam)) {
            const int32_t t = polygon.Texture(c);
            if (!anyCorner) {
              texture = t;
              anyCorner = true;
            } else if (t != texture) {
              bits |= eVertexFlag_TextureSeam;
            }
          }
        }
      }
      // A polygon without a corner on a, or without a vertex before it,
      // counts as open.
      if (!found || before == -1) bits |= eVertexFlag_OpenEdge;
      if (!(bits & eVertexFlag_OpenEdge)) {
        met[metCount++] = before;
        met[metCount++] = after;
      }
      if (!kList && bits == (eVertexFlag_OpenEdge | eVertexFlag_TextureSeam)) break;  // nothing more to learn
    }
    if (!(bits & eVertexFlag_OpenEdge) && SomeValueOnce(met, metCount)) bits |= eVertexFlag_OpenEdge;
    if constexpr (kList) AppendOnce(listed, listedCount, *corners);
    WriteFlags(a, bits);
    return true;
  }

  // Both flags cleared, then those found set: each one atomic write, where
  // a compare-and-swap would first read the word. On a fresh flag array
  // that read would map the system's shared page of zeros, and the write
  // after it would have to replace that mapping on every thread of the
  // process, a much dearer fault than a first write. The word ends the same.
  // Where the pages were written before the walk, the word is read first and
  // left as it is when it holds the flags found already (most words, on a
  // rebuild): each locked write also holds back the loads of the vertices
  // after it until it is done.
  void WriteFlags(int32_t a, uint32_t bits) const {
    if (pagesWritten &&
        (flags->GetVertexFlags(a) & (eVertexFlag_OpenEdge | eVertexFlag_TextureSeam)) == bits)
      return;
    flags->ClearVertexFlag(a, (eVertexFlag_OpenEdge | eVertexFlag_TextureSeam) & ~bits);
    if (bits) flags->SetVertexFlag(a, bits);
  }

  // Any vertex: the pairs' values in `met`, sorted and looked through for
  // runs of one; with `corners`, every corner vertex of a's polygons.
  void Sorted(int32_t a, const int32_t* row, int32_t size, std::vector<int32_t>& met,
              QTV_IntRun* corners) const {
    uint32_t bits = 0;
    if (size > 0) {
      met.clear();
      int32_t texture = 0;
      bool anyCorner = false;
      for (int32_t k = 1; k <= size; ++k) {
        const int32_t p = row[k];
        int32_t before = -1, after = -1;
        bool found = false;
        if (p >= 0 && p < polygons) {
          // Seam: the corners of a do not all use one texture vertex.
          auto cornerTexture = [&](int32_t t) {
            if (bits & eVertexFlag_TextureSeam) return;
            if (!anyCorner) {
              texture = t;
              anyCorner = true;
            } else if (t != texture) {
              bits |= eVertexFlag_TextureSeam;
            }
          };
          if (!welded) {
            // The corner records themselves: what the mesh's getters answer
            // while it is not welded.
            const QTV_Polygon& record = *mesh->GetPolygon(p);
            const QTV_PolygonCorner* records = record.corners;
            const int32_t n = records ? record.cornerCount : 0;
            if (corners)
              for (int32_t c = 0; c < n; ++c) corners->Add(records[c].vertex);
            for (int32_t c = 0; c < n; ++c) {
              if (records[c].vertex != a) continue;
              if (!found) {
                found = true;
                before = records[c == 0 ? n - 1 : c - 1].vertex;
                after = records[c + 1 == n ? 0 : c + 1].vertex;
              }
              cornerTexture(records[c].textureVertex);
            }
          } else {
            const int32_t n = mesh->GetPolygonCornerCount(p);
            for (int32_t c = 0; c < n; ++c) {
              const int32_t v = mesh->GetPolygonCornerVertex(p, c);
              if (corners) corners->Add(v);
              if (v != a) continue;
              if (!found) {
                found = true;
                before = mesh->GetPolygonCornerVertex(p, c == 0 ? n - 1 : c - 1);
                after = mesh->GetPolygonCornerVertex(p, c + 1 == n ? 0 : c + 1);
              }
              cornerTexture(mesh->GetPolygonCornerTextureVertex(p, c));
            }
          }
        }
        // A polygon without a corner on a, or without a vertex before it,
        // counts as open.
        if (!found || before == -1) bits |= eVertexFlag_OpenEdge;
        if (!(bits & eVertexFlag_OpenEdge)) {
          met.push_back(before);
          met.push_back(after);
        }
        if (!corners && bits == (eVertexFlag_OpenEdge | eVertexFlag_TextureSeam)) break;  // nothing more to learn
      }
      if (!(bits & eVertexFlag_OpenEdge)) {
        // Every vertex of the pairs is met from both sides when each value
        // of `met` is there at least twice: sorted, no run of one.
        QTV_MeshSortRun(met.data(), met.data() + met.size(), 32);
        for (size_t i = 0; i < met.size();) {
          size_t j = i + 1;
          while (j < met.size() && met[j] == met[i]) ++j;
          if (j - i < 2) {
            bits |= eVertexFlag_OpenEdge;
            break;
          }
          i = j;
        }
      }
    }
    WriteFlags(a, bits);
  }
};

}  // namespace

void QTV_MeshLookupsContainer::CalculateOpenEdges() {
  QTV_Mesh* mesh = GetMesh();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const int32_t vertices = std::min(mesh->GetVertexCount(), flags.GetVertexFlagCount());
  const QTV_BucketTable& rows = mesh->GetVertexPolygons();
  const OpenEdgeWalk walk{mesh, &flags, &rows, rows.GetRowCount(), mesh->GetPolygonCount(),
                         mesh->GetWeldContainer().IsWelded(), mesh->GetVertexCount(), true};
  QTV_MeshParallelFor(vertices, "CalculateOpenEdges", [&](int32_t first, int32_t end) {
    // The range's flag pages written first (one word each, the bits kept):
    // a page the walk then only reads is mapped for writing already. Mostly
    // mapped long before, by the reader that filled the mesh.
    flags.TouchVertexFlagPages(first, end - first);
    std::vector<int32_t> met;
    for (int32_t a = first; a < end; ++a) walk.Vertex(a, met);
  });
}

void QTV_MeshLookupsContainer::BuildVertexNeighborsAndOpenEdges() {
  QTV_Mesh* mesh = GetMesh();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const int32_t vertices = mesh->GetVertexCount();
  const QTV_BucketTable& rows = mesh->GetVertexPolygons();
  if (rows.GetRowCount() != vertices || flags.GetVertexFlagCount() != vertices) {
    // Not every vertex of the flags has a row: the walks go apart.
    mesh->BuildVertexNeighbors();
    CalculateOpenEdges();
    return;
  }
  struct Visitor final : QTV_MeshRoot::VertexVisitor {
    explicit Visitor(const OpenEdgeWalk& w) : walk(w) {}
    bool Visit(int32_t vertex, QTV_IntRun& corners, std::vector<int32_t>& met) override {
      return walk.Vertex(vertex, met, &corners);
    }
    OpenEdgeWalk walk;
  } visitor(OpenEdgeWalk{mesh, &flags, &rows, rows.GetRowCount(), mesh->GetPolygonCount(),
                         mesh->GetWeldContainer().IsWelded(), vertices});
  mesh->BuildVertexNeighbors(&visitor);
}
