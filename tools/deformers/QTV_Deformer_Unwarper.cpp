#include "deformers/QTV_Deformer_Unwarper.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "base/QTV_Math.h"
#include "base/QTV_Memory.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "object/QTV_BaseClassA.h"
#include "strokes/QTV_AffectedList.h"
#include "strokes/QTV_AffectedNormals.h"
#include "threads/QTV_ThreadCruncher.h"

float QTV_Deformer_Unwarper_Base::postUnwarp = 0.0f;

namespace {

constexpr float kEps = 1.1920929e-7f;

// The corner vertices of one polygon, read once through the stored view
// when the mesh offers one.
class Corners {
 public:
  Corners(const QTV_Mesh* mesh, int32_t polygon) : mesh_(mesh), polygon_(polygon) {
    if (!mesh->GetCornerVertexView(polygon, view_)) {
      view_.first = nullptr;
      view_.count = mesh->GetPolygonCornerCount(polygon);
    }
  }
  int32_t Count() const { return view_.count; }
  int32_t operator[](int32_t c) const {
    return view_.first ? view_.first[c * view_.stride] : mesh_->GetPolygonCornerVertex(polygon_, c);
  }

 private:
  const QTV_Mesh* mesh_;
  int32_t polygon_;
  QTV_CornerVertexView view_;
};

// The affine point transform of a column-major 4 × 4 matrix.
inline void TransformPoint(const float* m, const float* p, float out[3]) {
  const float x = p[0], y = p[1], z = p[2];
  out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
  out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
  out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

// Relative mode's pull of one edge from cv to cq: by the length it grew
// beyond L0 (nothing when it did not), along the edge.
inline void AddStretchPull(float sum[3], const float* cv, const float* cq, float L0) {
  const float e[3] = {cq[0] - cv[0], cq[1] - cv[1], cq[2] - cv[2]};
  const float e2 = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
  const float L = std::sqrt(e2);
  const float x = L - L0 > 0.0f ? L - L0 : 0.0f;
  if (e2 > 0.0f) {
    const float r = QTV_ApproxReciprocalSqrt(e2) * x;
    sum[0] += e[0] * r;
    sum[1] += e[1] * r;
    sum[2] += e[2] * r;
  }
}

// d := sum · s / k, the mean pull of k edges at strength s (d untouched for no edges).
inline void ScaleMeanPull(float d[3], const float sum[3], float k, float s) {
  if (!(k > kEps)) return;
  const float f = s / k;
  d[0] = sum[0] * f;
  d[1] = sum[1] * f;
  d[2] = sum[2] * f;
}

inline bool IsVertexHidden(const QTV_MeshFlagsContainer& flags, int32_t v) {
  return v < flags.GetVertexFlagCount() && flags.IsVertexFlagSet(v, eVertexFlag_Hidden);
}

inline bool OnOpenEdge(const QTV_MeshFlagsContainer& flags, int32_t v) {
  return v < flags.GetVertexFlagCount() && flags.IsVertexFlagSet(v, eVertexFlag_OpenEdge);
}

// The cruncher's job data of the per-vertex scales.
struct ScaleJob {
  QTV_Deformer_Unwarper_Base* base;
  QTV_Mesh* mesh;
  const QTV_AffectedList::AffectedPoint* entries;
  const QTV_AffectedRings* rings;  // null: every entry walks its polygons
  float* scales;
};

// The box of the points a scale is worked out from, grown point by point and
// kept in registers, and its squared diagonal (x, then y, then z). With SSE2
// the three axes go side by side: minps(p, m) is p < m ? p : m lane by lane,
// the scalar comparison, so both forms give the same box bit for bit.
struct ScaleBox {
#if defined(__SSE2__)
  __m128 low = _mm_set1_ps(FLT_MAX), high = _mm_set1_ps(-FLT_MAX);
  void Grow(const float* p) {
    const __m128 q = _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))), _mm_load_ss(p + 2));
    low = _mm_min_ps(q, low);
    high = _mm_max_ps(q, high);
  }
  float SquaredDiagonal() const {
    float l[4], h[4];
    _mm_storeu_ps(l, low);
    _mm_storeu_ps(h, high);
    return Squared(l[0], l[1], l[2], h[0], h[1], h[2]);
  }
#else
  float cx0 = FLT_MAX, cy0 = FLT_MAX, cz0 = FLT_MAX, cx1 = -FLT_MAX, cy1 = -FLT_MAX, cz1 = -FLT_MAX;
  void Grow(const float* p) {
    auto low = [](float x, float m) { return x < m ? x : m; };
    auto high = [](float x, float m) { return x > m ? x : m; };
    cx0 = low(p[0], cx0), cy0 = low(p[1], cy0), cz0 = low(p[2], cz0);
    cx1 = high(p[0], cx1), cy1 = high(p[1], cy1), cz1 = high(p[2], cz1);
  }
  float SquaredDiagonal() const { return Squared(cx0, cy0, cz0, cx1, cy1, cz1); }
#endif
  static float Squared(float cx0, float cy0, float cz0, float cx1, float cy1, float cz1) {
    float c2 = 0.0f;
    c2 += (cx1 - cx0) * (cx1 - cx0);
    c2 += (cy1 - cy0) * (cy1 - cy0);
    c2 += (cz1 - cz0) * (cz1 - cz0);
    return c2;
  }
};

// CalculateVertexScale from the entry's ring: the box around its corners'
// positions, the base box's diagonal `b` being the ring's own (read with the
// ring). The box is the one of the ring's corners other than the vertex
// (`others`, n of them) and, when `self` is set, of the vertex: the ring's
// slots without the vertex's repeats. Neither the repeats nor the order
// change the diagonal: a box side is the same value whichever of its equal
// ends comes first, up to the sign of a zero, which the difference of the
// ends and its square lose, and a value that is not a number never enters.
// The box is kept in single values so that it stays in registers.
void VertexScaleFromRing(const QTV_Mesh* mesh, int32_t v, const int32_t* others, int32_t n, bool self, float b,
                         float* scales) {
  scales[v] = 1.0f;
  if (n == 0 && !self) return;
  const float* current = mesh->GetDisplayedPositions().GetData();
  ScaleBox box;
  for (int32_t s = 0; s < n; ++s) box.Grow(current + static_cast<int64_t>(others[s]) * 3);
  if (self) box.Grow(current + static_cast<int64_t>(v) * 3);
  const float c2 = box.SquaredDiagonal();
  if (b > kEps) scales[v] = std::sqrt(c2) / b;
}

// VertexScaleFromRing from every slot of the ring (n > 0 of them): the
// corners other than the vertex and the vertex's repeats, which, as above,
// give the same box. The preparation of an entry reads these slots for its
// neighbours anyway: the list of the other corners is then not read at all.
inline float ScaleFromRingSlots(const float* current, const int32_t* ring, int32_t n, float b) {
  ScaleBox box;
  for (int32_t s = 0; s < n; ++s) box.Grow(current + static_cast<int64_t>(ring[s]) * 3);
  const float c2 = box.SquaredDiagonal();
  return b > kEps ? std::sqrt(c2) / b : 1.0f;
}

int CalclatePerVertexScales_Func(TThreadCruncherChunk* chunk) {
  const ScaleJob& job = *static_cast<const ScaleJob*>(chunk->data);
  const int32_t vertexCount = job.mesh->GetVertexCount();
  const int32_t scaleCount = job.base->vertexScales.Count();
  for (int32_t i = chunk->first; i < chunk->end; ++i) {
    const int32_t v = job.entries[i].index;
    const int32_t n = job.rings && job.rings->HasBaseMeasures() ? job.rings->Count(i) : -1;
    if (n >= 0 && v >= 0 && v < vertexCount && v < scaleCount) {
      const int32_t others = job.rings->OtherCount(i);
      VertexScaleFromRing(job.mesh, v, job.rings->Others(i), others, n > others, job.rings->BaseSpan(i), job.scales);
    }
    else
      job.base->CalculateVertexScale(job.mesh, v);
  }
  return 0;
}

struct RelativeJob {
  QTV_Deformer_Unwarper_Base* base;
  QTV_Mesh* mesh;
  ScaleJob* scales;  // null: the scales are not recalculated
};

// The entries' scales (when they are recalculated) and their neighbours and
// scaled base lengths, entry by entry from its ring (an entry's preparation
// reads only its own vertex's scale).
int PrepareRelative_Func(TThreadCruncherChunk* chunk) {
  const RelativeJob& job = *static_cast<const RelativeJob*>(chunk->data);
  job.base->PrepareRelativeEntries(job.mesh, chunk->first, chunk->end, job.scales != nullptr);
  return 0;
}

// The rings of the entries built together with their Relative preparation,
// a run at a time on the thread that builds the run.
struct PrepareWithRings : QTV_AffectedRings::Consumer {
  explicit PrepareWithRings(RelativeJob* relative) : job(relative) {}
  void Prepare(const QTV_AffectedRings&, int32_t first, int32_t end) override {
    TThreadCruncherChunk chunk{first, end, 0, 1, job};
    PrepareRelative_Func(&chunk);
  }
  void Consume(const QTV_AffectedRings&, int32_t, int32_t) override {}
  RelativeJob* job;
};

