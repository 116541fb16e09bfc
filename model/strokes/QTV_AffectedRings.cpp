#include "strokes/QTV_AffectedRings.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mesh/QTV_Mesh.h"
#include "strokes/QTV_AffectedList.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

// Lists below this size are read on the calling thread.
constexpr int32_t kParallelEntries = 4096;

// The run of entries a worker reads at a time.
constexpr int32_t kRun = 512;

// How many entries ahead of the ring being read BuildEntries asks for each
// link of a later ring (see there).
constexpr int32_t kRingRowOffsetAhead = 24;
constexpr int32_t kRingRowAhead = 16;
constexpr int32_t kRingRecordAhead = 8;
constexpr int32_t kRingCornerAhead = 4;

int FindKeptRings_Func(TThreadCruncherChunk* chunk) {
  auto* rings = static_cast<QTV_AffectedRings*>(chunk->data);
  rings->FindKeptRings(chunk->first, chunk->end, rings->MissingOfSlot(chunk->slotIndex));
  return 0;
}

int TakeFreshSlots_Func(TThreadCruncherChunk* chunk) {
  static_cast<QTV_AffectedRings*>(chunk->data)->TakeFreshSlots(chunk->first, chunk->end);
  return 0;
}

int BuildRings_Func(TThreadCruncherChunk* chunk) {
  static_cast<QTV_AffectedRings*>(chunk->data)->BuildEntries(chunk->first, chunk->end);
  return 0;
}

// BuildWhile's job: the workers build runs and mark them ready; slot 0 hands
// the runs to the consumer in order, building those no worker has taken.
struct OverlapJob {
  QTV_AffectedRings* rings;
  QTV_DealtRuns runs;
  int32_t* ready;  // per run
  int32_t count;
  QTV_AffectedRings::Consumer* consumer;
  // The build's start left each run to take its fresh slots (see Start).
  bool freshSlots;
  // The runs built, and the runs of the list handed to AfterPrepared.
  std::atomic<int32_t> built{0};
  QTV_DealtRuns afterRuns;
};

void BuildRun(OverlapJob& job, int32_t first, int32_t end) {
  if (job.freshSlots) job.rings->TakeFreshSlots(first, end);
  job.rings->BuildEntries(first, end);
  job.consumer->Prepare(*job.rings, first, end);
  std::atomic_ref<int32_t>(job.ready[first / kRun]).store(1, std::memory_order_release);
  job.built.fetch_add(1, std::memory_order_release);
}

// AfterPrepared over the runs left, once every run is built (the runs not
// built yet are taken by slots that run, so the wait ends).
void AfterPreparedRuns(OverlapJob& job) {
  const int32_t runs = (job.count + kRun - 1) / kRun;
  for (int spins = 0; job.built.load(std::memory_order_acquire) < runs; ++spins)
    if (spins > 64) std::this_thread::yield();
  job.afterRuns.Take([&](int32_t first, int32_t end) { job.consumer->AfterPrepared(*job.rings, first, end); });
}

int BuildRingsWhile_Func(TThreadCruncherChunk* chunk) {
  OverlapJob& job = *static_cast<OverlapJob*>(chunk->data);
  if (chunk->slotIndex != 0) {
    job.runs.Take([&](int32_t first, int32_t end) { BuildRun(job, first, end); });
    AfterPreparedRuns(job);
    return 0;
  }
  for (int32_t first = 0; first < job.count; first += kRun) {
    std::atomic_ref<int32_t> ready(job.ready[first / kRun]);
    for (int spins = 0; !ready.load(std::memory_order_acquire); ++spins) {
      int32_t a = 0, b = 0;
      if (job.runs.TakeOne(a, b))
        BuildRun(job, a, b);
      else if (spins > 64)
        std::this_thread::yield();
    }
    job.consumer->Consume(*job.rings, first, first + kRun < job.count ? first + kRun : job.count);
  }
  AfterPreparedRuns(job);
  return 0;
}

}  // namespace

void QTV_AffectedRings::KeepByVertex(bool on) {
  keep_ = on;
  Forget();
  if (!on) {
    vertexSlot_.reset();
    keptVertexCount_ = 0;
    keptMeshId_ = 0;
  }
}

