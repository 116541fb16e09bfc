#include "symmetry/QTV_SymmetryCalculator.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "base/QTV_Trace.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshParallel.h"
#include "morphs/QTV_Morph.h"

namespace {

constexpr float kNearZero = 1.1920929e-7f;
constexpr int32_t kStopCheckEvery = 1000;
constexpr uint8_t kSidePositive = 1;
constexpr uint8_t kSideNegative = 2;
constexpr uint8_t kSideBoth = 12;
constexpr const char* kCorrectionMorph = "_SYMMETRY_CORRECTION";
constexpr uint32_t kMemberUsed = 1;
constexpr uint32_t kMemberOpenEdge = 2;
constexpr uint32_t kVertexLone = 4;

// Calls f(vertex) for every corner of the polygon, in corner order (corners
// naming no vertex answer -1; the caller tests the range).
template <class F>
void ForEachCorner(const QTV_Mesh& mesh, int32_t polygon, F&& f) {
  QTV_CornerVertexView view;
  if (mesh.QTV_Mesh::GetCornerVertexView(polygon, view)) {
    for (int32_t c = 0; c < view.count; ++c) f(view.first[static_cast<int64_t>(c) * view.stride]);
    return;
  }
  const int32_t corners = mesh.GetPolygonCornerCount(polygon);
  for (int32_t c = 0; c < corners; ++c) f(mesh.GetPolygonCornerVertex(polygon, c));
}

int32_t CornerCount(const QTV_Mesh& mesh, int32_t polygon) {
  QTV_CornerVertexView view;
  if (mesh.QTV_Mesh::GetCornerVertexView(polygon, view)) return view.count;
  const int32_t corners = mesh.GetPolygonCornerCount(polygon);
  return corners < 0 ? 0 : corners;
}

// The vertex's row of polygons (count first); an empty row past the table.
const int32_t* PolygonRow(const QTV_Mesh& mesh, int32_t vertex) {
  static const int32_t kEmpty[1] = {0};
  const QTV_BucketTable& rows = mesh.GetVertexPolygons();
  if (vertex < 0 || vertex >= rows.GetRowCount()) return kEmpty;
  const int32_t* row = rows.GetRow(vertex);
  return row ? row : kEmpty;
}

// An unfilled array of `count` elements from the memory service; an error
// when the memory cannot be had.
template <class T>
T* AllocateWork(size_t count) {
  if (count == 0) return nullptr;
  T* block = static_cast<T*>(QTV_Malloc(static_cast<uint64_t>(count) * sizeof(T)));
  if (!block) QTV_ThrowError("The symmetry calculator cannot allocate %lld work entries", static_cast<long long>(count));
  return block;
}

// Work split into a fixed number of parts, so that what a part sees does not
// depend on the thread count.
constexpr int32_t kParts = 64;

// Part `part` of [0, count) split into kParts contiguous ranges.
std::pair<int32_t, int32_t> PartRange(int32_t count, int32_t part) {
  const int64_t c = count;
  return {static_cast<int32_t>(c * part / kParts), static_cast<int32_t>(c * (part + 1) / kParts)};
}

// Calls body(block) for blocks 0 .. blocks - 1 on the thread cruncher, or on
// the calling thread when the whole work (`work` items) is small. The blocks
// are handed out one at a time, so a thread that the system holds up takes
// fewer of them instead of holding up the rest.
template <class Body>
void ForEachBlock(int32_t blocks, int32_t work, const char* name, Body&& body) {
  if (blocks <= 0) return;
  if (work < kMeshParallelMinimum || blocks == 1) {
    for (int32_t block = 0; block < blocks; ++block) body(block);
    return;
  }
  QTV_ThreadCrunchDealt(blocks, 1, name, [&body](int32_t first, int32_t end) {
    for (int32_t block = first; block < end; ++block) body(block);
  });
}

// The fixed parts of the work: what a part sees does not depend on the thread count.
template <class Body>
void ForEachPart(int32_t parts, int32_t work, const char* name, Body&& body) {
  ForEachBlock(parts, work, name, body);
}

// Items per block of a range loop.
constexpr int32_t kRangeBlock = 8192;

// Calls body(from, to) over [0, count) in blocks of kRangeBlock items.
template <class Body>
void ForEachRange(int32_t count, const char* name, Body&& body) {
  if (count <= 0) return;
  const int32_t blocks = static_cast<int32_t>((static_cast<int64_t>(count) + kRangeBlock - 1) / kRangeBlock);
  ForEachBlock(blocks, count, name, [&](int32_t block) {
    const int32_t from = block * kRangeBlock;
    body(from, static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(from) + kRangeBlock)));
  });
}

bool InRange(int32_t index, int32_t count) { return static_cast<uint32_t>(index) < static_cast<uint32_t>(count); }

float Squared(float x, float y, float z) { return x * x + y * y + z * z; }

