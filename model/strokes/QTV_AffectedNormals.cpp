#include "strokes/QTV_AffectedNormals.h"

#include <algorithm>
#include <atomic>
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

// Lists below this size are recalculated on the calling thread.
constexpr int32_t kParallelNormalVertices = 1024;
// The fewest vertices a slot takes at a time, in each pass.
constexpr int32_t kNormalRun = 256;

inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

struct Job {
  QTV_Mesh* mesh;
  const int32_t* vertices;  // the affected vertices, each once, ascending
  QTV_VertexMap3D* polygonNormals;
  QTV_VertexMap3D* vertexNormals;
  const QTV_BucketTable* vertexPolygons;
  int32_t polygonCount;
  int32_t vertexCount;
  // Called by every slot after its vertices (may be null).
  TThreadCruncherFunction alongside;
  void* alongsideData;
  // Both passes in one hand-out, in runs dealt to the slots: a slot goes on
  // to the vertex pass once every run of the polygon pass is done (each was
  // taken by a slot that runs, so the wait ends).
  QTV_DealtRuns* polygonRuns;
  QTV_DealtRuns* vertexRuns;
  int32_t runs;
  std::atomic<int32_t> polygonRunsDone{0};
};

// The polygons around vertices [first, end), each by the slot that claims it.
void PolygonRun(const Job& job, int32_t first, int32_t end) {
  QTV_VertexMap3D& own = job.mesh->GetPolygonNormals();
  const bool ownMap = &own == job.polygonNormals;
  for (int32_t i = first; i < end; ++i) {
    const int32_t v = job.vertices[i];
    if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(job.vertexPolygons->GetRowCount())) continue;
    const int32_t* row = job.vertexPolygons->GetRow(v);
    for (int32_t k = 1; k <= row[0]; ++k) {
      const int32_t p = row[k];
      if (static_cast<uint32_t>(p) >= static_cast<uint32_t>(job.polygonCount) || !gClaims.Claim(p)) continue;
      job.mesh->CalculatePolygonNormal(p);
      if (!ownMap) {
        const float* from = own[p];
        float* to = (*job.polygonNormals)[p];
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
      }
    }
  }
}

// The normal of each vertex [first, end): the sum of its polygons' normals,
// normalised.
void VertexRun(const Job& job, int32_t first, int32_t end) {
  const float* polygonNormals = job.polygonNormals->GetData();
  float* vertexNormals = job.vertexNormals->GetData();
  for (int32_t i = first; i < end; ++i) {
    const int32_t v = job.vertices[i];
    if (static_cast<uint32_t>(v) >= static_cast<uint32_t>(job.vertexCount)) continue;
    float n[3] = {0.0f, 0.0f, 0.0f};
    if (v < job.vertexPolygons->GetRowCount()) {
      const int32_t* row = job.vertexPolygons->GetRow(v);
      for (int32_t k = 1; k <= row[0]; ++k) {
        const int32_t p = row[k];
        if (static_cast<uint32_t>(p) >= static_cast<uint32_t>(job.polygonCount)) continue;
        const float* pn = polygonNormals + 3 * static_cast<int64_t>(p);
        n[0] += pn[0];
        n[1] += pn[1];
        n[2] += pn[2];
      }
    }
    QTV_NormalizeApprox(n);
    float* out = vertexNormals + 3 * static_cast<int64_t>(v);
    out[0] = n[0];
    out[1] = n[1];
    out[2] = n[2];
  }
}

// One slot of the hand-out: polygon runs while there are any, the wait for
// the other slots' polygon runs, vertex runs, then the work alongside.
int BothPasses(TThreadCruncherChunk* chunk) {
  Job& job = *static_cast<Job*>(chunk->data);
  job.polygonRuns->Take([&](int32_t first, int32_t end) {
    PolygonRun(job, first, end);
    job.polygonRunsDone.fetch_add(1, std::memory_order_release);
  });
  for (int spins = 0; job.polygonRunsDone.load(std::memory_order_acquire) != job.runs; ++spins) {
    if (spins < 4096)
      SpinPause();
    else
      std::this_thread::yield();
  }
  job.vertexRuns->Take([&](int32_t first, int32_t end) { VertexRun(job, first, end); });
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
  if (mesh) gClaims.Reserve(mesh->GetPolygonCount());
}

void RecalculateAffectedNormals(QTV_Mesh* mesh, QTV_VertexMap3D& polygonNormals, QTV_VertexMap3D& vertexNormals) {
  RecalculateAffectedNormals(mesh, polygonNormals, vertexNormals, nullptr, nullptr);
}

void RecalculateAffectedNormals(QTV_Mesh* mesh, QTV_VertexMap3D& polygonNormals, QTV_VertexMap3D& vertexNormals,
                                TThreadCruncherFunction alongside, void* alongsideData) {
  if (QTV_AffectedList::Vertices().Count() <= 0 || !mesh) {
    RunAlongsideAlone(alongside, alongsideData);
    return;
  }
  // Each result depends only on the positions, so the vertices are taken in
  // index order, once each: the mesh's arrays are then read nearly in turn
  // whatever order the list came in.
  static std::vector<int32_t> sorted;
  QTV_AffectedList::CollectSortedVertices(sorted);
  const int32_t n = static_cast<int32_t>(sorted.size());
  if (n <= 0) {
    RunAlongsideAlone(alongside, alongsideData);
    return;
  }
  Job job;
  job.alongside = alongside;
  job.alongsideData = alongsideData;
  job.mesh = mesh;
  job.vertices = sorted.data();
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
  // One hand-out for both passes, in runs dealt to the slots: a slot that
  // starts late (on a busy machine) leaves its runs to the others. Runs of
  // consecutive vertices share the polygons between them, so they are long
  // (three a thread) to keep the claims of the slots apart.
  const int32_t threads = QTV_ThreadsForPercent(100);
  const int32_t run = std::max(kNormalRun, (n + 3 * threads - 1) / (3 * threads));
  QTV_DealtRuns polygonRuns(n, run), vertexRuns(n, run);
  job.polygonRuns = &polygonRuns;
  job.vertexRuns = &vertexRuns;
  job.runs = (n + run - 1) / run;
  if (n < kParallelNormalVertices) {
    TThreadCruncherChunk chunk{0, 1, 0, 1, &job};
    BothPasses(&chunk);
    return;
  }
  QTV_ThreadCrunch(std::min(job.runs, kThreadCruncherMaxSlots), &BothPasses, &job,
                   "RecalculateAffectedNormals_ThreadFunc", 100);
}
