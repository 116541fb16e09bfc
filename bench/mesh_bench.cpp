// Building a mesh of about a million vertices through the count protocol,
// against the memory-bandwidth floor: one plain single-threaded pass that
// only reads the same source arrays (positions, texture vertices and corner
// indices). Ours and the floor alternate, one each per iteration; the mesh is
// deleted outside the timing.
// Counters: ours_ms, floor_ms and vs_floor = ours / floor; vertices.
//
//   CountProtocol: SetCounts, positions and texture vertices, every polygon
//                  through the builder interface.
//   FullBuild:     the same followed by AfterRawBuild (repair, adjacency rows,
//                  normals twice, bounds, container notifications).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "mesh/QTV_Mesh.h"

namespace {

// A side x side grid of vertices on a gentle wave, with quads between them.
struct GridSource {
  explicit GridSource(int side) : side(side) {
    const int vertices = side * side;
    positions.resize(3 * static_cast<size_t>(vertices));
    uvs.resize(2 * static_cast<size_t>(vertices));
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const size_t v = static_cast<size_t>(y) * side + x;
        positions[3 * v] = static_cast<float>(x);
        positions[3 * v + 1] = static_cast<float>(y);
        positions[3 * v + 2] = static_cast<float>(((x * 7 + y * 13) % 17)) * 0.05f;
        uvs[2 * v] = static_cast<float>(x) / static_cast<float>(side - 1);
        uvs[2 * v + 1] = static_cast<float>(y) / static_cast<float>(side - 1);
      }
    for (int y = 0; y + 1 < side; ++y)
      for (int x = 0; x + 1 < side; ++x) {
        const int v = y * side + x;
        for (int c : {v, v + 1, v + side + 1, v + side}) corners.push_back(c);
      }
  }
  int VertexCount() const { return side * side; }
  int PolygonCount() const { return static_cast<int>(corners.size() / 4); }

  int side;
  std::vector<float> positions, uvs;
  std::vector<int32_t> corners;  // four per quad; the texture vertex equals the vertex
};

void FillThroughCountProtocol(QTV_Mesh* mesh, const GridSource& source) {
  const int vertices = source.VertexCount(), polygons = source.PolygonCount();
  mesh->SetCounts(vertices, vertices, polygons);
  std::memcpy(mesh->GetBasePositions().GetData(), source.positions.data(), source.positions.size() * sizeof(float));
  std::memcpy(mesh->GetTextureVertices().GetData(), source.uvs.data(), source.uvs.size() * sizeof(float));
  const int32_t* corner = source.corners.data();
  for (int p = 0; p < polygons; ++p, corner += 4) {
    mesh->SetPolygonCornerCount(p, 4);
    mesh->SetPolygonMaterial(p, 0);
    mesh->SetPolygonGroup(p, 0);
    for (int c = 0; c < 4; ++c) {
      mesh->SetPolygonCornerVertex(p, c, corner[c]);
      mesh->SetPolygonCornerTextureVertex(p, c, corner[c]);
    }
  }
}

// The floor: every source word read once, summed as integers so that the
// loop runs at memory speed rather than at the latency of float additions.
uint64_t SumWords(const void* data, size_t bytes) {
  const auto* words = static_cast<const uint32_t*>(data);
  const size_t count = bytes / sizeof(uint32_t);
  uint64_t a = 0, b = 0, c = 0, d = 0;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    a += words[i];
    b += words[i + 1];
    c += words[i + 2];
    d += words[i + 3];
  }
  for (; i < count; ++i) a += words[i];
  return a + b + c + d;
}

uint64_t ReadSourceOnce(const GridSource& source) {
  return SumWords(source.positions.data(), source.positions.size() * sizeof(float)) +
         SumWords(source.uvs.data(), source.uvs.size() * sizeof(float)) +
         SumWords(source.corners.data(), source.corners.size() * sizeof(int32_t));
}

void RunBuild(benchmark::State& state, bool rebuild) {
  const GridSource source(static_cast<int>(state.range(0)));
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) {
    QTV_Mesh* mesh = nullptr;
    pair.Round(
        state,
        [&] {
          mesh = new QTV_Mesh();
          FillThroughCountProtocol(mesh, source);
          if (rebuild) mesh->AfterRawBuild();
          benchmark::DoNotOptimize(mesh->GetPolygon(0)->corners);
        },
        [&] { benchmark::DoNotOptimize(ReadSourceOnce(source)); });
    delete mesh;
  }
  state.counters["vertices"] = source.VertexCount();
  pair.ReportTimes(state, bench::Unit::kMs);
}

void BM_Mesh_CountProtocol_VsReadFloor(benchmark::State& state) { RunBuild(state, false); }
void BM_Mesh_FullBuild_VsReadFloor(benchmark::State& state) { RunBuild(state, true); }

// 1000 x 1000 = one million vertices, 998001 quads.
BENCHMARK(BM_Mesh_CountProtocol_VsReadFloor)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Mesh_FullBuild_VsReadFloor)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
