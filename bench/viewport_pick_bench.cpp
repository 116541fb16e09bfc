// Viewport picking on generated grids of about 250k, 1M and 4M triangles
// (gently waved) seen from the front at 1920 x 1080:
//   - surface picks at 10,000 random points, against a plain loop that
//     projects and tests every triangle of the mesh for each point (timed
//     over fewer points; both reported per pick: ours_us_per_pick,
//     ref_us_per_pick, vs_ref), and, where Embree 3 is found, against
//     Embree's rtcIntersect1 on the same rays (the view ray through each
//     point): embree_us_per_pick, vs_embree = ours / Embree, same_hits the
//     share of points where both found the same triangle (or both none; the
//     others are neighbours across an edge, which the pick's weight slack
//     lets win by a hair of depth), the best round of each side apart
//     (ours_best_us_per_pick, embree_best_us_per_pick, vs_embree_best),
//     embree_build_ms Embree's scene build, reported apart, and
//     first_pick_ms the first pick after the mesh's octree is built (which
//     builds the pick trees it passes), first_pass_ms the first pass over
//     all the points (which builds those of every leaf they reach), both
//     apart, and first_pass_vs_later the first pass against a later one;
//     with ahead 1 the idle pass after the build hands every leaf's tree to
//     the background pass first, as the program does after a load: hold_ms
//     the interface thread's wait in the idle pass, pick_during_pass_ms a
//     pick right after it (a click while the pass runs), ahead_ms until
//     every tree is made, all apart;
//   - screen regions of 200 x 200 pixels (the leaves whose content may reach
//     the rectangle), against a plain loop that projects every leaf's box.
// Counters: ours_us_per_pick, ref_us_per_pick and vs_ref = ours / ref.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#ifdef TERNVALE_HAS_EMBREE
#include <embree3/rtcore.h>
#endif

#include "base/QTV_Math.h"
#include "bench_support.h"
#include "mesh/QTV_Mesh.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "spatial/QTV_PickTreesAhead.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
#include "viewports/QTV_ViewportPicking.h"

