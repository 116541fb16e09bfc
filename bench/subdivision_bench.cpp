// One subdivision step of a 250 000-quad grid (with texture vertices) to a
// million quads, on 1 and 8 worker threads, against a floor: a plain
// single-threaded loop over the same arrays that reads every quad's corners
// once and writes the new level's positions, texture coordinates and quad
// records without looking any edge up. `equal` is 1 when the level built
// with the argument's thread count matches the one built on one thread.
// The comparison and the release of each level are not timed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "mesh/QTV_Mesh.h"
#include "subdivision/QTV_SubDController.h"
#include "subdivision/QTV_SubDMesh.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

constexpr int kSide = 500;  // quads per side: 250 000 quads

// The grid's level 0, built once; the mesh stays its owner.
struct Source {
  QTV_Mesh* mesh = nullptr;
  QTV_SubDMesh* level = nullptr;
  Source() {
    // A wavy grid whose texture vertex k lies under vertex k.
    constexpr int kRow = kSide + 1;
    mesh = new QTV_Mesh();
    mesh->SetCounts(kRow * kRow, kRow * kRow, kSide * kSide);
    for (int v = 0; v < kRow * kRow; ++v) {
      const int x = v % kRow, y = v / kRow;
      float* p = mesh->GetBasePositions()[v];
      p[0] = static_cast<float>(x);
      p[1] = static_cast<float>(y);
      p[2] = static_cast<float>((x * 5 + y * 11) % 13) * 0.1f;
      float* uv = mesh->GetTextureVertices()[v];
      uv[0] = static_cast<float>(x) / kSide;
      uv[1] = static_cast<float>(y) / kSide;
    }
    for (int q = 0; q < kSide * kSide; ++q) {
      const int v = (q / kSide) * kRow + q % kSide;
      const int corners[4] = {v, v + 1, v + kRow + 1, v + kRow};
      mesh->SetPolygonCornerCount(q, 4);
      for (int c = 0; c < 4; ++c) {
        mesh->SetPolygonCornerVertex(q, c, corners[c]);
        mesh->SetPolygonCornerTextureVertex(q, c, corners[c]);
      }
    }
    mesh->AfterRawBuild();
    level = new QTV_SubDMesh();
    level->BuildBaseLevel(mesh);
    mesh->SetCustomPropertyPointer(QTV_SubDLevelPropertyName(0), level);
  }
};
Source& TheSource() {
  static Source source;
  return source;
}

std::unique_ptr<QTV_SubDMesh> Step(QTV_SubDMesh* previous) {
  auto level = std::make_unique<QTV_SubDMesh>();
  QTV_SubDController controller;
  level->SubdivideFrom(previous, 1 << 30, controller);
  return level;
}

bool SameLevel(QTV_SubDMesh& a, QTV_SubDMesh& b) {
  if (a.GetVertexCount() != b.GetVertexCount() || a.GetPolygonCount() != b.GetPolygonCount() ||
      a.GetTextureVertexCount() != b.GetTextureVertexCount())
    return false;
  return std::memcmp(a.GetBasePositions().GetData(), b.GetBasePositions().GetData(),
                     static_cast<size_t>(a.GetVertexCount()) * 12) == 0 &&
         std::memcmp(a.GetQuads(), b.GetQuads(), static_cast<size_t>(a.GetPolygonCount()) * sizeof(QTV_SubDQuad)) == 0;
}

// The floor's output arrays, sized for the new level.
struct FloorArrays {
  std::vector<float> positions, uvs;
  std::vector<QTV_SubDQuad> quads;
  std::vector<QTV_SubDQuadTextureVertices> uvQuads;
};

