#include "symmetry/QTV_SymmetryCalculator.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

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

// Calls f(vertex) for every corner of the polygon, in corner order (corners
// naming no vertex answer -1; the caller tests the range).
template <class F>
void ForEachCorner(const QTV_Mesh& mesh, int32_t polygon, F&& f) {
  QTV_CornerVertexView view;
  if (mesh.GetCornerVertexView(polygon, view)) {
    for (int32_t c = 0; c < view.count; ++c) f(view.first[static_cast<int64_t>(c) * view.stride]);
    return;
  }
  const int32_t corners = mesh.GetPolygonCornerCount(polygon);
  for (int32_t c = 0; c < corners; ++c) f(mesh.GetPolygonCornerVertex(polygon, c));
}

int32_t CornerCount(const QTV_Mesh& mesh, int32_t polygon) {
  QTV_CornerVertexView view;
  if (mesh.GetCornerVertexView(polygon, view)) return view.count;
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

int32_t FindPartnerPolygon(const QTV_Mesh& mesh, int32_t a, bool reverse) {
  const QTV_MeshSymmetryContainer& symmetry = mesh.GetSymmetryContainer();
  const int32_t vertices = std::min(mesh.GetVertexCount(), symmetry.GetVertexTableCount());
  auto lookL = [&](int32_t v) { return reverse ? symmetry.GetSecondPartnerVertex(v) : symmetry.GetFirstPartnerVertex(v); };
  auto lookK = [&](int32_t v) { return reverse ? symmetry.GetFirstPartnerVertex(v) : symmetry.GetSecondPartnerVertex(v); };
  const int32_t aCount = CornerCount(mesh, a);
  if (aCount <= 0) return a;
  // The corners of a, on the stack for ordinary polygons.
  int32_t small[16];
  std::vector<int32_t> large;
  int32_t* aCorners = small;
  if (aCount > 16) {
    large.resize(static_cast<size_t>(aCount));
    aCorners = large.data();
  }
  int32_t taken = 0;
  ForEachCorner(mesh, a, [&](int32_t c) {
    if (taken < aCount) aCorners[taken++] = c;
  });
  for (int32_t j = 0; j < taken; ++j) {
    const int32_t f = aCorners[j];
    if (!InRange(f, vertices)) continue;
    const int32_t h = lookL(f);
    if (h == f || !InRange(h, vertices)) continue;
    const int32_t* row = PolygonRow(mesh, h);
    for (int32_t k = 1; k <= row[0]; ++k) {
      const int32_t g = row[k];
      if (g == a || !InRange(g, mesh.GetPolygonCount())) continue;
      const int32_t gCount = CornerCount(mesh, g);
      if (gCount != aCount) continue;
      int32_t pairs = 0;
      ForEachCorner(mesh, g, [&](int32_t u) {
        if (!InRange(u, vertices)) return;
        const int32_t mirrored = lookK(u);
        for (int32_t t = 0; t < taken; ++t)
          if (aCorners[t] == mirrored) ++pairs;
      });
      if (pairs == aCount) return g;
    }
  }
  return a;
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

// ---------------------------------------------------------------------------
// The calculator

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

void QTV_SymmetryCalculator::ClearWork() {
  std::vector<int32_t>().swap(cellCounts_);
  std::vector<int32_t>().swap(cellStarts_);
  std::vector<Member>().swap(members_);
  std::vector<uint8_t>().swap(onPlane_);
  std::vector<int32_t>().swap(partnerA_);
  std::vector<int32_t>().swap(partnerB_);
  std::vector<uint8_t>().swap(sides_);
  std::vector<float>().swap(positions_);
  std::vector<float>().swap(centroids_);
  vertexCount_ = 0;
}

void QTV_SymmetryCalculator::PrepareRun(QTV_Mesh* mesh, int32_t axis, float precision) {
  QTV_TRACE("QTV_SymmetryCalculator::PrepareRun", 1);
  ClearWork();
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
  onPlane_.assign(static_cast<size_t>(n), 0);
  partnerA_.resize(static_cast<size_t>(n));
  partnerB_.resize(static_cast<size_t>(n));

  // Working positions: base positions, the correction morphs, the plane at 0.
  positions_.resize(static_cast<size_t>(n) * 3);
  const float* base = mesh->GetBasePositions().GetData();
  if (n > 0) std::copy(base, base + static_cast<size_t>(n) * 3, positions_.begin());
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  for (QTV_RootClassQueue<QTV_Morph*> queue = morphs.GetMorphQueue(); !queue.empty(); queue.pop_front()) {
    QTV_Morph* morph = queue;
    if (strcasecmp(morph->GetName().c_str(), kCorrectionMorph) != 0) continue;
    morphs.BeginUsingMorph(morph);
    int32_t index = 0;
    float* delta = nullptr;
    for (bool more = morph->GetFirstDelta(index, delta); more; more = morph->GetNextDelta(index, delta)) {
      if (!InRange(index, n) || !delta) continue;
      float* p = &positions_[static_cast<size_t>(index) * 3];
      p[0] += delta[0];
      p[1] += delta[1];
      p[2] += delta[2];
    }
    morphs.EndUsingMorph(morph);
  }
  for (int32_t v = 0; v < n; ++v) positions_[static_cast<size_t>(v) * 3 + axis_] -= offset_;
  if (symmetry.symmetryPreSmooth) {
    std::vector<float> smoothed(positions_.size());
    const float* in = positions_.data();
    float* out = smoothed.data();
    QTV_MeshParallelFor(n, "QTV_SymmetryCalculator::PreSmooth", [&](int32_t from, int32_t to) {
      for (int32_t v = from; v < to; ++v) SmoothVertexPosition(*mesh, v, 0.0001f, in, out);
    });
    positions_.swap(smoothed);
  }

  // Bounds of the vertices that polygons use; every vertex its own partner.
  for (int k = 0; k < 3; ++k) {
    minimum_[k] = 1e30f;
    maximum_[k] = -1e30f;
  }
  for (int32_t v = 0; v < n; ++v) {
    partnerA_[static_cast<size_t>(v)] = v;
    partnerB_[static_cast<size_t>(v)] = v;
    if (PolygonRow(*mesh, v)[0] <= 0) continue;
    const float* p = &positions_[static_cast<size_t>(v) * 3];
    for (int k = 0; k < 3; ++k) {
      minimum_[k] = std::min(minimum_[k], p[k]);
      maximum_[k] = std::max(maximum_[k], p[k]);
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
  const int32_t lists = axisCells_ + secondCells_ * (secondCells_ - 1);
  cellCounts_.assign(static_cast<size_t>(lists), 0);
  cellStarts_.assign(static_cast<size_t>(lists) + 1, 0);
  sides_.assign(static_cast<size_t>(n), 0);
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

void QTV_SymmetryCalculator::BuildGrid() {
  QTV_TRACE("QTV_SymmetryCalculator::BuildGrid", 1);
  const int32_t n = vertexCount_;
  const int32_t lists = static_cast<int32_t>(cellCounts_.size());
  std::vector<int32_t> listOf(static_cast<size_t>(n));
  QTV_MeshParallelFor(n, "QTV_SymmetryCalculator::BuildGrid", [&](int32_t from, int32_t to) {
    for (int32_t v = from; v < to; ++v) {
      const float* p = &positions_[static_cast<size_t>(v) * 3];
      listOf[static_cast<size_t>(v)] = AxisCell(p) + secondCells_ * SecondCell(p);
    }
  });
  for (int32_t v = 0; v < n; ++v) ++cellCounts_[static_cast<size_t>(listOf[static_cast<size_t>(v)])];
  int32_t at = 0;
  for (int32_t l = 0; l < lists; ++l) {
    cellStarts_[static_cast<size_t>(l)] = at;
    at += cellCounts_[static_cast<size_t>(l)];
  }
  cellStarts_[static_cast<size_t>(lists)] = at;
  members_.resize(static_cast<size_t>(n));
  std::fill(cellCounts_.begin(), cellCounts_.end(), 0);
  for (int32_t v = 0; v < n; ++v) {
    const size_t list = static_cast<size_t>(listOf[static_cast<size_t>(v)]);
    Member& member = members_[static_cast<size_t>(cellStarts_[list] + cellCounts_[list]++)];
    const float* p = &positions_[static_cast<size_t>(v) * 3];
    member = Member{v, 0u, {p[0], p[1], p[2]}};
  }
}

void QTV_SymmetryCalculator::MatchPartners() {
  QTV_TRACE("QTV_SymmetryCalculator::MatchPartners", 1);
  if (complete_ || !mesh_) return;
  const QTV_Mesh& mesh = *mesh_;
  const int32_t n = vertexCount_;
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

  // 4: side marks, from each polygon's box on the axis.
  const int32_t polygons = mesh.GetPolygonCount();
  std::vector<uint8_t> polygonSide(static_cast<size_t>(polygons), 0);
  const float* positions = positions_.data();
  QTV_MeshParallelFor(polygons, "QTV_SymmetryCalculator::Sides", [&](int32_t from, int32_t to) {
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
      if (used == 0) continue;
      const float mid = (lo + hi) * 0.5f;
      uint8_t side;
      if (lo > t) {
        side = kSidePositive;
      } else if (hi < -t) {
        side = kSideNegative;
      } else if (hi - lo < t && mid < t) {
        if (corners < 3 || !InRange(first3[0], n) || !InRange(first3[1], n) || !InRange(first3[2], n)) continue;
        const float* p0 = positions + 3 * static_cast<int64_t>(first3[0]);
        const float* p1 = positions + 3 * static_cast<int64_t>(first3[1]);
        const float* p2 = positions + 3 * static_cast<int64_t>(first3[2]);
        const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
        side = cross[a] > 0.0f ? kSideNegative : kSidePositive;
      } else {
        side = mid > t ? kSidePositive : kSideNegative;
      }
      polygonSide[static_cast<size_t>(p)] = side;
    }
  });
  // A vertex takes the side of its polygons; both sides make it 12.
  uint8_t* sides = sides_.data();
  QTV_MeshParallelFor(n, "QTV_SymmetryCalculator::VertexSides", [&](int32_t from, int32_t to) {
    for (int32_t v = from; v < to; ++v) {
      const int32_t* row = PolygonRow(mesh, v);
      uint8_t mark = 0;
      for (int32_t k = 1; k <= row[0]; ++k) {
        const int32_t p = row[k];
        if (!InRange(p, polygons)) continue;
        const uint8_t side = polygonSide[static_cast<size_t>(p)];
        if (side == 0) continue;
        if (mark == 0)
          mark = side;
        else if (mark != side)
          mark = kSideBoth;
      }
      sides[v] = mark;
    }
  });

  // The centroid terms, computed once per vertex rather than per candidate;
  // only meshes with open edges use them.
  const QTV_MeshFlagsContainer& flags = mesh.GetFlagsContainer();
  const int32_t vertexFlags = std::min(n, flags.GetVertexFlagCount());
  bool openEdges = false;
  for (int32_t v = 0; v < vertexFlags && !openEdges; ++v) openEdges = flags.IsVertexFlagSet(v, eVertexFlag_OpenEdge);
  if (openEdges) {
    centroids_.resize(static_cast<size_t>(n) * 3);
    float* centroids = centroids_.data();
    QTV_MeshParallelFor(n, "QTV_SymmetryCalculator::Centroids", [&](int32_t from, int32_t to) {
      for (int32_t v = from; v < to; ++v)
        GetNeighbourhoodCentroid(mesh, v, positions, centroids + 3 * static_cast<int64_t>(v));
    });
  }

  // What the lists' members carry of their vertices.
  Member* members = members_.data();
  QTV_MeshParallelFor(static_cast<int32_t>(members_.size()), "QTV_SymmetryCalculator::Members", [&](int32_t from, int32_t to) {
    for (int32_t k = from; k < to; ++k) {
      const int32_t v = members[k].vertex;
      uint32_t info = static_cast<uint32_t>(sides[v]) << 8;
      if (PolygonRow(mesh, v)[0] > 0) info |= kMemberUsed;
      if (v < vertexFlags && flags.IsVertexFlagSet(v, eVertexFlag_OpenEdge)) info |= kMemberOpenEdge;
      members[k].info = info;
    }
  });

  // 5: the nearest mirrored candidate of every used vertex.
  MatchRange(0, n, offsets, t, exact);
  std::vector<float>().swap(centroids_);

  // 6: only mutual pairs survive.
  int32_t* A = partnerA_.data();
  int32_t* B = partnerB_.data();
  for (int pass = 0; pass < 3; ++pass) {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t x = A[i], y = B[i];
      if ((x != i && B[x] != i) || (y != i && A[y] != i)) A[i] = B[i] = i;
    }
  }

  // 7.
  if (!ShouldStop()) complete_ = true;
}

void QTV_SymmetryCalculator::MatchRange(int32_t first, int32_t end, const std::vector<int32_t>& offsets,
                                        float tolerance, float exact) {
  struct Work {
    QTV_SymmetryCalculator* self;
    const std::vector<int32_t>* offsets;
    float tolerance;
    float exact;
  } work{this, &offsets, tolerance, exact};

  auto body = [](TThreadCruncherChunk* chunk) -> int {
    const Work& w = *static_cast<const Work*>(chunk->data);
    QTV_SymmetryCalculator& c = *w.self;
    const int32_t a = c.axis_;
    const float t = w.tolerance;
    const Member* members = c.members_.data();
    const int32_t* starts = c.cellStarts_.data();
    const int32_t* offsets = w.offsets->data();
    const size_t offsetCount = w.offsets->size() / 2;
    // The vertices are taken in list order: neighbours in the grid search
    // neighbouring lists, which stay in the cache. Each vertex's result
    // depends on nothing but the read-only work arrays.
    for (int32_t k = chunk->first; k < chunk->end; ++k) {
      if ((k - chunk->first) % kStopCheckEvery == 0 && c.ShouldStop()) break;
      const Member& self = members[k];
      if ((self.info & kMemberUsed) == 0) continue;
      const int32_t i = self.vertex;
      const float* pi = self.position;
      const uint32_t side = self.info >> 8;
      const bool iOpen = (self.info & kMemberOpenEdge) != 0;
      if ((std::fabs(pi[a]) < t && iOpen) || side == kSideBoth) {
        c.partnerA_[static_cast<size_t>(i)] = c.partnerB_[static_cast<size_t>(i)] = i;
        c.onPlane_[static_cast<size_t>(i)] = 1;
        continue;
      }
      float m[3] = {pi[0], pi[1], pi[2]};
      m[a] = -m[a];
      const int32_t ca = c.AxisCell(m), cb = c.SecondCell(m);
      float best = 1e30f;
      int32_t found = -1;
      for (size_t o = 0; o < offsetCount; ++o) {
        const int32_t na = ca + offsets[2 * o], nb = cb + offsets[2 * o + 1];
        if (na < 0 || na >= c.axisCells_ || nb < 0 || nb >= c.secondCells_) continue;
        const int32_t list = na + c.secondCells_ * nb;
        const Member* end = members + starts[list + 1];
        for (const Member* member = members + starts[list]; member < end; ++member) {
          const int32_t wv = member->vertex;
          if (wv == i) continue;
          const uint32_t info = member->info;
          const uint32_t wSide = info >> 8;
          if (wSide == kSideBoth || wSide == side || (info & kMemberUsed) == 0) continue;
          const float* pw = member->position;
          float mw[3] = {pw[0], pw[1], pw[2]};
          mw[a] = -mw[a];
          float d = Squared(pi[0] - mw[0], pi[1] - mw[1], pi[2] - mw[2]);
          bool centroid = false;
          const bool wOpen = (info & kMemberOpenEdge) != 0;
          if (iOpen || wOpen) {
            const float* ci = c.centroids_.data() + 3 * static_cast<int64_t>(i);
            const float* stored = c.centroids_.data() + 3 * static_cast<int64_t>(wv);
            float cw[3] = {stored[0], stored[1], stored[2]};
            cw[a] = -cw[a];
            d += 0.5f * Squared(ci[0] - cw[0], ci[1] - cw[1], ci[2] - cw[2]);
            centroid = true;
          }
          if (d < best) {
            best = d;
            found = wv;
            if (!centroid && d < w.exact) break;
          }
        }
      }
      if (found >= 0) {
        if (side == kSidePositive)
          c.partnerA_[static_cast<size_t>(i)] = found;
        else
          c.partnerB_[static_cast<size_t>(i)] = found;
      }
    }
    return 0;
  };
  const int32_t count = end - first;
  if (count <= 0) return;
  if (count < kMeshParallelMinimum) {
    TThreadCruncherChunk chunk{first, end, 0, 1, &work};
    body(&chunk);
    return;
  }
  QTV_ThreadCrunch(count, body, &work, "QTV_SymmetryCalculator::MatchPartners", 100);
}

void QTV_SymmetryCalculator::ApplyToMesh() {
  QTV_TRACE("QTV_SymmetryCalculator::ApplyToMesh", 1);
  QTV_Mesh* mesh = mesh_;
  const int32_t n = vertexCount_;
  if (!mesh || n != mesh->GetVertexCount() || partnerA_.size() != static_cast<size_t>(n)) return;
  QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  // The tables follow the mesh's counts; a mismatch means the mesh changed under the run.
  if (symmetry.GetVertexTableCount() != n || flags.GetVertexFlagCount() < n) return;
  const int32_t polygons = mesh->GetPolygonCount();
  if (symmetry.GetPolygonTableCount() != polygons) return;
  QTV_MeshParallelFor(n, "QTV_SymmetryCalculator::ApplyVertices", [&](int32_t from, int32_t to) {
    for (int32_t v = from; v < to; ++v) {
      const bool on = onPlane_[static_cast<size_t>(v)] != 0;
      symmetry.SetFirstPartnerVertex(v, on ? v : partnerA_[static_cast<size_t>(v)]);
      symmetry.SetPartnerVertex(v, on ? v : partnerB_[static_cast<size_t>(v)]);
      flags.UpdateVertexFlags(v, eVertexFlag_OnSymmetryPlane, on ? eVertexFlag_OnSymmetryPlane : 0u);
    }
  });
  QTV_MeshParallelFor(polygons, "QTV_SymmetryCalculator::ApplyToMesh", [&](int32_t from, int32_t to) {
    for (int32_t p = from; p < to; ++p) {
      const int32_t first = FindPartnerPolygon(*mesh, p, false);
      const int32_t second = FindPartnerPolygon(*mesh, p, true);
      symmetry.SetPartnerPolygon(p, InRange(first, polygons) ? first : p);
      symmetry.SetReversePartnerPolygon(p, InRange(second, polygons) ? second : p);
    }
  });
}
