// The mesh lookups on a generated grid of about a million vertices, against
// a plain single-threaded loop that only reads the arrays the step reads,
// once. Reports ours_ns, ref_ns and ratio = ours / reference.
//
//   Edges:        BuildPolygonEdges (every polygon's corner vertices and
//                 texture vertices; one record per polygon side with UVs).
//   OpenEdges:    CalculateOpenEdges (vertex-polygon rows and the corners of
//                 each vertex's polygons).
//   VisibleLists: BuildVisiblePolygons after an invalidation (vertex-polygon
//                 rows and polygon flag words).
//   All:          the three in a row, as a rebuild runs them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "mesh/QTV_Mesh.h"

namespace {

using Clock = std::chrono::steady_clock;

// A side x side grid with quads; the texture vertex of each corner is its vertex.
QTV_Mesh* MakeGrid(int side) {
  auto* mesh = new QTV_Mesh();
  const int vertices = side * side, polygons = (side - 1) * (side - 1);
  mesh->SetCounts(vertices, vertices, polygons);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int v = y * side + x;
      float* p = mesh->GetBasePositions()[v];
      p[0] = static_cast<float>(x);
      p[1] = static_cast<float>(y);
      p[2] = static_cast<float>((x * 7 + y * 13) % 17) * 0.05f;
      float* uv = mesh->GetTextureVertices()[v];
      uv[0] = static_cast<float>(x) / static_cast<float>(side - 1);
      uv[1] = static_cast<float>(y) / static_cast<float>(side - 1);
    }
  int p = 0;
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x, ++p) {
      const int v = y * side + x;
      const int corners[4] = {v, v + 1, v + side + 1, v + side};
      mesh->SetPolygonCornerCount(p, 4);
      for (int c = 0; c < 4; ++c) {
        mesh->SetPolygonCornerVertex(p, c, corners[c]);
        mesh->SetPolygonCornerTextureVertex(p, c, corners[c]);
      }
    }
  mesh->AfterRawBuild();
  return mesh;
}

// Reference reads, each array word once, summed as integers.
uint64_t ReadCorners(const QTV_Mesh* mesh) {
  uint64_t sum = 0;
  const int32_t polygons = mesh->GetPolygonCount();
  for (int32_t p = 0; p < polygons; ++p) {
    const QTV_Polygon* record = mesh->GetPolygon(p);
    for (int32_t c = 0; c < record->cornerCount; ++c)
      sum += static_cast<uint32_t>(record->corners[c].vertex) + static_cast<uint32_t>(record->corners[c].textureVertex);
  }
  return sum;
}

uint64_t ReadRows(const QTV_Mesh* mesh) {
  uint64_t sum = 0;
  const QTV_BucketTable& rows = mesh->GetVertexPolygons();
  for (int v = 0; v < rows.GetRowCount(); ++v) {
    const int32_t* row = rows.GetRow(v);
    for (int32_t k = 0; k <= row[0]; ++k) sum += static_cast<uint32_t>(row[k]);
  }
  return sum;
}

uint64_t ReadPolygonFlags(const QTV_Mesh* mesh) {
  uint64_t sum = 0;
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  for (int32_t p = 0; p < flags.GetPolygonFlagCount(); ++p) sum += flags.GetPolygonFlags(p);
  return sum;
}

enum class Step { kEdges, kOpenEdges, kVisibleLists, kAll };

void RunStep(QTV_Mesh* mesh, Step step) {
  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  if (step == Step::kEdges || step == Step::kAll) lookups.BuildPolygonEdges();
  if (step == Step::kOpenEdges || step == Step::kAll) lookups.CalculateOpenEdges();
  if (step == Step::kVisibleLists || step == Step::kAll) {
    lookups.InvalidateVisibleLists();
    lookups.BuildVisiblePolygons(false);
  }
}

uint64_t RunReference(const QTV_Mesh* mesh, Step step) {
  switch (step) {
    case Step::kEdges:
      return ReadCorners(mesh);
    case Step::kOpenEdges:
      return ReadRows(mesh) + ReadCorners(mesh);
    case Step::kVisibleLists:
      return ReadRows(mesh) + ReadPolygonFlags(mesh);
    case Step::kAll:
      return ReadRows(mesh) + ReadCorners(mesh) + ReadPolygonFlags(mesh);
  }
  return 0;
}

void RunLookups(benchmark::State& state, Step step) {
  static QTV_Mesh* mesh = nullptr;
  static int side = 0;
  if (side != state.range(0)) {
    delete mesh;
    side = static_cast<int>(state.range(0));
    mesh = MakeGrid(side);
  }
  double oursNs = 0.0, refNs = 0.0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    RunStep(mesh, step);
    benchmark::ClobberMemory();
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(RunReference(mesh, step));
    auto t2 = Clock::now();
    oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["vertices"] = mesh->GetVertexCount();
  state.counters["records"] = static_cast<double>(mesh->GetLookupsContainer().GetEdgeRecordCount());
  state.counters["ours_ns"] = oursNs / n;
  state.counters["ref_ns"] = refNs / n;
  state.counters["ratio"] = refNs > 0 ? oursNs / refNs : 0.0;
}

void BM_Lookups_Edges_VsReadOnce(benchmark::State& state) { RunLookups(state, Step::kEdges); }
void BM_Lookups_OpenEdges_VsReadOnce(benchmark::State& state) { RunLookups(state, Step::kOpenEdges); }
void BM_Lookups_VisibleLists_VsReadOnce(benchmark::State& state) { RunLookups(state, Step::kVisibleLists); }
void BM_Lookups_All_VsReadOnce(benchmark::State& state) { RunLookups(state, Step::kAll); }

// 1000 x 1000 = one million vertices, 998001 quads.
BENCHMARK(BM_Lookups_Edges_VsReadOnce)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lookups_OpenEdges_VsReadOnce)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lookups_VisibleLists_VsReadOnce)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Lookups_All_VsReadOnce)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