// (da, db) for da in -r..r and db in -1..1, by increasing da² + db² (ties in
// generation order).
std::vector<std::pair<int32_t, int32_t>> SearchOffsets(int32_t r) {
  std::vector<std::pair<int32_t, int32_t>> offsets;
  for (int32_t da = -r; da <= r; ++da)
    for (int32_t db = -1; db <= 1; ++db) offsets.emplace_back(da, db);
  std::stable_sort(offsets.begin(), offsets.end(), [](const auto& x, const auto& y) {
    return x.first * x.first + x.second * x.second < y.first * y.first + y.second * y.second;
  });
  return offsets;
}

}  // namespace

// ---------------------------------------------------------------------------
// Free functions

void GetNeighbourhoodCentroid(const QTV_Mesh& mesh, int32_t vertex, const float* positions, float out[3]) {
  const int32_t vertices = mesh.GetVertexCount();
  double sum[3] = {0.0, 0.0, 0.0};
  int64_t count = 0;
  const int32_t polygons = mesh.GetPolygonCount();
  const int32_t* row = PolygonRow(mesh, vertex);
  for (int32_t k = 1; k <= row[0]; ++k) {
    if (!InRange(row[k], polygons)) continue;
    ForEachCorner(mesh, row[k], [&](int32_t c) {
      if (!InRange(c, vertices)) return;
      const float* p = positions + 3 * static_cast<int64_t>(c);
      sum[0] += p[0];
      sum[1] += p[1];
      sum[2] += p[2];
      ++count;
    });
  }
  if (count == 0) {
    const float* p = positions + 3 * static_cast<int64_t>(vertex);
    out[0] = p[0];
    out[1] = p[1];
    out[2] = p[2];
    return;
  }
  for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(sum[k] / static_cast<double>(count));
}

namespace {

// Corners through the mesh's calls (welded meshes answer representatives).
struct MeshCorners {
  const QTV_Mesh& mesh;
  int32_t Count(int32_t polygon) const { return CornerCount(mesh, polygon); }
  template <class F>
  void ForEach(int32_t polygon, F&& f) const {
    ForEachCorner(mesh, polygon, f);
  }
};

// Corners read straight from the polygon records of a mesh that is not welded.
struct RecordCorners {
  const QTV_Polygon* records;
  int32_t Count(int32_t polygon) const {
    const QTV_Polygon& record = records[polygon];
    return record.corners ? record.cornerCount : 0;
  }
  template <class F>
  void ForEach(int32_t polygon, F&& f) const {
    const QTV_Polygon& record = records[polygon];
    if (!record.corners) return;
    for (int32_t c = 0; c < record.cornerCount; ++c) f(record.corners[c].vertex);
  }
};

// The corners of a polygon, on the stack for ordinary polygons.
class PolygonCorners {
 public:
  template <class Source>
  PolygonCorners(const Source& source, int32_t polygon) {
    const int32_t count = source.Count(polygon);
    if (count > kSmall) large_.resize(static_cast<size_t>(count));
    int32_t* corners = count > kSmall ? large_.data() : small_;
    source.ForEach(polygon, [&](int32_t c) {
      if (count_ < count) corners[count_++] = c;
    });
    data_ = corners;
    distinct_ = count_ <= kSmall;
    for (int32_t i = 0; i < count_ && distinct_; ++i)
      for (int32_t j = 0; j < i; ++j)
        if (corners[i] == corners[j]) distinct_ = false;
  }
  const int32_t* Data() const { return data_; }
  int32_t Count() const { return count_; }
  // No vertex appears twice (checked for ordinary polygons only).
  bool Distinct() const { return distinct_; }

 private:
  static constexpr int32_t kSmall = 16;
  int32_t small_[kSmall];
  std::vector<int32_t> large_;
  const int32_t* data_ = nullptr;
  int32_t count_ = 0;
  bool distinct_ = false;
};

// The partner of polygon `a` with the corners given, through the vertex
// tables L and K (lookL, lookK); `vertices` is the tables' usable length.
// A polygon g qualifies when the pairs (corner t of a, corner u of g) with
// t = K[u] number as many as a's and g's corners. With distinct corners of a
// each u makes at most one pair, so g fails at its first corner that makes none.
template <class Source, class LookL, class LookK>
int32_t PartnerPolygonOf(const QTV_Mesh& mesh, const Source& source, int32_t a, const PolygonCorners& corners,
                         int32_t vertices, LookL&& lookL, LookK&& lookK) {
  const int32_t aCount = corners.Count();
  if (aCount <= 0) return a;
  const int32_t* aCorners = corners.Data();
  const int32_t polygons = mesh.GetPolygonCount();
  const bool distinct = corners.Distinct();
  for (int32_t j = 0; j < aCount; ++j) {
    const int32_t f = aCorners[j];
    if (!InRange(f, vertices)) continue;
    const int32_t h = lookL(f);
    if (h == f || !InRange(h, vertices)) continue;
    const int32_t* row = PolygonRow(mesh, h);
    for (int32_t k = 1; k <= row[0]; ++k) {
      const int32_t g = row[k];
      if (g == a || !InRange(g, polygons)) continue;
      if (source.Count(g) != aCount) continue;
      int32_t pairs = 0;
      bool failed = false;
      source.ForEach(g, [&](int32_t u) {
        if (failed || !InRange(u, vertices)) {
          failed = distinct;
          return;
        }
        const int32_t mirrored = lookK(u);
        int32_t made = 0;
        for (int32_t t = 0; t < aCount; ++t)
          if (aCorners[t] == mirrored) ++made;
        pairs += made;
        if (made == 0) failed = distinct;
      });
      if (!failed && pairs == aCount) return g;
    }
  }
  return a;
}

}  // namespace