// Relative mode's prepared neighbours lie in blocks of four entries: slot s
// of entry i at ((i / 4) · kStride + s) · 4 + i % 4, so that the four
// entries' slot s stand side by side. Each slot holds where its vertex's
// position starts, 3 · vertex (the passes read it without multiplying);
// the slots past an entry's neighbours hold its own vertex's and length 0:
// an edge that pulls nothing.
inline size_t PreparedSlot(int32_t entry, int32_t slot) {
  const size_t i = static_cast<size_t>(entry);
  return ((i >> 2) * QTV_AffectedRings::kStride + static_cast<size_t>(slot)) * 4 + (i & 3);
}

// The cruncher's job data of the first loop of a post-unwarp pass.
struct PassJob {
  QTV_Deformer_Unwarper_Base* base;
  QTV_Mesh* mesh;
  const QTV_AffectedList::AffectedPoint* entries;
  int32_t count;
  const float* positions;
  float* candidates;
  float fraction;
  const float* direction;
  // Relative mode's prepared neighbours (null otherwise): the work items are
  // then the blocks of four entries.
  const int32_t* neighbours;
  const float* lengths;
  const int32_t* counts;
  // The prepared blocks two at a time in eight lanes.
  bool wide;
  // The prepared slots below this one (3 · vertex) can be read as four
  // floats at once (the fourth, the next vertex's first, still lies in the
  // array).
  int32_t quadLimit;
  // The object has the base's own answers (HasPlainAnswers): the prepared
  // blocks work out the weights and Retain Shape inline.
  bool plain;
  // Retain Shape's amount when it acts (above kEps, with a direction), 0 otherwise.
  float retainShape;
  // Per prepared block, 1 when it reads its neighbours as four floats:
  // worked out in the call's first pass and read in the others (the slots
  // stay the same over the passes).
  uint8_t* blockQuads;
  bool firstPass;
};

// One entry's candidate from its displacement d (a NaN anywhere: no move).
inline void StoreCandidate(float* k, const float* p, float d[3]) {
  if (std::isnan(d[0]) || std::isnan(d[1]) || std::isnan(d[2])) d[0] = d[1] = d[2] = 0.0f;
  k[0] = p[0] + d[0];
  k[1] = p[1] + d[1];
  k[2] = p[2] + d[2];
}

// The candidate of entry i by the walk over its polygons.
void UnwarpEntry(const PassJob& job, int32_t i) {
  const int32_t v = job.entries[i].index;
  const float g = job.base->GetUnwarpWeight(job.entries[i].weight);
  if (g < kEps) return;
  float d[3] = {0.0f, 0.0f, 0.0f};
  job.base->UnwarpVertex(job.mesh, v, job.fraction * g, d, job.direction);
  StoreCandidate(job.candidates + static_cast<int64_t>(i) * 3, job.positions + static_cast<int64_t>(v) * 3, d);
}

// The lanes of one prepared block of four entries: each entry's number of
// prepared neighbours (0 for the walk's entries and for lanes past the
// list), its vertex's position, and the most of them.
struct BlockLanes {
  int32_t m[4];
  const float* cv[4];
  int32_t most;
};

void ReadBlockLanes(const PassJob& job, int32_t block, BlockLanes& lanes) {
  const int32_t first = block * 4;
  const int32_t* neighbours = job.neighbours + PreparedSlot(first, 0);
  if (first + 4 <= job.count) {
    // A block inside the list, read into locals first (the stores into the
    // lanes could otherwise alias the job's arrays).
    const int32_t* counts = job.counts + first;
    const QTV_AffectedList::AffectedPoint* entries = job.entries + first;
    const int32_t c0 = counts[0] > 0 ? counts[0] : 0, c1 = counts[1] > 0 ? counts[1] : 0;
    const int32_t c2 = counts[2] > 0 ? counts[2] : 0, c3 = counts[3] > 0 ? counts[3] : 0;
    const float* p0 = job.positions + static_cast<int64_t>(entries[0].index) * 3;
    const float* p1 = job.positions + static_cast<int64_t>(entries[1].index) * 3;
    const float* p2 = job.positions + static_cast<int64_t>(entries[2].index) * 3;
    const float* p3 = job.positions + static_cast<int64_t>(entries[3].index) * 3;
    const int32_t m01 = c0 > c1 ? c0 : c1, m23 = c2 > c3 ? c2 : c3;
    lanes.m[0] = c0, lanes.m[1] = c1, lanes.m[2] = c2, lanes.m[3] = c3;
    lanes.cv[0] = p0, lanes.cv[1] = p1, lanes.cv[2] = p2, lanes.cv[3] = p3;
    lanes.most = m01 > m23 ? m01 : m23;
    return;
  }
  lanes.most = 0;
  for (int l = 0; l < 4; ++l) {
    const int32_t i = first + l;
    // A lane past the list stands at its padding vertex.
    const int64_t at = i < job.count ? static_cast<int64_t>(job.entries[i].index) * 3 : neighbours[l];
    lanes.m[l] = i < job.count && job.counts[i] > 0 ? job.counts[i] : 0;
    lanes.cv[l] = job.positions + at;
    lanes.most = lanes.m[l] > lanes.most ? lanes.m[l] : lanes.most;
  }
}

// The finish of a block's candidates from its lanes' sums (mean, Retain
// Shape, NaN test: the one-entry code's); an entry without prepared
// neighbours takes the walk.
void FinishPreparedBlock(const PassJob& job, int32_t block, const BlockLanes& lanes, const float sums[3][4]) {
  const int32_t first = block * 4;
  for (int l = 0; l < 4; ++l) {
    const int32_t i = first + l;
    if (i >= job.count) break;
    if (job.counts[i] < 0) {
      UnwarpEntry(job, i);
      continue;
    }
    const float g = job.base->GetUnwarpWeight(job.entries[i].weight);
    if (g < kEps) continue;
    float d[3] = {0.0f, 0.0f, 0.0f};
    const float sum[3] = {sums[0][l], sums[1][l], sums[2][l]};
    ScaleMeanPull(d, sum, static_cast<float>(lanes.m[l]), job.fraction * g);
    job.base->ApplyRetainShape(d, job.direction);
    StoreCandidate(job.candidates + static_cast<int64_t>(i) * 3, lanes.cv[l], d);
  }
}

#if defined(__SSE2__)
inline __m128 LaneAxis(const BlockLanes& lanes, int axis) {
  return _mm_setr_ps(lanes.cv[0][axis], lanes.cv[1][axis], lanes.cv[2][axis], lanes.cv[3][axis]);
}