void QTV_AffectedRings::Forget() { used_ = 0; }

void QTV_AffectedRings::PrepareFor(const QTV_Mesh* mesh, size_t entries) {
  if (!mesh) return;
  ring_.ReserveTouched(entries);
  read_.ReserveTouched(entries);
  // A stroke keeps its rings by vertex, and a build that keeps them makes
  // room for twice its list.
  if (used_ == 0) ReserveSlots(2 * entries, true);
  if (!HasVertexTableFor(mesh)) {
    NewVertexTable(mesh);
    mesh_ = mesh;
    built_ = false;
    if (vertexSlot_) QTV_TouchPages(vertexSlot_.get(), static_cast<size_t>(keptVertexCount_) * sizeof(int32_t));
  }
}

// The slots only grow while none is kept: growing drops what they hold.
void QTV_AffectedRings::ReserveSlots(size_t slots, bool touched) {
  if (slots <= slots_) return;
  auto reserve = [touched](auto& buffer, size_t n) {
    if (touched)
      buffer.ReserveTouched(n);
    else
      buffer.Reserve(n);
  };
  reserve(counts_, slots);
  reserve(openEdge_, slots);
  reserve(corners_, slots * kStride);
  reserve(tags_, slots * kStride);
  reserve(others_, slots * kStride);
  reserve(otherCounts_, slots);
  reserve(baseLengths_, slots * kStride);
  reserve(baseSpan_, slots);
  reserve(slotVertex_, slots);
  slots_ = slots;
}

bool QTV_AffectedRings::HasVertexTableFor(const QTV_Mesh* mesh) const {
  return vertexSlot_ && mesh == mesh_ && mesh->GetID() == keptMeshId_ && mesh->GetVertexCount() == keptVertexCount_;
}

void QTV_AffectedRings::NewVertexTable(const QTV_Mesh* mesh) {
  Forget();
  const int32_t vertexCount = mesh->GetVertexCount();
  vertexSlot_.reset(
      static_cast<int32_t*>(std::calloc(static_cast<size_t>(vertexCount > 0 ? vertexCount : 1), sizeof(int32_t))));
  keptMeshId_ = mesh->GetID();
  keptVertexCount_ = vertexCount;
}

void QTV_AffectedRings::FindKeptRings(int32_t first, int32_t end, std::vector<int32_t>& missing) {
  const QTV_AffectedList::AffectedPoint* entries = QTV_AffectedList::Vertices().Data();
  const int32_t* vertexSlot = vertexSlot_.get();
  const int32_t vertexCount = keptVertexCount_;
  for (int32_t i = first; i < end; ++i) {
    const int32_t v = entries[i].index;
    int32_t slot = v >= 0 && v < vertexCount ? vertexSlot[v] : -1;
    if (slot < 0 || slot >= used_ || slotVertex_[static_cast<size_t>(slot)] != v) slot = -1;
    ring_[static_cast<size_t>(i)] = slot;
    read_[static_cast<size_t>(i)] = slot < 0;
    if (slot < 0) missing.push_back(i);
  }
}

void QTV_AffectedRings::TakeFreshSlots(int32_t first, int32_t end) {
  const QTV_AffectedList::AffectedPoint* entries = QTV_AffectedList::Vertices().Data();
  int32_t* vertexSlot = vertexSlot_.get();
  const int32_t vertexCount = keptVertexCount_;
  for (int32_t i = first; i < end; ++i) {
    const int32_t v = entries[i].index;
    slotVertex_[static_cast<size_t>(i)] = v;
    // The entries of a repeated vertex may be on different workers.
    if (v >= 0 && v < vertexCount) std::atomic_ref<int32_t>(vertexSlot[v]).store(i, std::memory_order_relaxed);
    ring_[static_cast<size_t>(i)] = i;
    read_[static_cast<size_t>(i)] = 1;
  }
}