int32_t FindPartnerPolygon(const QTV_Mesh& mesh, int32_t a, bool reverse) {
  const QTV_MeshSymmetryContainer& symmetry = mesh.GetSymmetryContainer();
  const int32_t vertices = std::min(mesh.GetVertexCount(), symmetry.GetVertexTableCount());
  auto first = [&](int32_t v) { return symmetry.GetFirstPartnerVertex(v); };
  auto second = [&](int32_t v) { return symmetry.GetSecondPartnerVertex(v); };
  const MeshCorners source{mesh};
  const PolygonCorners corners(source, a);
  return reverse ? PartnerPolygonOf(mesh, source, a, corners, vertices, second, first)
                 : PartnerPolygonOf(mesh, source, a, corners, vertices, first, second);
}

void SmoothVertexPosition(const QTV_Mesh& mesh, int32_t vertex, float factor, const float* in, float* out) {
  const int32_t vertices = mesh.GetVertexCount();
  const QTV_MeshFlagsContainer& flags = mesh.GetFlagsContainer();
  const int32_t polygonFlags = flags.GetPolygonFlagCount();
  double sum[3] = {0.0, 0.0, 0.0};
  double n = 0.0;
  const int32_t* row = PolygonRow(mesh, vertex);
  for (int32_t k = 1; k <= row[0]; ++k) {
    const int32_t p = row[k];
    if (!InRange(p, mesh.GetPolygonCount())) continue;
    if (InRange(p, polygonFlags) && flags.IsPolygonFlagSet(p, ePolygonFlag_Hidden)) continue;
    bool selfCounted = false;
    ForEachCorner(mesh, p, [&](int32_t c) {
      if (!InRange(c, vertices)) return;
      if (c == vertex) {
        if (selfCounted) return;
        selfCounted = true;
      }
      const float* q = in + 3 * static_cast<int64_t>(c);
      sum[0] += q[0];
      sum[1] += q[1];
      sum[2] += q[2];
      n += 1.0;
    });
  }
  const float* v = in + 3 * static_cast<int64_t>(vertex);
  float* o = out + 3 * static_cast<int64_t>(vertex);
  if (n > kNearZero) {
    for (int k = 0; k < 3; ++k) o[k] = (1.0f - factor) * v[k] + factor * static_cast<float>(sum[k] / n);
  } else {
    for (int k = 0; k < 3; ++k) o[k] = v[k];
  }
}

// The calculator

void QTV_SymmetryCalculator::FreeBlock::operator()(void* block) const { QTV_Free(block); }

template <class T>
T* QTV_SymmetryCalculator::WorkArray<T>::Take(size_t count) {
  if (count == 0) {
    data_ = nullptr;
    return nullptr;
  }
  if (capacity_ < count || capacity_ / 2 > count) {
    Release();
    storage_.reset(AllocateWork<T>(count));
    capacity_ = count;
  }
  data_ = storage_.get();
  return data_;
}

QTV_SymmetryCalculator::QTV_SymmetryCalculator() = default;

QTV_SymmetryCalculator::~QTV_SymmetryCalculator() {
  Retire();  // stops and waits for a started run while the members still exist
  ClearWork();
}

void QTV_SymmetryCalculator::Start(QTV_Mesh* mesh, int32_t axis, float precision) {
  QTV_TRACE("QTV_SymmetryCalculator::Start", 1);
  BeforeStart();
  PrepareRun(mesh, axis, precision);
  StartThread(&QTV_SymmetryCalculator::ThreadFunc, "QTV_SymmetryCalculator::ThreadFunc");
}

int QTV_SymmetryCalculator::ThreadFunc(void* self) {
  auto* calculator = static_cast<QTV_SymmetryCalculator*>(self);
  if (calculator->complete_) {
    calculator->ClearWork();
  } else {
    calculator->BuildGrid();
    calculator->MatchPartners();
  }
  calculator->MarkFinished();
  return 0;
}

bool QTV_SymmetryCalculator::OnFinished() {
  const bool result = QTV_Workhorse::OnFinished();
  if (!mesh_) return false;
  if (result) {
    finished_ = true;
    ApplyToMesh();
    ClearWork();
  }
  return result;
}

