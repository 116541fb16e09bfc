#include "strokes/QTV_AffectedNormals.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/QTV_Errors.h"
#include "base/QTV_Memory.h"
#include "mesh/QTV_Mesh.h"
#include "strokes/QTV_AffectedList.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

// One bit per item (vertex or polygon) a slot, all clear between
// recalculations: the first step sets, in the bits of the slot that takes
// each run of the list, the bits of the run's vertices and of the polygons
// around them; the later steps read the slots' bits out together in index
// order (each item once, whatever order and repeats the list has, and the
// mesh's arrays nearly in turn) and clear their words again. Every slot sets
// only its own words, with no atomic operation: neighbouring runs of the
// list, taken by different slots, mostly share words (a word's 64 items lie
// in the leaves of several runs), which one shared set of bits would have
// the slots take turns at.
struct SlotBits {
  std::unique_ptr<uint64_t[]> words;
  int32_t count = 0;
  // The lowest and highest word set in this recalculation (none: low above
  // high), written by the slot alone while it sets bits.
  int32_t low = INT32_MAX, high = -1;
  // Room for n items, every bit clear.
  void Reserve(int32_t n) {
    const int32_t need = (n + 63) >> 6;
    if (need <= count) return;
    words.reset(new uint64_t[static_cast<size_t>(need)]());
    count = need;
  }
};

// Each slot's bits on lines of their own.
struct alignas(64) SlotItemBits {
  SlotBits vertices, polygons;
};

SlotItemBits gSlotBits[kThreadCruncherMaxSlots];

// Room for `vertices` and `polygons` items in the bits of the first `slots` slots.
void ReserveSlotBits(int32_t slots, int32_t vertices, int32_t polygons) {
  for (int32_t s = 0; s < std::min(slots, kThreadCruncherMaxSlots); ++s) {
    gSlotBits[s].vertices.Reserve(vertices);
    gSlotBits[s].polygons.Reserve(polygons);
  }
}

// The visitor's notes, one a polygon (their pages taken into use ahead).
struct PolygonNotes {
  std::unique_ptr<void*[]> notes;
  int32_t count = 0;
  void Reserve(int32_t n) {
    if (n <= count) return;
    notes.reset(new void*[static_cast<size_t>(n)]);
    QTV_TouchPages(notes.get(), static_cast<size_t>(n) * sizeof(void*));
    count = n;
  }
};

PolygonNotes gNotes;

// Lists below this size are recalculated on the calling thread.
constexpr int32_t kParallelNormalVertices = 1024;
// The entries that make a slot worth its start and its waits: a list gets
// one slot per this many entries (at least one), up to the thread count.
// The passes end with waits for every slot's runs, and more slots than the
// list has work for only add slots to wait for.
constexpr int32_t kEntriesPerSlot = 8192;
// The entries a slot sets at a time.
constexpr int32_t kEntryRun = 512;
// The fewest and the most words of bits a slot takes at a time, in each pass.
constexpr int32_t kWordRun = 4;
constexpr int32_t kLongestWordRun = 16;
// How many entries ahead the first step asks for a row, and for the row's
// offset (which the row's address needs) further ahead still.
constexpr int32_t kRowAhead = 16;
constexpr int32_t kRowOffsetAhead = 32;

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins until done() answers true, giving the processor away after a while.
template <class Done>
void SpinUntil(Done&& done) {
  for (int spins = 0; !done(); ++spins) {
    if (spins < 4096)
      SpinPause();
    else
      std::this_thread::yield();
  }
}

