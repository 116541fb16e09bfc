// Viewport picking on a generated grid of about one million triangles
// (708 x 708 vertices, gently waved) seen from the front at 1920 x 1080:
//   - surface picks at 10,000 random points through the octree, against a
//     plain loop that projects and tests every triangle of the mesh for each
//     point (timed over fewer points; both reported per pick);
//   - screen regions of 200 x 200 pixels (the leaves whose content may reach
//     the rectangle), against a plain loop that projects every leaf's box.
// Counters: ours_us_per_pick, ref_us_per_pick and vs_ref = ours / ref.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "base/QTV_Math.h"
#include "bench_support.h"
#include "mesh/QTV_Mesh.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
#include "viewports/QTV_ViewportPicking.h"

namespace {

constexpr int kRow = 708;
constexpr int kPicks = 10000;
constexpr int kReferencePicks = 8;
constexpr int kRegions = 200;

QTV_Mesh* GridMesh() {
  static QTV_Mesh* mesh = [] {
    auto* m = new QTV_Mesh();
    const int cells = kRow - 1;
    m->SetCounts(kRow * kRow, 0, cells * cells * 2);
    for (int y = 0; y < kRow; ++y)
      for (int x = 0; x < kRow; ++x) {
        float* p = m->GetBasePositions()[y * kRow + x];
        p[0] = static_cast<float>(x) * 0.01f;
        p[1] = static_cast<float>(y) * 0.01f;
        p[2] = 0.05f * std::sin(0.05f * static_cast<float>(x)) * std::cos(0.03f * static_cast<float>(y));
      }
    int p = 0;
    for (int y = 0; y < cells; ++y)
      for (int x = 0; x < cells; ++x) {
        const int a = y * kRow + x;
        const int triangles[2][3] = {{a, a + 1, a + kRow + 1}, {a, a + kRow + 1, a + kRow}};
        for (const auto& corners : triangles) {
          m->SetPolygonCornerCount(p, 3);
          for (int c = 0; c < 3; ++c) m->SetPolygonCornerVertex(p, c, corners[c]);
          ++p;
        }
      }
    m->AfterRawBuild();
    return m;
  }();
  return mesh;
}

// The front view of the grid filling a 1920 x 1080 viewport.
QTV_Viewport& FrontView() {
  static QTV_Viewport* view = [] {
    auto* v = new QTV_Viewport;
    QTV_Mesh* mesh = GridMesh();
    const QTV_MeshBounds& bounds = mesh->GetBounds();
    v->SetScreenRect(0, 0, 1920, 1080);
    float centre[3];
    for (int k = 0; k < 3; ++k) centre[k] = (bounds.displayedMinimum[k] + bounds.displayedMaximum[k]) * 0.5f;
    v->MoveLookAt(centre);
    v->Zoom = (bounds.displayedMaximum[0] - bounds.displayedMinimum[0]) * 0.5f;
    v->UpdateMatrices(bounds.displayedMinimum, bounds.displayedMaximum);
    v->UpdateFrustumPlanes();
    return v;
  }();
  return *view;
}

std::vector<std::pair<float, float>> RandomPoints(int count) {
  std::mt19937 random(2024);
  std::uniform_real_distribution<float> coordinate(-0.95f, 0.95f);
  std::vector<std::pair<float, float>> points(static_cast<size_t>(count));
  for (auto& p : points) p = {coordinate(random), coordinate(random)};
  return points;
}

// Every triangle projected and tested: the nearest front-facing triangle
// holding the point, with the same weights and slack as the pick.
int32_t PickByEveryTriangle(QTV_Mesh* mesh, const QTV_Viewport& v, float x, float y) {
  const float* m = v.ViewProjectionMatrix;
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  const auto project = [m](const float* p, float out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
  };
  float best = 10000.0f;
  int32_t found = -1;
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
    float A[3], B[3], C[3];
    project(positions[mesh->GetPolygonCornerVertex(p, 0)], A);
    project(positions[mesh->GetPolygonCornerVertex(p, 1)], B);
    project(positions[mesh->GetPolygonCornerVertex(p, 2)], C);
    if ((B[0] - A[0]) * (C[1] - A[1]) - (C[0] - A[0]) * (B[1] - A[1]) < 1.1920929e-7f) continue;
    const float d = (B[1] - C[1]) * (A[0] - C[0]) - (A[1] - C[1]) * (B[0] - C[0]);
    const float sA = ((C[1] - y) * (B[0] - C[0]) - (C[0] - x) * (B[1] - C[1])) / d;
    const float sB = ((C[1] - y) * (A[0] - C[0]) - (C[0] - x) * (A[1] - C[1])) / -d;
    const float sC = 1.0f - sA - sB;
    if (sA < -0.01f || sB < -0.01f || sC < -0.01f || sA > 1.01f || sB > 1.01f || sC > 1.01f) continue;
    const float z = sA * A[2] + sB * B[2] + sC * C[2];
    if (z < best) {
      best = z;
      found = p;
    }
  }
  return found;
}