int32_t QTV_AffectedRings::Start(const QTV_Mesh* mesh, bool gather, bool* freshSlotsLeft) {
  built_ = false;
  const bool hasBase = mesh && mesh->GetBasePositions().GetData() != nullptr &&
                       mesh->GetBasePositions().GetCount() >= mesh->GetVertexCount();
  // Kept rings read without base measures hold none.
  if (hasBase != hasBase_) Forget();
  hasBase_ = hasBase;
  const int32_t n = QTV_AffectedList::Vertices().Count();
  const size_t need = static_cast<size_t>(n > 0 ? n : 0);
  ring_.Reserve(need);
  read_.Reserve(need);
  const int32_t vertexCount = mesh ? mesh->GetVertexCount() : 0;
  // Another mesh (or the first build): nothing kept holds for it.
  if (keep_ && mesh && gather && !HasVertexTableFor(mesh)) NewVertexTable(mesh);
  mesh_ = mesh;
  if (!keep_ || !mesh || !gather || !vertexSlot_) {
    // Every entry reads its ring into its own slot (over any kept ones).
    Forget();
    ReserveSlots(need, false);
    for (size_t i = 0; i < need; ++i) {
      ring_[i] = static_cast<int32_t>(i);
      read_[i] = 1;
    }
    lastBuilt_ = n;
    return n;
  }
  // Nothing kept (a stroke's first build): entry i takes slot i, as the
  // entries without a kept ring take new slots in list order below, on the
  // workers for long lists. A vertex the list repeats has a ring in the
  // slot of each of its entries, all alike, and the table names one of them.
  if (used_ == 0) {
    // Room for the rings of twice the list, as below.
    if (need > slots_) ReserveSlots(2 * need, false);
    if (freshSlotsLeft)
      *freshSlotsLeft = true;
    else if (n >= kParallelEntries)
      QTV_ThreadCrunch(n, &TakeFreshSlots_Func, this, "TakeFreshSlots_Func", 100);
    else
      TakeFreshSlots(0, n);
    used_ = n;
    lastBuilt_ = n;
    return n;
  }
  // Which entries have a kept ring: long lists look on the workers, each slot
  // listing its entries without one (its chunk of the list, in order).
  if (missingBySlot_.size() < static_cast<size_t>(kThreadCruncherMaxSlots))
    missingBySlot_.resize(kThreadCruncherMaxSlots);
  for (std::vector<int32_t>& slot : missingBySlot_) slot.clear();
  if (n >= kParallelEntries)
    QTV_ThreadCrunch(n, &FindKeptRings_Func, this, "FindKeptRings_Func", 100);
  else
    FindKeptRings(0, n, missingBySlot_[0]);
  size_t missing = 0;
  for (const std::vector<int32_t>& slot : missingBySlot_) missing += slot.size();
  const QTV_AffectedList::AffectedPoint* entries = QTV_AffectedList::Vertices().Data();
  int32_t* vertexSlot = vertexSlot_.get();
  auto take = [&](size_t i) {
    const int32_t v = entries[i].index;
    const int32_t slot = used_++;
    slotVertex_[static_cast<size_t>(slot)] = v;
    if (v >= 0 && v < vertexCount) vertexSlot[v] = slot;
    ring_[i] = slot;
  };
  // Room for the rings of twice the list: when the new ones do not fit, the
  // kept ones are forgotten and every entry reads its ring again.
  if (static_cast<size_t>(used_) + missing > slots_) {
    Forget();
    ReserveSlots(2 * need, false);
    for (size_t i = 0; i < need; ++i) {
      read_[i] = 1;
      take(i);
    }
    missing = need;
  } else {
    // New slots in list order, as the entries come.
    for (const std::vector<int32_t>& slot : missingBySlot_)
      for (int32_t i : slot) take(static_cast<size_t>(i));
  }
  lastBuilt_ = static_cast<int32_t>(missing);
  return n;
}

void QTV_AffectedRings::BuildWhile(const QTV_Mesh* mesh, bool gather, Consumer& consumer) {
  const int32_t n = QTV_AffectedList::Vertices().Count();
  if (!mesh || !gather || n < kParallelEntries) {
    Build(mesh, gather);
    if (n > 0 && IsBuiltFor(mesh)) {
      consumer.Prepare(*this, 0, n);
      consumer.Consume(*this, 0, n);
      consumer.AfterPrepared(*this, 0, n);
    }
    return;
  }
  // A first build's runs take their fresh slots as they are built.
  bool freshSlots = false;
  Start(mesh, true, &freshSlots);
  runReady_.assign(static_cast<size_t>((n + kRun - 1) / kRun), 0);
  OverlapJob job{this, QTV_DealtRuns(n, kRun), runReady_.data(), n, &consumer, freshSlots, {}, QTV_DealtRuns(n, kRun)};
  QTV_ThreadCrunchWide(0, &BuildRingsWhile_Func, &job, "BuildAffectedRings_Func");
  built_ = true;
}

