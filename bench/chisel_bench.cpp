// One chisel iteration (bulge, Post Smooth 0.5, Relative Post Unwarp 0.35,
// symmetry across x = 0) on a grid of about 1M and 4M vertices seen whole in
// an identity view, with brushes over about 50k and 250k vertices (the
// mirrored half included). The iteration is split into its stages: gather
// (the box branch's walk and weights), deform (the kind's displacements on
// the workers), commit (mirror, locks, deltas and positions), post smooth,
// post unwarp, normals and octree. The reference is a plain loop that reads
// and writes the same affected vertices once (position += weight × normal).
// Counters: ours_ms, ref_ms, vs_ref = ours / ref; ours_its, iterations per
// second; <stage>_ms per iteration; affected.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "qtv_stroke_scene.h"
#include "chisels/QTV_Chisel.h"
#include "chisels/QTV_ChiselSettings.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "strokes/QTV_AffectedList.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

// A gently waved grid of side × side quads over -1..1 with mirror partners
// across x = 0, built once per size.
QTV_Mesh* MirroredGrid(int side) {
  static QTV_Mesh* meshes[2] = {nullptr, nullptr};
  QTV_Mesh*& mesh = meshes[side > 1500 ? 1 : 0];
  if (mesh) return mesh;
  mesh = QTV_NewWavedGrid(side, [](float x, float y) { return std::cos(3.0f * x) * std::cos(2.0f * y); });
  QTV_MeshSymmetryContainer& partners = mesh->GetSymmetryContainer();
  const int row = side + 1, middle = side / 2;
  for (int y = 0; y < row; ++y)
    for (int x = 0; x < row; ++x) {
      const int v = y * row + x, mirror = y * row + (side - x);
      partners.SetPartnerVertex(v, x < middle ? mirror : v);
      partners.SetFirstPartnerVertex(v, x > middle ? mirror : v);
    }
  partners.SetSymmetryMode(true, false);
  partners.symmetryAxis = 0;
  return mesh;
}

struct MirrorEverything : QTV_SymmetryManagerInterface {
  bool IsSymmetryActiveFor(QTV_Mesh*) override { return true; }
};

enum Stage { kGather, kDeform, kCommit, kSmooth, kUnwarp, kNormals, kOctree, kStageCount };
const char* const kStageNames[kStageCount] = {"gather_ms", "deform_ms", "commit_ms", "smooth_ms",
                                              "unwarp_ms", "normals_ms", "octree_ms"};

// A bulge chisel over one mesh in an identity view of 1000 × 1000 pixels
// that times its stages. The stroke starts without the morph-union check
// (the mesh's own current morph takes the deltas) and alternates its
// direction, so the grid stays near its shape.
class BenchChisel : public QTV_BulgeChisel {
 public:
  bool GetStrokeView(QTV_Viewport*, QTV_StencilViewportView& view) override {
    return QTV_IdentityStrokeView(view, 1000);
  }
  void CollectStrokeMeshes(std::vector<QTV_Mesh*>& out) override { out.assign(1, mesh); }
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override {
    return QTV_Brush_V4::OnMouse(viewport, button, phase, x, y);
  }
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override {
    return QTV_Brush_V4::OnMotion(viewport, x, y);
  }
  void PerformIteration() override {
    start_ = bench::Clock::now();
    QTV_Chisel::PerformIteration();
    altAtPress = !altAtPress;
  }
  void PrepareMeshForIterationIteration(QTV_Mesh* target) override {
    QTV_Chisel::PrepareMeshForIterationIteration(target);
    Lap(kGather);
  }
  void RunDeformWorkers(QTV_Mesh* m, QTV_Viewport* v, float* d, float s) override {
    QTV_Chisel::RunDeformWorkers(m, v, d, s);
    Lap(kDeform);
  }
  void CommitDisplacements(QTV_Mesh* m, QTV_Morph* morph, float* d) override {
    QTV_Chisel::CommitDisplacements(m, morph, d);
    affected = QTV_AffectedList::Vertices().Count();
    Lap(kCommit);
  }
  void PostSmoothAffectedVertices(QTV_Mesh* m, float* d) override {
    Lap(kCount);
    QTV_Chisel::PostSmoothAffectedVertices(m, d);
    Lap(kSmooth);
  }
  void PostUnwarpAffectedVertices(QTV_Mesh* m, float* d) override {
    QTV_Chisel::PostUnwarpAffectedVertices(m, d);
    Lap(kUnwarp);
  }
  void RefreshOctree(QTV_Mesh* m) override {
    Lap(kNormals);
    QTV_Chisel::RefreshOctree(m);
    Lap(kOctree);
  }