void BM_ViewportSurfacePick(benchmark::State& state) {
  QTV_Mesh* mesh = GridMesh();
  QTV_Viewport& view = FrontView();
  const std::vector<std::pair<float, float>> points = RandomPoints(kPicks);
  std::vector<QTV_OctreeNode<int>*> leaves;
  bench::Pair pair(bench::Versus::kRef);
  int64_t hits = 0;
  size_t next = 0;
  for (auto _ : state) {
    const double ours = pair.TimeOurs([&] {
      for (const auto& [x, y] : points) {
        QTV_SurfacePick pick;
        hits += QTV_PickMeshSurface(view, mesh, false, x, y, nullptr, leaves, pick) ? 1 : 0;
      }
    });
    const double reference = bench::TimeSeconds([&] {
      for (int i = 0; i < kReferencePicks; ++i) {
        const auto& [x, y] = points[next++ % points.size()];
        benchmark::DoNotOptimize(PickByEveryTriangle(mesh, view, x, y));
      }
    });
    // The reference is timed over fewer points: scaled to the same count.
    pair.AddOther(reference * kPicks / kReferencePicks);
    state.SetIterationTime(ours);
  }
  benchmark::DoNotOptimize(hits);
  pair.ReportTimesPer(state, bench::Unit::kUs, kPicks, "pick");
  state.counters["triangles"] = static_cast<double>(mesh->GetPolygonCount());
}
BENCHMARK(BM_ViewportSurfacePick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ViewportScreenRegion(benchmark::State& state) {
  QTV_Mesh* mesh = GridMesh();
  QTV_Viewport& view = FrontView();
  static QTV_ViewportManager* manager = new QTV_ViewportManager;
  const std::vector<std::pair<float, float>> points = RandomPoints(kRegions);
  const float halfX = 100.0f * 2.0f / 1920.0f, halfY = 100.0f * 2.0f / 1080.0f;
  const std::vector<QTV_OctreeNode<int>*> all = mesh->GetOctreeContainer().GetLeaves();
  QTV_OctreeNode<int>* root = mesh->GetOctreeContainer().GetRootNode();
  bench::Pair pair(bench::Versus::kRef);
  size_t found = 0;
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          for (const auto& [x, y] : points) {
            const float lo[2] = {x - halfX, y - halfY}, hi[2] = {x + halfX, y + halfY};
            found += manager->CollectPolygonsInScreenRegion(mesh, &view, root, true, true, true, lo, hi, false).size();
          }
        },
        [&] {
          for (const auto& [x, y] : points) {
            for (QTV_OctreeNode<int>* leaf : all) {
              float lo[3], hi[3];
              ComputeBoundingBox(lo, hi, view.ViewProjectionMatrix, true, leaf->contentMin, leaf->contentMax);
              found += lo[0] <= x + halfX && hi[0] >= x - halfX && lo[1] <= y + halfY && hi[1] >= y - halfY ? 1 : 0;
            }
          }
        });
  }
  benchmark::DoNotOptimize(found);
  pair.ReportTimesPer(state, bench::Unit::kUs, kRegions, "region");
}
BENCHMARK(BM_ViewportScreenRegion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