template <class F>
void QTV_SymmetryCalculator::ForEachWorkArray(F&& f) {
  f(cellStarts_);
  f(members_);
  f(onPlane_);
  f(partnerA_);
  f(partnerB_);
  f(vertexInfo_);
  f(ownPositions_);
  f(smoothed_);
  f(polygonSides_);
  f(vertexLists_);
  f(memberLists_);
}

// Empties the work arrays; their storage stays for the next run on the mesh.
void QTV_SymmetryCalculator::ClearWork() {
  ForEachWorkArray([](auto& array) { array.Clear(); });
  listCount_ = 0;
  positions_ = nullptr;
  vertexCount_ = 0;
}

void QTV_SymmetryCalculator::ReleaseWork() {
  ForEachWorkArray([](auto& array) { array.Release(); });
}

void QTV_SymmetryCalculator::PrepareRun(QTV_Mesh* mesh, int32_t axis, float precision) {
  QTV_TRACE("QTV_SymmetryCalculator::PrepareRun", 1);
  ClearWork();
  if (mesh != mesh_) ReleaseWork();  // the storage kept for another mesh
  finished_ = false;
  complete_ = false;
  mesh_ = mesh;
  if (!mesh) {
    complete_ = true;  // nothing to match
    return;
  }
  // An axis outside 0..2 (a damaged setting) is read as x rather than indexing past a point.
  axis_ = (axis >= 0 && axis <= 2) ? axis : 0;
  QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  symmetry.symmetryAxis = axis_;

  const float factor = static_cast<float>(std::pow(10.0, -static_cast<double>(precision)));
  offset_ = symmetry.symmetryOffset;
  vertexCount_ = mesh->GetVertexCount();
  const int32_t n = vertexCount_;
  const size_t count = static_cast<size_t>(n);
  onPlane_.Take(count);
  partnerA_.Take(count);
  partnerB_.Take(count);
  vertexInfo_.Take(count);

  // Working positions: base positions, the correction morphs, the plane at 0.
  // Without a correction, an offset or smoothing they are the mesh's own.
  const float* base = mesh->GetBasePositions().GetData();
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  std::vector<QTV_Morph*> corrections;
  for (QTV_RootClassQueue<QTV_Morph*> queue = morphs.GetMorphQueue(); !queue.empty(); queue.pop_front()) {
    QTV_Morph* morph = queue;
    if (strcasecmp(morph->GetName().c_str(), kCorrectionMorph) == 0) corrections.push_back(morph);
  }
  const int32_t a = axis_;
  const float offset = offset_;
  positions_ = base;
  if (!corrections.empty() || offset != 0.0f || symmetry.symmetryPreSmooth) {
    float* own = ownPositions_.Take(count * 3);
    // The offset waits for the corrections: each point is (base + deltas) - offset.
    const bool shiftNow = corrections.empty();
    ForEachRange(n, "QTV_SymmetryCalculator::Positions", [&](int32_t from, int32_t to) {
      std::memcpy(own + 3 * static_cast<int64_t>(from), base + 3 * static_cast<int64_t>(from),
                  static_cast<size_t>(to - from) * 3 * sizeof(float));
      if (shiftNow)
        for (int32_t v = from; v < to; ++v) own[3 * static_cast<int64_t>(v) + a] -= offset;
    });
    if (!shiftNow) {
      for (QTV_Morph* morph : corrections) {
        morphs.BeginUsingMorph(morph);
        int32_t index = 0;
        float* delta = nullptr;
        for (bool more = morph->GetFirstDelta(index, delta); more; more = morph->GetNextDelta(index, delta)) {
          if (!InRange(index, n) || !delta) continue;
          float* p = own + 3 * static_cast<int64_t>(index);
          p[0] += delta[0];
          p[1] += delta[1];
          p[2] += delta[2];
        }
        morphs.EndUsingMorph(morph);
      }
      ForEachRange(n, "QTV_SymmetryCalculator::Offset", [&](int32_t from, int32_t to) {
        for (int32_t v = from; v < to; ++v) own[3 * static_cast<int64_t>(v) + a] -= offset;
      });
    }
    if (symmetry.symmetryPreSmooth) {
      smoothed_.Take(count * 3);
      const float* in = own;
      float* out = smoothed_.get();
      ForEachRange(n, "QTV_SymmetryCalculator::PreSmooth", [&](int32_t from, int32_t to) {
        for (int32_t v = from; v < to; ++v) SmoothVertexPosition(*mesh, v, 0.0001f, in, out);
      });
      std::swap(ownPositions_, smoothed_);  // the smoothed positions become the working ones
      smoothed_.Clear();
    }
    positions_ = ownPositions_.get();
  }

  // Bounds of the vertices that polygons use, per part and then together;
  // every vertex its own partner; what matching reads of each vertex.
  struct Box {
    float minimum[3] = {1e30f, 1e30f, 1e30f};
    float maximum[3] = {-1e30f, -1e30f, -1e30f};
  };
  std::vector<Box> boxes(static_cast<size_t>(kParts));
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const int32_t vertexFlags = std::min(n, flags.GetVertexFlagCount());
  const float* positions = positions_;
  int32_t* A = partnerA_.get();
  int32_t* B = partnerB_.get();
  uint8_t* onPlane = onPlane_.get();
  uint32_t* info = vertexInfo_.get();
  ForEachPart(kParts, n, "QTV_SymmetryCalculator::Bounds", [&](int32_t part) {
    const auto [from, to] = PartRange(n, part);
    // Kept on the stack: the parts' boxes share cache lines.
    Box box;
    for (int32_t v = from; v < to; ++v) {
      A[v] = B[v] = v;
      onPlane[v] = 0;
      const bool used = PolygonRow(*mesh, v)[0] > 0;
      info[v] = (used ? kMemberUsed : 0u) |
                (v < vertexFlags && flags.IsVertexFlagSet(v, eVertexFlag_OpenEdge) ? kMemberOpenEdge : 0u);
      if (!used) continue;
      const float* p = positions + 3 * static_cast<int64_t>(v);
      for (int k = 0; k < 3; ++k) {
        box.minimum[k] = std::min(box.minimum[k], p[k]);
        box.maximum[k] = std::max(box.maximum[k], p[k]);
      }
    }
    boxes[static_cast<size_t>(part)] = box;
  });
  for (int k = 0; k < 3; ++k) {
    minimum_[k] = 1e30f;
    maximum_[k] = -1e30f;
    for (const Box& box : boxes) {
      minimum_[k] = std::min(minimum_[k], box.minimum[k]);
      maximum_[k] = std::max(maximum_[k], box.maximum[k]);
    }
  }
  diagonal_ = std::sqrt(Squared(maximum_[0] - minimum_[0], maximum_[1] - minimum_[1], maximum_[2] - minimum_[2]));
  tolerance_ = diagonal_ > kNearZero ? diagonal_ * factor : factor;

  // A mesh flat along the axis (or without used vertices) gets no new partners.
  if (!(std::fabs(maximum_[axis_] - minimum_[axis_]) >= kNearZero)) {
    complete_ = true;
    return;
  }

  axisCells_ = std::max(n, 4);
  secondCells_ = 4;
  const int32_t other1 = (axis_ + 1) % 3, other2 = (axis_ + 2) % 3;
  const int32_t lowAxis = std::min(other1, other2), highAxis = std::max(other1, other2);
  const float lowExtent = maximum_[lowAxis] - minimum_[lowAxis];
  const float highExtent = maximum_[highAxis] - minimum_[highAxis];
  if (highExtent > lowExtent)
    secondAxis_ = highAxis;
  else if (lowExtent > -1.0f || highExtent > -1.0f)
    secondAxis_ = lowAxis;
  else
    secondAxis_ = (axis_ + 1) % 3;

  // List number a + 4 b: the lists that a cell can name.
  listCount_ = axisCells_ + secondCells_ * (secondCells_ - 1);
}