// Bits gathered word by word on one slot and set in its own words when the
// word leaves: the items of neighbouring entries mostly share words (a
// vertex's polygons lie in one or two of them, on either side of the
// vertex, and so do the next entry's). The two words in use are kept; a
// third sets the older.
class BitGatherer {
 public:
  explicit BitGatherer(SlotBits& bits) : bits_(bits), words_(bits.words.get()) {}
  void Set(int32_t item) {
    const int32_t word = item >> 6;
    const uint64_t bit = uint64_t{1} << (item & 63);
    if (word == newWord_) {
      newBits_ |= bit;
    } else if (word == oldWord_) {
      oldBits_ |= bit;
    } else {
      Flush(oldWord_, oldBits_);
      oldWord_ = newWord_;
      oldBits_ = newBits_;
      newWord_ = word;
      newBits_ = bit;
    }
  }
  // Sets every gathered bit and widens the slot's span by the words set.
  void Finish() {
    Flush(oldWord_, oldBits_);
    Flush(newWord_, newBits_);
    oldWord_ = newWord_ = -1;
    if (high_ < 0) return;
    bits_.low = std::min(bits_.low, low_);
    bits_.high = std::max(bits_.high, high_);
  }

 private:
  void Flush(int32_t word, uint64_t bits) {
    if (word < 0) return;
    words_[word] |= bits;
    low_ = std::min(low_, word);
    high_ = std::max(high_, word);
  }
  SlotBits& bits_;
  uint64_t* words_;
  int32_t newWord_ = -1, oldWord_ = -1;
  uint64_t newBits_ = 0, oldBits_ = 0;
  int32_t low_ = INT32_MAX, high_ = -1;
};

// The span of words that any of the first `slots` slots' bits of one kind
// set: its lowest word in `low`, its length answered (0 for none).
template <class Kind>
int32_t SpanWords(int32_t slots, Kind&& kind, int32_t& low) {
  int32_t high = -1;
  low = INT32_MAX;
  for (int32_t s = 0; s < slots; ++s) {
    const SlotBits& bits = kind(gSlotBits[s]);
    low = std::min(low, bits.low);
    high = std::max(high, bits.high);
  }
  return high >= low ? high - low + 1 : 0;
}

// The whole recalculation is one hand-out in three steps, each in runs
// dealt to the slots (a slot that starts late, on a busy machine, leaves
// its share to the others): the bits of the entries and of their polygons,
// the polygons, the vertices. A slot goes on to a step once every run of
// the step before is done: each was taken by a slot that runs, so the wait
// ends. Each polygon's bit is read, and its normal recalculated, by the one
// slot that takes its word: no polygon is claimed.
struct Job {
  QTV_Mesh* mesh;
  // The mesh keeps the root's polygon normal (no call through the slot).
  bool rootNormals;
  const QTV_AffectedList::AffectedPoint* entries;
  int32_t count;
  int32_t meshVertexCount;
  QTV_VertexMap3D* polygonNormals;
  QTV_VertexMap3D* vertexNormals;
  const QTV_BucketTable* vertexPolygons;
  int32_t polygonCount;
  int32_t vertexCount;
  // Called by every slot after its vertices (may be null).
  TThreadCruncherFunction alongside;
  void* alongsideData;
  QTV_AffectedNormalsVisitor* visitor;
  void** notes;
  int32_t threads;
  QTV_DealtRuns* entryRuns;
  int32_t entryRunCount;
  // The counters the slots share, each on a line of its own (a slot taking
  // a run of one step does not wait for the line of another's counter).
  alignas(64) std::atomic<int32_t> entryRunsDone{0};
  alignas(64) std::atomic<bool> passesReady{false};
  alignas(64) std::atomic<int32_t> polygonRunsDone{0};
  // The later steps' runs, made by the slot that ends the first step's last
  // run once the spans of the bits are known: the words of the polygons and
  // of the vertices set (from their lowest on), cut into runs and into one
  // share of runs a slot. A slot takes the polygons and the vertices of the
  // same share first: a vertex's polygons mostly lie in the words beside its
  // own (at about the same place in the span), so that the slot mostly reads
  // the polygon normals and notes it wrote itself, still in its cache.
  int32_t polygonLow = 0, polygonWords = 0, polygonRunCount = 0;
  int32_t vertexLow = 0, vertexWords = 0;
  std::optional<QTV_DealtRunShares> polygonRuns, vertexRuns;

