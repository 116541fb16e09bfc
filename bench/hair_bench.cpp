// Hair strands: the two hot paths of the strand tools on 10,000 strands as
// the strand creator lays them out (5 x 21 vertices each, 1.05 million
// vertices, 800,000 quads) over one growth quad.
//
// BM_HairRootDistanceMap_10kStrands_VsFiveWalks: the root-distance map after
// a rebuild (seeds from the texture coordinates, hop fill, row sizes, metric
// fill, per-strand normalisation). The reference is five plain breadth-first
// walks over the same neighbour rows from every root vertex (the map's passes
// are walks of that kind). Goal: vs_ref at most 2.
//
// BM_HairCurlMotionStep_1kStrands_VsNeighbourPass: one Strand Curl motion
// step with 1,000 strands (105,000 vertices) selected: the affected list, the
// strand frame of every affected vertex and its turn about the strand. The
// reference reads each affected vertex's neighbour row once and writes a
// displacement. Goals: vs_ref at most 4 and under 16 ms a step.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_support.h"
#include "hair/QTV_HairRootDistances.h"
#include "hair/QTV_HairStrandDeformers.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMorphContainer.h"

namespace {

constexpr int kStrandsPerSide = 100;  // 100 x 100 strands
constexpr int kColumns = 5, kRows = 21;
constexpr int kPerStrand = kColumns * kRows;
constexpr int kSelectedStrands = 1000;

QTV_Mesh* StrandField() {
  static QTV_Mesh* mesh = [] {
    auto* m = new QTV_Mesh();
    const int strands = kStrandsPerSide * kStrandsPerSide;
    const int vertices = 4 + strands * kPerStrand;
    const int quads = 1 + strands * (kColumns - 1) * (kRows - 1);
    m->SetCounts(vertices, vertices, quads);
    const float side = kStrandsPerSide * 0.1f;
    const float scalp[4][3] = {{0, 0, 0}, {0, 0, side}, {side, 0, side}, {side, 0, 0}};
    for (int c = 0; c < 4; ++c) std::memcpy(m->GetBasePositions()[c], scalp[c], sizeof(scalp[c]));
    m->SetPolygonCornerCount(0, 4);
    for (int c = 0; c < 4; ++c) {
      m->SetPolygonCornerVertex(0, c, c);
      m->SetPolygonCornerTextureVertex(0, c, c);
    }
    int polygon = 1;
    for (int s = 0; s < strands; ++s) {
      const int first = 4 + s * kPerStrand;
      const float x = 0.1f * (s % kStrandsPerSide), z = 0.1f * (s / kStrandsPerSide);
      for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kColumns; ++j) {
          const int v = first + i * kColumns + j;
          float* p = m->GetBasePositions()[v];
          p[0] = x + 0.015f * j;
          p[1] = 0.05f * i - 0.005f;
          p[2] = z;
          float* uv = m->GetTextureVertices()[v];
          uv[0] = static_cast<float>(j) / (kColumns - 1);
          uv[1] = 1.0f - static_cast<float>(i) / (kRows - 1);  // the root row has V = 1
        }
      for (int i = 0; i + 1 < kRows; ++i)
        for (int j = 0; j + 1 < kColumns; ++j) {
          const int a = first + i * kColumns + j;
          const int corners[4] = {a, a + 1, a + kColumns + 1, a + kColumns};
          m->SetPolygonCornerCount(polygon, 4);
          for (int c = 0; c < 4; ++c) {
            m->SetPolygonCornerVertex(polygon, c, corners[c]);
            m->SetPolygonCornerTextureVertex(polygon, c, corners[c]);
          }
          m->SetPolygonMaterial(polygon, 1);
          ++polygon;
        }
    }
    auto* growth = new QTV_Material;
    growth->SetName("%s", "Scalp");
    growth->SetCustomPropertyBool("hair/isGrowth", true, 2);
    auto* strand = new QTV_Material;
    strand->SetName("%s", "HairStrands-1");
    strand->SetCustomPropertyBool("hair/isStrand", true, 2);
    m->GetMaterialContainer().ReplaceMaterials({growth, strand});
    m->SetPolygonMaterial(0, 0);
    m->AfterRawBuild();
    m->ResetDisplayedPositions();
    m->CalculateNormals(false);
    return m;
  }();
  return mesh;
}

