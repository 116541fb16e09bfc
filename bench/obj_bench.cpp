// Loading a one-million-triangle OBJ file with texture coordinates (a 708 x
// 708 grid, about 68 MB, written once into the temporary folder) in a fresh
// process per side, against assimp's OBJ import of the same file in a fresh
// process of its own. A fresh process is what a user's load sees: every page
// the load needs is touched for the first time (on this machine 15-23 us per
// 4 KB page, so first touch dominates), and nothing of an earlier run is
// resident. Each side is this executable started again (bench::RunChildSide);
// it loads, reports and exits without tearing down.
//
//   ours:         LoadObjFile into a new mesh, including the mesh's whole
//                 rebuild (adjacency, edge table, normals, bounds, octree).
//   ref:          assimp's ReadFile without post-processing (its own scene
//                 of triangles with per-corner positions and UVs).
//   ref_indexed:  assimp with JoinIdenticalVertices and GenSmoothNormals: an
//                 indexed mesh with smooth normals, the nearest like of ours.
//
// Counters: ours_ms and ref_ms (the load timed inside each child) and vs_ref
// = ours / ref (below 1: ours is faster); ref_indexed_ms and
// vs_ref_indexed; ours_peak_MB, ref_peak_MB and ref_indexed_peak_MB, each
// child's peak resident set at the end of the load (VmHWM, the program and
// its libraries included; base_MB is ours before the load); ours_process_ms,
// from the start of our child process to the ready mesh (10 ms steps);
// polygons (ours) and ref_meshes (assimp's mesh count).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "mesh/QTV_Mesh.h"
#include "formats/QTV_ObjReader.h"
#include "bench_child.h"

#if TERNVALE_HAS_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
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


// ---- The sides, each run in a child process ----

bool LoadOurs(const std::string& path, double& polygons) {
  auto* mesh = new QTV_Mesh();  // left to the process's end, as a loaded mesh is
  ClearObjLoadWarnings();
  const bool read = LoadObjFile(path.c_str(), mesh, false);
  polygons = mesh->GetPolygonCount();
  return read;
}
const bool kOursRegistered = bench::RegisterChildSide("obj-ours", &LoadOurs);

#if TERNVALE_HAS_ASSIMP
bool LoadAssimp(const std::string& path, unsigned int flags, double& meshes) {
  auto* importer = new Assimp::Importer();  // its scene stays, as ours does
  const aiScene* scene = importer->ReadFile(path, flags);
  meshes = scene ? scene->mNumMeshes : -1;
  return scene != nullptr;
}
bool LoadAssimpPlain(const std::string& path, double& meshes) { return LoadAssimp(path, 0, meshes); }
bool LoadAssimpIndexed(const std::string& path, double& meshes) {
  return LoadAssimp(path, aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals, meshes);
}
const bool kAssimpRegistered = bench::RegisterChildSide("obj-assimp", &LoadAssimpPlain);
const bool kAssimpIndexedRegistered = bench::RegisterChildSide("obj-assimp-indexed", &LoadAssimpIndexed);
#endif

void BM_ObjLoad_FreshProcess_VsAssimp(benchmark::State& state) {
  const std::string& path = GridFile();
  if (path.empty()) {
    state.SkipWithError("cannot write the benchmark's OBJ file");
    return;
  }
  bench::Pair pair(bench::Versus::kRef);
  double oursPeak = 0, oursBase = 0, oursProcess = 0, polygons = 0;
#if TERNVALE_HAS_ASSIMP
  double refPeak = 0, indexedPeak = 0, indexedMs = 0, meshes = 0;
#endif
  for (auto _ : state) {
    const bench::ChildReport ours = bench::RunChildSide("obj-ours", path);
    if (!ours.ok) {
      state.SkipWithError("our load failed");
      return;
    }
    pair.AddOurs(ours.workMs * 1e-3);
    state.SetIterationTime(ours.workMs * 1e-3);
    oursPeak = std::max(oursPeak, ours.peakMB);
    oursBase = ours.baseMB;
    oursProcess += ours.processMs;
    polygons = ours.value;
#if TERNVALE_HAS_ASSIMP
    const bench::ChildReport ref = bench::RunChildSide("obj-assimp", path);
    const bench::ChildReport indexed = bench::RunChildSide("obj-assimp-indexed", path);
    if (!ref.ok || !indexed.ok) {
      state.SkipWithError("assimp's import failed");
      return;
    }
    pair.AddOther(ref.workMs * 1e-3);
    refPeak = std::max(refPeak, ref.peakMB);
    indexedPeak = std::max(indexedPeak, indexed.peakMB);
    indexedMs += indexed.workMs;
    meshes = ref.value;
#endif
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_peak_MB"] = oursPeak;
  state.counters["base_MB"] = oursBase;
  state.counters["ours_process_ms"] = oursProcess / n;
  state.counters["polygons"] = polygons;
#if TERNVALE_HAS_ASSIMP
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["ref_peak_MB"] = refPeak;
  state.counters["ref_indexed_ms"] = indexedMs / n;
  state.counters["vs_ref_indexed"] = indexedMs > 0 ? pair.OursSeconds() * 1e3 / indexedMs : 0;
  state.counters["ref_indexed_peak_MB"] = indexedPeak;
  state.counters["ref_meshes"] = meshes;
#else
  state.counters["ours_ms"] = pair.OursSeconds() / n * 1e3;
#endif
}
BENCHMARK(BM_ObjLoad_FreshProcess_VsAssimp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
