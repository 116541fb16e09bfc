// The whole OBJ load: a one-million-triangle OBJ file with texture
// coordinates (a 708 x 708 grid, about 68 MB, written once into the temporary
// folder) read in a fresh process per side, against tinyobjloader and
// assimp reading the same file in fresh processes of their own, same run. A
// fresh process is what a user's load sees: every page the load needs is
// touched for the first time, and nothing of an earlier run is resident.
// Each side is this executable started again (bench::RunChildSide); it
// loads, reports and exits without tearing down.
//
//   ours:      LoadObjFile into a new mesh, including the mesh's whole
//              rebuild (adjacency, edge table, normals, bounds, octree): a
//              mesh ready to draw and sculpt.
//   tinyobj:   tinyobjloader's ObjReader::ParseFromFile without
//              triangulation or vertex colours (its attribute arrays and
//              index lists; it builds no mesh).
//   assimp:    assimp's ReadFile without post-processing (its own scene of
//              triangles with per-corner positions and UVs).
//   assimp_indexed: assimp with JoinIdenticalVertices and GenSmoothNormals,
//              an indexed mesh with smooth normals, the nearest like of ours.
//
// Rows: BM_ObjLoad_FreshProcess (every side each iteration, in turn).
// Counters, times in ms as medians over the iterations:
//   ours_ms, tinyobj_ms, assimp_ms, assimp_indexed_ms: the load timed inside
//     each child, from the file name to the result;
//   vs_tinyobj = ours / tinyobj (goal <= 0.5), vs_assimp = ours / assimp
//     (goal <= 0.2), vs_assimp_indexed;
//   ours_cpu_ms, tinyobj_cpu_ms, assimp_cpu_ms: the CPU time each child
//     spent on the load, every thread, user and kernel; cpu_vs_tinyobj (goal
//     <= 1.0) and cpu_vs_assimp;
//   ours_wall_ms, tinyobj_wall_ms, assimp_wall_ms: the whole child process,
//     from its start to the result (the same executable for every side, so
//     the same start-up), and wall_vs_tinyobj, wall_vs_assimp;
//   ours_peak_MB, tinyobj_peak_MB, assimp_peak_MB: each child's peak resident
//     set during the load above its resident set before it (base_MB);
//   mesh_MB: what our finished mesh holds (our child's resident set once the
//     allocators gave back what they keep for later, above base_MB);
//     mesh_MB_per_Mvertex (goal <= 250) and peak_vs_mesh = ours_peak_MB /
//     mesh_MB (goal <= 1.3);
//   polygons, vertices (ours) and ref_meshes (assimp's mesh count).
//
// Figures, the children alone, 30 alternating runs each, medians of the
// load's wall and CPU ms, against the code before the line ends, face
// tokens and plain decimals were read sixteen bytes at a time (and the
// other changes of the same period: the octree's polygon boxes on small
// pages, its leaf index without compare-and-swap): all cores, load 16 to
// 18, ours 206 and 866 (before: 220 and 932), tinyobj 693 and 693, CPU
// 1.27 x tinyobj pair by pair (before: 1.46); taskset -c 0-3, load 18 to
// 31, ours 422 and 694 (before: 455 and 826), tinyobj 731 and 730, CPU
// 0.98 x (before: 1.17). Instructions of the whole child (callgrind): 5.40
// billion before, 4.71 after, the text's reading 2.36 billion before and
// 1.64 after.
// Later, the rebuild's passes on at most six slots with their workers asleep
// between passes, and new workers that do not spin until runs come close
// (the children alone, 16 alternating runs each, medians of the load's CPU
// ms): all cores, load 5.6 to 7.3, ours 456 (without these: 518), tinyobj
// 475, CPU 0.96 x (before: 1.09); taskset -c 0-3, ours 374 (before: 377),
// tinyobj 491. The pool's workers and callers then wait for about 13 ms of
// CPU a load (before: about 42 ms), most of it going to sleep and waking.
// Later, the file's pages mapped ahead of the first pass in blocks of one
// page table each (the threads no longer queue on the tables' locks), the
// second pass's lines cut from masks of their line feeds alone, and the
// face tokens counted with the processor's bit count instruction (our child
// alone on the file this bench writes, 16 alternating runs each, medians of
// the load's CPU ms, load 6 to 8): all cores, ours 479 (before: 549);
// taskset -c 0-3, ours 335 (before: 378); tinyobj's children in the same
// minutes 796 and 656. The first pass and the mapping take about 43 ms of
// CPU (before: 56 to 59). Instructions of the whole child (callgrind):
// 3.109 billion before, 3.064 after, the first pass 165 million before and
// 139 after.
// Runs vary by a fifth and more from one minute to the next on a shared
// machine: compare only runs of one period, alternating.
// Of our CPU on all cores, a large part on this virtual machine is the
// system preparing fresh huge pages (the memory service maps large blocks
// and asks for huge pages): a 2 MiB page whose memory went back to the
// host costs about 7.8 ms on its first touch (up to 19 ms seen), 512 small
// pages about 1.2 ms, and a huge page freed a moment before well under
// 1 ms. That share goes from a twentieth to more than a quarter of the
// load's CPU with how recently the machine freed memory (the polygon
// records, the vertex-polygon rows and the polygon normals take most of
// it), and is most of what the runs pinned to four processors save (the
// pages there come back warm from the runs before on the same
// processors). Then, of one run's CPU on all cores, about a quarter builds
// the octree (its leaves' vertices lie scattered on this rough grid, so
// every thread's leaves read polygons all over the mesh), an eighth reads
// the text, a sixth is the mesh's rebuild (adjacency, open edges,
// normals), a sixth the other work of the system (page faults of small
// pages, the file's mapping, wake-ups) and the pool's idle workers,
// spinning and sleeping, take about 7 %.
// The grid has half a million vertices for its million triangles, so the
// per-vertex figure carries two triangles' records a vertex.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/QTV_Mesh.h"
#include "formats/QTV_ObjReader.h"
#include "bench_child.h"