int32_t QTV_SymmetryCalculator::AxisCell(const float* p) const {
  const float extent = maximum_[axis_] - minimum_[axis_];
  const double x = (static_cast<double>(p[axis_]) - minimum_[axis_]) * (axisCells_ - 1) / extent;
  if (!(x > 0.0)) return 0;
  if (x >= axisCells_ - 1) return axisCells_ - 1;
  return static_cast<int32_t>(x);
}

int32_t QTV_SymmetryCalculator::SecondCell(const float* p) const {
  const float extent = maximum_[secondAxis_] - minimum_[secondAxis_];
  if (!(extent > 0.0f)) return 0;
  const double x = (static_cast<double>(p[secondAxis_]) - minimum_[secondAxis_]) * (secondCells_ - 1) / extent;
  if (!(x > 0.0)) return 0;
  if (x >= secondCells_ - 1) return secondCells_ - 1;
  return static_cast<int32_t>(x);
}

// The side of every polygon (0 none, 1 positive, 2 negative) from its box on
// the axis; its corners take their marks from it (VertexSide).
void QTV_SymmetryCalculator::MarkSides(uint8_t* sideOf) {
  const QTV_Mesh& mesh = *mesh_;
  const int32_t n = vertexCount_;
  const float t = tolerance_;
  const int32_t a = axis_;
  const int32_t polygons = mesh.GetPolygonCount();
  const float* positions = positions_;
  ForEachRange(polygons, "QTV_SymmetryCalculator::Sides", [&](int32_t from, int32_t to) {
    int32_t first3[3] = {-1, -1, -1};
    for (int32_t p = from; p < to; ++p) {
      float lo = 1e30f, hi = -1e30f;
      int32_t corners = 0, used = 0;
      ForEachCorner(mesh, p, [&](int32_t c) {
        if (corners < 3) first3[corners] = c;
        ++corners;
        if (!InRange(c, n)) return;
        const float x = positions[3 * static_cast<int64_t>(c) + a];
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        ++used;
      });
      uint8_t side = 0;
      if (used == 0) {
        side = 0;
      } else {
        const float mid = (lo + hi) * 0.5f;
        if (lo > t) {
          side = kSidePositive;
        } else if (hi < -t) {
          side = kSideNegative;
        } else if (hi - lo < t && mid < t) {
          if (corners >= 3 && InRange(first3[0], n) && InRange(first3[1], n) && InRange(first3[2], n)) {
            const float* p0 = positions + 3 * static_cast<int64_t>(first3[0]);
            const float* p1 = positions + 3 * static_cast<int64_t>(first3[1]);
            const float* p2 = positions + 3 * static_cast<int64_t>(first3[2]);
            const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
            const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
            const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                    e1[0] * e2[1] - e1[1] * e2[0]};
            side = cross[a] > 0.0f ? kSideNegative : kSidePositive;
          }
        } else {
          side = mid > t ? kSidePositive : kSideNegative;
        }
      }
      sideOf[p] = side;
    }
  });
}

