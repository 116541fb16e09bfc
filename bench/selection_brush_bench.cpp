// One Selection Brush and one Selection Touch-up (Soften) stroke iteration on
// a grid of about 1M vertices seen whole in an identity view, the brush (a
// round shape) reaching about 5 % of the vertices: gathering by the stroke's
// box branch, then the tool's weighting of the hot selection. The floor is a
// plain loop that reads and writes the weights of the affected vertices once.
// Counters: ours_ms, floor_ms and vs_floor = ours / floor; affected, the
// number of vertices the brush reached; ours_its, iterations per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_Managers.h"
#include "mesh/QTV_Mesh.h"
#include "selections/QTV_SelectionBrushes_v4.h"
#include "strokes/QTV_AffectedList.h"

namespace {

constexpr int kSide = 1000;  // quads per side: 1001² vertices

// A flat grid of kSide × kSide quads over -1..1 with a soft selection ramp,
// built once.
QTV_Mesh* SelectionGrid() {
  static QTV_Mesh* mesh = nullptr;
  if (mesh) return mesh;
  mesh = new QTV_Mesh();
  const int row = kSide + 1;
  const float step = 2.0f / static_cast<float>(kSide);
  mesh->SetCounts(row * row, 0, kSide * kSide);
  for (int i = 0; i < row * row; ++i) {
    float* p = mesh->GetBasePositions()[i];
    p[0] = static_cast<float>(i % row) * step - 1.0f;
    p[1] = static_cast<float>(i / row) * step - 1.0f;
    p[2] = 0.0f;
  }
  for (int q = 0; q < kSide * kSide; ++q) {
    const int a = (q / kSide) * row + q % kSide;
    const int corners[4] = {a, a + 1, a + row + 1, a + row};
    mesh->SetPolygonCornerCount(q, 4);
    for (int c = 0; c < 4; ++c) mesh->SetPolygonCornerVertex(q, c, corners[c]);
  }
  mesh->AfterRawBuild();
  mesh->CalculateNormals(false);
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  for (int i = 0; i < row * row; ++i) hot.SetVertexSelection(i, static_cast<float>(i % row) / static_cast<float>(row));
  return mesh;
}

// A brush shape full inside its circle, with the circle as its mask.
struct DiscShape : QTV_BrushShapeManagerInterface {
  DiscShape() : pixels(kPixels * kPixels, 0) {
    const float r = kPixels / 2.0f;
    for (int i = 0; i < kPixels * kPixels; ++i) {
      const float dx = static_cast<float>(i % kPixels) + 0.5f - r, dy = static_cast<float>(i / kPixels) + 0.5f - r;
      if (dx * dx + dy * dy <= r * r) pixels[i] = 255;
    }
  }
  bool GetBrushShapeStencil(QTV_BrushShapeStencil& stencil) override {
    stencil.shape = stencil.mask = pixels.data();
    stencil.width = stencil.height = kPixels;
    return true;
  }
  static constexpr int kPixels = 64;
  std::vector<uint8_t> pixels;
};

// A selection tool over the grid in an identity view of 1000 × 1000 pixels.
template <class Tool>
class BenchSelectionTool : public Tool {
 public:
  bool GetStrokeView(QTV_Viewport*, QTV_StencilViewportView& view) override {
    view = QTV_StencilViewportView();
    view.viewDirection[0] = view.viewDirection[1] = 0.0f;
    view.viewDirection[2] = 1.0f;
    view.width = view.height = 1000;
    return true;
  }
  void CollectStrokeMeshes(std::vector<QTV_Mesh*>& out) override { out.assign(1, mesh); }
  void DeformMesh(QTV_Mesh* target) override {
    affected = QTV_AffectedList::Vertices().Count();
    Tool::DeformMesh(target);
  }
  QTV_Mesh* mesh = nullptr;
  int32_t affected = 0;
};

// The floor: each affected vertex's weight read and written once.
void ReadWriteWeightsOnce(QTV_Mesh* mesh, float amount) {
  const QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
  float* weights = mesh->GetHotSelectionContainer().EditVertexWeights();
  for (int32_t i = 0; i < list.Count(); ++i) {
    float& w = weights[list[i].index];
    w = w + list[i].weight * amount;
  }
}

template <class Tool>
void RunSelectionIterations(benchmark::State& state, Tool& tool) {
  QTV_CullingManager culling;
  DiscShape shape;
  QTV_Managers::SetStandalone(QTV_Managers::eCulling, &culling);
  QTV_Managers::SetStandalone(QTV_Managers::eBrushShape, &shape);
  culling.SetMethod(QTV_CULL_NONE);
  tool.mesh = SelectionGrid();
  tool.shiftAtPress = true;  // add mode: the grid's weights are kept
  // A circle of radius r covers pi r² / 4 of the 2 × 2 view: 5 % at r = 0.252.
  const float savedSize = tool.GetSize();
  tool.SetSize(0.252f / tool.GetOverlayScale());
  tool.OnMouse(nullptr, 0, 0, 0.0f, 0.0f);

  bench::Pair pair(bench::Versus::kFloor);
  float floorAmount = 0.0f;
  for (auto _ : state) {
    pair.Round(
        state, [&] { tool.OnMotion(nullptr, 0.0f, 0.0f); },
        [&] {
          ReadWriteWeightsOnce(tool.mesh, floorAmount);
          floorAmount = floorAmount == 0.0f ? -0.0f : 0.0f;
        });
  }
  tool.OnMouse(nullptr, 0, 1, 0.0f, 0.0f);
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["affected"] = tool.affected;
  state.counters["affected_fraction"] = static_cast<double>(tool.affected) / tool.mesh->GetVertexCount();
  if (pair.OursSeconds() > 0.0)
    state.counters["ours_its"] = static_cast<double>(state.iterations()) / pair.OursSeconds();
  tool.SetSize(savedSize);
  QTV_AffectedList::Release();
  QTV_Managers::SetStandalone(QTV_Managers::eBrushShape, nullptr);
  QTV_Managers::SetStandalone(QTV_Managers::eCulling, nullptr);
}

void BM_SelectionBrushIteration_VsFloor(benchmark::State& state) {
  BenchSelectionTool<QTV_BasicSelectionBrush_v4> brush;
  brush.SetStrength(0.05f);
  RunSelectionIterations(state, brush);
  brush.SetStrength(1.0f);
}
BENCHMARK(BM_SelectionBrushIteration_VsFloor)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_TouchupSoftenIteration_VsFloor(benchmark::State& state) {
  BenchSelectionTool<QTV_TouchupSelectionBrush_v4> touchup;
  touchup.Type = eTouchupSoften;
  RunSelectionIterations(state, touchup);
}
BENCHMARK(BM_TouchupSoftenIteration_VsFloor)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
