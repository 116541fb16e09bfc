// One version-4 brush stroke iteration on a grid of about 1M and 4M vertices
// seen whole in an identity view, with the brush (a round shape) reaching
// about 5 % of the vertices: gathering (box branch, or the Smart branch's
// surface walk from the picked polygon), a test deformation that moves each
// affected vertex along its normal on the worker threads, then the affected
// normal recalculation. The floor is a plain loop that reads and writes the
// affected vertices once (position += weight × normal).
// Counters: ours_ms, floor_ms and vs_floor = ours / floor; affected, the
// number of vertices the brush reached; ours_its, iterations per second; the
// split of our time per iteration: deform_ms (the test deformation),
// normals_ms (the affected normals), after_ms (the octree node marks) and
// gather_ms (the rest: projection and gathering). The worker steps run on 1
// or 8 threads (the floor is always one plain loop).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "qtv_stroke_scene.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_Managers.h"
#include "mesh/QTV_Mesh.h"
#include "strokes/QTV_AffectedList.h"
#include "strokes/QTV_AffectedNormals.h"
#include "strokes/QTV_Brush_V4.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

// A gently waved grid of side × side quads over -1..1, built once per size.
QTV_Mesh* GridMesh(int side) {
  static QTV_Mesh* meshes[2] = {nullptr, nullptr};
  QTV_Mesh*& mesh = meshes[side > 1500 ? 1 : 0];
  if (!mesh) mesh = QTV_NewWavedGrid(side, [](float x, float y) { return std::sin(3.0f * x) * std::cos(2.0f * y); });
  return mesh;
}

struct MoveJob {
  QTV_Mesh* mesh;
  const QTV_AffectedList::AffectedPoint* entries;
  float amount;
};

// Moves each entry's vertex along its normal (displayed and base positions).
int MoveAlongNormals(TThreadCruncherChunk* chunk) {
  const MoveJob& job = *static_cast<const MoveJob*>(chunk->data);
  float* displayed = job.mesh->GetDisplayedPositions().GetData();
  float* base = job.mesh->GetBasePositions().GetData();
  const float* normals = job.mesh->GetVertexNormals().GetData();
  for (int32_t i = chunk->first; i < chunk->end; ++i) {
    const int64_t v = job.entries[i].index;
    const float s = job.entries[i].weight * job.amount;
    for (int k = 0; k < 3; ++k) {
      displayed[3 * v + k] += s * normals[3 * v + k];
      base[3 * v + k] = displayed[3 * v + k];
    }
  }
  return 0;
}

// A brush over one mesh in an identity view of 1000 × 1000 pixels that picks
// the polygon under the centre, deforms along the normals and recalculates
// the affected normals.
class BenchBrush : public QTV_Brush_V4 {
 public:
  bool GetStrokeView(QTV_Viewport*, QTV_StencilViewportView& view) override {
    return QTV_IdentityStrokeView(view, 1000);
  }
  void CollectStrokeMeshes(std::vector<QTV_Mesh*>& out) override { out.assign(1, mesh); }
  bool PickSurface(QTV_Viewport*, float, float, QTV_Mesh*& picked, int32_t& polygon, float point[3]) override {
    picked = mesh;
    polygon = centrePolygon;
    point[0] = point[1] = point[2] = 0.0f;
    return true;
  }
  void DeformMesh(QTV_Mesh* target) override {
    const QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
    affected = list.Count();
    MoveJob job{target, list.Data(), amount};
    deformSeconds += bench::TimeSeconds(
        [&] { QTV_ThreadCrunch(list.Count(), &MoveAlongNormals, &job, "BenchDeform", 100); });
    normalsSeconds += bench::TimeSeconds(
        [&] { RecalculateAffectedNormals(target, target->GetPolygonNormals(), target->GetVertexNormals()); });
    amount = -amount;  // back and forth, so the grid stays as it was
  }
  void AfterDeformMesh(QTV_Mesh* target) override {
    afterSeconds += bench::TimeSeconds([&] { QTV_Brush_V4::AfterDeformMesh(target); });
  }

  QTV_Mesh* mesh = nullptr;
  int32_t centrePolygon = 0;
  int32_t affected = 0;
  float amount = 1e-5f;  // a hundredth of the 4M grid's spacing: the surface barely drifts
  double deformSeconds = 0.0, normalsSeconds = 0.0, afterSeconds = 0.0;
};


void BM_BrushV4Iteration_VsFloor(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const int32_t method = static_cast<int32_t>(state.range(1));
  // The pooled cruncher takes its thread count when it is made: make it with
  // every thread before the run asks for fewer.
  QTV_CruncherSetProcessorCount(0);
  QTV_ThreadCrunch(kThreadCruncherMaxSlots, [](TThreadCruncherChunk*) { return 0; }, nullptr, "BenchWarmUp", 100);
  QTV_CruncherSetProcessorCount(static_cast<int>(state.range(2)));
  QTV_CullingManager culling;
  QTV_TestBrushShape shape(true, 64);
  QTV_Managers::SetStandalone(QTV_Managers::eCulling, &culling);
  QTV_Managers::SetStandalone(QTV_Managers::eBrushShape, &shape);
  culling.SetMethod(method);

  BenchBrush brush;
  brush.mesh = GridMesh(side);
  brush.centrePolygon = (side / 2) * side + side / 2;
  // A circle of radius r covers pi r² / 4 of the 2 × 2 view: 5 % at r = 0.252.
  const float savedSize = brush.GetSize();
  brush.SetSize(0.252f / brush.GetOverlayScale());
  brush.OnMouse(nullptr, 0, 0, 0.0f, 0.0f);

  brush.deformSeconds = brush.normalsSeconds = brush.afterSeconds = 0.0;
  bench::Pair pair(bench::Versus::kFloor);
  float floorAmount = 1e-5f;
  for (auto _ : state) {
    pair.Round(
        state, [&] { brush.OnMotion(nullptr, 0.0f, 0.0f); },
        [&] {
          QTV_ReadWriteAffectedOnce(brush.mesh, floorAmount);
          floorAmount = -floorAmount;
        });
  }
  brush.OnMouse(nullptr, 0, 1, 0.0f, 0.0f);
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["affected"] = brush.affected;
  state.counters["affected_fraction"] = static_cast<double>(brush.affected) / brush.mesh->GetVertexCount();
  if (pair.OursSeconds() > 0.0)
    state.counters["ours_its"] = static_cast<double>(state.iterations()) / pair.OursSeconds();
  if (state.iterations() > 0) {
    const double perIteration = 1e3 / static_cast<double>(state.iterations());
    state.counters["deform_ms"] = brush.deformSeconds * perIteration;
    state.counters["normals_ms"] = brush.normalsSeconds * perIteration;
    state.counters["after_ms"] = brush.afterSeconds * perIteration;
    state.counters["gather_ms"] =
        (pair.OursSeconds() - brush.deformSeconds - brush.normalsSeconds - brush.afterSeconds) * perIteration;
  }
  brush.SetSize(savedSize);
  QTV_AffectedList::Release();
  QTV_Managers::SetStandalone(QTV_Managers::eBrushShape, nullptr);
  QTV_Managers::SetStandalone(QTV_Managers::eCulling, nullptr);
  QTV_CruncherSetProcessorCount(0);
}
BENCHMARK(BM_BrushV4Iteration_VsFloor)
    ->ArgsProduct({{1000, 2000}, {QTV_CULL_NONE, QTV_CULL_SMART}, {1, 8}})
    ->ArgNames({"side", "method", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