namespace {

constexpr int kPicks = 10000;
constexpr int kReferencePicks = 8;
constexpr int kRegions = 200;

// Grids of row × row vertices: 354 (250k triangles), 708 (1M), 1415 (4M).
QTV_Mesh* GridMesh(int kRow = 708) {
  static std::map<int, QTV_Mesh*> meshes;
  QTV_Mesh*& mesh = meshes[kRow];
  if (!mesh) mesh = [kRow] {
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
QTV_Viewport& FrontView(QTV_Mesh* mesh) {
  static std::map<QTV_Mesh*, QTV_Viewport*> views;
  QTV_Viewport*& view = views[mesh];
  if (!view) view = [mesh] {
    auto* v = new QTV_Viewport;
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

#ifdef TERNVALE_HAS_EMBREE
// Embree's scene of the mesh's displayed triangles (the grid is all triangles).
struct EmbreeScene {
  explicit EmbreeScene(QTV_Mesh* mesh) {
    device = rtcNewDevice(nullptr);
    scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    const int32_t vertices = mesh->GetVertexCount(), triangles = mesh->GetPolygonCount();
    auto* p = static_cast<float*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                          3 * sizeof(float), static_cast<size_t>(vertices)));
    std::memcpy(p, mesh->GetDisplayedPositions().GetData(), sizeof(float) * 3 * static_cast<size_t>(vertices));
    auto* t = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                             3 * sizeof(uint32_t), static_cast<size_t>(triangles)));
    for (int32_t i = 0; i < triangles; ++i)
      for (int c = 0; c < 3; ++c) t[3 * i + c] = static_cast<uint32_t>(mesh->GetPolygonCornerVertex(i, c));
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
  }
  ~EmbreeScene() {
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
  }
  // The triangle the view ray through normalised (x, y) meets first, -1 for none.
  int32_t Pick(const QTV_Viewport& v, float x, float y) const {
    const float* inverse = v.InverseViewProjectionMatrix;
    const auto carry = [inverse](float px, float py, float pz, float out[3]) {
      for (int k = 0; k < 3; ++k) out[k] = px * inverse[k] + py * inverse[4 + k] + pz * inverse[8 + k] + inverse[12 + k];
    };
    float from[3], to[3];
    carry(x, y, -1.0f, from);
    carry(x, y, 1.0f, to);
    RTCRayHit hit{};
    hit.ray.org_x = from[0];
    hit.ray.org_y = from[1];
    hit.ray.org_z = from[2];
    hit.ray.dir_x = to[0] - from[0];
    hit.ray.dir_y = to[1] - from[1];
    hit.ray.dir_z = to[2] - from[2];
    hit.ray.tnear = 0.0f;
    hit.ray.tfar = 1.0f;
    hit.ray.mask = 0xFFFFFFFFu;
    hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    rtcIntersect1(scene, &context, &hit);
    return hit.hit.geomID == RTC_INVALID_GEOMETRY_ID ? -1 : static_cast<int32_t>(hit.hit.primID);
  }
  RTCDevice device = nullptr;
  RTCScene scene = nullptr;
};
#endif

void BM_ViewportSurfacePick(benchmark::State& state) {
  QTV_Mesh* mesh = GridMesh(static_cast<int>(state.range(0)));
  QTV_Viewport& view = FrontView(mesh);
  const std::vector<std::pair<float, float>> points = RandomPoints(kPicks);
  std::vector<QTV_OctreeNode<int>*> leaves;
  bench::Pair pair(bench::Versus::kRef);
  int64_t hits = 0;
  size_t next = 0;
  // The octree afresh, as after a load; with ahead 1 the idle pass that
  // follows a load builds the pick trees on the workers (ahead_ms).
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  octree.InvalidateOctree();
  octree.GetRootNode();
  double ahead = 0.0, hold = 0.0, pickDuring = 0.0;
  if (state.range(1) != 0) {
    // The idle pass hands the trees to the background pass and returns:
    // hold_ms is what the interface thread waits, ahead_ms the time until
    // every tree is made, and pick_during_pass_ms a pick right after the
    // idle pass (a click while the pass runs).
    QTV_PickTreesAhead& pass = QTV_PickTreesAhead::Get();
    const std::vector<QTV_OctreeMeshContainer*> octrees{&octree};
    const auto started = std::chrono::steady_clock::now();
    hold = bench::TimeSeconds([&] { pass.Start(octrees); });
    pickDuring = bench::TimeSeconds([&] {
      QTV_SurfacePick pick;
      QTV_PickMeshSurface(view, mesh, false, points[1].first, points[1].second, nullptr, leaves, pick);
    });
    pass.Wait();
    ahead = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  // The first pick after the load builds the pick trees of the leaves it passes.
  const double firstPick = bench::TimeSeconds([&] {
    QTV_SurfacePick pick;
    QTV_PickMeshSurface(view, mesh, false, points[0].first, points[0].second, nullptr, leaves, pick);
  });
  // The first pass over all the points builds the pick trees of every leaf
  // they reach: timed apart (first_pass_ms).
  const double firstPass = bench::TimeSeconds([&] {
    for (const auto& [x, y] : points) {
      QTV_SurfacePick pick;
      QTV_PickMeshSurface(view, mesh, false, x, y, nullptr, leaves, pick);
    }
  });
  std::vector<int32_t> ours(points.size(), -1);
  // Each side's best round too: on a busy machine the means carry the
  // other processes' interruptions.
  double oursBest = 1e30, embreeBest = 1e30;
#ifdef TERNVALE_HAS_EMBREE
  std::unique_ptr<EmbreeScene> embree;
  const double embreeBuild = bench::TimeSeconds([&] { embree = std::make_unique<EmbreeScene>(mesh); });
  double embreeSeconds = 0.0;
  std::vector<int32_t> theirs(points.size(), -1);
#endif
  for (auto _ : state) {
    const double oursTime = pair.TimeOurs([&] {
      for (size_t i = 0; i < points.size(); ++i) {
        QTV_SurfacePick pick;
        const bool hit = QTV_PickMeshSurface(view, mesh, false, points[i].first, points[i].second, nullptr, leaves, pick);
        hits += hit ? 1 : 0;
        ours[i] = hit ? pick.polygon : -1;
      }
    });
    oursBest = std::min(oursBest, oursTime);
#ifdef TERNVALE_HAS_EMBREE
    const double embreeTime = bench::TimeSeconds([&] {
      for (size_t i = 0; i < points.size(); ++i) theirs[i] = embree->Pick(view, points[i].first, points[i].second);
    });
    embreeSeconds += embreeTime;
    embreeBest = std::min(embreeBest, embreeTime);
#endif
    const double reference = bench::TimeSeconds([&] {
      for (int i = 0; i < kReferencePicks; ++i) {
        const auto& [x, y] = points[next++ % points.size()];
        benchmark::DoNotOptimize(PickByEveryTriangle(mesh, view, x, y));
      }
    });
    // The reference is timed over fewer points: scaled to the same count.
    pair.AddOther(reference * kPicks / kReferencePicks);
    state.SetIterationTime(oursTime);
  }
  benchmark::DoNotOptimize(hits);
  pair.ReportTimesPer(state, bench::Unit::kUs, kPicks, "pick");
  state.counters["triangles"] = static_cast<double>(mesh->GetPolygonCount());
  state.counters["first_pick_ms"] = 1e3 * firstPick;
  state.counters["ours_best_us_per_pick"] = 1e6 * oursBest / kPicks;
  state.counters["first_pass_ms"] = 1e3 * firstPass;
  state.counters["ahead_ms"] = 1e3 * ahead;
  state.counters["hold_ms"] = 1e3 * hold;
  state.counters["pick_during_pass_ms"] = 1e3 * pickDuring;
  // The first pass over the points against a later one.
  if (pair.OursSeconds() > 0.0)
    state.counters["first_pass_vs_later"] = firstPass * static_cast<double>(state.iterations()) / pair.OursSeconds();
#ifdef TERNVALE_HAS_EMBREE
  const double picks = static_cast<double>(state.iterations()) * kPicks;
  state.counters["embree_us_per_pick"] = 1e6 * embreeSeconds / picks;
  state.counters["embree_build_ms"] = 1e3 * embreeBuild;
  if (embreeSeconds > 0.0) state.counters["vs_embree"] = pair.OursSeconds() / embreeSeconds;
  state.counters["embree_best_us_per_pick"] = 1e6 * embreeBest / kPicks;
  state.counters["vs_embree_best"] = oursBest / embreeBest;
  int same = 0;
  for (size_t i = 0; i < points.size(); ++i) same += ours[i] == theirs[i] ? 1 : 0;
  state.counters["same_hits"] = static_cast<double>(same) / static_cast<double>(points.size());
#endif
}
BENCHMARK(BM_ViewportSurfacePick)
    ->Args({354, 0})
    ->Args({354, 1})
    ->Args({708, 0})
    ->Args({708, 1})
    ->Args({1415, 0})
    ->Args({1415, 1})
    ->ArgNames({"row", "ahead"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_ViewportScreenRegion(benchmark::State& state) {
  QTV_Mesh* mesh = GridMesh();
  QTV_Viewport& view = FrontView(mesh);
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