void QTV_AffectedRings::Build(const QTV_Mesh* mesh, bool gather) {
  const int32_t n = Start(mesh, gather);
  if (!mesh) return;
  const size_t need = static_cast<size_t>(n > 0 ? n : 0);
  if (!gather) {
    std::fill(counts_.data(), counts_.data() + need, -1);
    std::fill(openEdge_.data(), openEdge_.data() + need, uint8_t{0});
    lastBuilt_ = 0;
  } else if (n >= kParallelEntries) {
    QTV_ThreadCrunch(n, &BuildRings_Func, this, "BuildAffectedRings_Func", 100);
  } else if (n > 0) {
    BuildEntries(0, n);
  }
  built_ = true;
}

namespace {

#if !defined(__SSE2__)
// The corners of one ring met so far, by their vertex's low bits: a ring
// holds most of its corners more than once (its own vertex in every polygon
// of its row, the vertex across a shared edge in both polygons), and a
// repeat takes what its first slot found. Two corners with the same low bits
// only cost the second its own reading.
struct SeenCorners {
  static constexpr int32_t kSize = 32;
  int32_t vertex[kSize];
  int32_t slot[kSize];
  void Clear() { std::memset(vertex, 0xff, sizeof(vertex)); }  // -1: none (corners are >= 0)
  // The earlier slot of corner q, or -1 after noting q at slot s.
  int32_t Find(int32_t q, int32_t s) {
    const int32_t h = q & (kSize - 1);
    if (vertex[h] == q) return slot[h];
    vertex[h] = q;
    slot[h] = s;
    return -1;
  }
};
#endif

// Tags every slot whose corner vertex is hidden with kHiddenCorner. The
// slots found are noted in a word and tagged after the lookups: a store to
// the tags between two of them would make the compiler read the flag array's
// place again for the next (the tags may alias anything).
// The corners are vertices of the mesh (below `vertexCount`): when every
// vertex has its flags, the lookups need no test of their own, and go four
// at a time over the ring padded to a multiple of four with its first
// corner (`ring` holds kStride slots; those past n are left unspecified).
void TagHiddenCorners(const QTV_MeshFlagsContainer& flags, int32_t vertexCount, int32_t* ring, uint8_t* tags,
                      int32_t n) {
  static_assert(QTV_AffectedRings::kStride % 4 == 0 && QTV_AffectedRings::kStride < 32,
                "a padded ring fits its slots and a word");
  const int32_t vertexFlagCount = flags.GetVertexFlagCount();
  uint32_t hidden = 0;
  if (vertexFlagCount >= vertexCount) {
    const int32_t padded = (n + 3) & ~3;
    for (int32_t s = n; s < padded; ++s) ring[s] = ring[0];
    auto bit = [&flags](int32_t q) { return (flags.GetVertexFlags(q) & eVertexFlag_Hidden) != 0 ? 1u : 0u; };
    for (int32_t s = 0; s < padded; s += 4)
      hidden |= (bit(ring[s]) | bit(ring[s + 1]) << 1 | bit(ring[s + 2]) << 2 | bit(ring[s + 3]) << 3) << s;
    hidden &= (1u << n) - 1u;
  } else {
    for (int32_t s = 0; s < n; ++s) {
      const int32_t q = ring[s];
      if (q < vertexFlagCount && flags.IsVertexFlagSet(q, eVertexFlag_Hidden)) hidden |= 1u << s;
    }
  }
  for (int32_t s = 0; hidden != 0; ++s, hidden >>= 1)
    if (hidden & 1u) tags[s] |= QTV_AffectedRings::kHiddenCorner;
}

// TagHiddenCorners, and the base lengths from vertex v to the n corners of
// its ring into `lengths`; answers the diagonal of the box around the
// corners' base positions. The operations are those of the post steps' own
// walks, in their order (the boxes kept in single values, as they keep
// them).
#if defined(__SSE2__)
// Four slots at a time, the ring padded to a multiple of four with its first
// corner (`ring` and `lengths` hold kStride slots; those past n are left
// unspecified). Each corner's three components lie side by side in one
// register (the fourth lane 0): MINPS and MAXPS take a lane of their first
// operand exactly when the scalar x < m ? x : m (x > m ? x : m) does, and a
// corner met before (a repeat, or the padding) cannot move the box's
// smaller or larger ends (a value that is not a number moves neither; of
// zeros of either sign the box keeps the first, and the diagonal is the
// same with either). The four squared differences are turned so that each
// lane holds one corner's, and the squares are added in the scalar order,
// x² + y², then z², each lane the scalar operations on its corner.
float MeasureBase(const QTV_MeshFlagsContainer& flags, int32_t vertexCount, const float* base, int32_t v,
                  int32_t* ring, uint8_t* tags, int32_t n, float* lengths) {
  TagHiddenCorners(flags, vertexCount, ring, tags, n);
  auto load = [base](int32_t q) {
    const float* p = base + static_cast<int64_t>(q) * 3;
    const __m128 xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
    return _mm_movelh_ps(xy, _mm_load_ss(p + 2));
  };
  static_assert(QTV_AffectedRings::kStride % 4 == 0, "a padded ring fits its slots");
  const int32_t padded = (n + 3) & ~3;
  for (int32_t s = n; s < padded; ++s) ring[s] = ring[0];
  const __m128 bv = load(v);
  __m128 lo = _mm_set1_ps(FLT_MAX), hi = _mm_set1_ps(-FLT_MAX);
  for (int32_t s = 0; s < padded; s += 4) {
    const __m128 q0 = load(ring[s]), q1 = load(ring[s + 1]), q2 = load(ring[s + 2]), q3 = load(ring[s + 3]);
    lo = _mm_min_ps(q0, lo);
    hi = _mm_max_ps(q0, hi);
    lo = _mm_min_ps(q1, lo);
    hi = _mm_max_ps(q1, hi);
    lo = _mm_min_ps(q2, lo);
    hi = _mm_max_ps(q2, hi);
    lo = _mm_min_ps(q3, lo);
    hi = _mm_max_ps(q3, hi);
    __m128 b0 = _mm_sub_ps(q0, bv), b1 = _mm_sub_ps(q1, bv), b2 = _mm_sub_ps(q2, bv), b3 = _mm_sub_ps(q3, bv);
    b0 = _mm_mul_ps(b0, b0);
    b1 = _mm_mul_ps(b1, b1);
    b2 = _mm_mul_ps(b2, b2);
    b3 = _mm_mul_ps(b3, b3);
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);  // b0: the corners' x², b1: y², b2: z²
    _mm_storeu_ps(lengths + s, _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(b0, b1), b2)));
  }
  float box[4], top[4];
  _mm_storeu_ps(box, lo);
  _mm_storeu_ps(top, hi);
  const float bx0 = box[0], by0 = box[1], bz0 = box[2], bx1 = top[0], by1 = top[1], bz1 = top[2];
