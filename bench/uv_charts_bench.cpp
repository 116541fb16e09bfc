// Chart building of the automatic UV layout on flat quad planes: a
// 1000 x 1000 plane (ours) against a 500 x 500 plane (ref), built alternately.
// The plane has four times the polygons, so vs_ref near 4 means linear growth;
// growth_per_polygon = vs_ref / 4 should stay near 1.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "mesh/QTV_Mesh.h"
#include "uvlayout/QTV_AutoMapLayout.h"

namespace {

QTV_Mesh* MakePlane(int quads) {
  const int side = quads + 1;
  auto* mesh = new QTV_Mesh();
  mesh->SetCounts(side * side, 0, quads * quads);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      float* p = mesh->GetBasePositions()[y * side + x];
      p[0] = static_cast<float>(x);
      p[1] = static_cast<float>(y);
      p[2] = 0.0f;
    }
  int p = 0;
  for (int y = 0; y < quads; ++y)
    for (int x = 0; x < quads; ++x, ++p) {
      const int v = y * side + x;
      const int corners[4] = {v, v + 1, v + side + 1, v + side};
      mesh->SetPolygonCornerCount(p, 4);
      for (int c = 0; c < 4; ++c) mesh->SetPolygonCornerVertex(p, c, corners[c]);
    }
  mesh->AfterRawBuild();
  return mesh;
}

void BuildCharts(QTV_Mesh* mesh) {
  QTV_AutoMapLayout layout;
  layout.Reset();
  layout.SetMesh(mesh);
  QTV_AutoMapLayout::SetQuality(0.8f);
  for (int p = 0; p < mesh->GetPolygonCount(); ++p)
    mesh->UpdatePolygonFlags(p, kAutoMapPolygonInChart, kAutoMapPolygonToLayOut);
  layout.Build();
  benchmark::DoNotOptimize(layout.GetNodes().size());
}

void BM_UVChartsPlaneGrowth(benchmark::State& state) {
  QTV_Mesh* large = MakePlane(1000);
  QTV_Mesh* small = MakePlane(500);
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) pair.Round(state, [&] { BuildCharts(large); }, [&] { BuildCharts(small); });
  pair.ReportTimes(state, bench::Unit::kMs);
  const double ratio = pair.OtherSeconds() > 0.0 ? pair.OursSeconds() / pair.OtherSeconds() : 0.0;
  state.counters["growth_per_polygon"] = ratio / 4.0;
  delete large;
  delete small;
}
BENCHMARK(BM_UVChartsPlaneGrowth)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
