#include "strokes/QTV_AffectedList.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <typeinfo>

#include "base/QTV_Errors.h"
#include "base/QTV_Lifetime.h"
#include "mesh/QTV_Mesh.h"
#include "threads/QTV_ThreadCruncher.h"

namespace QTV_AffectedList {
namespace {

PointArray gVertices;
PointArray gPolygons;
QTV_Mesh* gMesh = nullptr;

// Storage for exactly n entries when the array is empty or too small (the
// kept entries are dropped right after), then empty. An empty array that
// holds exactly n already keeps its storage: a stroke's press (which empties
// the list) and every begin of the polygon list (which a brush may leave
// empty) would otherwise make it again, and the press would fault on its
// fresh pages.
void Reset(PointArray& array, int32_t n) {
  if (array.Capacity() < n || (array.Count() == 0 && array.Capacity() != n)) {
    if (!array.allocate(n)) QTV_ThrowError("OutOfMemory: affected list of %d entries", n);
  }
  array.setCount(0);
}

// Appends without growing past the list's mesh: an index outside the mesh
// is refused, so the mark channel is never written out of range.
void Append(PointArray& array, int32_t index, float weight, int32_t limit, const char* what) {
  if (!gMesh) QTV_ThrowError("AffectedList: %s %d appended before a begin", what, index);
  if (index < 0 || index >= limit)
    QTV_ThrowError("AffectedList: %s %d outside the mesh's %d", what, index, limit);
#ifndef NDEBUG
  // Producers add each element at most once per begin, so a full list means
  // one of them appends twice: caught here in debug builds.
  if (array.Count() >= array.Capacity())
    QTV_ThrowError("AffectedList: %s %d appended beyond the capacity %d", what, index, array.Capacity());
#endif
  // Release builds grow the storage rather than write past it.
  if (!array.add(AffectedPoint{index, weight})) QTV_ThrowError("OutOfMemory: affected list");
}

// Refuses an entry of points[0, n) whose index lies outside the mesh's
// `limit`; `one` names an entry in the message.
void RefuseOutside(const AffectedPoint* points, int32_t n, int32_t limit, const char* one) {
  for (int32_t i = 0; i < n; ++i)
    if (points[i].index < 0 || points[i].index >= limit)
      QTV_ThrowError("AffectedList: %s %d outside the mesh's %d", one, points[i].index, limit);
}

// Makes room for n more entries past the count, under the same rules as
// Append; `many` names entries in the message. Answers the first of them.
AffectedPoint* MakeRoom(PointArray& array, int32_t n, const char* many) {
  const int32_t count = array.Count();
  if (count > array.Capacity() - n) {
#ifndef NDEBUG
    QTV_ThrowError("AffectedList: %d %s appended beyond the capacity %d", n, many, array.Capacity());
#endif
    if (!array.allocate(count + n)) QTV_ThrowError("OutOfMemory: affected list");
  }
  return array.Data() + count;
}

// Appends n entries at once under the same rules as Append; `one` and
// `many` name an entry and entries in the messages.
void AppendAll(PointArray& array, const AffectedPoint* points, int32_t n, int32_t limit, const char* one,
               const char* many) {
  if (!gMesh) QTV_ThrowError("AffectedList: %d %s appended before a begin", n, many);
  RefuseOutside(points, n, limit, one);
  std::memcpy(MakeRoom(array, n, many), points, sizeof(AffectedPoint) * static_cast<size_t>(n));
  array.setCount(array.Count() + n);
}

// The stride of the indices in a run of entries, in ints.
constexpr int32_t kIndexStride = static_cast<int32_t>(sizeof(AffectedPoint) / sizeof(int32_t));
static_assert(sizeof(AffectedPoint) % sizeof(int32_t) == 0, "entries are whole ints apart");

}  // namespace

PointArray& Vertices() { return gVertices; }
PointArray& Polygons() { return gPolygons; }
QTV_Mesh* GetMesh() { return gMesh; }

void Begin(QTV_Mesh* mesh) {
  if (!mesh || !mesh->IsIntact())
    QTV_ValidateGarbageCollectionItem(mesh, QTV_SafePtrAccessorName(typeid(QTV_Mesh), "operator ->"));
  gMesh = mesh;
  Reset(gVertices, mesh->GetVertexCount());
  Reset(gPolygons, mesh->GetPolygonCount());
  mesh->NewMarkPass(eCFlag_Channel_User06);
}

void AddVertex(int32_t index, float weight) {
  Append(gVertices, index, weight, gMesh ? gMesh->GetVertexCount() : 0, "vertex");
  gMesh->MarkVertex(eCFlag_Channel_User06, index);
}

void AddVertices(const AffectedPoint* points, int32_t n) {
  if (n <= 0) return;
  AppendAll(gVertices, points, n, gMesh ? gMesh->GetVertexCount() : 0, "vertex", "vertices");
  gMesh->MarkVertices(eCFlag_Channel_User06, &points[0].index, n, kIndexStride);
}

AffectedPoint* ReserveVertices(int32_t n) {
  if (!gMesh) QTV_ThrowError("AffectedList: room for %d vertices asked before a begin", n);
  return MakeRoom(gVertices, n < 0 ? 0 : n, "vertices");
}

// The n entries written past the vertex list's count for a commit (n > 0),
// refused when there is no begin, they exceed the room or name a vertex
// outside the mesh.
static const AffectedPoint* RoomToCommit(int32_t n) {
  if (!gMesh) QTV_ThrowError("AffectedList: %d vertices appended before a begin", n);
  const int32_t count = gVertices.Count();
  if (count > gVertices.Capacity() - n)
    QTV_ThrowError("AffectedList: %d vertices committed beyond the room of %d", n, gVertices.Capacity() - count);
  const AffectedPoint* points = gVertices.Data() + count;
  RefuseOutside(points, n, gMesh->GetVertexCount(), "vertex");
  return points;
}

void CommitVertices(int32_t n) {
  if (n <= 0) return;
  const AffectedPoint* points = RoomToCommit(n);
  gVertices.setCount(gVertices.Count() + n);
  gMesh->MarkVertices(eCFlag_Channel_User06, &points[0].index, n, kIndexStride);
}

void MarkVerticesAhead(const AffectedPoint* points, int32_t n) {
  if (n <= 0) return;
  QTV_Mesh* mesh = gMesh;
  if (!mesh) QTV_ThrowError("AffectedList: %d vertices marked before a begin", n);
  RefuseOutside(points, n, mesh->GetVertexCount(), "vertex");
  mesh->MarkVertices(eCFlag_Channel_User06, &points[0].index, n, kIndexStride);
}

void CommitMarkedVertices(int32_t n) {
  if (n <= 0) return;
  [[maybe_unused]] const AffectedPoint* points = RoomToCommit(n);
#ifndef NDEBUG
  std::vector<int32_t> indices(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) indices[static_cast<size_t>(i)] = points[i].index;
  std::vector<uint8_t> marked(static_cast<size_t>(n));
  gMesh->GetVertexMarks(eCFlag_Channel_User06, indices.data(), n, marked.data());
  for (int32_t i = 0; i < n; ++i)
    if (!marked[static_cast<size_t>(i)])
      QTV_ThrowError("AffectedList: vertex %d committed without its mark", points[i].index);
#endif
  gVertices.setCount(gVertices.Count() + n);
}

void AddPolygon(int32_t index, float weight) {
  Append(gPolygons, index, weight, gMesh ? gMesh->GetPolygonCount() : 0, "polygon");
  gMesh->MarkPolygon(eCFlag_Channel_User06, index);
}

void AddPolygons(const AffectedPoint* points, int32_t n) {
  if (n <= 0) return;
  AppendAll(gPolygons, points, n, gMesh ? gMesh->GetPolygonCount() : 0, "polygon", "polygons");
  gMesh->MarkPolygons(eCFlag_Channel_User06, &points[0].index, n, kIndexStride);
}

void SetVertexCount(int32_t n) {
  if (n < 0) n = 0;
  if (gVertices.Capacity() < n && !gVertices.allocate(n)) QTV_ThrowError("OutOfMemory: affected list of %d entries", n);
  gVertices.setCount(n);
}

void Release() {
  gVertices.clear();
  gPolygons.clear();
  gMesh = nullptr;
}

namespace {

// One bit per vertex, all clear between calls of CollectSortedVertices: the
// list's vertices are set on the workers, then read out in index order and
// cleared again word by word.
struct SortScratch {
  std::unique_ptr<std::atomic<uint64_t>[]> bits;
  int32_t words = 0;
  int32_t low[kThreadCruncherMaxSlots];   // per slot: the lowest and highest word set
  int32_t high[kThreadCruncherMaxSlots];
  // The word ranges read out, one per slot of the count run, with the
  // position of each range's first index in the result.
  int32_t rangeFirst[kThreadCruncherMaxSlots];
  int32_t rangeEnd[kThreadCruncherMaxSlots];
  int32_t rangeOffset[kThreadCruncherMaxSlots + 1];
  int32_t rangeCount = 0;
  const AffectedPoint* entries = nullptr;
  int32_t vertexCount = 0;
  int32_t firstWord = 0;
  int32_t* out = nullptr;
};

SortScratch gSort;

int SetVertexBits(TThreadCruncherChunk* chunk) {
  SortScratch& s = *static_cast<SortScratch*>(chunk->data);
  int32_t low = INT32_MAX, high = -1;
  for (int32_t i = chunk->first; i < chunk->end; ++i) {
    const int32_t v = s.entries[i].index;
    if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(s.vertexCount)) continue;
    const int32_t word = v >> 6;
    const uint64_t bit = uint64_t{1} << (v & 63);
    std::atomic<uint64_t>& w = s.bits[word];
    if (!(w.load(std::memory_order_relaxed) & bit)) w.fetch_or(bit, std::memory_order_relaxed);
    low = std::min(low, word);
    high = std::max(high, word);
  }
  s.low[chunk->slotIndex] = low;
  s.high[chunk->slotIndex] = high;
  return 0;
}

int CountVertexBits(TThreadCruncherChunk* chunk) {
  SortScratch& s = *static_cast<SortScratch*>(chunk->data);
  int32_t count = 0;
  for (int32_t i = chunk->first; i < chunk->end; ++i)
    count += __builtin_popcountll(s.bits[s.firstWord + i].load(std::memory_order_relaxed));
  s.rangeFirst[chunk->slotIndex] = s.firstWord + chunk->first;
  s.rangeEnd[chunk->slotIndex] = s.firstWord + chunk->end;
  s.rangeOffset[chunk->slotIndex + 1] = count;
  // One slot writes the shared count; the caller reads it after the run.
  if (chunk->slotIndex == 0) s.rangeCount = chunk->slotCount;
  return 0;
}

int ReadVertexBits(TThreadCruncherChunk* chunk) {
  SortScratch& s = *static_cast<SortScratch*>(chunk->data);
  for (int32_t r = chunk->first; r < chunk->end; ++r) {
    int32_t* out = s.out + s.rangeOffset[r];
    for (int32_t word = s.rangeFirst[r]; word < s.rangeEnd[r]; ++word) {
      uint64_t bits = s.bits[word].load(std::memory_order_relaxed);
      if (!bits) continue;
      s.bits[word].store(0, std::memory_order_relaxed);
      const int32_t base = word << 6;
      while (bits) {
        *out++ = base + __builtin_ctzll(bits);
        bits &= bits - 1;
      }
    }
  }
  return 0;
}

}  // namespace

