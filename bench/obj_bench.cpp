// Reading a one-million-triangle OBJ file with texture coordinates (a 708 x 708
// grid, about 68 MB, written once into the temporary folder) into a mesh,
// against assimp's OBJ import of the same file (the reference). Our read
// includes the mesh's whole rebuild (adjacency, normals, bounds, containers);
// assimp runs without post-processing steps. Each iteration reads ours, then
// assimp; our mesh is gone before assimp starts, assimp's scene before the
// next iteration.
// Counters: ours_ms (the whole LoadObjFile), ref_ms (assimp) and vs_ref =
// ours / reference (below 1: ours is faster); rebuild_ms, one more rebuild of
// the read mesh timed on its own (the share of the containers), reader_ms =
// ours_ms - rebuild_ms (the reader's own share) and reader_vs_ref = reader /
// reference; the peak resident memory each read reached, measured from a reset
// of the process's peak (ours_peak_MB, ref_peak_MB); polygons (ours) and
// ref_meshes (assimp's mesh count).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mesh/QTV_Mesh.h"
#include "formats/QTV_ObjReader.h"
#include "bench_support.h"

#if TERNVALE_HAS_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

namespace {

constexpr int kGrid = 708;  // 2 x 707 x 707 = 999,698 triangles

// The benchmark's file, written on first use.
const std::string& GridFile() {
  static const std::string path = [] {
    std::string file = bench::TempPath("ternvale_obj_bench_grid.obj");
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


void BM_ObjRead_VsAssimp(benchmark::State& state) {
  const std::string& path = GridFile();
  if (path.empty()) {
    state.SkipWithError("cannot write the benchmark's OBJ file");
    return;
  }
  bench::Pair pair(bench::Versus::kRef);
  double rebuild = 0, oursPeak = 0;
  int64_t polygons = 0;
  bool read = true;
#if TERNVALE_HAS_ASSIMP
  double refPeak = 0;
  int64_t meshes = 0;
#endif
  for (auto _ : state) {
    bench::ResetPeak();
    const double base = bench::PeakMB();
    QTV_Mesh* mesh = nullptr;
    const double ours = pair.TimeOurs([&] {
      mesh = new QTV_Mesh();
      ClearObjLoadWarnings();
      read = LoadObjFile(path.c_str(), mesh, false);
    });
    oursPeak = bench::PeakMB() - base;
    polygons = mesh->GetPolygonCount();
    rebuild += bench::TimeSeconds([&] { mesh->AfterRawBuild(); });
    delete mesh;
    state.SetIterationTime(ours);
    if (!read) state.SkipWithError("our read failed");
#if TERNVALE_HAS_ASSIMP
    bench::ResetPeak();
    const double refBase = bench::PeakMB();
    pair.TimeOther([&] {
      Assimp::Importer importer;
      const aiScene* scene = importer.ReadFile(path, 0);
      meshes = scene ? scene->mNumMeshes : -1;
      benchmark::DoNotOptimize(scene);
    });
    refPeak = bench::PeakMB() - refBase;
#endif
  }
  const double n = static_cast<double>(state.iterations());
  const double oursMs = pair.OursSeconds() / n * 1e3, rebuildMs = rebuild / n * 1e3;
  state.counters["rebuild_ms"] = rebuildMs;
  state.counters["reader_ms"] = oursMs - rebuildMs;
  state.counters["ours_peak_MB"] = oursPeak;
  state.counters["polygons"] = static_cast<double>(polygons);
#if TERNVALE_HAS_ASSIMP
  pair.ReportTimes(state, bench::Unit::kMs);
  const double refMs = pair.OtherSeconds() / n * 1e3;
  state.counters["reader_vs_ref"] = refMs > 0 ? (oursMs - rebuildMs) / refMs : 0;
  state.counters["ref_peak_MB"] = refPeak;
  state.counters["ref_meshes"] = static_cast<double>(meshes);
#else
  state.counters["ours_ms"] = oursMs;
#endif
}
BENCHMARK(BM_ObjRead_VsAssimp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
