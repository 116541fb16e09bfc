// Normals, octree building and a full view query on a generated grid of about
// one million vertices (1000 x 1000 quads, gently waved), each against a plain
// single-threaded loop that only reads the arrays the operation reads, once:
// the memory-bandwidth floor of that work.
//   - polygon normals: the polygon records and corners, and the positions;
//   - vertex normals: the vertex-polygon rows and the polygon normals;
//   - octree build: the visible lists, the base positions and the rows;
//   - view query: the visible vertex list.
// Reports ours_ns, floor_ns and ratio = ours / floor (the normal passes run on
// the worker threads and may beat a one-thread floor).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

#include "mesh/QTV_Mesh.h"
#include "spatial/QTV_OctreeQueries.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ns(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::nano>(b - a).count(); }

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

void Report(benchmark::State& state, double ours, double floor) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ns"] = ours / n;
  state.counters["floor_ns"] = floor / n;
  state.counters["ratio"] = floor > 0.0 ? ours / floor : 0.0;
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

void BM_PolygonNormals(benchmark::State& state) {
  QTV_Mesh* mesh = GridMesh();
  double ours = 0.0, floor = 0.0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    mesh->CalculatePolygonNormals(state.range(0) != 0);
    Clock::time_point t1 = Clock::now();
    benchmark::DoNotOptimize(ReadPolygonsOnce(mesh));
    Clock::time_point t2 = Clock::now();
    ours += Ns(t0, t1);
    floor += Ns(t1, t2);
  }
  Report(state, ours, floor);
}
BENCHMARK(BM_PolygonNormals)->Arg(0)->Arg(1)->ArgName("visibleOnly")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VertexNormals(benchmark::State& state) {
  QTV_Mesh* mesh = GridMesh();
  double ours = 0.0, floor = 0.0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    mesh->CalculateVertexNormals(state.range(0) != 0);
    Clock::time_point t1 = Clock::now();
    benchmark::DoNotOptimize(ReadRowsOnce(mesh));
    Clock::time_point t2 = Clock::now();
    ours += Ns(t0, t1);
    floor += Ns(t1, t2);
  }
  Report(state, ours, floor);
}
BENCHMARK(BM_VertexNormals)->Arg(0)->Arg(1)->ArgName("visibleOnly")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OctreeBuild(benchmark::State& state) {
  QTV_Mesh* mesh = GridMesh();
  QTV_MeshLookupsContainer& lookups = *mesh;
  double ours = 0.0, floor = 0.0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    mesh->BuildOctree();
    Clock::time_point t1 = Clock::now();
    float sum = 0.0f;
    const float* positions = mesh->GetBasePositions().GetData();
    const QTV_BucketTable& rows = mesh->GetVertexPolygons();
    const int32_t count = lookups.GetVisibleVertexCount();
    for (int32_t i = 0; i < count; ++i) {
      const int32_t v = lookups.GetVisibleVertex(i);
      const int32_t* row = rows.GetRow(v);
      sum += positions[3 * v] + static_cast<float>(row[0] ? row[1] : 0);
    }
    for (int32_t i = 0; i < lookups.GetVisiblePolygonCount(); ++i) sum += static_cast<float>(lookups.GetVisiblePolygon(i));
    benchmark::DoNotOptimize(sum);
    Clock::time_point t2 = Clock::now();
    ours += Ns(t0, t1);
    floor += Ns(t1, t2);
  }
  Report(state, ours, floor);
}
BENCHMARK(BM_OctreeBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullViewQuery(benchmark::State& state) {
  QTV_Mesh* mesh = GridMesh();
  QTV_MeshLookupsContainer& lookups = *mesh;
  mesh->GetRootNode();
  QTV_ViewportView view;
  const float scale[16] = {0.2f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, 0.1f, 0, -1, -1, 0, 1};
  view.SetViewMatrix(scale);
  const float rectangleMin[3] = {-1, -1, -1}, rectangleMax[3] = {1, 1, 1};
  double ours = 0.0, floor = 0.0;
  int64_t handedOut = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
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
    Clock::time_point t1 = Clock::now();
    int64_t reference = 0;
    for (int32_t i = 0; i < lookups.GetVisibleVertexCount(); ++i) reference += lookups.GetVisibleVertex(i);
    benchmark::DoNotOptimize(reference);
    Clock::time_point t2 = Clock::now();
    ours += Ns(t0, t1);
    floor += Ns(t1, t2);
    handedOut = count;
  }
  Report(state, ours, floor);
  state.counters["vertices"] = static_cast<double>(handedOut);
}
BENCHMARK(BM_FullViewQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