// The side mark of a vertex from the sides of its polygons: the side they
// share, 12 when they lie on both sides, 0 when none has a side.
uint32_t QTV_SymmetryCalculator::VertexSide(int32_t vertex, const uint8_t* sideOf) const {
  const int32_t polygons = mesh_->GetPolygonCount();
  const int32_t* row = PolygonRow(*mesh_, vertex);
  uint32_t mark = 0;
  for (int32_t k = 1; k <= row[0]; ++k) {
    const int32_t p = row[k];
    if (!InRange(p, polygons)) continue;
    const uint32_t side = sideOf[p];
    if (side == 0) continue;
    if (mark == 0)
      mark = side;
    else if (mark != side)
      mark = kSideBoth;
  }
  return mark;
}

// The lists in one array, in list order and within a list in ascending vertex
// order: the members are first spread over runs of 256 lists (per part, parts
// in order, so each run keeps the ascending order), then each run is counted
// out into its lists in place. Each vertex's list number is computed once, in
// the pass that also gives the vertex its side mark.
void QTV_SymmetryCalculator::BuildGrid() {
  QTV_TRACE("QTV_SymmetryCalculator::BuildGrid", 1);
  const int32_t n = vertexCount_;
  uint8_t* sideOf = polygonSides_.Take(static_cast<size_t>(mesh_->GetPolygonCount()));
  MarkSides(sideOf);
  const int32_t lists = listCount_;
  constexpr int32_t kRunShift = 8;
  constexpr int32_t kRunLists = 1 << kRunShift;
  const int32_t runs = (lists + kRunLists - 1) >> kRunShift;
  const float* positions = positions_;
  auto listOf = [this](const float* p) { return AxisCell(p) + secondCells_ * SecondCell(p); };
  std::vector<int32_t> runCounts(static_cast<size_t>(kParts) * static_cast<size_t>(runs), 0);
  int32_t* keys = vertexLists_.Take(static_cast<size_t>(n));
  uint32_t* vertexInfo = vertexInfo_.get();
  ForEachPart(kParts, n, "QTV_SymmetryCalculator::GridCounts", [&](int32_t part) {
    const auto [from, to] = PartRange(n, part);
    int32_t* counts = runCounts.data() + static_cast<size_t>(part) * static_cast<size_t>(runs);
    for (int32_t v = from; v < to; ++v) {
      vertexInfo[v] = (vertexInfo[v] & 0xffu) | (VertexSide(v, sideOf) << 8);
      const int32_t key = listOf(positions + 3 * static_cast<int64_t>(v));
      keys[v] = key;
      ++counts[key >> kRunShift];
    }
  });
  polygonSides_.Clear();
  std::vector<int32_t> runStarts(static_cast<size_t>(runs) + 1);
  int32_t at = 0;
  for (int32_t r = 0; r < runs; ++r) {
    runStarts[static_cast<size_t>(r)] = at;
    for (int32_t part = 0; part < kParts; ++part) {
      int32_t& slot = runCounts[static_cast<size_t>(part) * static_cast<size_t>(runs) + static_cast<size_t>(r)];
      const int32_t c = slot;
      slot = at;
      at += c;
    }
  }
  runStarts[static_cast<size_t>(runs)] = at;

  Member* members = members_.Take(static_cast<size_t>(n));
  int32_t* starts = cellStarts_.Take(static_cast<size_t>(lists) + 1);
  const uint32_t* info = vertexInfo_.get();
  // The members' list numbers, in the order of the members.
  int32_t* memberKeys = memberLists_.Take(static_cast<size_t>(n));
  ForEachPart(kParts, n, "QTV_SymmetryCalculator::GridRuns", [&](int32_t part) {
    const auto [from, to] = PartRange(n, part);
    int32_t* next = runCounts.data() + static_cast<size_t>(part) * static_cast<size_t>(runs);
    for (int32_t v = from; v < to; ++v) {
      const float* p = positions + 3 * static_cast<int64_t>(v);
      const int32_t at = next[keys[v] >> kRunShift]++;
      members[at] = Member{v, info[v], {p[0], p[1], p[2]}};
      memberKeys[at] = keys[v];
    }
  });
  vertexLists_.Clear();
  ForEachPart(runs, n, "QTV_SymmetryCalculator::GridLists", [&](int32_t r) {
    const int32_t firstList = r << kRunShift;
    const int32_t listsHere = std::min(kRunLists, lists - firstList);
    const int32_t begin = runStarts[static_cast<size_t>(r)], end = runStarts[static_cast<size_t>(r) + 1];
    std::vector<Member> run(members + begin, members + end);
    const int32_t* runKeys = memberKeys + begin;
    int32_t next[kRunLists] = {};
    for (size_t k = 0; k < run.size(); ++k) ++next[runKeys[k] - firstList];
    int32_t start = begin;
    for (int32_t l = 0; l < listsHere; ++l) {
      starts[firstList + l] = start;
      const int32_t c = next[l];
      next[l] = start;
      start += c;
    }
    for (size_t k = 0; k < run.size(); ++k) members[next[runKeys[k] - firstList]++] = run[k];
  });
  starts[lists] = n;
  memberLists_.Clear();
}

