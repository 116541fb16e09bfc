#include "strokes/QTV_AffectedNormals.h"

#include <atomic>
#include <memory>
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

struct Job {
  QTV_Mesh* mesh;
  const int32_t* vertices;  // the affected vertices, each once, ascending
  QTV_VertexMap3D* polygonNormals;
  QTV_VertexMap3D* vertexNormals;
  const QTV_BucketTable* vertexPolygons;
  int32_t polygonCount;
  int32_t vertexCount;
  // Called by every slot of the vertex pass after its vertices (may be null).
  TThreadCruncherFunction alongside;
  void* alongsideData;
};

// The polygons around the chunk's entries, each by the worker that claims it.
int PolygonPass(TThreadCruncherChunk* chunk) {
  const Job& job = *static_cast<const Job*>(chunk->data);
  QTV_VertexMap3D& own = job.mesh->GetPolygonNormals();
  const bool ownMap = &own == job.polygonNormals;
  for (int32_t i = chunk->first; i < chunk->end; ++i) {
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
  return 0;
}

// The normal of each entry's vertex: the sum of its polygons' normals, normalised.
int VertexPass(TThreadCruncherChunk* chunk) {
  const Job& job = *static_cast<const Job*>(chunk->data);
  const float* polygonNormals = job.polygonNormals->GetData();
  float* vertexNormals = job.vertexNormals->GetData();
  for (int32_t i = chunk->first; i < chunk->end; ++i) {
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
  QTV_ThreadCrunch(n, &PolygonPass, &job, "RecalculateAffectedNormals_ThreadFunc", 100);
  QTV_ThreadCrunch(n, &VertexPass, &job, "RecalculateAffectedNormals_ThreadFunc", 100);
}
