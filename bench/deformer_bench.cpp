// One deformer motion step on a generated grid of one million vertices
// (1000 x 1000, gently waved) with 200,000 selected vertices (the first 200
// rows, weights 0.2 to 1): the move deformer takes the previous step off the
// positions on the thread cruncher, zeroes the scratch map, builds the
// rigidness list, computes every selected vertex's displacement into the map,
// adds it to the positions and refreshes the normals around the selection.
// The reference is a plain single-threaded pass over the same floats: the
// positions lose the map, the map is zeroed, and each selected vertex's entry
// is written and added to its position once.
// Ours and the reference alternate, one each per iteration.
// Counters: ours_ms, ref_ms and vs_ref = ours / ref.
#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "deformers/QTV_Deformers.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMorphContainer.h"

namespace {

constexpr int kRow = 1000;
constexpr int kSelectedRows = 200;

QTV_Mesh* SelectedGrid() {
  static QTV_Mesh* mesh = [] {
    auto* m = new QTV_Mesh();
    const int side = kRow - 1;
    m->SetCounts(kRow * kRow, 0, side * side);
    for (int y = 0; y < kRow; ++y)
      for (int x = 0; x < kRow; ++x) {
        float* p = m->GetBasePositions()[y * kRow + x];
        p[0] = static_cast<float>(x) * 0.01f;
        p[1] = static_cast<float>(y) * 0.01f;
        p[2] = 0.05f * std::sin(0.05f * static_cast<float>(x)) * std::cos(0.03f * static_cast<float>(y));
      }
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const int p = y * side + x, a = y * kRow + x;
        m->SetPolygonCornerCount(p, 4);
        m->SetPolygonCornerVertex(p, 0, a);
        m->SetPolygonCornerVertex(p, 1, a + 1);
        m->SetPolygonCornerVertex(p, 2, a + kRow + 1);
        m->SetPolygonCornerVertex(p, 3, a + kRow);
      }
    m->AfterRawBuild();
    m->ResetDisplayedPositions();
    m->CalculateNormals(false);
    for (int v = 0; v < kSelectedRows * kRow; ++v)
      m->GetHotSelectionContainer().SetVertexSelection(v, 0.2f + 0.8f * static_cast<float>(v % 97) / 96.0f);
    m->GetHotSelectionContainer().OnSelectionChanged();
    m->GetMorphContainer().GetDeformationBuffer().SetCount(m->GetVertexCount(), false, true);
    return m;
  }();
  return mesh;
}

// The move deformer over the grid, with the arrays a step works on; one
// untimed step is taken first, so the list and scratch storage are in place
// as during a drag.
struct MotionStep {
  QTV_Mesh* mesh = SelectedGrid();
  QTV_MoveInPlane move;
  int32_t floats = 3 * mesh->GetVertexCount();
  float* positions = mesh->GetDisplayedPositions().GetData();
  float* map = mesh->GetMorphContainer().GetDeformationBuffer().GetData();
  const float drag[3] = {0.01f, 0.02f, 0.0f};
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  const float view[3] = {0.0f, 0.0f, 1.0f};

  MotionStep() {
    move.rigidness = QTV_MakeRigidnessBlend(0.5f, 1.0f);
    Deform();
  }
  void TakeOff() {
    QTV_SubtractVertexMap(positions, map, floats, 1.0f);
    std::memset(map, 0, sizeof(float) * static_cast<size_t>(floats));
  }
  void Deform() { move.DeformSelectedVertices(mesh, nullptr, drag, zero, view, false, true); }
};

void BM_DeformerMotionStep_1M_200kSelected_VsPlainPass(benchmark::State& state) {
  MotionStep step;
  QTV_Mesh* mesh = step.mesh;
  float* positions = step.positions;
  float* map = step.map;
  const int32_t floats = step.floats;
  const float* drag = step.drag;
  std::vector<int32_t> selected;
  std::vector<float> weights;
  QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();
  for (int32_t i = 0; i < selection.GetSelectedVertexCount(); ++i) {
    selected.push_back(selection.GetSelectedVertex(i));
    weights.push_back(selection.GetVertexSelection(selected.back()));
  }

  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          step.TakeOff();
          step.Deform();
          benchmark::DoNotOptimize(positions);
          benchmark::ClobberMemory();
        },
        [&] {
          for (int32_t i = 0; i < floats; ++i) positions[i] -= map[i];
          std::memset(map, 0, sizeof(float) * static_cast<size_t>(floats));
          for (size_t i = 0; i < selected.size(); ++i) {
            float* m = map + 3 * static_cast<size_t>(selected[i]);
            float* p = positions + 3 * static_cast<size_t>(selected[i]);
            for (int k = 0; k < 3; ++k) {
              m[k] = weights[i] * drag[k];
              p[k] += m[k];
            }
          }
          benchmark::DoNotOptimize(positions);
          benchmark::ClobberMemory();
        });
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_DeformerMotionStep_1M_200kSelected_VsPlainPass)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

namespace {

// The same step split into its parts (counters in ms per step): take the
// previous step off and zero the map, the rigidness list, the per-vertex
// loop, the apply to the positions, the normals and bookkeeping after it.
void BM_DeformerMotionStep_1M_200kSelected_Parts(benchmark::State& state) {
  MotionStep step;
  double parts[5] = {};
  for (auto _ : state) {
    parts[0] += bench::TimeSeconds([&] { step.TakeOff(); });
    parts[1] += bench::TimeSeconds([&] { step.move.PrepareRigidness(step.mesh, false); });
    parts[2] += bench::TimeSeconds(
        [&] { step.move.DeformAffectedVertices(step.mesh, nullptr, step.drag, step.zero, step.view, false, true); });
    parts[3] += bench::TimeSeconds([&] { step.move.ApplyScratchMapToPositions(step.mesh); });
    parts[4] += bench::TimeSeconds([&] { step.mesh->FinishDeformation(); });
  }
  const char* names[5] = {"subtract_ms", "rigidness_ms", "deform_ms", "apply_ms", "normals_ms"};
  for (int i = 0; i < 5; ++i)
    state.counters[names[i]] = 1000.0 * parts[i] / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_DeformerMotionStep_1M_200kSelected_Parts)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