void CollectSortedVertices(std::vector<int32_t>& sorted) {
  SortScratch& s = gSort;
  const int32_t n = gVertices.Count();
  s.vertexCount = gMesh ? gMesh->GetVertexCount() : 0;
  if (n <= 0 || s.vertexCount <= 0) {
    sorted.clear();
    return;
  }
  const int32_t words = (s.vertexCount + 63) >> 6;
  if (words > s.words) {
    s.bits.reset(new std::atomic<uint64_t>[static_cast<size_t>(words)]);
    for (int32_t i = 0; i < words; ++i) s.bits[i].store(0, std::memory_order_relaxed);
    s.words = words;
  }
  s.entries = gVertices.Data();
  for (int i = 0; i < kThreadCruncherMaxSlots; ++i) {
    s.low[i] = INT32_MAX;
    s.high[i] = -1;
  }
  QTV_ThreadCrunch(n, &SetVertexBits, &s, "AffectedList_SortVertices", 100);
  int32_t low = INT32_MAX, high = -1;
  for (int i = 0; i < kThreadCruncherMaxSlots; ++i) {
    low = std::min(low, s.low[i]);
    high = std::max(high, s.high[i]);
  }
  if (high < 0) {
    sorted.clear();
    return;
  }
  s.firstWord = low;
  for (int32_t& offset : s.rangeOffset) offset = 0;
  QTV_ThreadCrunch(high - low + 1, &CountVertexBits, &s, "AffectedList_SortVertices", 100);
  for (int32_t i = 0; i < s.rangeCount; ++i) s.rangeOffset[i + 1] += s.rangeOffset[i];
  sorted.resize(static_cast<size_t>(s.rangeOffset[s.rangeCount]));
  s.out = sorted.data();
  QTV_ThreadCrunch(s.rangeCount, &ReadVertexBits, &s, "AffectedList_SortVertices", 100);
}

}  // namespace QTV_AffectedList