#if TERNVALE_HAS_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif
#if TERNVALE_HAS_TINYOBJLOADER
#include <tiny_obj_loader.h>
#endif

namespace {

constexpr int kGrid = 708;  // 2 x 707 x 707 = 999,698 triangles

// The benchmark's file, written on first use.
const std::string& GridFile() {
  static const std::string path = [] {
    // Written beside its name and renamed into place, so that another bench
    // process reading the file meanwhile never sees it half written.
    std::string file = bench::TempPath("ternvale_obj_bench_grid.obj");
    const std::string part = file + "." + std::to_string(getpid()) + ".part";
    FILE* out = std::fopen(part.c_str(), "wb");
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
    const bool written = std::ferror(out) == 0;
    if (std::fclose(out) != 0 || !written || std::rename(part.c_str(), file.c_str()) != 0) {
      std::remove(part.c_str());
      return std::string();
    }
    return file;
  }();
  return path;
}

// ---- The sides, each run in a child process ----

bool LoadOurs(const std::string& path, double& polygons) {
  auto* mesh = new QTV_Mesh();  // left to the process's end, as a loaded mesh is
  ClearObjLoadWarnings();
  const bool read = LoadObjFile(path.c_str(), mesh, false);
  polygons = read && mesh->GetVertexCount() == kGrid * kGrid ? mesh->GetPolygonCount() : -1;
  return read;
}
const bool kOursRegistered = bench::RegisterChildSide("obj-ours", &LoadOurs);

#if TERNVALE_HAS_TINYOBJLOADER
bool LoadTinyObj(const std::string& path, double& faces) {
  auto* reader = new tinyobj::ObjReader();  // its arrays stay, as our mesh does
  tinyobj::ObjReaderConfig config;
  config.triangulate = false;
  config.vertex_color = false;
  const bool read = reader->ParseFromFile(path, config);
  faces = 0;
  for (const tinyobj::shape_t& shape : reader->GetShapes()) faces += static_cast<double>(shape.mesh.num_face_vertices.size());
  return read;
}
const bool kTinyObjRegistered = bench::RegisterChildSide("obj-tinyobj", &LoadTinyObj);
#endif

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

// One side's figures over the iterations.
struct SideFigures {
  std::vector<double> workMs, cpuMs, wallMs, peakMB, settledMB;
  double baseMB = 0, value = 0;
  void Add(const bench::ChildReport& r) {
    workMs.push_back(r.workMs);
    cpuMs.push_back(r.cpuMs);
    wallMs.push_back(r.wallMs);
    peakMB.push_back(r.peakMB - r.baseMB);
    settledMB.push_back(r.settledMB - r.baseMB);
    baseMB = r.baseMB;
    value = r.value;
  }
  static double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
  }
  double Work() const { return Median(workMs); }
  double Cpu() const { return Median(cpuMs); }
  double Wall() const { return Median(wallMs); }
  double Peak() const { return Median(peakMB); }
  double Settled() const { return Median(settledMB); }
};