  // Makes the later steps' runs and lets the slots go on to them.
  void MakePasses();

  // The bits of entries [first, end) and of the polygons around them, in
  // the bits of slot `slot`: the entries' own bits first, then their rows'
  // polygons (two plain loops, each with few values to keep, rather than
  // one that keeps both kinds' words and the prefetches at once).
  void SetBits(int32_t slot, int32_t first, int32_t end) {
    BitGatherer vertices(gSlotBits[slot].vertices);
    const uint32_t meshVertices = static_cast<uint32_t>(meshVertexCount);
    for (int32_t i = first; i < end; ++i) {
      const int32_t v = entries[i].index;
      if (static_cast<uint32_t>(v) < meshVertices) vertices.Set(v);
    }
    vertices.Finish();
    BitGatherer polygons(gSlotBits[slot].polygons);
    const int32_t rows = std::min(meshVertexCount, vertexPolygons->GetRowCount());
    const uint32_t polygonLimit = static_cast<uint32_t>(polygonCount);
    for (int32_t i = first; i < end; ++i) {
      // The rows of the list's vertices are read in list order: a row a few
      // entries ahead is asked for early, so that its miss overlaps.
      if (i + kRowOffsetAhead < end) {
        const int32_t ahead = entries[i + kRowOffsetAhead].index;
        if (static_cast<uint32_t>(ahead) < static_cast<uint32_t>(rows)) vertexPolygons->PrefetchRowOffset(ahead);
      }
      if (i + kRowAhead < end) {
        const int32_t ahead = entries[i + kRowAhead].index;
        if (static_cast<uint32_t>(ahead) < static_cast<uint32_t>(rows))
          __builtin_prefetch(vertexPolygons->GetRow(ahead));
      }
      const int32_t v = entries[i].index;
      if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(rows)) continue;
      const int32_t* row = vertexPolygons->GetRow(v);
      const int32_t length = row[0];
      for (int32_t k = 1; k <= length; ++k) {
        const int32_t p = row[k];
        if (static_cast<uint32_t>(p) < polygonLimit) polygons.Set(p);
      }
    }
    polygons.Finish();
  }

  // Reads out (and clears) words [first, end) from `low` on of the first
  // `slots` slots' bits of one kind (kind(slot's bits) answers them), the
  // words of all slots together: their items go to batch(items, count) in
  // index order, in one call (the runs are at most kLongestWordRun words
  // long). Only the slots whose span meets the run are read.
  template <class Kind, class Batch>
  static void ForEachItem(int32_t slots, Kind&& kind, int32_t low, int32_t first, int32_t end, Batch&& batch) {
    const int32_t firstWord = low + first, endWord = low + end;
    uint64_t* reading[kThreadCruncherMaxSlots];
    int32_t readers = 0;
    for (int32_t s = 0; s < slots; ++s) {
      SlotBits& bits = kind(gSlotBits[s]);
      if (bits.low < endWord && bits.high >= firstWord) reading[readers++] = bits.words.get();
    }
    int32_t items[64 * kLongestWordRun];
    int32_t n = 0;
    for (int32_t word = firstWord; word < endWord; ++word) {
      uint64_t set = 0;
      for (int32_t r = 0; r < readers; ++r) {
        const uint64_t bits = reading[r][word];
        if (!bits) continue;
        set |= bits;
        reading[r][word] = 0;
      }
      const int32_t base = word << 6;
      while (set) {
        items[n++] = base + __builtin_ctzll(set);
        set &= set - 1;
      }
    }
    if (n > 0) batch(items, n);
  }

  // The normals of the n polygons listed, into the caller's map too: in one
  // call when the mesh keeps the root's polygon normal, else through the
  // slot polygon by polygon.
  void PolygonNormals(const int32_t* polygons, int32_t n) const {
    if (rootNormals)
      mesh->CalculateRootPolygonNormals(polygons, n);
    else
      for (int32_t i = 0; i < n; ++i) mesh->CalculatePolygonNormal(polygons[i]);
    QTV_VertexMap3D& own = mesh->GetPolygonNormals();
    if (&own == polygonNormals) return;
    for (int32_t i = 0; i < n; ++i) {
      const float* from = own[polygons[i]];
      float* to = (*polygonNormals)[polygons[i]];
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
    }
  }

  // The normals of the n vertices listed, each as VertexNormal makes it:
  // the maps' and the table's addresses are read once for the batch (the
  // stores of the normals would have them read again for every vertex),
  // and the sums of the normals run in lanes, each lane's additions in the
  // row's order, rounded as the scalar ones are (the same floats).
  void VertexNormals(const int32_t* vertices, int32_t n) const {
#if defined(__SSE2__)
    const float* normals = polygonNormals->GetData();
    float* outs = vertexNormals->GetData();
    const QTV_BucketTable& table = *vertexPolygons;
    const int32_t rows = table.GetRowCount();
    const uint32_t polygons = static_cast<uint32_t>(polygonCount);
    const uint32_t count = static_cast<uint32_t>(vertexCount);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t v = vertices[i];
      if (static_cast<uint32_t>(v) >= count) continue;
      __m128 sum = _mm_setzero_ps();
      if (v < rows) {
        const int32_t* row = table.GetRow(v);
        const int32_t length = row[0];
        for (int32_t k = 1; k <= length; ++k) {
          const int32_t p = row[k];
          if (static_cast<uint32_t>(p) >= polygons) continue;
          const float* pn = normals + 3 * static_cast<int64_t>(p);
          sum = _mm_add_ps(sum, _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(pn))),
                                              _mm_load_ss(pn + 2)));
        }
      }
      alignas(16) float lanes[4];
      _mm_store_ps(lanes, sum);
      QTV_NormalizeApprox(lanes);
      float* out = outs + 3 * static_cast<int64_t>(v);
      out[0] = lanes[0];
      out[1] = lanes[1];
      out[2] = lanes[2];
    }