#else
// A repeated corner takes its first slot's length and tag (the same
// operations on the same values), and leaves the box as it is: a corner
// that is in the box already cannot move its smaller or larger ends (a
// value that is not a number moves neither).
float MeasureBase(const QTV_MeshFlagsContainer& flags, int32_t vertexCount, const float* base, int32_t v,
                  int32_t* ring, uint8_t* tags, int32_t n, float* lengths) {
  const int32_t vertexFlagCount = flags.GetVertexFlagCount();
  SeenCorners seen;
  seen.Clear();
  // A repeated corner takes its first slot's length and hidden tag (true);
  // a corner met first gets its own hidden tag (false).
  auto takeRepeat = [&](int32_t s, int32_t corner) {
    const int32_t earlier = seen.Find(corner, s);
    if (earlier >= 0) {
      lengths[s] = lengths[earlier];
      tags[s] |= tags[earlier] & QTV_AffectedRings::kHiddenCorner;
      return true;
    }
    if (corner < vertexFlagCount && flags.IsVertexFlagSet(corner, eVertexFlag_Hidden))
      tags[s] |= QTV_AffectedRings::kHiddenCorner;
    return false;
  };
  auto low = [](float x, float m) { return x < m ? x : m; };
  auto high = [](float x, float m) { return x > m ? x : m; };
  const float* bv = base + static_cast<int64_t>(v) * 3;
  const float vx = bv[0], vy = bv[1], vz = bv[2];
  float bx0 = FLT_MAX, by0 = FLT_MAX, bz0 = FLT_MAX, bx1 = -FLT_MAX, by1 = -FLT_MAX, bz1 = -FLT_MAX;
  for (int32_t s = 0; s < n; ++s) {
    const int32_t corner = ring[s];
    if (takeRepeat(s, corner)) continue;
    const float* bq = base + static_cast<int64_t>(corner) * 3;
    const float qx = bq[0], qy = bq[1], qz = bq[2];
    bx0 = low(qx, bx0), by0 = low(qy, by0), bz0 = low(qz, bz0);
    bx1 = high(qx, bx1), by1 = high(qy, by1), bz1 = high(qz, bz1);
    const float b[3] = {qx - vx, qy - vy, qz - vz};
    lengths[s] = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
  }
#endif
  float b2 = 0.0f;
  b2 += (bx1 - bx0) * (bx1 - bx0);
  b2 += (by1 - by0) * (by1 - by0);
  b2 += (bz1 - bz0) * (bz1 - bz0);
  return std::sqrt(b2);
}

}  // namespace