// FinishPreparedBlock for an object with the base's own answers: the
// weight is the entry's and Retain Shape the base's, both worked out for
// the four lanes at once with the one-entry code's operations in its order
// (ScaleMeanPull, ApplyRetainShape, StoreCandidate), so every candidate is
// the same bit for bit. A lane the one-entry code leaves as it is (a weight
// below kEps) is not written either.
void FinishPreparedBlockPlain(const PassJob& job, int32_t block, const BlockLanes& lanes, const float sums[3][4]) {
  const int32_t first = block * 4;
  const int32_t in = job.count - first < 4 ? job.count - first : 4;
  const QTV_AffectedList::AffectedPoint* entries = job.entries + first;
  __m128 g;
  if (in == 4) {
    // (index, weight) pairs: the weights are the odd floats.
    const __m128 e01 = _mm_loadu_ps(reinterpret_cast<const float*>(entries));
    const __m128 e23 = _mm_loadu_ps(reinterpret_cast<const float*>(entries + 2));
    g = _mm_shuffle_ps(e01, e23, _MM_SHUFFLE(3, 1, 3, 1));
  } else {
    float w[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t l = 0; l < in; ++l) w[l] = entries[l].weight;
    g = _mm_loadu_ps(w);
  }
  const __m128 eps = _mm_set1_ps(kEps);
  // !(g < kEps): the lanes that move (a weight that is not a number moves).
  const int moving = _mm_movemask_ps(_mm_cmpnlt_ps(g, eps));
  // ScaleMeanPull: d = sum · (fraction · g / k) where k > kEps, +0 otherwise.
  const __m128 k = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes.m)));
  const __m128 pulled = _mm_cmpgt_ps(k, eps);
  const __m128 f = _mm_div_ps(_mm_mul_ps(_mm_set1_ps(job.fraction), g), k);
  __m128 dx = _mm_and_ps(pulled, _mm_mul_ps(_mm_loadu_ps(sums[0]), f));
  __m128 dy = _mm_and_ps(pulled, _mm_mul_ps(_mm_loadu_ps(sums[1]), f));
  __m128 dz = _mm_and_ps(pulled, _mm_mul_ps(_mm_loadu_ps(sums[2]), f));
  if (job.retainShape != 0.0f) {
    // d -= retainShape · (d · n) · n, the products and sums in ApplyRetainShape's order.
    const __m128 nx = _mm_set1_ps(job.direction[0]), ny = _mm_set1_ps(job.direction[1]);
    const __m128 nz = _mm_set1_ps(job.direction[2]);
    const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, nx), _mm_mul_ps(dy, ny)), _mm_mul_ps(dz, nz));
    const __m128 t = _mm_mul_ps(_mm_set1_ps(job.retainShape), dot);
    dx = _mm_sub_ps(dx, _mm_mul_ps(t, nx));
    dy = _mm_sub_ps(dy, _mm_mul_ps(t, ny));
    dz = _mm_sub_ps(dz, _mm_mul_ps(t, nz));
  }
  // StoreCandidate: a NaN anywhere moves nothing.
  const __m128 nan = _mm_or_ps(_mm_or_ps(_mm_cmpunord_ps(dx, dx), _mm_cmpunord_ps(dy, dy)), _mm_cmpunord_ps(dz, dz));
  const __m128 cx = _mm_add_ps(LaneAxis(lanes, 0), _mm_andnot_ps(nan, dx));
  const __m128 cy = _mm_add_ps(LaneAxis(lanes, 1), _mm_andnot_ps(nan, dy));
  const __m128 cz = _mm_add_ps(LaneAxis(lanes, 2), _mm_andnot_ps(nan, dz));
  float* const out = job.candidates + static_cast<int64_t>(first) * 3;
  const int32_t* counts = job.counts + first;
  if (in == 4 && moving == 0xF && (counts[0] | counts[1] | counts[2] | counts[3]) >= 0) {
    // The four candidates side by side, x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3.
    const __m128 xy01 = _mm_unpacklo_ps(cx, cy), xy23 = _mm_unpackhi_ps(cx, cy);
    const __m128 z0x1 = _mm_shuffle_ps(cz, cx, _MM_SHUFFLE(1, 1, 0, 0));
    const __m128 y1z1 = _mm_shuffle_ps(cy, cz, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z23 = _mm_shuffle_ps(cz, xy23, _MM_SHUFFLE(3, 2, 3, 2));
    _mm_storeu_ps(out, _mm_shuffle_ps(xy01, z0x1, _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(y1z1, xy23, _MM_SHUFFLE(1, 0, 2, 0)));
    _mm_storeu_ps(out + 8, _mm_shuffle_ps(z23, z23, _MM_SHUFFLE(1, 3, 2, 0)));
    return;
  }
  float c[3][4];
  _mm_storeu_ps(c[0], cx);
  _mm_storeu_ps(c[1], cy);
  _mm_storeu_ps(c[2], cz);
  for (int32_t l = 0; l < in; ++l) {
    if (counts[l] < 0) {
      UnwarpEntry(job, first + l);
    } else if (moving & (1 << l)) {
      out[3 * l] = c[0][l];
      out[3 * l + 1] = c[1][l];
      out[3 * l + 2] = c[2][l];
    }
  }
}
#endif

// The finish of a prepared block: inline for an object with the base's own
// answers, asking the object otherwise.
inline void FinishBlock(const PassJob& job, int32_t block, const BlockLanes& lanes, const float sums[3][4]) {
#if defined(__SSE2__)
  if (job.plain) return FinishPreparedBlockPlain(job, block, lanes, sums);
#endif
  FinishPreparedBlock(job, block, lanes, sums);
}

#if defined(__SSE2__)
// True when every neighbour in slots [0, to) of one block lies below
// `limit` (see PassJob::quadLimit).
inline bool BlockReadsQuads(const int32_t* neighbours, int32_t to, int32_t limit) {
  const __m128i bound = _mm_set1_epi32(limit);
  __m128i below = _mm_set1_epi32(-1);
  for (int32_t j = 0; j < to; ++j)
    below = _mm_and_si128(
        below, _mm_cmpgt_epi32(bound, _mm_loadu_si128(reinterpret_cast<const __m128i*>(neighbours + 4 * j))));
  return _mm_movemask_epi8(below) == 0xFFFF;
}

// BlockReadsQuads of one block from the neighbours of its prepared slots [0, most).
inline bool BlockQuads(const PassJob& job, int32_t block, const int32_t* neighbours, int32_t most) {
  if (!job.firstPass) return job.blockQuads[block] != 0;
  const bool quads = BlockReadsQuads(neighbours, most, job.quadLimit);
  job.blockQuads[block] = quads ? 1 : 0;
  return quads;
}

// The positions of four vertices, axis by axis: read as four floats each
// and transposed (the fourth floats dropped) when `quads`, one float at a
// time otherwise. The same values either way.
inline void LoadFour(const float* positions, const int32_t* slot, bool quads, __m128& x, __m128& y, __m128& z) {
  const float* q0 = positions + slot[0];
  const float* q1 = positions + slot[1];
  const float* q2 = positions + slot[2];
  const float* q3 = positions + slot[3];
  if (quads) {
    const __m128 xy01 = _mm_unpacklo_ps(_mm_loadu_ps(q0), _mm_loadu_ps(q1));  // x0 x1 y0 y1
    const __m128 zw01 = _mm_unpackhi_ps(_mm_loadu_ps(q0), _mm_loadu_ps(q1));  // z0 z1 . .
    const __m128 xy23 = _mm_unpacklo_ps(_mm_loadu_ps(q2), _mm_loadu_ps(q3));
    const __m128 zw23 = _mm_unpackhi_ps(_mm_loadu_ps(q2), _mm_loadu_ps(q3));
    x = _mm_movelh_ps(xy01, xy23);
    y = _mm_movehl_ps(xy23, xy01);
    z = _mm_movelh_ps(zw01, zw23);
  } else {
    x = _mm_setr_ps(q0[0], q1[0], q2[0], q3[0]);
    y = _mm_setr_ps(q0[1], q1[1], q2[1], q3[1]);
    z = _mm_setr_ps(q0[2], q1[2], q2[2], q3[2]);
  }
}

// Slots [from, to) of one block added to its lanes' sums. Each lane takes
// AddStretchPull's operations in the same order over its own neighbours, so
// its sum is the one-entry loop's bit for bit; a padding slot, or an edge of
// length 0, adds -0, which changes no sum.
inline void AddBlockPulls(const float* positions, const int32_t* neighbours, const float* lengths, int32_t from,
                          int32_t to, bool quads, __m128 cx, __m128 cy, __m128 cz, __m128& sx, __m128& sy,
                          __m128& sz) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 negativeZero = _mm_set1_ps(-0.0f);
  for (int32_t j = from; j < to; ++j) {
    __m128 qx, qy, qz;
    LoadFour(positions, neighbours + 4 * j, quads, qx, qy, qz);
    const __m128 ex = _mm_sub_ps(qx, cx);
    const __m128 ey = _mm_sub_ps(qy, cy);
    const __m128 ez = _mm_sub_ps(qz, cz);
    const __m128 e2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(ez, ez));
    const __m128 stretch = _mm_max_ps(_mm_sub_ps(_mm_sqrt_ps(e2), _mm_loadu_ps(lengths + 4 * j)), zero);
    const __m128 r = _mm_mul_ps(_mm_rsqrt_ps(e2), stretch);
    const __m128 used = _mm_cmpgt_ps(e2, zero);
    const __m128 unused = _mm_andnot_ps(used, negativeZero);
    sx = _mm_add_ps(sx, _mm_or_ps(_mm_and_ps(used, _mm_mul_ps(ex, r)), unused));
    sy = _mm_add_ps(sy, _mm_or_ps(_mm_and_ps(used, _mm_mul_ps(ey, r)), unused));
    sz = _mm_add_ps(sz, _mm_or_ps(_mm_and_ps(used, _mm_mul_ps(ez, r)), unused));
  }
}

#endif

// The prepared Relative candidates of one block of four entries.
void UnwarpBlockPrepared(const PassJob& job, int32_t block) {
  const int32_t first = block * 4;
  const float* positions = job.positions;
  const int32_t* neighbours = job.neighbours + PreparedSlot(first, 0);
  const float* lengths = job.lengths + PreparedSlot(first, 0);
  BlockLanes lanes;
  ReadBlockLanes(job, block, lanes);
  float sums[3][4];
#if defined(__SSE2__)
  __m128 sx = _mm_setzero_ps(), sy = sx, sz = sx;
  const bool quads = BlockQuads(job, block, neighbours, lanes.most);
  AddBlockPulls(positions, neighbours, lengths, 0, lanes.most, quads, LaneAxis(lanes, 0), LaneAxis(lanes, 1),
                LaneAxis(lanes, 2), sx, sy, sz);
  _mm_storeu_ps(sums[0], sx);
  _mm_storeu_ps(sums[1], sy);
  _mm_storeu_ps(sums[2], sz);
#else
  for (int l = 0; l < 4; ++l) {
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t j = 0; j < lanes.m[l]; ++j)
      AddStretchPull(sum, lanes.cv[l], positions + neighbours[4 * j + l],
                     lengths[4 * j + l]);
    for (int k = 0; k < 3; ++k) sums[k][l] = sum[k];
  }
#endif
  FinishBlock(job, block, lanes, sums);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QTV_UNWARP_WIDE_LANES 1