void BM_ObjLoad_FreshProcess(benchmark::State& state) {
  const std::string& path = GridFile();
  if (path.empty()) {
    state.SkipWithError("cannot write the benchmark's OBJ file");
    return;
  }
  SideFigures ours;
#if TERNVALE_HAS_TINYOBJLOADER
  SideFigures tiny;
#endif
#if TERNVALE_HAS_ASSIMP
  SideFigures assimp, indexed;
#endif
  for (auto _ : state) {
    const bench::ChildReport o = bench::RunChildSide("obj-ours", path);
    if (!o.ok || o.value <= 0) {
      state.SkipWithError("our load failed");
      return;
    }
    ours.Add(o);
    state.SetIterationTime(o.workMs * 1e-3);
#if TERNVALE_HAS_TINYOBJLOADER
    const bench::ChildReport t = bench::RunChildSide("obj-tinyobj", path);
    if (!t.ok || t.value != o.value) {
      state.SkipWithError("tinyobjloader's read failed or found other faces");
      return;
    }
    tiny.Add(t);
#endif
#if TERNVALE_HAS_ASSIMP
    const bench::ChildReport a = bench::RunChildSide("obj-assimp", path);
    const bench::ChildReport ai = bench::RunChildSide("obj-assimp-indexed", path);
    if (!a.ok || !ai.ok) {
      state.SkipWithError("assimp's import failed");
      return;
    }
    assimp.Add(a);
    indexed.Add(ai);
#endif
  }
  const double vertices = kGrid * kGrid;
  state.counters["ours_ms"] = ours.Work();
  state.counters["ours_cpu_ms"] = ours.Cpu();
  state.counters["ours_wall_ms"] = ours.Wall();
  state.counters["ours_peak_MB"] = ours.Peak();
  state.counters["base_MB"] = ours.baseMB;
  state.counters["mesh_MB"] = ours.Settled();
  state.counters["mesh_MB_per_Mvertex"] = ours.Settled() * 1e6 / vertices;
  state.counters["peak_vs_mesh"] = ours.Settled() > 0 ? ours.Peak() / ours.Settled() : 0;
  state.counters["polygons"] = ours.value;
  state.counters["vertices"] = vertices;
#if TERNVALE_HAS_TINYOBJLOADER
  state.counters["tinyobj_ms"] = tiny.Work();
  state.counters["tinyobj_cpu_ms"] = tiny.Cpu();
  state.counters["cpu_vs_tinyobj"] = tiny.Cpu() > 0 ? ours.Cpu() / tiny.Cpu() : 0;
  state.counters["tinyobj_wall_ms"] = tiny.Wall();
  state.counters["tinyobj_peak_MB"] = tiny.Peak();
  state.counters["vs_tinyobj"] = ours.Work() / tiny.Work();
  state.counters["wall_vs_tinyobj"] = ours.Wall() / tiny.Wall();
#endif
#if TERNVALE_HAS_ASSIMP
  state.counters["assimp_ms"] = assimp.Work();
  state.counters["assimp_cpu_ms"] = assimp.Cpu();
  state.counters["cpu_vs_assimp"] = assimp.Cpu() > 0 ? ours.Cpu() / assimp.Cpu() : 0;
  state.counters["assimp_wall_ms"] = assimp.Wall();
  state.counters["assimp_peak_MB"] = assimp.Peak();
  state.counters["vs_assimp"] = ours.Work() / assimp.Work();
  state.counters["wall_vs_assimp"] = ours.Wall() / assimp.Wall();
  state.counters["assimp_indexed_ms"] = indexed.Work();
  state.counters["assimp_indexed_peak_MB"] = indexed.Peak();
  state.counters["vs_assimp_indexed"] = ours.Work() / indexed.Work();
  state.counters["ref_meshes"] = assimp.value;
#endif
}
BENCHMARK(BM_ObjLoad_FreshProcess)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace
