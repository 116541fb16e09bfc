#include "strokes/QTV_AffectedNormals.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "base/QTV_Errors.h"
#include "mesh/QTV_Mesh.h"
#include "strokes/QTV_AffectedList.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

// The claim stamps of the polygon pass: polygon p is claimed in the current
// pass when its stamp holds the pass number. A claim is one atomic exchange,
// so the workers never wait for each other and each polygon is recalculated
// by exactly one of them. Used from one recalculation at a time (the
// interface thread waits for the workers).
class PolygonClaims {
 public:
  // Starts a pass over n polygons; nothing is claimed afterwards.
  void BeginPass(int32_t n) {
    Reserve(n);
    if (++pass_ == 0) {  // the counter wrapped: clear every stamp once
      for (int32_t i = 0; i < capacity_; ++i) stamps_[i].store(0, std::memory_order_relaxed);
      pass_ = 1;
    }
  }
  // Room for passes over n polygons, every stamp clear.
  void Reserve(int32_t n) {
    if (n <= capacity_) return;
    stamps_.reset(new std::atomic<uint32_t>[static_cast<size_t>(n)]);
    for (int32_t i = 0; i < n; ++i) stamps_[i].store(0, std::memory_order_relaxed);
    capacity_ = n;
    pass_ = 0;
  }
  // True for the first caller of the pass only. A polygon already claimed
  // is seen with a plain load: only the first visits exchange.
  bool Claim(int32_t polygon) {
    std::atomic<uint32_t>& stamp = stamps_[polygon];
    return stamp.load(std::memory_order_relaxed) != pass_ &&
           stamp.exchange(pass_, std::memory_order_relaxed) != pass_;
  }

 private:
  std::unique_ptr<std::atomic<uint32_t>[]> stamps_;
  int32_t capacity_ = 0;
  uint32_t pass_ = 0;
};

PolygonClaims gClaims;

// One bit per vertex, all clear between recalculations: the list's vertices
// are set, both passes read them out in index order (each vertex once,
// whatever order and repeats the list has, and the mesh's arrays nearly in
// turn), and the vertex pass clears its words again.
struct VertexBits {
  std::unique_ptr<std::atomic<uint64_t>[]> words;
  int32_t count = 0;
  // Room for n vertices, every bit clear.
  void Reserve(int32_t n) {
    const int32_t need = (n + 63) >> 6;
    if (need <= count) return;
    words.reset(new std::atomic<uint64_t>[static_cast<size_t>(need)]);
    for (int32_t i = 0; i < need; ++i) words[i].store(0, std::memory_order_relaxed);
    count = need;
  }
};

VertexBits gBits;

// Lists below this size are recalculated on the calling thread.
constexpr int32_t kParallelNormalVertices = 1024;
// The entries a slot sets at a time.
constexpr int32_t kEntryRun = 2048;
// The fewest words of vertex bits a slot takes at a time, in each pass.
constexpr int32_t kWordRun = 4;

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

// Runs of [0, count) taken in turn by the slots, the count set late.
struct WordRuns {
  std::atomic<int32_t> next{0};
  bool TakeOne(int32_t count, int32_t run, int32_t& first, int32_t& end) {
    first = next.fetch_add(run, std::memory_order_relaxed);
    if (first >= count) return false;
    end = first + run < count ? first + run : count;
    return true;
  }
};

// The whole recalculation is one hand-out in three steps, each in runs
// dealt to the slots (a slot that starts late, on a busy machine, leaves
// its share to the others): the entries' bits, the polygons, the vertices.
// A slot goes on to a step once every run of the step before is done: each
// was taken by a slot that runs, so the wait ends.
struct Job {
  QTV_Mesh* mesh;
  const QTV_AffectedList::AffectedPoint* entries;
  int32_t count;
  int32_t meshVertexCount;
  std::atomic<uint64_t>* bits;
  QTV_VertexMap3D* polygonNormals;
  QTV_VertexMap3D* vertexNormals;
  const QTV_BucketTable* vertexPolygons;
  int32_t polygonCount;
  int32_t vertexCount;
  // Called by every slot after its vertices (may be null).
  TThreadCruncherFunction alongside;
  void* alongsideData;
  int32_t threads;
  QTV_DealtRuns* entryRuns;
  int32_t entryRunCount;
  std::atomic<int32_t> entryRunsDone{0};
  // The words that hold set bits, found while setting them.
  std::atomic<int32_t> lowWord{INT32_MAX};
  std::atomic<int32_t> highWord{-1};
  WordRuns polygonRuns, vertexRuns;
  std::atomic<int32_t> polygonRunsDone{0};