// Two neighbouring blocks side by side in eight lanes: the slots both blocks
// read (up to the fewer of their most neighbours) eight at a time, the
// rest of the other block four at a time. Each lane's operations are those
// of the four-lane loop, in the same order (no fused multiply-add: the
// target has none), so every sum is the same bit for bit. The positions are
// read one lane at a time (the processor's gather was measured slower).
// The four floats at prepared slot u in the low half and at slot w in the high.
__attribute__((target("avx2"))) inline __m256 TwoRows(const float* positions, int32_t u, int32_t w) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(positions + u)), _mm_loadu_ps(positions + w), 1);
}

__attribute__((target("avx2"))) void UnwarpBlockPairWide(const PassJob& job, int32_t block) {
  BlockLanes lanes[2];
  ReadBlockLanes(job, block, lanes[0]);
  ReadBlockLanes(job, block + 1, lanes[1]);
  const float* positions = job.positions;
  const int32_t* neighbours[2] = {job.neighbours + PreparedSlot(block * 4, 0),
                                  job.neighbours + PreparedSlot(block * 4 + 4, 0)};
  const float* lengths[2] = {job.lengths + PreparedSlot(block * 4, 0), job.lengths + PreparedSlot(block * 4 + 4, 0)};
  const int32_t both = lanes[0].most < lanes[1].most ? lanes[0].most : lanes[1].most;
  const bool quads[2] = {BlockQuads(job, block, neighbours[0], lanes[0].most),
                         BlockQuads(job, block + 1, neighbours[1], lanes[1].most)};
  const __m256 zero = _mm256_setzero_ps();
  const __m256 negativeZero = _mm256_set1_ps(-0.0f);
  __m256 c[3];
  for (int axis = 0; axis < 3; ++axis) c[axis] = _mm256_set_m128(LaneAxis(lanes[1], axis), LaneAxis(lanes[0], axis));
  __m256 sx = zero, sy = zero, sz = zero;
  const bool bothQuads = quads[0] && quads[1];
  for (int32_t j = 0; j < both; ++j) {
    const int32_t* a = neighbours[0] + 4 * j;
    const int32_t* b = neighbours[1] + 4 * j;
    __m256 qx, qy, qz;
    if (bothQuads) {
      // Lane l of either half from the rows of its two vertices, read as
      // four floats each and transposed in both halves at once.
      const __m256 r0 = TwoRows(positions, a[0], b[0]), r1 = TwoRows(positions, a[1], b[1]);
      const __m256 r2 = TwoRows(positions, a[2], b[2]), r3 = TwoRows(positions, a[3], b[3]);
      const __m256 xy01 = _mm256_unpacklo_ps(r0, r1), zw01 = _mm256_unpackhi_ps(r0, r1);
      const __m256 xy23 = _mm256_unpacklo_ps(r2, r3), zw23 = _mm256_unpackhi_ps(r2, r3);
      qx = _mm256_shuffle_ps(xy01, xy23, 0x44);
      qy = _mm256_shuffle_ps(xy01, xy23, 0xEE);
      qz = _mm256_shuffle_ps(zw01, zw23, 0x44);
    } else {
      const float* q[8] = {positions + a[0], positions + a[1], positions + a[2], positions + a[3],
                           positions + b[0], positions + b[1], positions + b[2], positions + b[3]};
      qx = _mm256_setr_ps(q[0][0], q[1][0], q[2][0], q[3][0], q[4][0], q[5][0], q[6][0], q[7][0]);
      qy = _mm256_setr_ps(q[0][1], q[1][1], q[2][1], q[3][1], q[4][1], q[5][1], q[6][1], q[7][1]);
      qz = _mm256_setr_ps(q[0][2], q[1][2], q[2][2], q[3][2], q[4][2], q[5][2], q[6][2], q[7][2]);
    }
    const __m256 ex = _mm256_sub_ps(qx, c[0]);
    const __m256 ey = _mm256_sub_ps(qy, c[1]);
    const __m256 ez = _mm256_sub_ps(qz, c[2]);
    const __m256 e2 =
        _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ex, ex), _mm256_mul_ps(ey, ey)), _mm256_mul_ps(ez, ez));
    const __m256 length = _mm256_set_m128(_mm_loadu_ps(lengths[1] + 4 * j), _mm_loadu_ps(lengths[0] + 4 * j));
    const __m256 stretch = _mm256_max_ps(_mm256_sub_ps(_mm256_sqrt_ps(e2), length), zero);
    const __m256 r = _mm256_mul_ps(_mm256_rsqrt_ps(e2), stretch);
    const __m256 used = _mm256_cmp_ps(e2, zero, _CMP_GT_OQ);
    const __m256 unused = _mm256_andnot_ps(used, negativeZero);
    sx = _mm256_add_ps(sx, _mm256_or_ps(_mm256_and_ps(used, _mm256_mul_ps(ex, r)), unused));
    sy = _mm256_add_ps(sy, _mm256_or_ps(_mm256_and_ps(used, _mm256_mul_ps(ey, r)), unused));
    sz = _mm256_add_ps(sz, _mm256_or_ps(_mm256_and_ps(used, _mm256_mul_ps(ez, r)), unused));
  }
  const __m128 halves[2][3] = {
      {_mm256_castps256_ps128(sx), _mm256_castps256_ps128(sy), _mm256_castps256_ps128(sz)},
      {_mm256_extractf128_ps(sx, 1), _mm256_extractf128_ps(sy, 1), _mm256_extractf128_ps(sz, 1)}};
  for (int h = 0; h < 2; ++h) {
    __m128 hx = halves[h][0], hy = halves[h][1], hz = halves[h][2];
    AddBlockPulls(positions, neighbours[h], lengths[h], both, lanes[h].most, quads[h], LaneAxis(lanes[h], 0),
                  LaneAxis(lanes[h], 1), LaneAxis(lanes[h], 2), hx, hy, hz);
    float sums[3][4];
    _mm_storeu_ps(sums[0], hx);
    _mm_storeu_ps(sums[1], hy);
    _mm_storeu_ps(sums[2], hz);
    FinishBlock(job, block + h, lanes[h], sums);
  }
}
#endif

// Prepared: blocks [first, end); otherwise entries [first, end).
int PostUnwarpPass_Func(TThreadCruncherChunk* chunk) {
  const PassJob& job = *static_cast<const PassJob*>(chunk->data);
#if defined(QTV_UNWARP_WIDE_LANES)
  if (job.counts && job.wide) {
    int32_t i = chunk->first;
    for (; i + 1 < chunk->end; i += 2) UnwarpBlockPairWide(job, i);
    if (i < chunk->end) UnwarpBlockPrepared(job, i);
    return 0;
  }
#endif
  for (int32_t i = chunk->first; i < chunk->end; ++i) {
    if (job.counts)
      UnwarpBlockPrepared(job, i);
    else
      UnwarpEntry(job, i);
  }
  return 0;
}

// The preparation of a run of entries and then, while the run's prepared
// slots are still in the worker's caches, the first pass's candidates of the
// run's blocks: a block's candidates read only its own prepared slots and
// the positions, which no preparation changes. The runs start at multiples
// of four entries, so that each block lies in one run, and the lanes past
// the list are padded beforehand.
struct PrepareAndPassJob {
  RelativeJob* prepare;
  const PassJob* pass;
};

int PrepareAndPass_Func(TThreadCruncherChunk* chunk) {
  const PrepareAndPassJob& job = *static_cast<const PrepareAndPassJob*>(chunk->data);
  TThreadCruncherChunk entries{chunk->first, chunk->end, chunk->slotIndex, chunk->slotCount, job.prepare};
  PrepareRelative_Func(&entries);
  TThreadCruncherChunk blocks{chunk->first / 4, (chunk->end + 3) / 4, chunk->slotIndex, chunk->slotCount,
                              const_cast<PassJob*>(job.pass)};
  return PostUnwarpPass_Func(&blocks);
}

// The cruncher's job data of the second loop of a post-unwarp pass; each
// slot keeps the largest squared step of its entries (from 0).
struct MoveJob {
  QTV_Deformer_Unwarper_Base* base;
  const QTV_AffectedList::AffectedPoint* entries;
  const float* candidates;
  float* positions;
  float* deltas;
  const QTV_DeltaSpace* space;
  float fraction;
  float locks[3];
  float largest[kThreadCruncherMaxSlots];
  // The three axes of an entry side by side (the gathered post steps); the
  // plain walk moves them one float at a time (the same results).
  bool threeLanes;
};

