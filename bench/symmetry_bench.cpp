// The symmetry calculator on a mirror-symmetric mesh of about a million
// vertices (a 1001 x 999 grid with mirrored jitter and bumps, its middle
// column on the plane, the jitter spreading each column over most of the
// column spacing), on 1 and on 8 threads, against its floor: one plain
// single-threaded loop over the same arrays (positions, polygon rows and
// corners read once, the four partner tables written once). Ours and the
// floor alternate, one each per iteration; every run must give the partners
// of the first single-threaded run.
// Counters: ours_ms, floor_ms and vs_floor = ours / floor; vertices.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "mesh/QTV_Mesh.h"
#include "symmetry/QTV_SymmetryCalculator.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

constexpr int kColumns = 1001;
constexpr int kRows = 999;

QTV_Mesh* MakeSymmetricGrid() {
  auto* mesh = new QTV_Mesh();
  const int vertices = kColumns * kRows, polygons = (kColumns - 1) * (kRows - 1);
  mesh->SetCounts(vertices, 0, polygons);
  const int half = kColumns / 2;
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) {
      const int d = x - half, m = d < 0 ? -d : d;
      float* p = mesh->GetBasePositions()[y * kColumns + x];
      // Mirrored pairs share their jitter; within a column it spreads the
      // x coordinates over most of the column spacing, as on a scanned surface.
      const uint32_t hash = (static_cast<uint32_t>(m) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u);
      const float jitter = 0.006f * static_cast<float>(hash % 1000u) / 1000.0f;
      p[0] = d == 0 ? 0.0f : (d < 0 ? -1.0f : 1.0f) * (0.01f * static_cast<float>(m) - 0.003f + jitter);
      p[1] = 0.01f * static_cast<float>(y) + 0.00002f * static_cast<float>((m * 13 + y * 7) % 17);
      p[2] = 0.05f * static_cast<float>((m * 5 + y * 3) % 7);
    }
  int p = 0;
  for (int y = 0; y + 1 < kRows; ++y)
    for (int x = 0; x + 1 < kColumns; ++x, ++p) {
      const int v = y * kColumns + x;
      const int corners[4] = {v, v + 1, v + kColumns + 1, v + kColumns};
      mesh->SetPolygonCornerCount(p, 4);
      for (int c = 0; c < 4; ++c) mesh->SetPolygonCornerVertex(p, c, corners[c]);
    }
  mesh->AfterRawBuild();
  return mesh;
}

QTV_Mesh* Grid() {
  static QTV_Mesh* const mesh = MakeSymmetricGrid();  // lives until the process ends
  return mesh;
}

std::vector<int32_t> Tables(QTV_Mesh* mesh) {
  const QTV_MeshSymmetryContainer& s = mesh->GetSymmetryContainer();
  std::vector<int32_t> out;
  out.reserve(static_cast<size_t>(mesh->GetVertexCount()) * 3 + static_cast<size_t>(mesh->GetPolygonCount()) * 2);
  for (int v = 0; v < mesh->GetVertexCount(); ++v) {
    out.push_back(s.GetFirstPartnerVertex(v));
    out.push_back(s.GetSecondPartnerVertex(v));
    out.push_back(s.IsOnSymmetryPlane(v) ? 1 : 0);
  }
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
    out.push_back(s.GetFirstPartnerPolygon(p));
    out.push_back(s.GetSecondPartnerPolygon(p));
  }
  return out;
}

// The floor: reads what the calculator reads, once, and writes the tables once.
void Floor(QTV_Mesh* mesh, std::vector<int32_t>& first, std::vector<int32_t>& second, std::vector<int32_t>& polygonFirst,
           std::vector<int32_t>& polygonSecond) {
  const int32_t vertices = mesh->GetVertexCount();
  const float* positions = mesh->GetBasePositions().GetData();
  const QTV_BucketTable& rows = mesh->GetVertexPolygons();
  for (int32_t v = 0; v < vertices; ++v) {
    const float* q = positions + 3 * static_cast<int64_t>(v);
    const int32_t* row = rows.GetRow(v);
    const int32_t pick = (q[0] + q[1] + q[2] > 0.0f ? 1 : 0) + row[0];
    first[static_cast<size_t>(v)] = v + pick;
    second[static_cast<size_t>(v)] = v - pick;
  }
  const int32_t polygons = mesh->GetPolygonCount();
  for (int32_t p = 0; p < polygons; ++p) {
    const QTV_Polygon* record = mesh->GetPolygon(p);
    int32_t sum = 0;
    for (int32_t c = 0; c < record->cornerCount; ++c) sum += record->corners[c].vertex;
    polygonFirst[static_cast<size_t>(p)] = sum;
    polygonSecond[static_cast<size_t>(p)] = -sum;
  }
  benchmark::DoNotOptimize(first.data());
  benchmark::DoNotOptimize(polygonFirst.data());
  benchmark::ClobberMemory();
}

void BM_SymmetryCalculator_1M_VsFloor(benchmark::State& state) {
  QTV_Mesh* mesh = Grid();
  const int threads = static_cast<int>(state.range(0));
  static std::vector<int32_t> reference;  // the first single-threaded result
  auto calculator = std::make_unique<QTV_SymmetryCalculator>();
  auto run = [&] {
    calculator->Start(mesh, 0, 6.0f);
    calculator->FinishWorkIfNecessary();
  };
  if (reference.empty()) {
    QTV_CruncherSetProcessorCount(1);
    run();
    reference = Tables(mesh);
  }
  QTV_CruncherSetProcessorCount(threads);

  const size_t vertices = static_cast<size_t>(mesh->GetVertexCount());
  const size_t polygons = static_cast<size_t>(mesh->GetPolygonCount());
  std::vector<int32_t> first(vertices), second(vertices), polygonFirst(polygons), polygonSecond(polygons);
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) pair.Round(state, run, [&] { Floor(mesh, first, second, polygonFirst, polygonSecond); });
  QTV_CruncherSetProcessorCount(0);
  if (Tables(mesh) != reference) {
    state.SkipWithError("the partners differ from the single-threaded run");
    return;
  }
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_SymmetryCalculator_1M_VsFloor)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