void Floor(QTV_SubDMesh& previous, FloorArrays& out) {
  const int32_t polygons = previous.GetPolygonCount();
  const int32_t vertices = previous.GetVertexCount();
  const float* p = previous.GetBasePositions().GetData();
  const float* t = previous.GetTextureVertices().GetData();
  std::memcpy(out.positions.data(), p, static_cast<size_t>(vertices) * 12);
  std::memcpy(out.uvs.data(), t, static_cast<size_t>(previous.GetTextureVertexCount()) * 8);
  float* np = out.positions.data() + 3 * static_cast<int64_t>(vertices);
  float* nt = out.uvs.data() + 2 * static_cast<int64_t>(previous.GetTextureVertexCount());
  const QTV_SubDQuad* quads = previous.GetQuads();
  const QTV_SubDQuadTextureVertices* uvQuads = previous.GetQuadTextureVertices();
  for (int32_t h = 0; h < polygons; ++h) {
    const int32_t* c = quads[h].corner;
    const int32_t* u = uvQuads[h].corner;
    float face[3] = {0, 0, 0}, faceUV[2] = {0, 0};
    for (int k = 0; k < 4; ++k) {
      const float* a = p + 3 * static_cast<int64_t>(c[k]);
      const float* b = p + 3 * static_cast<int64_t>(c[(k + 1) & 3]);
      const float* ta = t + 2 * static_cast<int64_t>(u[k]);
      const float* tb = t + 2 * static_cast<int64_t>(u[(k + 1) & 3]);
      for (int i = 0; i < 3; ++i) face[i] += a[i];
      faceUV[0] += ta[0];
      faceUV[1] += ta[1];
      if (k < 2) {  // two new edges per quad on a grid
        for (int i = 0; i < 3; ++i) *np++ = 0.5f * (a[i] + b[i]);
        *nt++ = 0.5f * (ta[0] + tb[0]);
        *nt++ = 0.5f * (ta[1] + tb[1]);
      }
    }
    for (int i = 0; i < 3; ++i) *np++ = 0.25f * face[i];
    *nt++ = 0.25f * faceUV[0];
    *nt++ = 0.25f * faceUV[1];
    const int32_t f = vertices + 3 * h + 2;
    for (int k = 0; k < 4; ++k) {
      out.quads[4 * static_cast<size_t>(h) + k] = QTV_SubDQuad{{f, f - 1, c[k], f - 2}, quads[h].sourcePolygon};
      out.uvQuads[4 * static_cast<size_t>(h) + k] = QTV_SubDQuadTextureVertices{{f, f - 1, u[k], f - 2}};
    }
  }
}

void BM_Subdivision_Step_VsFloor(benchmark::State& state) {
  Source& source = TheSource();
  QTV_SubDMesh* previous = source.level;
  QTV_CruncherSetProcessorCount(1);
  std::unique_ptr<QTV_SubDMesh> reference = Step(previous);
  QTV_CruncherSetProcessorCount(static_cast<int>(state.range(0)));
  FloorArrays floor;
  floor.positions.resize(3 * static_cast<size_t>(reference->GetVertexCount()) + 3 * 4 * previous->GetPolygonCount());
  floor.uvs.resize(2 * static_cast<size_t>(reference->GetTextureVertexCount()) + 2 * 4 * previous->GetPolygonCount());
  floor.quads.resize(reference->GetPolygonCount());
  floor.uvQuads.resize(reference->GetPolygonCount());
  bool equal = true;
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) {
    // Ours is the step alone: the check against the reference and the
    // release of the level run outside the timed part.
    std::unique_ptr<QTV_SubDMesh> level;
    const double seconds = pair.TimeOurs([&] {
      level = Step(previous);
      benchmark::DoNotOptimize(level.get());
    });
    pair.TimeOther([&] {
      Floor(*previous, floor);
      benchmark::ClobberMemory();
    });
    state.SetIterationTime(seconds);
    equal = equal && SameLevel(*level, *reference);
  }
  QTV_CruncherSetProcessorCount(0);
  state.counters["threads"] = static_cast<double>(state.range(0));
  state.counters["quads"] = reference->GetPolygonCount();
  state.counters["equal"] = equal ? 1 : 0;
  pair.ReportTimes(state, bench::Unit::kMs);
}

}  // namespace

BENCHMARK(BM_Subdivision_Step_VsFloor)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseManualTime();