// The moves of entries [first, end), one float at a time; answers the
// largest squared step (from 0). `plain`: the object has the base's own
// weights (HasPlainAnswers).
template <bool plain>
float MoveEntries(const MoveJob& job, int32_t first, int32_t end) {
  // The job's values in locals: the stores below could otherwise alias them.
  QTV_Deformer_Unwarper_Base* const base = job.base;
  const QTV_AffectedList::AffectedPoint* const entries = job.entries;
  const float* const candidates = job.candidates;
  float* const positions = job.positions;
  float* const deltas = job.deltas;
  const QTV_DeltaSpace space = *job.space;
  const float fraction = job.fraction, lx = job.locks[0], ly = job.locks[1], lz = job.locks[2];
  float m = 0.0f;
  for (int32_t i = first; i < end; ++i) {
    const float g = plain ? entries[i].weight : base->GetUnwarpWeight(entries[i].weight);
    if (g < kEps) continue;
    const int64_t at = static_cast<int64_t>(entries[i].index) * 3;
    float* p = positions + at;
    const float* k = candidates + static_cast<int64_t>(i) * 3;
    const float fg = fraction * g;
    const float t[3] = {(k[0] - p[0]) * fg * lx, (k[1] - p[1]) * fg * ly, (k[2] - p[2]) * fg * lz};
    if (deltas) space.AddToDelta(deltas + at, t);
    p[0] += t[0];
    p[1] += t[1];
    p[2] += t[2];
    const float t2 = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
    if (t2 > m) m = t2;
  }
  return m;
}

#if defined(__SSE2__)
// Three floats into the low lanes (the fourth 0), and the low three lanes out.
inline __m128 LoadThree(const float* p) {
  return _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))), _mm_load_ss(p + 2));
}
inline void StoreThree(float* p, __m128 v) {
  _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(v));
  _mm_store_ss(p + 2, _mm_movehl_ps(v, v));
}

// MoveEntries with the three axes of an entry side by side, each lane taking
// its operations in their order (the fourth lane is never stored). A
// candidate is read as four floats (the candidates keep a float past the
// last one); a position or delta as three, as other workers write the next
// vertex's.
template <bool plain>
float MoveEntriesThreeLanes(const MoveJob& job, int32_t first, int32_t end) {
  QTV_Deformer_Unwarper_Base* const base = job.base;
  const QTV_AffectedList::AffectedPoint* const entries = job.entries;
  const float* const candidates = job.candidates;
  float* const positions = job.positions;
  float* const deltas = job.deltas;
  const QTV_DeltaSpace space = *job.space;
  const float fraction = job.fraction;
  const __m128 locks = _mm_setr_ps(job.locks[0], job.locks[1], job.locks[2], 0.0f);
  const bool identity = space.IsIdentity();
  __m128 largest = _mm_setzero_ps();
  for (int32_t i = first; i < end; ++i) {
    const float g = plain ? entries[i].weight : base->GetUnwarpWeight(entries[i].weight);
    if (g < kEps) continue;
    const int64_t at = static_cast<int64_t>(entries[i].index) * 3;
    float* p = positions + at;
    const __m128 k = _mm_loadu_ps(candidates + static_cast<int64_t>(i) * 3);
    const __m128 pv = LoadThree(p);
    const __m128 t = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(k, pv), _mm_set1_ps(fraction * g)), locks);
    if (deltas) {
      float* d = deltas + at;
      if (identity) {
        StoreThree(d, _mm_add_ps(LoadThree(d), t));
      } else {
        float moved[4];
        _mm_storeu_ps(moved, t);
        space.AddToDelta(d, moved);
      }
    }
    StoreThree(p, _mm_add_ps(pv, t));
    // t0² + t1² + t2², then the larger of it and the largest so far (the
    // largest where it is not a number).
    const __m128 squares = _mm_mul_ps(t, t);
    const __m128 t2 = _mm_add_ss(_mm_add_ss(squares, _mm_shuffle_ps(squares, squares, _MM_SHUFFLE(1, 1, 1, 1))),
                                 _mm_movehl_ps(squares, squares));
    largest = _mm_max_ss(t2, largest);
  }
  return _mm_cvtss_f32(largest);
}
#endif

template <bool plain>
int PostUnwarpMove_Func(TThreadCruncherChunk* chunk) {
  MoveJob& job = *static_cast<MoveJob*>(chunk->data);
#if defined(__SSE2__)
  const float m = job.threeLanes ? MoveEntriesThreeLanes<plain>(job, chunk->first, chunk->end)
                                 : MoveEntries<plain>(job, chunk->first, chunk->end);
#else
  const float m = MoveEntries<plain>(job, chunk->first, chunk->end);
#endif
  // A slot may take several runs: it keeps the largest of them.
  if (chunk->slotIndex >= 0 && chunk->slotIndex < kThreadCruncherMaxSlots && m > job.largest[chunk->slotIndex])
    job.largest[chunk->slotIndex] = m;
  return 0;
}

// Affected lists below this size run their passes on the calling thread.
constexpr int32_t kParallelEntries = 4096;
// The entries of a run in every loop of the passes (the Relative blocks in
// runs of a quarter as many), so that each slot's share is the same
// stretch of the list in all of them.
constexpr int32_t kRunEntries = 256;

// Runs `function` over [0, count) in runs of `run` items, each slot of the
// cruncher taking the runs of its own share first (QTV_DealtRunShares): the
// passes deal the same list the same way, so a slot moves the entries whose
// candidates it worked out and reads, in the next pass, the positions it
// wrote, in its own caches, while a slot that starts late, on a busy
// machine, still leaves its share to the others. Each call gets its run and
// its slot's index; the items must be independent.
struct DealtJob {
  TThreadCruncherFunction function;
  void* data;
  QTV_DealtRunShares runs;
};

int Dealt_Func(TThreadCruncherChunk* chunk) {
  DealtJob& job = *static_cast<DealtJob*>(chunk->data);
  int32_t first = 0, end = 0;
  while (job.runs.TakeOne(chunk->slotIndex, first, end)) {
    TThreadCruncherChunk run{first, end, chunk->slotIndex, chunk->slotCount, job.data};
    job.function(&run);
  }
  return 0;
}

void CrunchDealt(int32_t count, int32_t run, TThreadCruncherFunction function, void* data, const char* name) {
  const int32_t runs = static_cast<int32_t>((static_cast<int64_t>(count) + run - 1) / run);
  const int32_t slots = runs < kThreadCruncherMaxSlots ? runs : kThreadCruncherMaxSlots;
  const int processors = QTV_CruncherStartupProcessors();
  DealtJob job{function, data, QTV_DealtRunShares(count, run, slots < processors ? slots : processors)};
  QTV_ThreadCrunch(slots, &Dealt_Func, &job, name, 100);
}

}  // namespace

bool QTV_Deformer_Unwarper_Base::WideLanesAvailable() {
#if defined(QTV_UNWARP_WIDE_LANES)
  static const bool available = __builtin_cpu_supports("avx2") != 0;
  return available;
#else
  return false;
#endif
}

int32_t QTV_PassCount(float amount) { return static_cast<int32_t>(std::floor(amount) + 1.0f); }

float QTV_PassFraction(float amount, int32_t pass, int32_t count) {
  return pass < count - 1 ? 1.0f : amount - std::floor(amount);
}

// ---------------------------------------------------------------------------
// QTV_DeltaSpace

QTV_DeltaSpace::QTV_DeltaSpace(const QTV_Mesh* mesh) {
  if (!mesh) return;
  const QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
  const float* a = transform.scaleRotation;
  if (transform.scaleRotationIsIdentity || IsIdentityMatrix(a, 0.0f)) return;
  // The 3 × 3 linear part, column by column: a[0..2], a[4..6], a[8..10].
  const double m00 = a[0], m10 = a[1], m20 = a[2];
  const double m01 = a[4], m11 = a[5], m21 = a[6];
  const double m02 = a[8], m12 = a[9], m22 = a[10];
  const double c00 = m11 * m22 - m12 * m21, c01 = m02 * m21 - m01 * m22, c02 = m01 * m12 - m02 * m11;
  const double c10 = m12 * m20 - m10 * m22, c11 = m00 * m22 - m02 * m20, c12 = m02 * m10 - m00 * m12;
  const double c20 = m10 * m21 - m11 * m20, c21 = m01 * m20 - m00 * m21, c22 = m00 * m11 - m01 * m10;
  const double det = m00 * c00 + m01 * c10 + m02 * c20;
  identity_ = false;
  if (std::fabs(det) < 1e-30 || !std::isfinite(det)) {
    // A flattened axis: the container's S'·Rᵀ, whose S' is 0 on that axis.
    const float* s = transform.inverseScaleRotation;
    const float r[9] = {s[0], s[1], s[2], s[4], s[5], s[6], s[8], s[9], s[10]};
    std::memcpy(m_, r, sizeof(m_));
    return;
  }
  const double inv = 1.0 / det;
  // Row-major inverse entries (i, j) stored column by column.
  const double rows[3][3] = {{c00, c01, c02}, {c10, c11, c12}, {c20, c21, c22}};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) m_[j * 3 + i] = static_cast<float>(rows[i][j] * inv);
}

void QTV_DeltaSpace::ToMeshSpace(const float in[3], float out[3]) const {
  const float x = in[0], y = in[1], z = in[2];
  if (identity_) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    return;
  }
  out[0] = m_[0] * x + m_[3] * y + m_[6] * z;
  out[1] = m_[1] * x + m_[4] * y + m_[7] * z;
  out[2] = m_[2] * x + m_[5] * y + m_[8] * z;
}