void QTV_SymmetryCalculator::MatchPartners() {
  QTV_TRACE("QTV_SymmetryCalculator::MatchPartners", 1);
  if (complete_ || !mesh_) return;
  const float t = tolerance_;
  const int32_t a = axis_;

  // 1-3: search window and exact-match threshold.
  const float extent = maximum_[a] - minimum_[a];
  const double qd = static_cast<double>(t) * (axisCells_ - 1) / extent;
  int32_t q = qd > 0.0 ? static_cast<int32_t>(std::min<double>(qd, axisCells_ - 1)) : 0;
  const int32_t r = std::max(2 * q, 2);
  std::vector<int32_t> offsets;
  for (const auto& [da, db] : SearchOffsets(r)) {
    offsets.push_back(da);
    offsets.push_back(db);
  }
  const float exactRoot = diagonal_ * 1e-8f;
  const float exact = exactRoot * exactRoot;

  // 5: the nearest mirrored candidate of every used vertex.
  MatchRange(offsets, exact);
  // 6: only mutual pairs survive.
  KeepMutualPairs();
  // 7.
  if (!ShouldStop()) complete_ = true;
}

void QTV_SymmetryCalculator::MatchRange(const std::vector<int32_t>& offsets, float exact) {
  auto body = [&](int32_t first, int32_t end) {
    QTV_SymmetryCalculator& c = *this;
    const QTV_Mesh& mesh = *c.mesh_;
    const int32_t a = c.axis_;
    const float t = c.tolerance_;
    const Member* members = c.members_.get();
    const int32_t* starts = c.cellStarts_.get();
    const float* positions = c.positions_;
    int32_t* A = c.partnerA_.get();
    int32_t* B = c.partnerB_.get();
    const int32_t* offsetData = offsets.data();
    const size_t offsetCount = offsets.size() / 2;
    // The vertices are taken in list order: neighbours in the grid search
    // neighbouring lists, which stay in the cache. Each vertex's result
    // depends on nothing but the read-only work arrays.
    for (int32_t k = first; k < end; ++k) {
      if ((k - first) % kStopCheckEvery == 0 && c.ShouldStop()) break;
      const Member& self = members[k];
      if ((self.info & kMemberUsed) == 0) continue;
      const int32_t i = self.vertex;
      const float* pi = self.position;
      const uint32_t side = self.info >> 8;
      const bool iOpen = (self.info & kMemberOpenEdge) != 0;
      if ((std::fabs(pi[a]) < t && iOpen) || side == kSideBoth) {
        A[i] = B[i] = i;
        c.onPlane_[static_cast<size_t>(i)] = 1;
        continue;
      }
      float m[3] = {pi[0], pi[1], pi[2]};
      m[a] = -m[a];
      const int32_t ca = c.AxisCell(m), cb = c.SecondCell(m);
      const float m0 = m[0], m1 = m[1], m2 = m[2];
      // Open-edge vertices add the distance of their neighbourhood centroids,
      // each computed when a candidate first needs it.
      float ci[3];
      bool haveCentroid = false;
      float best = 1e30f;
      int32_t found = -1;
      for (size_t o = 0; o < offsetCount && best != 0.0f; ++o) {
        // A best cost of 0 is final: a later candidate must be strictly cheaper.
        const int32_t na = ca + offsetData[2 * o], nb = cb + offsetData[2 * o + 1];
        if (na < 0 || na >= c.axisCells_ || nb < 0 || nb >= c.secondCells_) continue;
        const int32_t list = na + c.secondCells_ * nb;
        const Member* end = members + starts[list + 1];
        for (const Member* member = members + starts[list]; member < end; ++member) {
          const int32_t wv = member->vertex;
          const uint32_t info = member->info;
          const uint32_t wSide = info >> 8;
          const bool candidate =
              (wv != i) & (wSide != kSideBoth) & (wSide != side) & ((info & kMemberUsed) != 0);
          // |p_i - mirror(p_w)|: each difference is that of mirror(p_i) - p_w
          // or its negation, exactly, so the square is the same.
          const float* pw = member->position;
          float d = Squared(m0 - pw[0], m1 - pw[1], m2 - pw[2]);
          const bool centroid = iOpen || (info & kMemberOpenEdge) != 0;
          if (centroid) {
            // The centroid term only adds, so a candidate already no cheaper
            // than the best cannot win and needs no neighbourhood walk.
            if (!candidate || !(d < best)) continue;
            if (!haveCentroid) {
              GetNeighbourhoodCentroid(mesh, i, positions, ci);
              haveCentroid = true;
            }
            float cw[3];
            GetNeighbourhoodCentroid(mesh, wv, positions, cw);
            cw[a] = -cw[a];
            d += 0.5f * Squared(ci[0] - cw[0], ci[1] - cw[1], ci[2] - cw[2]);
          }
          if (candidate & (d < best)) {
            best = d;
            found = wv;
            if (!centroid && d < exact) break;
          }
        }
      }
      if (found >= 0) {
        if (side == kSidePositive)
          A[i] = found;
        else
          B[i] = found;
      }
    }
  };
  ForEachRange(vertexCount_, "QTV_SymmetryCalculator::MatchPartners", body);
}

