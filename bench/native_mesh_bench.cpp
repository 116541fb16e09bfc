// Writing and reading a one-million-triangle mesh (a 708 x 708 grid with
// texture coordinates, built in memory once) in the mesh's native text block,
// with the arrays as Base64 text blocks (templates) and as zlib data blocks
// (projects). The floor in the same iteration is a plain fwrite / fread of
// the same arrays in the same layout, without any encoding. Each iteration
// writes ours, then the floor, then reads ours, then the floor. The read is
// the mesh's block reader alone (hence "NoRebuild" in the name); the rebuild
// the object reader runs afterwards is the OBJ bench's.
// Both sides' reads allocate what they read into in the timed region (our
// mesh its arrays, the floor one buffer from the same allocator, so that both
// get the same kind of pages), in the same memory state, named at the end of
// the benchmark's name: "cold" (each read in a fresh process of its own,
// bench::RunChildSide, so that every page is faulted in by the read) or
// "warm" (pages freed by the previous iteration, still resident; run in a
// child of the bench, see bench_child.h).
// Counters, for each phase (write_, read_): ours_MBps and floor_MBps (raw
// array megabytes per second) and vs_floor = ours / floor (1 would be free
// encoding); file_MB, the size of our block; and read_peak_MB, the process's
// resident peak during our read above its level before (the read's own
// arrays included). The Time column is our write plus our read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/QTV_Memory.h"
#include "object/QTV_BinaryDataBlock.h"
#include "bench_child.h"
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

// ---- The cold reads, each in a fresh child process ----
// Argument: "<number>|<file>", the number being the binary flag for ours and
// the byte count for the floor. Figure 0: the read's time in ms.

bool SplitArgument(const std::string& argument, long long& number, std::string& file) {
  const size_t bar = argument.find('|');
  if (bar == std::string::npos) return false;
  number = std::atoll(argument.c_str());
  file = argument.substr(bar + 1);
  return true;
}

bool ReadOursInChild(const std::string& argument, double& polygons) {
  long long binary = 0;
  std::string file;
  if (!SplitArgument(argument, binary, file)) return false;
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return false;
  QTV_Mesh* copy = nullptr;  // left to the process's end
  bench::ChildFigures()[0] = bench::TimeSeconds([&] {
                               copy = new QTV_Mesh();
                               copy->LoadFromStream_Text(in, false);
                             }) *
                             1e3;
  std::fclose(in);
  polygons = copy->GetPolygonCount();
  return true;
}
const bool kReadOursRegistered = bench::RegisterChildSide("native-read-ours", &ReadOursInChild);

bool ReadFloorInChild(const std::string& argument, double& bytes) {
  long long size = 0;
  std::string file;
  if (!SplitArgument(argument, size, file) || size <= 0) return false;
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return false;
  bool complete = false;
  bench::ChildFigures()[0] = bench::TimeSeconds([&] {
                               char* back = static_cast<char*>(QTV_Malloc(static_cast<uint64_t>(size)));
                               complete = back && std::fread(back, 1, static_cast<size_t>(size), in) ==
                                                      static_cast<size_t>(size);
                             }) *
                             1e3;
  std::fclose(in);
  bytes = static_cast<double>(size);
  return complete;
}
const bool kReadFloorRegistered = bench::RegisterChildSide("native-read-floor", &ReadFloorInChild);

void Report(benchmark::State& state, const bench::Pair& write, const bench::Pair& read, double rawMB, double fileMB,
            double peak) {
  write.ReportRates(state, rawMB);
  read.ReportRates(state, rawMB);
  state.counters["file_MB"] = fileMB;
  state.counters["read_peak_MB"] = peak;
}

