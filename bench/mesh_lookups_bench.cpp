// The mesh lookups on a generated grid of about a million vertices, against
// their floor: a plain single-threaded loop that only reads the arrays the
// step reads, once. Ours and the floor alternate, one each per iteration.
// Counters: ours_ms, floor_ms and vs_floor = ours / floor; vertices,
// records (the polygon edge records the mesh holds) and edge_table_MB (the
// bytes the edge table holds).
//
//   Edges:        BuildPolygonEdges (every polygon's corner vertices and
//                 texture vertices; one record per polygon side with UVs).
//   OpenEdges:    CalculateOpenEdges (vertex-polygon rows and the corners of
//                 each vertex's polygons).
//   Neighbours:   BuildVertexNeighborsAndOpenEdges (vertex-polygon rows and
//                 the corners of each vertex's polygons, once for the
//                 neighbour rows and both flags). The mesh build runs
//                 CalculateOpenEdges alone and leaves the neighbour rows to
//                 be made when first asked for.
//   VisibleLists: BuildVisiblePolygons after an invalidation (vertex-polygon
//                 rows and polygon flag words).
//   All:          the three in a row. A rebuild runs only the last two: the
//                 edge table is made when something first asks for it.
//
// Instructions (callgrind, one call on the 1000 x 1000 grid), against the
// walk that sorted each vertex's before/after pairs and handed the neighbour
// walk every corner: BuildVertexNeighborsAndOpenEdges 1.58 billion before,
// 1.34 after; CalculateOpenEdges 0.72 before, 0.59 after. In the import of
// obj_bench's million triangles the neighbour walk went from 0.95 to 0.79
// billion, the whole child from 4.70 to 4.54.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "mesh/QTV_Mesh.h"

namespace {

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

// Floor reads, each array word once, summed as integers.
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

enum class Step { kEdges, kOpenEdges, kNeighbours, kVisibleLists, kAll };

void RunStep(QTV_Mesh* mesh, Step step) {
  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  if (step == Step::kEdges || step == Step::kAll) lookups.BuildPolygonEdges();
  if (step == Step::kOpenEdges || step == Step::kAll) lookups.CalculateOpenEdges();
  if (step == Step::kNeighbours) lookups.BuildVertexNeighborsAndOpenEdges();
  if (step == Step::kVisibleLists || step == Step::kAll) {
    lookups.InvalidateVisibleLists();
    lookups.BuildVisiblePolygons(false);
  }
}

uint64_t ReadFloor(const QTV_Mesh* mesh, Step step) {
  switch (step) {
    case Step::kEdges:
      return ReadCorners(mesh);
    case Step::kOpenEdges:
    case Step::kNeighbours:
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
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          RunStep(mesh, step);
          benchmark::ClobberMemory();
        },
        [&] { benchmark::DoNotOptimize(ReadFloor(mesh, step)); });
  }
  state.counters["vertices"] = mesh->GetVertexCount();
  state.counters["records"] = static_cast<double>(mesh->GetLookupsContainer().GetEdgeRecordCount());
  state.counters["edge_table_MB"] = static_cast<double>(mesh->GetLookupsContainer().GetEdgeTableBytes()) / 1e6;
  pair.ReportTimes(state, bench::Unit::kMs);
}

void BM_Lookups_Edges_VsReadFloor(benchmark::State& state) { RunLookups(state, Step::kEdges); }
void BM_Lookups_OpenEdges_VsReadFloor(benchmark::State& state) { RunLookups(state, Step::kOpenEdges); }
void BM_Lookups_Neighbours_VsReadFloor(benchmark::State& state) { RunLookups(state, Step::kNeighbours); }
void BM_Lookups_VisibleLists_VsReadFloor(benchmark::State& state) { RunLookups(state, Step::kVisibleLists); }
void BM_Lookups_All_VsReadFloor(benchmark::State& state) { RunLookups(state, Step::kAll); }

// 1000 x 1000 = one million vertices, 998001 quads.
BENCHMARK(BM_Lookups_Edges_VsReadFloor)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Lookups_OpenEdges_VsReadFloor)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Lookups_Neighbours_VsReadFloor)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Lookups_VisibleLists_VsReadFloor)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Lookups_All_VsReadFloor)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