// Every vertex whose partner does not name it back becomes its own partner.
// A vertex holds at most one partner other than itself, and a pair that names
// itself both ways is never broken, so one pass over the first tables decides
// what any number of passes in place would.
void QTV_SymmetryCalculator::KeepMutualPairs() {
  const int32_t n = vertexCount_;
  int32_t* A = partnerA_.get();
  int32_t* B = partnerB_.get();
  uint32_t* info = vertexInfo_.get();  // the grid has taken what it needed; bit 2 marks the lone vertices
  ForEachRange(n, "QTV_SymmetryCalculator::FindLoneVertices", [&](int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) {
      const int32_t x = A[i], y = B[i];
      const bool lone = (x != i && B[x] != i) || (y != i && A[y] != i);
      info[i] = (info[i] & ~kVertexLone) | (lone ? kVertexLone : 0u);
    }
  });
  ForEachRange(n, "QTV_SymmetryCalculator::KeepMutualPairs", [&](int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i)
      if (info[i] & kVertexLone) A[i] = B[i] = i;
  });
}

void QTV_SymmetryCalculator::ApplyToMesh() {
  QTV_TRACE("QTV_SymmetryCalculator::ApplyToMesh", 1);
  QTV_Mesh* mesh = mesh_;
  const int32_t n = vertexCount_;
  if (!mesh || n != mesh->GetVertexCount() || !partnerA_ || !onPlane_) return;
  QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  // The tables follow the mesh's counts; a mismatch means the mesh changed under the run.
  if (symmetry.GetVertexTableCount() != n || flags.GetVertexFlagCount() < n) return;
  const int32_t polygons = mesh->GetPolygonCount();
  if (symmetry.GetPolygonTableCount() != polygons) return;
  ForEachRange(n, "QTV_SymmetryCalculator::ApplyVertices", [&](int32_t from, int32_t to) {
    for (int32_t v = from; v < to; ++v) {
      const bool on = onPlane_[static_cast<size_t>(v)] != 0;
      symmetry.SetFirstPartnerVertex(v, on ? v : partnerA_[static_cast<size_t>(v)]);
      symmetry.SetPartnerVertex(v, on ? v : partnerB_[static_cast<size_t>(v)]);
      // The flag word is changed (an atomic update) only where the mark changes.
      if (flags.IsVertexFlagSet(v, eVertexFlag_OnSymmetryPlane) != on)
        flags.UpdateVertexFlags(v, eVertexFlag_OnSymmetryPlane, on ? eVertexFlag_OnSymmetryPlane : 0u);
    }
  });
  // Both directions of FindPartnerPolygon from one read of each polygon's corners.
  auto polygonPartners = [&](const auto& source) {
    ForEachRange(polygons, "QTV_SymmetryCalculator::ApplyToMesh", [&](int32_t from, int32_t to) {
      auto firstTable = [&](int32_t v) { return symmetry.GetFirstPartnerVertex(v); };
      auto secondTable = [&](int32_t v) { return symmetry.GetSecondPartnerVertex(v); };
      for (int32_t p = from; p < to; ++p) {
        const PolygonCorners corners(source, p);
        const int32_t first = PartnerPolygonOf(*mesh, source, p, corners, n, firstTable, secondTable);
        const int32_t second = PartnerPolygonOf(*mesh, source, p, corners, n, secondTable, firstTable);
        symmetry.SetPartnerPolygon(p, InRange(first, polygons) ? first : p);
        symmetry.SetReversePartnerPolygon(p, InRange(second, polygons) ? second : p);
      }
    });
  };
  if (mesh->QTV_WeldMeshContainer::IsWelded() || polygons == 0)
    polygonPartners(MeshCorners{*mesh});
  else
    polygonPartners(RecordCorners{mesh->GetPolygon(0)});

}