  QTV_Mesh* mesh = nullptr;
  int32_t affected = 0;
  double stageSeconds[kStageCount] = {};

 private:
  static constexpr int kCount = kStageCount;  // a lap that is not counted
  void Lap(int stage) {
    const bench::Clock::time_point now = bench::Clock::now();
    if (stage < kStageCount) stageSeconds[stage] += bench::Seconds(start_, now);
    start_ = now;
  }
  bench::Clock::time_point start_;
};


void BM_ChiselIteration_VsRef(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const float affectedShare = static_cast<float>(state.range(1)) / 1000.0f;
  // The pooled cruncher is built before the count is lowered, so that a
  // one-thread run does not leave the later runs a one-thread cruncher.
  QTV_ThreadCrunch(1, [](TThreadCruncherChunk*) { return 0; }, nullptr, "BenchWarmUp", 100);
  QTV_CruncherSetProcessorCount(static_cast<int>(state.range(2)));
  QTV_CullingManager culling;
  QTV_TestBrushShape shape(true, 64);
  MirrorEverything symmetry;
  QTV_Managers::SetStandalone(QTV_Managers::eCulling, &culling);
  QTV_Managers::SetStandalone(QTV_Managers::eBrushShape, &shape);
  QTV_Managers::SetStandalone(QTV_Managers::eSymmetry, &symmetry);
  culling.SetMethod(QTV_CULL_NONE);
  *QTV_SharedPostSmoothValue() = 0.5f;
  QTV_Deformer_Unwarper_Base::postUnwarp = 0.35f;

  BenchChisel chisel;
  chisel.mesh = MirroredGrid(side);
  chisel.SetStrength(1.0f);  // the post steps at full amount: Post Unwarp 0.35 is 3.5 Relative passes
  // A circle of radius r covers pi r² / 4 of the 2 × 2 view.
  const float savedSize = chisel.GetSize();
  chisel.SetSize(std::sqrt(affectedShare * 4.0f / 3.14159265f) / chisel.GetOverlayScale());
  chisel.OnMouse(nullptr, 0, 0, 0.0f, 0.0f);
  for (double& s : chisel.stageSeconds) s = 0.0;

  bench::Pair pair(bench::Versus::kRef);
  float refAmount = 0.001f;
  for (auto _ : state) {
    pair.Round(
        state, [&] { chisel.OnMotion(nullptr, 0.0f, 0.0f); },
        [&] {
          QTV_ReadWriteAffectedOnce(chisel.mesh, refAmount);
          refAmount = -refAmount;
        });
  }
  chisel.OnMouse(nullptr, 0, 1, 0.0f, 0.0f);
  pair.ReportTimes(state, bench::Unit::kMs);
  const double iterations = static_cast<double>(state.iterations());
  for (int s = 0; s < kStageCount; ++s) state.counters[kStageNames[s]] = 1e3 * chisel.stageSeconds[s] / iterations;
  state.counters["affected"] = chisel.affected;
  if (pair.OursSeconds() > 0.0) state.counters["ours_its"] = iterations / pair.OursSeconds();
  chisel.SetSize(savedSize);
  QTV_ResetSharedChiselSettings();
  QTV_AffectedList::Release();
  QTV_Managers::SetStandalone(QTV_Managers::eSymmetry, nullptr);
  QTV_Managers::SetStandalone(QTV_Managers::eBrushShape, nullptr);
  QTV_Managers::SetStandalone(QTV_Managers::eCulling, nullptr);
  QTV_CruncherSetProcessorCount(0);
}
// side 1000: 1M vertices, brush over 5 %; side 2000: 4M vertices, 6.25 %;
// on one thread and on eight.
BENCHMARK(BM_ChiselIteration_VsRef)
    ->Args({1000, 50, 1})
    ->Args({1000, 50, 8})
    ->Args({2000, 62, 1})
    ->Args({2000, 62, 8})
    ->ArgNames({"side", "share_permille", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