  // Entries of one word come in runs (the list's neighbours are mostly
  // neighbours in index order too): their bits are gathered and set in one
  // step when the run ends.
  void SetBits(int32_t first, int32_t end) {
    int32_t low = INT32_MAX, high = -1;
    int32_t runWord = -1;
    uint64_t runBits = 0;
    auto endRun = [&] {
      if (runWord < 0) return;
      std::atomic<uint64_t>& w = bits[runWord];
      if ((w.load(std::memory_order_relaxed) & runBits) != runBits) w.fetch_or(runBits, std::memory_order_relaxed);
    };
    for (int32_t i = first; i < end; ++i) {
      const int32_t v = entries[i].index;
      if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(meshVertexCount)) continue;
      const int32_t word = v >> 6;
      if (word != runWord) {
        endRun();
        runWord = word;
        runBits = 0;
      }
      runBits |= uint64_t{1} << (v & 63);
      low = std::min(low, word);
      high = std::max(high, word);
    }
    endRun();
    for (int32_t seen = lowWord.load(std::memory_order_relaxed);
         low < seen && !lowWord.compare_exchange_weak(seen, low, std::memory_order_relaxed);) {
    }
    for (int32_t seen = highWord.load(std::memory_order_relaxed);
         high > seen && !highWord.compare_exchange_weak(seen, high, std::memory_order_relaxed);) {
    }
  }

  // Calls visit(v) for every vertex set in words [first, end) of the range.
  template <class Visit>
  void ForEachVertex(int32_t low, int32_t first, int32_t end, bool clear, Visit&& visit) const {
    for (int32_t word = low + first; word < low + end; ++word) {
      uint64_t set = bits[word].load(std::memory_order_relaxed);
      if (!set) continue;
      if (clear) bits[word].store(0, std::memory_order_relaxed);
      const int32_t base = word << 6;
      while (set) {
        visit(base + __builtin_ctzll(set));
        set &= set - 1;
      }
    }
  }

  // The polygons around v, each by the slot that claims it.
  void PolygonsAround(int32_t v) const {
    if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(vertexPolygons->GetRowCount())) return;
    QTV_VertexMap3D& own = mesh->GetPolygonNormals();
    const int32_t* row = vertexPolygons->GetRow(v);
    for (int32_t k = 1; k <= row[0]; ++k) {
      const int32_t p = row[k];
      if (static_cast<uint32_t>(p) >= static_cast<uint32_t>(polygonCount) || !gClaims.Claim(p)) continue;
      mesh->CalculatePolygonNormal(p);
      if (&own != polygonNormals) {
        const float* from = own[p];
        float* to = (*polygonNormals)[p];
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
      }
    }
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