void QTV_AffectedRings::BuildEntries(int32_t first, int32_t end) {
  const QTV_Mesh* mesh = mesh_;
  const QTV_AffectedList::AffectedPoint* entries = QTV_AffectedList::Vertices().Data();
  const int32_t vertexCount = mesh->GetVertexCount();
  const int32_t polygonCount = mesh->GetPolygonCount();
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  const QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  const int32_t vertexFlagCount = flags.GetVertexFlagCount();
  const int32_t rowCount = vertexPolygons.GetRowCount();
  const float* base = hasBase_ ? mesh->GetBasePositions().GetData() : nullptr;
  // A ring is gathered into arrays of its own, whose stores alias nothing
  // the walk reads (the mesh's arrays and the corner views stay in
  // registers), and then copied into its slot whole.
  int32_t ring[kStride] = {};
  uint8_t tags[kStride] = {};
  int32_t other[kStride] = {};
  float lengths[kStride] = {};
  // The entries' vertices lie in the octree's order, scattered over the
  // mesh, and each ring is a chain of reads: the row's offset, the row, the
  // polygons' records, their corners. The links of the entries a few ahead
  // are asked for early, each from the link asked for further ahead before,
  // so that their misses overlap with the rings in between. Only entries
  // whose rings are read are asked for; nothing read changes.
  const uint8_t* const read = read_.data();
  auto ahead = [&](int32_t i, int32_t k) -> int32_t {
    const int32_t j = i + k;
    if (j >= end || !read[static_cast<size_t>(j)]) return -1;
    const int32_t u = entries[j].index;
    return u >= 0 && u < vertexCount && u < rowCount ? u : -1;
  };
  for (int32_t i = first; i < end; ++i) {
    if (!read_[static_cast<size_t>(i)]) continue;  // kept from an earlier build
    // (Here in the loop: the compiler drops a call whose only work is
    // asking ahead, as a call without effects.)
    if (const int32_t u = ahead(i, kRingRowOffsetAhead); u >= 0) vertexPolygons.PrefetchRowOffset(u);
    if (const int32_t u = ahead(i, kRingRowAhead); u >= 0) __builtin_prefetch(vertexPolygons.GetRow(u));
    if (const int32_t u = ahead(i, kRingRecordAhead); u >= 0) {
      const int32_t* row = vertexPolygons.GetRow(u);
      for (int32_t r = 1; r <= row[0]; ++r)
        if (static_cast<uint32_t>(row[r]) < static_cast<uint32_t>(polygonCount))
          __builtin_prefetch(mesh->GetPolygon(row[r]));
    }
    if (const int32_t u = ahead(i, kRingCornerAhead); u >= 0) {
      const int32_t* row = vertexPolygons.GetRow(u);
      for (int32_t r = 1; r <= row[0]; ++r) {
        if (static_cast<uint32_t>(row[r]) >= static_cast<uint32_t>(polygonCount)) continue;
        const QTV_Polygon* record = mesh->GetPolygon(row[r]);
        if (!record->corners) continue;
        __builtin_prefetch(record->corners);
        __builtin_prefetch(record->corners + record->cornerCount - 1);
      }
    }
    const int32_t v = entries[i].index;
    int32_t n = 0;
    int32_t others = 0;
    bool open = false;
    if (v >= 0 && v < vertexCount && v < rowCount) {
      open = v < vertexFlagCount && flags.IsVertexFlagSet(v, eVertexFlag_OpenEdge);
      const int32_t* row = vertexPolygons.GetRow(v);
      const int32_t polygons = row[0];
      for (int32_t r = 1; r <= polygons && n >= 0; ++r) {
        const int32_t polygon = row[r];
        if (polygon < 0 || polygon >= polygonCount) continue;
        QTV_CornerVertexView view;
        const bool direct = mesh->QTV_Mesh::GetCornerVertexView(polygon, view);
        const int32_t count = direct ? view.count : mesh->GetPolygonCornerCount(polygon);
        const int32_t* corner = view.first;
        const int32_t stride = view.stride;
        const uint8_t hidden = flags.IsPolygonFlagSet(polygon, ePolygonFlag_Hidden) ? kHiddenPolygon : 0;
        const int32_t start = n;
        bool hasV = false;
        if (direct) {
          // The corners straight from the polygon's record: the tags that
          // need the flags of the corner vertices are added below, once the
          // ring is read.
          for (int32_t c = 0; c < count; ++c) {
            const int32_t q = corner[c * stride];
            const bool self = q == v;
            hasV = hasV || self;
            if (static_cast<uint32_t>(q) >= static_cast<uint32_t>(vertexCount)) continue;
            if (n == kStride) {
              n = -1;
              break;
            }
            other[others] = q;
            others += self ? 0 : 1;
            ring[n] = q;
            tags[n++] = static_cast<uint8_t>(hidden | (self ? kSelf : 0));
          }
        } else {
          for (int32_t c = 0; c < count; ++c) {
            const int32_t q = mesh->GetPolygonCornerVertex(polygon, c);
            const bool self = q == v;
            hasV = hasV || self;
            if (q < 0 || q >= vertexCount) continue;
            if (n == kStride) {
              n = -1;
              break;
            }
            if (!self) other[others++] = q;
            ring[n] = q;
            tags[n++] = static_cast<uint8_t>(hidden | (self ? kSelf : 0));
          }
        }
        if (n >= 0 && !hasV)
          for (int32_t s = start; s < n; ++s) tags[s] |= kForeignPolygon;
      }
      // The corner vertices' own flags come after the walk (their loads are
      // atomic, which keeps the compiler from holding the walk's values in
      // registers across them), with the base measures when there are any.
      if (n > 0 && !base) TagHiddenCorners(flags, vertexCount, ring, tags, n);
      if (open)
        for (int32_t s = 0; s < n; ++s)
          if (!(tags[s] & kSelf) && lookups.IsOpenEdge(v, ring[s])) tags[s] |= kOpenEdge;
    }
    if (n < 0) others = 0;
    const size_t slot = Ring(i);
    counts_[slot] = n;
    openEdge_[slot] = open ? 1 : 0;
    otherCounts_[slot] = others;
    baseSpan_[slot] = n > 0 && base ? MeasureBase(flags, vertexCount, base, v, ring, tags, n, lengths) : 0.0f;
    // The whole slot: the readers take only the first Count (or
    // OtherCount) of each.
    std::memcpy(corners_.data() + slot * kStride, ring, sizeof(ring));
    std::memcpy(tags_.data() + slot * kStride, tags, sizeof(tags));
    std::memcpy(others_.data() + slot * kStride, other, sizeof(other));
    if (n > 0 && base) std::memcpy(baseLengths_.data() + slot * kStride, lengths, sizeof(lengths));
  }
}