void QTV_DeltaSpace::AddTransformedToDelta(float* delta, const float d[3]) const {
  float t[3];
  ToMeshSpace(d, t);
  delta[0] += t[0];
  delta[1] += t[1];
  delta[2] += t[2];
}

// ---------------------------------------------------------------------------
// Answers

bool QTV_Deformer_Unwarper_Base::IsRetainShapeActive() {
  return (unwarpMode == 0 || unwarpMode == 1) && retainShape > kEps;
}

void QTV_Deformer_Unwarper_Base::ApplyRetainShape(float d[3], const float n[3]) {
  if (!(retainShape > kEps) || !n) return;
  const float t = retainShape * (d[0] * n[0] + d[1] * n[1] + d[2] * n[2]);
  d[0] -= t * n[0];
  d[1] -= t * n[1];
  d[2] -= t * n[2];
}

// ---------------------------------------------------------------------------
// Per-vertex scales

void QTV_Deformer_Unwarper_Base::PreparePostSteps(QTV_Mesh* mesh, size_t entries) {
  if (!mesh) return;
  rings_.PrepareFor(mesh, entries);
  const size_t slots = (entries + 3) / 4 * 4 * QTV_AffectedRings::kStride;
  relativeCounts_.ReserveTouched(entries);
  relativeNeighbours_.ReserveTouched(slots);
  relativeLengths_.ReserveTouched(slots);
  // Grown with zeros, as a pass grows it.
  if (candidates_.size() < entries * 3 + 1) candidates_.resize(entries * 3 + 1);
  if (blockQuads_.size() < (entries + 3) / 4) blockQuads_.resize((entries + 3) / 4);
  const int32_t capacity = vertexScales.Capacity();
  if (SizeVertexScales(mesh) && vertexScales.Capacity() > capacity)
    QTV_TouchPages(vertexScales.Data(), static_cast<size_t>(vertexScales.Capacity()) * sizeof(float));
}

void QTV_Deformer_Unwarper_Base::PrepareVertexScales(QTV_Mesh* mesh) {
  if (unwarpMode == 1) CalculatePerVertexScales(mesh);
}

bool QTV_Deformer_Unwarper_Base::SizeVertexScales(QTV_Mesh* mesh) {
  if (ignoreVertexScales || !mesh) return false;
  const int32_t vertexCount = mesh->GetVertexCount();
  if (vertexScales.Capacity() < vertexCount && !vertexScales.allocate(vertexCount)) return false;
  if (vertexCount == 0) vertexScales.allocate(0);
  vertexScales.setCount(vertexCount);
  return true;
}

void QTV_Deformer_Unwarper_Base::CalculatePerVertexScales(QTV_Mesh* mesh) {
  if (!SizeVertexScales(mesh)) return;
  const QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
  ScaleJob job{this, mesh, list.Data(), rings_.IsBuiltFor(mesh) ? &rings_ : nullptr, vertexScales.Data()};
  QTV_ThreadCrunch(list.Count(), &CalclatePerVertexScales_Func, &job, "CalclatePerVertexScales_Func", 100);
}

