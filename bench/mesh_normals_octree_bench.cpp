// Normals, octree building and a full view query on a generated grid of about
// one million vertices (1000 x 1000 quads, gently waved), each against a plain
// single-threaded loop that only reads the arrays the operation reads, once:
// the memory-bandwidth floor of that work.
//   - polygon normals: the polygon records and corners, and the positions;
//   - vertex normals: the vertex-polygon rows and the polygon normals;
//   - octree build: the visible lists, the base positions and the rows;
//   - view query: the visible vertex list.
// Ours and the floor alternate, one each per iteration.
// Counters: ours_ms, floor_ms and vs_floor = ours / floor (the normal passes
// run on the worker threads and may beat the one-thread floor); the view query
// also reports vertices, the number it handed out.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "bench_support.h"
#include "mesh/QTV_Mesh.h"
#include "spatial/QTV_OctreeQueries.h"

namespace {

constexpr int kSide = 1000;

// The grid is built once and shared by the benchmarks.
QTV_Mesh* GridMesh() {
  static QTV_Mesh* mesh = [] {
    auto* m = new QTV_Mesh();
    const int row = kSide + 1;
    m->SetCounts(row * row, 0, kSide * kSide);
    for (int y = 0; y < row; ++y)
      for (int x = 0; x < row; ++x) {
        float* p = m->GetBasePositions()[y * row + x];
        p[0] = static_cast<float>(x) * 0.01f;
        p[1] = static_cast<float>(y) * 0.01f;
        p[2] = 0.05f * std::sin(0.05f * static_cast<float>(x)) * std::cos(0.03f * static_cast<float>(y));
      }
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const int p = y * kSide + x, a = y * row + x;
        m->SetPolygonCornerCount(p, 4);
        m->SetPolygonCornerVertex(p, 0, a);
        m->SetPolygonCornerVertex(p, 1, a + 1);
        m->SetPolygonCornerVertex(p, 2, a + row + 1);
        m->SetPolygonCornerVertex(p, 3, a + row);
      }
    m->AfterRawBuild();
    return m;
  }();
  return mesh;
}

// Reads every polygon record with its corners and the positions they name.
float ReadPolygonsOnce(QTV_Mesh* mesh) {
  float sum = 0.0f;
  const float* positions = mesh->GetDisplayedPositions().GetData();
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
    const QTV_Polygon* record = mesh->GetPolygon(p);
    for (int32_t c = 0; c < record->cornerCount; ++c) sum += positions[3 * record->corners[c].vertex];
  }
  return sum;
}

// Reads every vertex-polygon row and the polygon normals it names.
float ReadRowsOnce(QTV_Mesh* mesh) {
  float sum = 0.0f;
  const QTV_BucketTable& rows = mesh->GetVertexPolygons();
  const float* normals = mesh->GetPolygonNormals().GetData();
  for (int32_t v = 0; v < rows.GetRowCount(); ++v) {
    const int32_t* row = rows.GetRow(v);
    for (int32_t j = 1; j <= row[0]; ++j) sum += normals[3 * row[j]];
  }
  return sum;
}

void BM_PolygonNormals_VsReadFloor(benchmark::State& state) {
  QTV_Mesh* mesh = GridMesh();
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) {
    pair.Round(
        state, [&] { mesh->CalculatePolygonNormals(state.range(0) != 0); },
        [&] { benchmark::DoNotOptimize(ReadPolygonsOnce(mesh)); });
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_PolygonNormals_VsReadFloor)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("visibleOnly")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

void BM_VertexNormals_VsReadFloor(benchmark::State& state) {
  QTV_Mesh* mesh = GridMesh();
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) {
    pair.Round(
        state, [&] { mesh->CalculateVertexNormals(state.range(0) != 0); },
        [&] { benchmark::DoNotOptimize(ReadRowsOnce(mesh)); });
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_VertexNormals_VsReadFloor)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("visibleOnly")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Reads the visible vertex list with each vertex's position and first row
// entry, and the visible polygon list.
float ReadVisibleOnce(QTV_Mesh* mesh) {
  QTV_MeshLookupsContainer& lookups = *mesh;
  float sum = 0.0f;
  const float* positions = mesh->GetBasePositions().GetData();
  const QTV_BucketTable& rows = mesh->GetVertexPolygons();
  const int32_t count = lookups.GetVisibleVertexCount();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t v = lookups.GetVisibleVertex(i);
    const int32_t* row = rows.GetRow(v);
    sum += positions[3 * v] + static_cast<float>(row[0] ? row[1] : 0);
  }
  for (int32_t i = 0; i < lookups.GetVisiblePolygonCount(); ++i)
    sum += static_cast<float>(lookups.GetVisiblePolygon(i));
  return sum;
}

void BM_OctreeBuild_VsReadFloor(benchmark::State& state) {
  QTV_Mesh* mesh = GridMesh();
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) {
    pair.Round(
        state, [&] { mesh->BuildOctree(); }, [&] { benchmark::DoNotOptimize(ReadVisibleOnce(mesh)); });
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_OctreeBuild_VsReadFloor)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FullViewQuery_VsReadFloor(benchmark::State& state) {
  QTV_Mesh* mesh = GridMesh();
  QTV_MeshLookupsContainer& lookups = *mesh;
  mesh->GetRootNode();
  QTV_ViewportView view;
  const float scale[16] = {0.2f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, 0.1f, 0, -1, -1, 0, 1};
  view.SetViewMatrix(scale);
  const float rectangleMin[3] = {-1, -1, -1}, rectangleMax[3] = {1, 1, 1};
  bench::Pair pair(bench::Versus::kFloor);
  int64_t handedOut = 0;
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          QTV_OctreeQuery query;
          query.Begin(mesh, &view);
          query.mode = QTV_OctreeQuery::kModeVertices;
          query.ExtendBounds(true, true, rectangleMin, rectangleMax);
          int64_t sum = 0, count = 0;
          int32_t v = -1;
          for (bool more = query.GetFirst(v); more; more = query.GetNext(v)) {
            sum += v;
            ++count;
          }
          benchmark::DoNotOptimize(sum);
          handedOut = count;
        },
        [&] {
          int64_t sum = 0;
          for (int32_t i = 0; i < lookups.GetVisibleVertexCount(); ++i) sum += lookups.GetVisibleVertex(i);
          benchmark::DoNotOptimize(sum);
        });
  }
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["vertices"] = static_cast<double>(handedOut);
}
BENCHMARK(BM_FullViewQuery_VsReadFloor)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
