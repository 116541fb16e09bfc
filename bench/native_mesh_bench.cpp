// Writing and reading a one-million-triangle mesh (a 708 x 708 grid with
// texture coordinates, built in memory once) in the mesh's native text block,
// with the arrays as Base64 text blocks (templates) and as zlib data blocks
// (projects). The reference in the same iteration is a plain fwrite / fread
// of the same arrays in the same layout, without any encoding: the floor the
// format's encodings are measured against.
// Reports write_MBps / read_MBps (raw array bytes per second through our
// block), file_MB, ref_write_MBps / ref_read_MBps, the ratios
// write_vs_raw / read_vs_raw (ours / plain; 1 would be free encoding), and
// peak_MB: the process's resident peak during our read above its level
// before (the read's own arrays included). The read is the block reader
// alone; the rebuild the object reader runs afterwards is the OBJ bench's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "object/QTV_BinaryDataBlock.h"
#include "mesh/QTV_Mesh.h"
#include "bench_memory.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGrid = 708;  // 2 x 707 x 707 = 999,698 triangles

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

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


std::string TempPath(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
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

void BM_NativeMesh(benchmark::State& state) {
  const bool binary = state.range(0) != 0;
  QTV_Mesh* mesh = GridMesh();
  const std::vector<char> packed = PackedArrays(mesh);
  const double rawMB = packed.size() / 1e6;
  const std::string ours = TempPath(binary ? "ternvale_native_mesh_bench.bin" : "ternvale_native_mesh_bench.txt");
  const std::string plain = TempPath("ternvale_native_mesh_bench.raw");
  double write = 0, read = 0, refWrite = 0, refRead = 0, peak = 0, fileMB = 0;
  std::vector<char> back(packed.size());
  for (auto _ : state) {
    QTV_SetUseBinaryData(binary);
    FILE* out = std::fopen(ours.c_str(), "wb");
    auto t0 = Clock::now();
    mesh->SaveToStream_Text(out, true);
    std::fflush(out);
    write += Seconds(t0, Clock::now());
    fileMB = std::ftell(out) / 1e6;
    std::fclose(out);
    QTV_SetUseBinaryData(false);

    BenchResetPeak();
    const double base = BenchPeakMB();
    FILE* in = std::fopen(ours.c_str(), "rb");
    auto t1 = Clock::now();
    auto* copy = new QTV_Mesh();
    copy->LoadFromStream_Text(in, false);
    read += Seconds(t1, Clock::now());
    peak = BenchPeakMB() - base;
    std::fclose(in);
    if (copy->GetPolygonCount() != mesh->GetPolygonCount()) state.SkipWithError("the read mesh differs");
    delete copy;

    FILE* rawOut = std::fopen(plain.c_str(), "wb");
    auto t2 = Clock::now();
    std::fwrite(packed.data(), 1, packed.size(), rawOut);
    std::fflush(rawOut);
    refWrite += Seconds(t2, Clock::now());
    std::fclose(rawOut);
    FILE* rawIn = std::fopen(plain.c_str(), "rb");
    auto t3 = Clock::now();
    if (std::fread(back.data(), 1, back.size(), rawIn) != back.size()) state.SkipWithError("plain read failed");
    refRead += Seconds(t3, Clock::now());
    std::fclose(rawIn);
  }
  const double n = double(state.iterations());
  state.counters["write_MBps"] = rawMB * n / write;
  state.counters["read_MBps"] = rawMB * n / read;
  state.counters["ref_write_MBps"] = rawMB * n / refWrite;
  state.counters["ref_read_MBps"] = rawMB * n / refRead;
  state.counters["write_vs_raw"] = refWrite / write;
  state.counters["read_vs_raw"] = refRead / read;
  state.counters["file_MB"] = fileMB;
  state.counters["peak_MB"] = peak;
  std::remove(ours.c_str());
  std::remove(plain.c_str());
}

}  // namespace

BENCHMARK(BM_NativeMesh)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