void BM_NativeMeshBlock_NoRebuild_VsRawFile(benchmark::State& state, bench::Memory memory, const std::string& base) {
  const bool binary = state.range(0) != 0;
  bench::Pair write(bench::Versus::kFloor, "write"), read(bench::Versus::kFloor, "read");
  if (memory == bench::Memory::kWarm && !bench::ChildResultPath()) {
    double rawMB = 0, fileMB = 0, peak = 0;
    const std::string name = base + "/binary:" + (binary ? "1" : "0");
    const bool ran = bench::ReplayChild(state, name, {}, 7, [&](const std::vector<double>& t) {
      write.AddOurs(t[0]);
      write.AddOther(t[1]);
      read.AddOurs(t[2]);
      read.AddOther(t[3]);
      rawMB = t[4];
      fileMB = t[5];
      peak = t[6];
      return t[0] + t[2];
    });
    if (ran) Report(state, write, read, rawMB, fileMB, peak);
    return;
  }
  const bool cold = memory == bench::Memory::kCold;
  if (!cold) bench::KeepFreedMemory();

  QTV_Mesh* mesh = GridMesh();
  const std::vector<char> packed = PackedArrays(mesh);
  const double rawMB = static_cast<double>(packed.size()) / 1e6;
  const std::string ours =
      bench::TempPath(binary ? "ternvale_native_mesh_bench.bin" : "ternvale_native_mesh_bench.txt");
  const std::string plain = bench::TempPath("ternvale_native_mesh_bench.raw");
  double peak = 0, fileMB = 0;
  bool same = true, complete = true;
  // One round: ours, then the floor, writing, then reading; each side's time.
  // Both sides write from arrays in memory; in a cold run each read starts
  // with the free memory handed back.
  auto round = [&]() -> std::vector<double> {
    QTV_SetUseBinaryData(binary);
    FILE* out = std::fopen(ours.c_str(), "wb");
    const double oursWrite = bench::TimeSeconds([&] {
      mesh->SaveToStream_Text(out, true);
      std::fflush(out);
    });
    fileMB = static_cast<double>(std::ftell(out)) / 1e6;
    std::fclose(out);
    QTV_SetUseBinaryData(false);

    FILE* rawOut = std::fopen(plain.c_str(), "wb");
    const double floorWrite = bench::TimeSeconds([&] {
      std::fwrite(packed.data(), 1, packed.size(), rawOut);
      std::fflush(rawOut);
    });
    std::fclose(rawOut);

    if (cold) {
      const bench::ChildReport o = bench::RunChildSide("native-read-ours", (binary ? "1|" : "0|") + ours);
      const bench::ChildReport f =
          bench::RunChildSide("native-read-floor", std::to_string(packed.size()) + "|" + plain);
      same = same && o.ok && o.value == mesh->GetPolygonCount();
      complete = complete && f.ok;
      peak = o.peakMB - o.baseMB;
      return {oursWrite, floorWrite, o.figures[0] * 1e-3, f.figures[0] * 1e-3};
    }

    FILE* in = std::fopen(ours.c_str(), "rb");
    QTV_Mesh* copy = nullptr;
    bench::ResetPeak();
    const double before = bench::PeakMB();
    const double oursRead = bench::TimeSeconds([&] {
      copy = new QTV_Mesh();
      copy->LoadFromStream_Text(in, false);
    });
    peak = bench::PeakMB() - before;
    std::fclose(in);
    same = same && copy->GetPolygonCount() == mesh->GetPolygonCount();
    delete copy;

    FILE* rawIn = std::fopen(plain.c_str(), "rb");
    char* back = nullptr;
    const double floorRead = bench::TimeSeconds([&] {
      back = static_cast<char*>(QTV_Malloc(packed.size()));
      complete = complete && back && std::fread(back, 1, packed.size(), rawIn) == packed.size();
    });
    QTV_Free(back);
    std::fclose(rawIn);
    return {oursWrite, floorWrite, oursRead, floorRead};
  };

  if (!cold) round();  // faults in what the warm rounds reuse
  for (auto _ : state) {
    const std::vector<double> t = round();
    write.AddOurs(t[0]);
    write.AddOther(t[1]);
    read.AddOurs(t[2]);
    read.AddOther(t[3]);
    state.SetIterationTime(t[0] + t[2]);
    bench::RecordInChild({t[0], t[1], t[2], t[3], rawMB, fileMB, peak});
  }
  if (!same) state.SkipWithError("the read mesh differs");
  if (!complete) state.SkipWithError("plain read failed");
  Report(state, write, read, rawMB, fileMB, peak);
  std::remove(ours.c_str());
  std::remove(plain.c_str());
}

const bool g_registered = [] {
  for (bench::Memory memory : {bench::Memory::kCold, bench::Memory::kWarm}) {
    const std::string base = std::string("NativeMeshBlock_NoRebuild_VsRawFile_") + bench::MemoryName(memory);
    benchmark::RegisterBenchmark(base.c_str(), [memory, base](benchmark::State& state) {
      BM_NativeMeshBlock_NoRebuild_VsRawFile(state, memory, base);
    })
        ->ArgName("binary")
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->UseManualTime();
  }
  return true;
}();

}  // namespace
