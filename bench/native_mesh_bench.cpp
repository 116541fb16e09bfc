// Writing and reading a one-million-triangle mesh (a 708 x 708 grid with
// texture coordinates, built in memory once) in the mesh's native text block,
// with the arrays as Base64 text blocks (templates) and as zlib data blocks
// (projects). The floor in the same iteration is a plain fwrite / fread of
// the same arrays in the same layout, without any encoding. Each iteration
// writes ours, then the floor, then reads ours, then the floor. The read is
// the mesh's block reader alone (hence "NoRebuild" in the name); the rebuild
// the object reader runs afterwards is the OBJ bench's.
// Counters, for each phase (write_, read_): ours_MBps and floor_MBps (raw
// array megabytes per second) and vs_floor = ours / floor (1 would be free
// encoding); file_MB, the size of our block; and read_peak_MB, the process's
// resident peak during our read above its level before (the read's own
// arrays included). The Time column is our write plus our read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "object/QTV_BinaryDataBlock.h"
#include "bench_support.h"
#include "mesh/QTV_Mesh.h"

namespace {

constexpr int kGrid = 708;  // 2 x 707 x 707 = 999,698 triangles

QTV_Mesh* GridMesh() {
  static QTV_Mesh* mesh = [] {
    auto* m = new QTV_Mesh();
    const int quads = (kGrid - 1) * (kGrid - 1);
    m->SetCounts(kGrid * kGrid, kGrid * kGrid, 2 * quads);
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x) {
        const int v = y * kGrid + x;
        float* p = m->GetBasePositions()[v];
        p[0] = x * 0.01f;
        p[1] = y * 0.01f;
        p[2] = 0.001f * float((x * 7 + y * 13) % 97);
        float* t = m->GetTextureVertices()[v];
        t[0] = x / float(kGrid - 1);
        t[1] = y / float(kGrid - 1);
      }
    int polygon = 0;
    for (int y = 0; y + 1 < kGrid; ++y)
      for (int x = 0; x + 1 < kGrid; ++x) {
        const int a = y * kGrid + x, b = a + 1, c = a + kGrid, d = c + 1;
        const int tris[2][3] = {{a, b, d}, {a, d, c}};
        for (const auto& tri : tris) {
          m->SetPolygonCornerCount(polygon, 3);
          for (int k = 0; k < 3; ++k) {
            m->SetPolygonCornerVertex(polygon, k, tri[k]);
            m->SetPolygonCornerTextureVertex(polygon, k, tri[k]);
          }
          m->SetPolygonMaterial(polygon, 0);
          m->SetPolygonGroup(polygon, 0);
          ++polygon;
        }
      }
    m->AfterRawBuild();
    return m;
  }();
  return mesh;
}

// The arrays in the stored layout, written and read plainly.
std::vector<char> PackedArrays(QTV_Mesh* mesh) {
  std::vector<char> out;
  auto append = [&](const void* data, size_t bytes) {
    const char* c = static_cast<const char*>(data);
    out.insert(out.end(), c, c + bytes);
  };
  append(mesh->GetBasePositions().GetData(), 12 * size_t(mesh->GetVertexCount()));
  append(mesh->GetTextureVertices().GetData(), 8 * size_t(mesh->GetTextureVertexCount()));
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
    const QTV_Polygon* record = mesh->GetPolygon(p);
    append(&record->material, 6);
    for (int c = 0; c < record->cornerCount; ++c) append(&record->corners[c], 8);
  }
  return out;
}

void BM_NativeMeshBlock_NoRebuild_VsRawFile(benchmark::State& state) {
  const bool binary = state.range(0) != 0;
  QTV_Mesh* mesh = GridMesh();
  const std::vector<char> packed = PackedArrays(mesh);
  const double rawMB = static_cast<double>(packed.size()) / 1e6;
  const std::string ours =
      bench::TempPath(binary ? "ternvale_native_mesh_bench.bin" : "ternvale_native_mesh_bench.txt");
  const std::string plain = bench::TempPath("ternvale_native_mesh_bench.raw");
  bench::Pair write(bench::Versus::kFloor, "write"), read(bench::Versus::kFloor, "read");
  double peak = 0, fileMB = 0;
  std::vector<char> back(packed.size());
  for (auto _ : state) {
    QTV_SetUseBinaryData(binary);
    FILE* out = std::fopen(ours.c_str(), "wb");
    double oursSeconds = write.TimeOurs([&] {
      mesh->SaveToStream_Text(out, true);
      std::fflush(out);
    });
    fileMB = static_cast<double>(std::ftell(out)) / 1e6;
    std::fclose(out);
    QTV_SetUseBinaryData(false);

    FILE* rawOut = std::fopen(plain.c_str(), "wb");
    write.TimeOther([&] {
      std::fwrite(packed.data(), 1, packed.size(), rawOut);
      std::fflush(rawOut);
    });
    std::fclose(rawOut);

    bench::ResetPeak();
    const double base = bench::PeakMB();
    FILE* in = std::fopen(ours.c_str(), "rb");
    QTV_Mesh* copy = nullptr;
    oursSeconds += read.TimeOurs([&] {
      copy = new QTV_Mesh();
      copy->LoadFromStream_Text(in, false);
    });
    peak = bench::PeakMB() - base;
    std::fclose(in);
    const bool same = copy->GetPolygonCount() == mesh->GetPolygonCount();
    delete copy;

    FILE* rawIn = std::fopen(plain.c_str(), "rb");
    bool complete = true;
    read.TimeOther([&] { complete = std::fread(back.data(), 1, back.size(), rawIn) == back.size(); });
    std::fclose(rawIn);

    state.SetIterationTime(oursSeconds);
    if (!same) state.SkipWithError("the read mesh differs");
    if (!complete) state.SkipWithError("plain read failed");
  }
  write.ReportRates(state, rawMB);
  read.ReportRates(state, rawMB);
  state.counters["file_MB"] = fileMB;
  state.counters["read_peak_MB"] = peak;
  std::remove(ours.c_str());
  std::remove(plain.c_str());
}

}  // namespace

BENCHMARK(BM_NativeMeshBlock_NoRebuild_VsRawFile)
    ->ArgName("binary")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();