#else
    for (int32_t i = 0; i < n; ++i) VertexNormal(vertices[i]);
#endif
  }

  // The normal of v: the sum of its polygons' normals, normalised.
  void VertexNormal(int32_t v) const {
    if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(vertexCount)) return;
    const float* normals = polygonNormals->GetData();
    float n[3] = {0.0f, 0.0f, 0.0f};
    if (v < vertexPolygons->GetRowCount()) {
      const int32_t* row = vertexPolygons->GetRow(v);
      for (int32_t k = 1; k <= row[0]; ++k) {
        const int32_t p = row[k];
        if (static_cast<uint32_t>(p) >= static_cast<uint32_t>(polygonCount)) continue;
        const float* pn = normals + 3 * static_cast<int64_t>(p);
        n[0] += pn[0];
        n[1] += pn[1];
        n[2] += pn[2];
      }
    }
    QTV_NormalizeApprox(n);
    float* out = vertexNormals->GetData() + 3 * static_cast<int64_t>(v);
    out[0] = n[0];
    out[1] = n[1];
    out[2] = n[2];
  }
};

// The runs of a span of `words` words for `threads` slots: short enough
// that the slots end a pass close together (the next pass waits for the
// last run), long enough that taking them costs little.
int32_t WordRunLength(int32_t words, int32_t threads) {
  return std::clamp((words + 8 * threads - 1) / (8 * threads), kWordRun, kLongestWordRun);
}

SlotBits& PolygonBitsOf(SlotItemBits& bits) { return bits.polygons; }
SlotBits& VertexBitsOf(SlotItemBits& bits) { return bits.vertices; }

void Job::MakePasses() {
  polygonWords = SpanWords(threads, PolygonBitsOf, polygonLow);
  vertexWords = SpanWords(threads, VertexBitsOf, vertexLow);
  const int32_t polygonRun = WordRunLength(polygonWords, threads);
  polygonRunCount = (polygonWords + polygonRun - 1) / polygonRun;
  polygonRuns.emplace(polygonWords, polygonRun, threads);
  vertexRuns.emplace(vertexWords, WordRunLength(vertexWords, threads), threads);
  passesReady.store(true, std::memory_order_release);
}

// One slot of the hand-out: its runs of each step, then the work alongside.
int AllSteps(TThreadCruncherChunk* chunk) {
  Job& job = *static_cast<Job*>(chunk->data);
  const int32_t slot = chunk->slotIndex;
  // A slot counts the runs it ended once it has ended them all (one update
  // of the shared counter a slot and step); the slot whose count completes
  // the first step's (after every other slot's bits, which the counter's
  // chain of updates brings along) makes the later runs.
  int32_t ended = 0;
  job.entryRuns->Take([&](int32_t first, int32_t end) {
    job.SetBits(slot, first, end);
    ++ended;
  });
  if (ended > 0 && job.entryRunsDone.fetch_add(ended, std::memory_order_acq_rel) + ended == job.entryRunCount)
    job.MakePasses();
  SpinUntil([&] { return job.passesReady.load(std::memory_order_acquire); });
  const int32_t slots = job.threads;
  int32_t first = 0, end = 0;
  ended = 0;
  while (job.polygonRuns->TakeOne(slot, first, end)) {
    Job::ForEachItem(slots, PolygonBitsOf, job.polygonLow, first, end, [&](const int32_t* polygons, int32_t n) {
      job.PolygonNormals(polygons, n);
      if (job.visitor) job.visitor->Polygons(slot, polygons, n, job.notes);
    });
    ++ended;
  }
  if (ended > 0) job.polygonRunsDone.fetch_add(ended, std::memory_order_release);
  SpinUntil([&] { return job.polygonRunsDone.load(std::memory_order_acquire) == job.polygonRunCount; });
  while (job.vertexRuns->TakeOne(slot, first, end))
    Job::ForEachItem(slots, VertexBitsOf, job.vertexLow, first, end, [&](const int32_t* vertices, int32_t n) {
      job.VertexNormals(vertices, n);
      if (job.visitor) job.visitor->Vertices(slot, vertices, n, job.notes);
    });
  if (job.visitor) job.visitor->Finish(slot, chunk->slotCount);
  if (job.alongside) {
    TThreadCruncherChunk alongside{0, 0, slot, chunk->slotCount, job.alongsideData};
    job.alongside(&alongside);
  }
  return 0;
}

// The work that was to go along with a vertex pass that does not run.
void RunAlongsideAlone(TThreadCruncherFunction alongside, void* data, QTV_AffectedNormalsVisitor* visitor) {
  if (visitor) visitor->Finish(0, 1);
  if (!alongside) return;
  TThreadCruncherChunk slot{0, 0, 0, 1, data};
  alongside(&slot);
}

// The slots for a list of n entries on `threads` threads.
int32_t RecalculationSlots(int32_t n, int32_t threads) {
  const int32_t wanted = static_cast<int32_t>((static_cast<int64_t>(n) + kEntriesPerSlot - 1) / kEntriesPerSlot);
  return std::clamp(std::min(wanted, threads), 1, kThreadCruncherMaxSlots);
}