// Five breadth-first walks over the neighbour rows from every root vertex.
void FiveWalks(QTV_Mesh* mesh, const std::vector<int32_t>& roots, std::vector<int32_t>& hops,
               std::vector<int32_t>& queue) {
  const QTV_BucketTable& rows = mesh->GetVertexNeighbors();
  for (int walk = 0; walk < 5; ++walk) {
    std::fill(hops.begin(), hops.end(), -1);
    queue.clear();
    for (int32_t r : roots) {
      hops[r] = 0;
      queue.push_back(r);
    }
    for (size_t head = 0; head < queue.size(); ++head) {
      const int32_t v = queue[head];
      const int32_t* row = rows.GetRow(v);
      for (int32_t k = 1; k <= row[0]; ++k)
        if (hops[row[k]] < 0) {
          hops[row[k]] = hops[v] + 1;
          queue.push_back(row[k]);
        }
    }
  }
}

void BM_HairRootDistanceMap_10kStrands_VsFiveWalks(benchmark::State& state) {
  QTV_Mesh* mesh = StrandField();
  std::vector<int32_t> roots;
  for (int s = 0; s < kStrandsPerSide * kStrandsPerSide; ++s)
    for (int j = 0; j < kColumns; ++j) roots.push_back(4 + s * kPerStrand + j);
  std::vector<int32_t> hops(static_cast<size_t>(mesh->GetVertexCount())), queue;
  queue.reserve(hops.size());
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          mesh->SetCustomPropertyBool(kHairRootDistanceMapValid, false, 0);
          ComputeRootDistanceMap(*mesh);
          benchmark::ClobberMemory();
        },
        [&] {
          FiveWalks(mesh, roots, hops, queue);
          benchmark::DoNotOptimize(hops.data());
          benchmark::ClobberMemory();
        });
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_HairRootDistanceMap_10kStrands_VsFiveWalks)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_HairCurlMotionStep_1kStrands_VsNeighbourPass(benchmark::State& state) {
  QTV_Mesh* mesh = StrandField();
  QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();
  for (int v = 0; v < mesh->GetVertexCount(); ++v) selection.SetVertexSelection(v, 0.0f);
  for (int s = 0; s < kSelectedStrands; ++s)
    for (int k = 0; k < kPerStrand; ++k)
      selection.SetVertexSelection(4 + s * kPerStrand + k, 1.0f - static_cast<float>(k / kColumns) / kRows);
  selection.OnSelectionChanged();
  mesh->GetMorphContainer().GetDeformationBuffer().SetCount(mesh->GetVertexCount(), false, true);
  EnsureRootDistanceMap(*mesh);
  QTV_HairStrandCurl curl;
  curl.rigidness = QTV_MakeRigidnessBlend(0.0f, 1.0f);
  const float amount[3] = {30.0f, 0.0f, 0.0f}, zero[3] = {0.0f, 0.0f, 0.0f};
  curl.DeformSelectedVertices(mesh, nullptr, amount, zero, zero, false, true);  // storage in place

  std::vector<int32_t> affected;
  for (int32_t i = 0; i < selection.GetSelectedVertexCount(); ++i) affected.push_back(selection.GetSelectedVertex(i));
  const QTV_BucketTable& rows = mesh->GetVertexNeighbors();
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  std::vector<float> out(3 * static_cast<size_t>(mesh->GetVertexCount()));
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          curl.DeformSelectedVertices(mesh, nullptr, amount, zero, zero, false, true);
          benchmark::ClobberMemory();
        },
        [&] {
          for (int32_t v : affected) {
            const int32_t* row = rows.GetRow(v);
            float sum[3] = {0.0f, 0.0f, 0.0f};
            for (int32_t k = 1; k <= row[0]; ++k)
              for (int e = 0; e < 3; ++e) sum[e] += positions[row[k]][e];
            for (int e = 0; e < 3; ++e) out[3 * static_cast<size_t>(v) + e] = sum[e] / row[0] - positions[v][e];
          }
          benchmark::DoNotOptimize(out.data());
          benchmark::ClobberMemory();
        });
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_HairCurlMotionStep_1kStrands_VsNeighbourPass)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