// One slot of the hand-out: its runs of each step, then the work alongside.
int AllSteps(TThreadCruncherChunk* chunk) {
  Job& job = *static_cast<Job*>(chunk->data);
  job.entryRuns->Take([&](int32_t first, int32_t end) {
    job.SetBits(first, end);
    job.entryRunsDone.fetch_add(1, std::memory_order_release);
  });
  SpinUntil([&] { return job.entryRunsDone.load(std::memory_order_acquire) == job.entryRunCount; });
  const int32_t low = job.lowWord.load(std::memory_order_relaxed), high = job.highWord.load(std::memory_order_relaxed);
  const int32_t words = high >= low ? high - low + 1 : 0;
  // Runs of neighbouring vertices share the polygons between them: a few
  // long runs a thread keep the claims of the slots apart.
  const int32_t run = std::max(kWordRun, (words + 3 * job.threads - 1) / (3 * job.threads));
  const int32_t runs = (words + run - 1) / run;
  int32_t first = 0, end = 0;
  while (job.polygonRuns.TakeOne(words, run, first, end)) {
    job.ForEachVertex(low, first, end, false, [&](int32_t v) { job.PolygonsAround(v); });
    job.polygonRunsDone.fetch_add(1, std::memory_order_release);
  }
  SpinUntil([&] { return job.polygonRunsDone.load(std::memory_order_acquire) == runs; });
  while (job.vertexRuns.TakeOne(words, run, first, end))
    job.ForEachVertex(low, first, end, true, [&](int32_t v) { job.VertexNormal(v); });
  if (job.alongside) {
    TThreadCruncherChunk slot{0, 0, chunk->slotIndex, chunk->slotCount, job.alongsideData};
    job.alongside(&slot);
  }
  return 0;
}

// The work that was to go along with a vertex pass that does not run.
void RunAlongsideAlone(TThreadCruncherFunction alongside, void* data) {
  if (!alongside) return;
  TThreadCruncherChunk slot{0, 0, 0, 1, data};
  alongside(&slot);
}

}  // namespace

void QTV_PrepareAffectedNormals(const QTV_Mesh* mesh) {
  if (!mesh) return;
  gClaims.Reserve(mesh->GetPolygonCount());
  gBits.Reserve(mesh->GetVertexCount());
}

void RecalculateAffectedNormals(QTV_Mesh* mesh, QTV_VertexMap3D& polygonNormals, QTV_VertexMap3D& vertexNormals) {
  RecalculateAffectedNormals(mesh, polygonNormals, vertexNormals, nullptr, nullptr);
}

void RecalculateAffectedNormals(QTV_Mesh* mesh, QTV_VertexMap3D& polygonNormals, QTV_VertexMap3D& vertexNormals,
                                TThreadCruncherFunction alongside, void* alongsideData) {
  const QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
  const int32_t n = list.Count();
  if (n <= 0 || !mesh || mesh->GetVertexCount() <= 0) {
    RunAlongsideAlone(alongside, alongsideData);
    return;
  }
  gBits.Reserve(mesh->GetVertexCount());
  Job job;
  job.alongside = alongside;
  job.alongsideData = alongsideData;
  job.mesh = mesh;
  job.entries = list.Data();
  job.count = n;
  job.meshVertexCount = mesh->GetVertexCount();
  job.bits = gBits.words.get();
  job.polygonNormals = &polygonNormals;
  job.vertexNormals = &vertexNormals;
  job.vertexPolygons = &mesh->GetVertexPolygons();
  // Only polygons and vertices both maps (and the mesh) hold are written.
  job.polygonCount = mesh->GetPolygonCount();
  if (polygonNormals.GetCount() < job.polygonCount) job.polygonCount = polygonNormals.GetCount();
  if (mesh->GetPolygonNormals().GetCount() < job.polygonCount) job.polygonCount = mesh->GetPolygonNormals().GetCount();
  job.vertexCount = mesh->GetVertexCount();
  if (vertexNormals.GetCount() < job.vertexCount) job.vertexCount = vertexNormals.GetCount();

  gClaims.BeginPass(mesh->GetPolygonCount());
  QTV_DealtRuns entryRuns(n, kEntryRun);
  job.entryRuns = &entryRuns;
  job.entryRunCount = (n + kEntryRun - 1) / kEntryRun;
  if (n < kParallelNormalVertices) {
    job.threads = 1;
    TThreadCruncherChunk chunk{0, 1, 0, 1, &job};
    AllSteps(&chunk);
    return;
  }
  job.threads = QTV_ThreadsForPercent(100);
  QTV_ThreadCrunch(std::min(job.threads, kThreadCruncherMaxSlots), &AllSteps, &job,
                   "RecalculateAffectedNormals_ThreadFunc", 100);
}