void Recalculate(QTV_Mesh* mesh, QTV_VertexMap3D& polygonNormals, QTV_VertexMap3D& vertexNormals,
                 TThreadCruncherFunction alongside, void* alongsideData, QTV_AffectedNormalsVisitor* visitor) {
  const QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
  const int32_t n = list.Count();
  if (n <= 0 || !mesh || mesh->GetVertexCount() <= 0) {
    RunAlongsideAlone(alongside, alongsideData, visitor);
    return;
  }
  if (visitor) gNotes.Reserve(mesh->GetPolygonCount());
  Job job;
  job.alongside = alongside;
  job.alongsideData = alongsideData;
  job.visitor = visitor;
  job.notes = gNotes.notes.get();
  job.mesh = mesh;
  job.rootNormals = mesh->KeepsRootPolygonNormal();
  job.entries = list.Data();
  job.count = n;
  job.meshVertexCount = mesh->GetVertexCount();
  job.polygonNormals = &polygonNormals;
  job.vertexNormals = &vertexNormals;
  job.vertexPolygons = &mesh->GetVertexPolygons();
  // Only polygons and vertices both maps (and the mesh) hold are written.
  job.polygonCount = mesh->GetPolygonCount();
  if (polygonNormals.GetCount() < job.polygonCount) job.polygonCount = polygonNormals.GetCount();
  if (mesh->GetPolygonNormals().GetCount() < job.polygonCount) job.polygonCount = mesh->GetPolygonNormals().GetCount();
  job.vertexCount = mesh->GetVertexCount();
  if (vertexNormals.GetCount() < job.vertexCount) job.vertexCount = vertexNormals.GetCount();

  // On a line of its own, as the job's counters.
  struct alignas(64) EntryRuns {
    QTV_DealtRuns runs;
  } entryRuns{QTV_DealtRuns(n, kEntryRun)};
  job.entryRuns = &entryRuns.runs;
  job.entryRunCount = (n + kEntryRun - 1) / kEntryRun;
  job.threads = n < kParallelNormalVertices ? 1 : RecalculationSlots(n, QTV_ThreadsForPercent(100));
  // Every slot's bits are clear; their spans start empty.
  ReserveSlotBits(job.threads, mesh->GetVertexCount(), mesh->GetPolygonCount());
  for (int32_t s = 0; s < job.threads; ++s) {
    gSlotBits[s].vertices.low = gSlotBits[s].polygons.low = INT32_MAX;
    gSlotBits[s].vertices.high = gSlotBits[s].polygons.high = -1;
  }
  if (job.threads <= 1) {
    TThreadCruncherChunk chunk{0, 1, 0, 1, &job};
    AllSteps(&chunk);
    return;
  }
  QTV_ThreadCrunch(job.threads, &AllSteps, &job, "RecalculateAffectedNormals_ThreadFunc", 100);
}

}  // namespace

void QTV_PrepareAffectedNormals(const QTV_Mesh* mesh) {
  if (!mesh) return;
  // The slots a long list may take.
  ReserveSlotBits(std::min(QTV_ThreadsForPercent(100), kThreadCruncherMaxSlots), mesh->GetVertexCount(),
                  mesh->GetPolygonCount());
  gNotes.Reserve(mesh->GetPolygonCount());
}

void RecalculateAffectedNormals(QTV_Mesh* mesh, QTV_VertexMap3D& polygonNormals, QTV_VertexMap3D& vertexNormals) {
  Recalculate(mesh, polygonNormals, vertexNormals, nullptr, nullptr, nullptr);
}

void RecalculateAffectedNormals(QTV_Mesh* mesh, QTV_VertexMap3D& polygonNormals, QTV_VertexMap3D& vertexNormals,
                                TThreadCruncherFunction alongside, void* alongsideData) {
  Recalculate(mesh, polygonNormals, vertexNormals, alongside, alongsideData, nullptr);
}

void RecalculateAffectedNormals(QTV_Mesh* mesh, QTV_VertexMap3D& polygonNormals, QTV_VertexMap3D& vertexNormals,
                                QTV_AffectedNormalsVisitor* visitor) {
  Recalculate(mesh, polygonNormals, vertexNormals, nullptr, nullptr, visitor);
}