void QTV_Deformer_Unwarper_Base::CalculateVertexScale(QTV_Mesh* mesh, int32_t v) {
  const int32_t vertexCount = mesh->GetVertexCount();
  if (v < 0 || v >= vertexCount || v >= vertexScales.Count()) return;
  vertexScales[v] = 1.0f;
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  if (v >= vertexPolygons.GetRowCount()) return;
  const int32_t* row = vertexPolygons.GetRow(v);
  if (row[0] <= 0) return;
  const float* current = mesh->GetDisplayedPositions().GetData();
  const float* base = mesh->GetBasePositions().GetData();
  float bMin[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, bMax[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  float cMin[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, cMax[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  bool any = false;
  const int32_t polygonCount = mesh->GetPolygonCount();
  for (int32_t i = 1; i <= row[0]; ++i) {
    const int32_t polygon = row[i];
    if (polygon < 0 || polygon >= polygonCount) continue;
    const Corners corners(mesh, polygon);
    for (int32_t c = 0; c < corners.Count(); ++c) {
      const int32_t q = corners[c];
      if (q < 0 || q >= vertexCount) continue;
      const float* b = base + static_cast<int64_t>(q) * 3;
      const float* p = current + static_cast<int64_t>(q) * 3;
      for (int k = 0; k < 3; ++k) {
        bMin[k] = b[k] < bMin[k] ? b[k] : bMin[k];
        bMax[k] = b[k] > bMax[k] ? b[k] : bMax[k];
        cMin[k] = p[k] < cMin[k] ? p[k] : cMin[k];
        cMax[k] = p[k] > cMax[k] ? p[k] : cMax[k];
      }
      any = true;
    }
  }
  if (!any) return;
  float b2 = 0.0f, c2 = 0.0f;
  for (int k = 0; k < 3; ++k) {
    b2 += (bMax[k] - bMin[k]) * (bMax[k] - bMin[k]);
    c2 += (cMax[k] - cMin[k]) * (cMax[k] - cMin[k]);
  }
  const float b = std::sqrt(b2);
  if (b > kEps) vertexScales[v] = std::sqrt(c2) / b;
}

// ---------------------------------------------------------------------------
// One vertex

void QTV_Deformer_Unwarper_Base::UnwarpVertex(QTV_Mesh* mesh, int32_t v, float s, float d[3], const float n[3]) {
  if (unwarpMode == 1)
    UnwarpVertexRelative(mesh, v, s, d, n);
  else
    UnwarpVertexAbsolute(mesh, v, s, d, n);
}

void QTV_Deformer_Unwarper_Base::UnwarpVertexAbsolute(QTV_Mesh* mesh, int32_t v, float s, float d[3],
                                                      const float n[3]) {
  if (!mesh || mesh->GetMesh() != mesh) return;
  const int32_t vertexCount = mesh->GetVertexCount();
  if (v < 0 || v >= vertexCount) return;
  // The comparison runs in the mesh's untransformed space, where the base
  // positions are: current positions are carried back through the inverse
  // object transform, and the result forward again through S·R.
  const QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
  const bool transformed = !IsIdentityMatrix(transform.inverse, kEps);
  const float* current = mesh->GetDisplayedPositions().GetData();
  const float* base = mesh->GetBasePositions().GetData();
  auto currentAt = [&](int32_t q, float out[3]) {
    const float* p = current + static_cast<int64_t>(q) * 3;
    if (transformed) {
      TransformPoint(transform.inverse, p, out);
    } else {
      out[0] = p[0];
      out[1] = p[1];
      out[2] = p[2];
    }
  };

  float c[3];
  currentAt(v, c);
  const float* b = base + static_cast<int64_t>(v) * 3;
  float C[3] = {0.0f, 0.0f, 0.0f}, B[3] = {0.0f, 0.0f, 0.0f};
  float k = 0.0f;
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const bool openEdgeRule = keepOpenEdges && OnOpenEdge(flags, v);
  const QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  const int32_t polygonCount = mesh->GetPolygonCount();
  if (v < vertexPolygons.GetRowCount()) {
    const int32_t* row = vertexPolygons.GetRow(v);
    for (int32_t i = 1; i <= row[0]; ++i) {
      const int32_t polygon = row[i];
      if (polygon < 0 || polygon >= polygonCount || flags.IsPolygonFlagSet(polygon, ePolygonFlag_Hidden)) continue;
      const Corners corners(mesh, polygon);
      for (int32_t corner = 0; corner < corners.Count(); ++corner) {
        const int32_t q = corners[corner];
        if (q < 0 || q >= vertexCount || IsVertexHidden(flags, q)) continue;
        if (openEdgeRule && !lookups.IsOpenEdge(v, q)) continue;
        float p[3];
        currentAt(q, p);
        const float* bq = base + static_cast<int64_t>(q) * 3;
        for (int a = 0; a < 3; ++a) {
          C[a] += p[a];
          B[a] += bq[a];
        }
        k += 1.0f;
      }
    }
  }
  if (k > kEps) {
    for (int a = 0; a < 3; ++a) {
      C[a] /= k;
      B[a] /= k;
    }
  }
  const float u = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
  float m[3];
  for (int a = 0; a < 3; ++a) m[a] = u * ((C[a] - B[a]) - (c[a] - b[a]));
  if (transformed) {
    const float* f = transform.scaleRotation;
    d[0] = f[0] * m[0] + f[4] * m[1] + f[8] * m[2];
    d[1] = f[1] * m[0] + f[5] * m[1] + f[9] * m[2];
    d[2] = f[2] * m[0] + f[6] * m[1] + f[10] * m[2];
  } else {
    d[0] = m[0];
    d[1] = m[1];
    d[2] = m[2];
  }
  ApplyRetainShape(d, n);
}

void QTV_Deformer_Unwarper_Base::UnwarpVertexRelative(QTV_Mesh* mesh, int32_t v, float s, float d[3],
                                                      const float n[3]) {
  d[0] = d[1] = d[2] = 0.0f;
  if (!mesh) return;
  const int32_t vertexCount = mesh->GetVertexCount();
  if (v < 0 || v >= vertexCount) return;
  const float* current = mesh->GetDisplayedPositions().GetData();
  const float* base = mesh->GetBasePositions().GetData();
  const float* cv = current + static_cast<int64_t>(v) * 3;
  const float* bv = base + static_cast<int64_t>(v) * 3;
  const float scale = !ignoreVertexScales && v < vertexScales.Count() ? vertexScales[v] : 1.0f;
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const bool openEdgeRule = keepOpenEdges && OnOpenEdge(flags, v);
  const QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  const int32_t polygonCount = mesh->GetPolygonCount();
  float sum[3] = {0.0f, 0.0f, 0.0f};
  float k = 0.0f;
  if (v < vertexPolygons.GetRowCount()) {
    const int32_t* row = vertexPolygons.GetRow(v);
    for (int32_t i = 1; i <= row[0]; ++i) {
      const int32_t polygon = row[i];
      if (polygon < 0 || polygon >= polygonCount || flags.IsPolygonFlagSet(polygon, ePolygonFlag_Hidden)) continue;
      const Corners corners(mesh, polygon);
      bool hasV = false;
      for (int32_t corner = 0; corner < corners.Count() && !hasV; ++corner) hasV = corners[corner] == v;
      if (!hasV) continue;
      for (int32_t corner = 0; corner < corners.Count(); ++corner) {
        const int32_t q = corners[corner];
        if (q == v || q < 0 || q >= vertexCount || IsVertexHidden(flags, q)) continue;
        if (openEdgeRule && !lookups.IsOpenEdge(v, q)) continue;
        const float* bq = base + static_cast<int64_t>(q) * 3;
        const float b[3] = {bq[0] - bv[0], bq[1] - bv[1], bq[2] - bv[2]};
        AddStretchPull(sum, cv, current + static_cast<int64_t>(q) * 3,
                       std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]) * scale);
        k += 1.0f;
      }
    }
  }
  ScaleMeanPull(d, sum, k, s);
  ApplyRetainShape(d, n);
}

// ---------------------------------------------------------------------------
// The prepared rings

const QTV_AffectedRings& QTV_Deformer_Unwarper_Base::AffectedRingsFor(QTV_Mesh* mesh) {
  if (!rings_.IsBuiltFor(mesh)) rings_.Build(mesh, gatherRings);
  return rings_;
}

const QTV_AffectedRings& QTV_Deformer_Unwarper_Base::AffectedRingsWhile(QTV_Mesh* mesh,
                                                                       QTV_AffectedRings::Consumer& consumer) {
  if (rings_.IsBuiltFor(mesh)) {
    const int32_t n = QTV_AffectedList::Vertices().Count();
    if (n > 0) {
      consumer.Prepare(rings_, 0, n);
      consumer.Consume(rings_, 0, n);
      consumer.AfterPrepared(rings_, 0, n);
    }
  } else {
    rings_.BuildWhile(mesh, gatherRings, consumer);
  }
  return rings_;
}

void QTV_Deformer_Unwarper_Base::PrepareRelativeEntries(QTV_Mesh* mesh, int32_t first, int32_t end, bool scales) {
  constexpr uint8_t kSkipped = QTV_AffectedRings::kSelf | QTV_AffectedRings::kHiddenPolygon |
                               QTV_AffectedRings::kForeignPolygon | QTV_AffectedRings::kHiddenCorner;
  constexpr int32_t kStride = QTV_AffectedRings::kStride;
  const QTV_AffectedList::AffectedPoint* entries = QTV_AffectedList::Vertices().Data();
  const int32_t vertexCount = mesh->GetVertexCount();
  // The base lengths come with the rings (the entries without base measures
  // take the walk).
  const bool measured = rings_.HasBaseMeasures();
  int32_t* const neighbours = relativeNeighbours_.data();
  float* const scaled = relativeLengths_.data();
  const float* const current = mesh->GetDisplayedPositions().GetData();
  const int32_t scaleCount = vertexScales.Count();
  // The rings of the entries a few ahead are asked for early: a long list's
  // rings come from memory, in several streams.
  constexpr int32_t kAhead = 12;
  for (int32_t i = first; i < end; ++i) {
    if (measured && i + kAhead < end) {
      const int32_t* aheadCorners = rings_.Corners(i + kAhead);
      const float* aheadLengths = rings_.BaseLengths(i + kAhead);
      __builtin_prefetch(aheadCorners);
      __builtin_prefetch(aheadCorners + 15);
      __builtin_prefetch(aheadLengths);
      __builtin_prefetch(aheadLengths + 15);
      __builtin_prefetch(rings_.Tags(i + kAhead));
    }
    const int32_t v = entries[i].index;
    const int32_t n = measured ? rings_.Count(i) : -1;
    int32_t& m = relativeCounts_[static_cast<size_t>(i)];
    m = -1;
    int32_t used = 0;
    // The scale as CalculatePerVertexScales works it out: from the ring where
    // there is one, by the polygon walk otherwise.
    const bool ringScale = scales && n >= 0 && v >= 0 && v < vertexCount && v < scaleCount;
    if (scales && !ringScale) CalculateVertexScale(mesh, v);
    if (n >= 0 && v >= 0 && v < vertexCount) {
      const int32_t* ring = rings_.Corners(i);
      float scale;
      if (ringScale) {
        scale = n > 0 ? ScaleFromRingSlots(current, ring, n, rings_.BaseSpan(i)) : 1.0f;
        vertexScales[v] = scale;
      } else {
        scale = !ignoreVertexScales && v < vertexScales.Count() ? vertexScales[v] : 1.0f;
      }
      const bool openEdgeRule = keepOpenEdges && rings_.OnOpenEdge(i);
      const uint8_t* tags = rings_.Tags(i);
      const float* lengths = rings_.BaseLengths(i);
      int32_t s = 0;
#if defined(__SSE2__)
      // The first 16 tags at once: the slots kept are the set bits of a
      // mask, taken in slot order.
      static_assert(kStride >= 16, "a ring's tags hold 16 bytes");
      {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tags));
        const __m128i zero = _mm_setzero_si128();
        __m128i keep = _mm_cmpeq_epi8(_mm_and_si128(t, _mm_set1_epi8(static_cast<char>(kSkipped))), zero);
        if (openEdgeRule) {
          const __m128i open = _mm_set1_epi8(static_cast<char>(QTV_AffectedRings::kOpenEdge));
          keep = _mm_and_si128(keep, _mm_cmpeq_epi8(_mm_and_si128(t, open), open));
        }
        const int32_t head = n < 16 ? n : 16;
        uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(keep)) & ((1u << head) - 1u);
        int32_t* const out = neighbours + PreparedSlot(i, 0);
        float* const outLengths = scaled + PreparedSlot(i, 0);
        for (; mask; mask &= mask - 1) {
          const int32_t k = __builtin_ctz(mask);
          out[4 * used] = ring[k] * 3;
          outLengths[4 * used] = lengths[k] * scale;
          ++used;
        }
        s = head;
      }
#endif
      for (; s < n; ++s) {
        if ((tags[s] & kSkipped) || (openEdgeRule && !(tags[s] & QTV_AffectedRings::kOpenEdge))) continue;
        const size_t at = PreparedSlot(i, used++);
        neighbours[at] = ring[s] * 3;
        scaled[at] = lengths[s] * scale;
      }
      m = used;
    }
  }
  // The padding: the entry's own vertex, at length 0, as far as a pass reads
  // the block, that is up to the most neighbours of its entries when the
  // whole block is in [first, end) (its entries' counts are then known), and
  // every slot otherwise.
  const int32_t count = QTV_AffectedList::Vertices().Count();
  for (int32_t block = first / 4; block * 4 < end; ++block) {
    const int32_t b0 = block * 4, b1 = b0 + 4 < end ? b0 + 4 : end;
    int32_t reach = kStride;
    if (b0 >= first && (b0 + 4 <= end || end == count)) {
      reach = 0;
      for (int32_t i = b0; i < b1; ++i) reach = std::max(reach, relativeCounts_[static_cast<size_t>(i)]);
    }
    for (int32_t i = b0 > first ? b0 : first; i < b1; ++i) {
      const int32_t pad = entries[i].index * 3;
      for (int32_t s = std::max(relativeCounts_[static_cast<size_t>(i)], 0); s < reach; ++s) {
        const size_t at = PreparedSlot(i, s);
        relativeNeighbours_[at] = pad;
        relativeLengths_[at] = 0.0f;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The post step

void QTV_Deformer_Unwarper_Base::ApplyPostUnwarp(QTV_Mesh* mesh, float* deltas, float amount, const float n[3],
                                                 bool keepPositions, bool deltasInMeshSpace) {
  // The rings hold for this call's affected list only.
  struct RingsScope {
    QTV_AffectedRings& rings;
    ~RingsScope() { rings.Invalidate(); }
  } ringsScope{rings_};
  if (!mesh || !UsesPostUnwarp()) return;
  float a = GetPostUnwarpAmount() * amount;
  if (unwarpMode == 1) a *= 10.0f;
  if (!(a >= kEps)) return;
  const bool relative = unwarpMode == 1;
  // Relative mode takes the per-vertex scales of this shape: with the rings
  // they are worked out together with the neighbours below.
  // Rings not built yet are built together with that preparation.
  QTV_VertexMap3D& positionMap = mesh->GetDisplayedPositions();
  float* positions = positionMap.GetData();
  const int32_t vertexCount = mesh->GetVertexCount();
  if (!positions || vertexCount <= 0) return;
  // (The prepared slots hold 3 · vertex: a mesh too large for that walks the
  // polygons, with the scales worked out on their own.)
  const bool prepared =
      relative && static_cast<int64_t>(std::max(vertexCount, positionMap.GetCount())) * 3 <= INT32_MAX;
  if (relative && !prepared) CalculatePerVertexScales(mesh);
  QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
  const int32_t count = list.Count();
  const QTV_AffectedList::AffectedPoint* entries = list.Data();
  // The passes move the entries' positions only: those are saved aside, in
  // list order, rather than the whole position array.
  if (!keepPositions) {
    savedPositions_.resize(static_cast<size_t>(count) * 3);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = entries[i].index;
      if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(vertexCount)) continue;
      std::memcpy(savedPositions_.data() + static_cast<size_t>(i) * 3, positions + static_cast<int64_t>(v) * 3,
                  3 * sizeof(float));
    }
  }
  // (A float past the last candidate: the moves read them four floats at a time.)
  candidates_.resize(static_cast<size_t>(count) * 3 + 1);
  const QTV_DeltaSpace space(deltasInMeshSpace ? mesh : nullptr);
  // Relative mode: the neighbours and base lengths stay the same over the
  // passes (only the current positions move), so they are read once.
  const int32_t blocks = (count + 3) / 4;
  // Eight lanes where the processor has them.
  const bool wide = wideLanes && WideLanesAvailable();
  if (prepared && blockQuads_.size() < static_cast<size_t>(blocks)) blockQuads_.resize(static_cast<size_t>(blocks));
  // The weights and Retain Shape inline where they are the base's own.
  const bool plain = inlineAnswers && HasPlainAnswers();
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  const int32_t passes = QTV_PassCount(a);
  const double floorA = std::floor(a);
  // A pass's fraction of the amount, and whether the pass runs (not a last
  // one too small).
  auto passFraction = [&](int32_t pass) { return pass < passes - 1 ? 1.0f : static_cast<float>(a - floorA); };
  auto passRuns = [&](int32_t pass) { return pass < passes - 1 || !(passFraction(pass) < kEps); };
  // What a pass works on before its candidates: the normals Retain Shape
  // takes, and the pass's marks.
  auto beginPass = [&]() {
    if (IsRetainShapeActive())
      RecalculateAffectedNormals(mesh, mesh->GetPolygonNormals(), mesh->GetVertexNormals());
    mesh->NewMarkPass(eCFlag_Channel_User01);
  };
  auto passJob = [&](int32_t pass, float f) {
    return PassJob{this,
                   mesh,
                   entries,
                   count,
                   positions,
                   candidates_.data(),
                   f,
                   n,
                   prepared ? relativeNeighbours_.data() : nullptr,
                   prepared ? relativeLengths_.data() : nullptr,
                   prepared ? relativeCounts_.data() : nullptr,
                   prepared && wide,
                   (positionMap.GetCount() - 1) * 3,
                   plain,
                   plain && retainShape > kEps && n ? retainShape : 0.0f,
                   blockQuads_.data(),
                   pass == 0};
  };
  // Set when the preparation on the workers worked out the first pass's candidates too.
  bool firstPassDone = false;
  if (prepared) {
    const size_t need = static_cast<size_t>(count);
    const size_t slots = static_cast<size_t>(blocks) * 4 * QTV_AffectedRings::kStride;
    relativeCounts_.Reserve(need);
    relativeNeighbours_.Reserve(slots);
    relativeLengths_.Reserve(slots);
    // The lanes of the last block past the list stand at its last entry's vertex.
    for (int32_t i = count; i < blocks * 4; ++i)
      for (int32_t slot = 0; slot < QTV_AffectedRings::kStride; ++slot) {
        relativeNeighbours_[PreparedSlot(i, slot)] = entries[count - 1].index * 3;
        relativeLengths_[PreparedSlot(i, slot)] = 0.0f;
      }
    ScaleJob scales{this, mesh, entries, &rings_, nullptr};
    if (SizeVertexScales(mesh)) scales.scales = vertexScales.Data();
    RelativeJob prepare{this, mesh, scales.scales ? &scales : nullptr};
    if (!rings_.IsBuiltFor(mesh)) {
      PrepareWithRings withRings(&prepare);
      AffectedRingsWhile(mesh, withRings);
    } else if (count >= kParallelEntries && passes > 0 && passRuns(0)) {
      beginPass();
      const PassJob job = passJob(0, passFraction(0));
      PrepareAndPassJob both{&prepare, &job};
      static_assert(kRunEntries % 4 == 0, "a run of entries holds whole blocks");
      CrunchDealt(count, kRunEntries, &PrepareAndPass_Func, &both, "PrepareAndPass_Func");
      firstPassDone = true;
    } else if (count >= kParallelEntries) {
      CrunchDealt(count, kRunEntries, &PrepareRelative_Func, &prepare, "PrepareRelative_Func");
    } else {
      TThreadCruncherChunk chunk{0, count, 0, 1, &prepare};
      PrepareRelative_Func(&chunk);
    }
  }

  double first = 0.0;
  for (int32_t pass = 0; pass < passes; ++pass) {
    const float lx = *tools.LockSwitch(0) ? 0.0f : 1.0f;
    const float ly = *tools.LockSwitch(1) ? 0.0f : 1.0f;
    const float lz = *tools.LockSwitch(2) ? 0.0f : 1.0f;
    if (!passRuns(pass)) break;
    const float f = passFraction(pass);
    if (pass > 0 || !firstPassDone) {
      beginPass();
      // First loop: every candidate from the same shape.
      const PassJob job = passJob(pass, f);
      const int32_t items = prepared ? blocks : count;
      if (count >= kParallelEntries) {
        CrunchDealt(items, prepared ? kRunEntries / 4 : kRunEntries, &PostUnwarpPass_Func, const_cast<PassJob*>(&job),
                    "PostUnwarpPass_Func");
      } else {
        TThreadCruncherChunk chunk{0, items, 0, 1, const_cast<PassJob*>(&job)};
        PostUnwarpPass_Func(&chunk);
      }
    }

    // Second loop: move the positions and the deltas (each entry its own vertex).
    MoveJob move{this, entries, candidates_.data(), positions, deltas, &space, f, {lx, ly, lz}, {}, gatherRings};
    const TThreadCruncherFunction moveFunction = plain ? &PostUnwarpMove_Func<true> : &PostUnwarpMove_Func<false>;
    if (count >= kParallelEntries) {
      CrunchDealt(count, kRunEntries, moveFunction, &move, "PostUnwarpMove_Func");
    } else {
      TThreadCruncherChunk chunk{0, count, 0, 1, &move};
      moveFunction(&chunk);
    }
    float m = 0.0f;
    for (float slotMax : move.largest) m = slotMax > m ? slotMax : m;
    if (pass == 0) {
      first = first > m ? first : m;
      if (first < kEps) break;
    } else if (std::sqrt(static_cast<double>(m)) / std::sqrt(first) < 0.01) {
      break;
    }
  }

  if (!keepPositions && positionMap.GetData() == positions)
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = entries[i].index;
      if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(vertexCount)) continue;
      std::memcpy(positions + static_cast<int64_t>(v) * 3, savedPositions_.data() + static_cast<size_t>(i) * 3,
                  3 * sizeof(float));
    }
}

// ---------------------------------------------------------------------------
// The "Type" row

bool QTV_Deformer_Unwarper_Base::UnwarpTypeCallback(QTVEvent& event) {
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  if (!row) return false;
  auto* base = dynamic_cast<QTV_Deformer_Unwarper_Base*>(row->owner);
  if (!base) return false;
  const int32_t i = event.GetIntValue();
  switch (event.GetID()) {
    case QTV_CHOICE_LABEL:
      event.AddStringParameter(i == 0 ? "Absolute" : (i == 1 ? "Relative" : "ERROR"), 0);
      return true;
    case QTV_CHOICE_DESCRIPTION:
      event.AddStringParameter(i == 0   ? "Absolute\n\nRetains sharper details but does not work well with rotated geometry."
                               : i == 1 ? "Relative\n\nWorks well with rotated geometry."
                                        : "",
                               0);
      return true;
    case QTV_CHOICE_CURRENT:
      event.SetIntValue(base->unwarpMode);
      return true;
    case QTV_CHOICE_SET:
      base->unwarpMode = i;
      QTV_PostEvent(eEventRebuildToolPage);
      return true;
    case QTV_CHOICE_COUNT:
      event.SetIntValue(2);
      return true;
    default:
      return false;
  }
}
