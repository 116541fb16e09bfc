// Reading a one-million-triangle OBJ file with texture coordinates (a 708 x 708
// grid, about 68 MB, written once into the temporary folder) into a mesh,
// against assimp's OBJ import of the same file in the same iteration. Our read
// includes the mesh's whole rebuild (adjacency, normals, bounds, containers);
// assimp runs without post-processing steps.
// Reports ours_ms (the whole LoadObjFile), rebuild_ms (one more rebuild of
// the read mesh, timed on its own: the share of the containers),
// read_ms = ours_ms - rebuild_ms (the reader's own share), assimp_ms,
// speedup = assimp / ours and speedup_read = assimp / read (above 1: ours is
// faster), and the peak resident memory each read reached (ours_peak_MB,
// assimp_peak_MB, measured from a reset of the process's peak).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mesh/QTV_Mesh.h"
#include "formats/QTV_ObjReader.h"
#include "bench_memory.h"

#if TERNVALE_HAS_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGrid = 708;  // 2 x 707 x 707 = 999,698 triangles

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The benchmark's file, written on first use.
const std::string& GridFile() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string file = std::string(tmp && *tmp ? tmp : "/tmp") + "/ternvale_obj_bench_grid.obj";
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return std::string();
    std::fprintf(out, "# %d x %d grid\ng grid\nusemtl surface\n", kGrid, kGrid);
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x)
        std::fprintf(out, "v %.6f %.6f %.6f\n", x * 0.01, y * 0.01, 0.001 * ((x * 7 + y * 13) % 97));
    for (int y = 0; y < kGrid; ++y)
      for (int x = 0; x < kGrid; ++x)
        std::fprintf(out, "vt %.6f %.6f\n", x / double(kGrid - 1), y / double(kGrid - 1));
    for (int y = 0; y + 1 < kGrid; ++y)
      for (int x = 0; x + 1 < kGrid; ++x) {
        const int a = y * kGrid + x + 1, b = a + 1, c = a + kGrid, d = c + 1;
        std::fprintf(out, "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, b, b, d, d, a, a, d, d, c, c);
      }
    std::fclose(out);
    return file;
  }();
  return path;
}


void BM_ObjRead_OursVsAssimp(benchmark::State& state) {
  const std::string& path = GridFile();
  if (path.empty()) {
    state.SkipWithError("cannot write the benchmark's OBJ file");
    return;
  }
  double ours = 0, rebuild = 0, theirs = 0, oursPeak = 0, theirsPeak = 0;
  int64_t polygons = 0, meshes = 0;
  for (auto _ : state) {
    BenchResetPeak();
    const double base = BenchPeakMB();
    auto t0 = Clock::now();
    auto* mesh = new QTV_Mesh();
    ClearObjLoadWarnings();
    if (!LoadObjFile(path.c_str(), mesh, false)) state.SkipWithError("our read failed");
    polygons = mesh->GetPolygonCount();
    auto t1 = Clock::now();
    ours += Ms(t0, t1);
    oursPeak = BenchPeakMB() - base;
    mesh->AfterRawBuild();
    rebuild += Ms(t1, Clock::now());
    delete mesh;
#if TERNVALE_HAS_ASSIMP
    BenchResetPeak();
    const double base2 = BenchPeakMB();
    auto t2 = Clock::now();
    {
      Assimp::Importer importer;
      const aiScene* scene = importer.ReadFile(path, 0);
      meshes = scene ? scene->mNumMeshes : -1;
      benchmark::DoNotOptimize(scene);
    }
    auto t3 = Clock::now();
    theirs += Ms(t2, t3);
    theirsPeak = BenchPeakMB() - base2;
#endif
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n;
  state.counters["rebuild_ms"] = rebuild / n;
  state.counters["read_ms"] = (ours - rebuild) / n;
  state.counters["ours_peak_MB"] = oursPeak;
  state.counters["polygons"] = static_cast<double>(polygons);
#if TERNVALE_HAS_ASSIMP
  state.counters["assimp_ms"] = theirs / n;
  state.counters["assimp_peak_MB"] = theirsPeak;
  state.counters["speedup"] = ours > 0 ? theirs / ours : 0;
  state.counters["speedup_read"] = ours > rebuild ? theirs / (ours - rebuild) : 0;
  state.counters["assimp_meshes"] = static_cast<double>(meshes);
#endif
}
BENCHMARK(BM_ObjRead_OursVsAssimp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
