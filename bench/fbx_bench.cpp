// FBX files: a binary FBX of a quad grid with zlib arrays, one texture set
// by corner and blend shapes that each move a band of the grid.
//
//   Import: QTV_FbxExchange::ImportFile vs_ref assimp's ReadFile of the same
//     file (goal at most 1.0); ours_cpu_ms, ref_cpu_ms and cpu_vs_ref, the
//     CPU time of the process (every thread) over each side. assimp 5.2 makes no blend shapes of these
//     files (its scene's mesh has no animation meshes) and inflates only the
//     arrays it converts: the full size (1000² quads, 150 shapes) peaks at
//     about 300 MB there, and about 390 MB here with the 150 morphs. The
//     shapes' arrays are checked as the file is read (each inflated through
//     a small window of its thread that keeps nothing, QTV_InflateCheck: a
//     damaged one refuses the file), and each morph keeps its shape's arrays
//     as stored (about 25 MB for the 150) and works its deltas out when they
//     are first read, which a morph of zero strength is not on import. The
//     mesh's own arrays are inflated straight into the arrays the import
//     takes. Here the peak is the end of the mesh's rebuild: what the import
//     read, and its own arrays, go back to the system before the mesh builds
//     its lookups.
//   FirstImport: the goal row. The first import of a process, each in a
//     fresh process (bench_child.h), against assimp's ReadFile of the same
//     file, also the first of a fresh process: each side timed inside its
//     child from the call to its return (the engine's start before it not
//     counted); ours_ms, ref_ms, vs_ref, each child's peak resident set
//     (ours_peak_MB, ref_peak_MB) and its resident set before the import
//     (ours_base_MB, ref_base_MB: the program and its libraries), peak_vs_ref
//     (goal at most 1.3); each child's CPU time over the same span, every
//     thread, user and kernel (ours_cpu_ms, ref_cpu_ms) and cpu_vs_ref (goal
//     at most 1.5): on a busy machine the CPU a side spends is what its wall
//     time pays for. The Import row above averages a process's
//     first import and later ones that reuse the allocator's kept blocks.
//   Write-back: ExportToOriginalFile with half of the morphs changed vs_floor
//     zlib-compressing the written file's arrays plus fwrite of them (goal at
//     most 1.5).
//
// Figures of FirstImport 1000/150 on the 15-core machine, the program
// before the inflater's last changes and ours in turn in one period (medians
// of nine children each; wall ms, CPU ms, peak MB), load 30 to 46, which
// makes every figure of a side vary by a fifth from child to child:
//   all cores:       before 641, 1210, 381   ours 715, 1127, 383   assimp 328 to 365, 246 to 292, 304
//   taskset -c 0-3:  before 690, 1091, 343   ours 860, 1151, 343   assimp 332 to 347, 248 to 279, 304
// Our child alone under perf stat, in turn (task-clock, the engine's
// start included), moves as much with the load: twenty of each on all
// cores, before 1439 ms, ours 1412; its system time alone swings from a
// third to half of it. Sampled by perf (three of each), the inflater's own
// CPU is about 330 ms before and 215 ms now. Counted by callgrind, which the load
// does not move, the child runs 8.15 G instructions against 9.70 G before:
// the shapes' check (QTV_InflateCheck, about 420 MB) 1.90 G against 3.20 G,
// the mesh's arrays inflated into place 0.89 G against 1.05 G. The shapes'
// index arrays (a literal and a three-byte match for every index) are most
// of the check: two thirds of its instructions for a seventh of its bytes.
// ISA-L's inflate (isal_inflate through a window, as the check runs, or
// whole) measured no faster on either kind of stream: about 430 to 530 MB/s
// on the indices against ours 750, 4.9 GB/s on the deltas against 12.5.
// libdeflate's zlib decompressor (1.14, whole into a buffer of the array's
// size) is slower still on the indices: about 570 MB/s against ours 1440 on
// one quiet core, and alike on the deltas (13 to 17 GB/s both). Taking a
// run of literals with their near matches a refill at a time (an index
// pair in about 29 instructions against 40), and the near steps only as far
// as a window's history, brought callgrind's count for the import child
// from 4.65 G to 4.50 G and the shapes' check from 1.20 G to 1.06 G; the
// CPU time did not move beyond the noise: each pair still waits on its
// table look-up (the next entry's bits come from this one's length).
// Writing a literal with its three bytes from four back as one word (the
// four bytes before it, the literal for the first) brought callgrind's count
// for the import child from 4.39 G to 4.24 G and the shapes' check from
// 1.06 G to 0.93 G (the indices' inflation alone by a fifth); their check
// runs about 4 % faster on a quiet machine, the import's CPU time moved no
// more than its noise.
// Of the rest the mesh's rebuild (its neighbour rows and octree above all;
// see mesh_bench.cpp) is the larger part, then the system's page work for
// the new mesh's arrays, and the idle workers' spin between runs.
// Each thread's work costs more processor time the more threads run at once
// on this machine (the inflater's own steps, which touch no fresh memory,
// about 1.6 times as much on fifteen as on one), and the passes that take
// fresh pages more still: our child alone, timed stage by stage, spent
// about 485 ms of CPU on one processor, 575 on all fifteen. The import's
// passes now run on at most six threads (the vertex-polygon rows on four),
// and the file's pieces take their pages at once: eight alternated runs of
// the row each, load 4.5 to 6.6, medians [range]: all cores ours_cpu_ms 595
// [538..648] before, 553 [534..581] after, cpu_vs_ref 2.83 to 2.61, ours_ms
// 145 to 138; taskset -c 0-3 (where six threads are more than there are)
// 498 [489..554] and 506 [497..522], cpu_vs_ref 2.37 and 2.42.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#if TERNVALE_HAS_ASSIMP
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#endif

#include "QTV_IOLibrary.h"
#include "QTV_ModelLibrary.h"
#include "QTV_RenderLibrary.h"
#include "bench_child.h"
#include "bench_support.h"
#include "engine/QTV_Engine.h"
#include "fbx/QTV_FbxDocument.h"
#include "fbx/QTV_FbxExchange.h"
#include "fbx/QTV_FbxScene.h"
#include "files/QTV_VirtualMemory.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "qtv_fbx_grid_scene.h"

namespace {

// A side × side quad grid with `shapes` blend-shape channels, written as a
// binary FBX file; answers its path.
std::string GridFile(int side, int shapes) {
  const std::string path = bench::TempPath("bench_fbx_" + std::to_string(side) + "_" + std::to_string(shapes) + ".fbx");
  QTV_FbxScene scene;
  scene.MakeEmpty();
  const int points = (side + 1) * (side + 1);
  std::vector<double> vertices, uv;
  vertices.reserve(3 * static_cast<size_t>(points));
  for (int y = 0; y <= side; ++y)
    for (int x = 0; x <= side; ++x) {
      vertices.insert(vertices.end(), {x / double(side), y / double(side), 0.0});
      uv.insert(uv.end(), {x / double(side), y / double(side)});
    }
  std::vector<int32_t> corners, uvIndex;
  corners.reserve(4 * static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int a = y * (side + 1) + x;
      for (int c : {a, a + 1, a + side + 2, a + side + 1}) uvIndex.push_back(c);
      corners.insert(corners.end(), {a, a + 1, a + side + 2, ~(a + side + 1)});
    }
  const int64_t geometryId = QTV_AddFbxGridMesh(scene, vertices, corners, uv, uvIndex, true, true);
  const int64_t blend = QTV_AddFbxBlendShape(scene, geometryId);
  for (int s = 0; s < shapes; ++s) {
    // A band of a tenth of the points moves.
    std::vector<int32_t> indexes;
    std::vector<double> deltas;
    const int first = (s * 7919) % points, count = points / 10;
    for (int k = 0; k < count; ++k) {
      indexes.push_back((first + k) % points);
      deltas.insert(deltas.end(), {0.0, 0.0, 0.0001 * ((k * (s + 3)) % 101)});
    }
    QTV_AddFbxShape(scene, blend, "Shape " + std::to_string(s), 0.0, indexes, deltas);
  }
  // Written beside its name and renamed into place, so that another bench
  // process reading the file meanwhile never sees it half written.
  const std::string bytes = scene.document.ToBinary();
  const std::string part = path + "." + std::to_string(getpid()) + ".part";
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return std::string();
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    return std::string();
  }
  return path;
}

struct FbxEngine {
  FbxEngine() {
    QTV_Engine::SetProcessEndHandler([](int) {});
    QTV_RegisterModelLibrary();
    QTV_RegisterRenderLibrary();
    QTV_RegisterIOLibrary();
    engine = QTV_Engine::CreateInstance("Ternvale");
    QTV_VirtualMemory_Shutdown();
    objects = QTV_GetObjectManager();
  }
  ~FbxEngine() {
    if (objects) objects->RemoveAllObjects();
    QTV_Engine::DeleteInstance();
  }
  bool Import(const std::string& path) {
    objects->RemoveAllObjects();
    QTV_FbxExchange exchange;
    exchange.SetImportTextures(false);
    return exchange.ImportFile(path);
  }
  QTV_Engine* engine = nullptr;
  QTV_ObjectManager* objects = nullptr;
};

FbxEngine& Engine() {
  static FbxEngine engine;
  return engine;
}

void BM_FbxImport_VsAssimp(benchmark::State& state) {
  const std::string path = GridFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (path.empty()) {
    state.SkipWithError("the bench's FBX file could not be written");
    return;
  }
  FbxEngine& engine = Engine();
  if (!engine.objects) {
    state.SkipWithError("no engine");
    return;
  }
#if TERNVALE_HAS_ASSIMP
  bench::Pair pair(bench::Versus::kRef);
  double oursCpu = 0.0, refCpu = 0.0;
  for (auto _ : state)
    pair.Round(
        state,
        [&] {
          const double cpu = bench::ProcessCpuSeconds();
          benchmark::DoNotOptimize(engine.Import(path));
          oursCpu += bench::ProcessCpuSeconds() - cpu;
        },
        [&] {
          const double cpu = bench::ProcessCpuSeconds();
          Assimp::Importer importer;
          benchmark::DoNotOptimize(importer.ReadFile(path, 0));
          refCpu += bench::ProcessCpuSeconds() - cpu;
        });
  pair.ReportTimes(state, bench::Unit::kMs);
  pair.ReportRatio(state);
  const double rounds = static_cast<double>(state.iterations());
  if (rounds > 0.0) {
    state.counters["ours_cpu_ms"] = oursCpu / rounds * 1e3;
    state.counters["ref_cpu_ms"] = refCpu / rounds * 1e3;
    state.counters["cpu_vs_ref"] = refCpu > 0.0 ? oursCpu / refCpu : 0.0;
  }
#else
  for (auto _ : state) benchmark::DoNotOptimize(engine.Import(path));
#endif
  engine.objects->RemoveAllObjects();
}

// Every array of the document compressed and written: what writing the file
// cannot do without.
void CompressArrays(const QTV_FbxNode& node, FILE* out) {
  for (const QTV_FbxProperty& p : node.properties) {
    std::vector<double> values;
    if (!p.IsArray() || !p.GetDoubles(values)) continue;
    const size_t bytes = values.size() * (p.Type() == 'd' || p.Type() == 'l' ? 8 : 4);
    std::string packed(compressBound(static_cast<uLong>(bytes)), '\0');
    uLongf length = static_cast<uLongf>(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(values.data()),
              static_cast<uLong>(bytes), Z_DEFAULT_COMPRESSION);
    std::fwrite(packed.data(), 1, length, out);
  }
  for (const QTV_FbxNode& child : node.children) CompressArrays(child, out);
}

void BM_FbxWriteBack_VsZlib(benchmark::State& state) {
  const int shapes = static_cast<int>(state.range(1));
  const std::string path = GridFile(static_cast<int>(state.range(0)), shapes);
  if (path.empty()) {
    state.SkipWithError("the bench's FBX file could not be written");
    return;
  }
  FbxEngine& engine = Engine();
  if (!engine.objects || !engine.Import(path)) {
    state.SkipWithError("the file could not be imported");
    return;
  }
  QTV_Object* object = engine.objects->GetCurrentObject();
  QTV_Mesh* mesh = object->GetMesh();
  int changed = 0;
  for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty() && changed < shapes / 2;
       queue.pop_front()) {
    QTV_Morph* morph = queue;
    if (std::string(morph->GetName().c_str()).rfind("Shape", 0) != 0) continue;
    mesh->GetMorphContainer().BeginUsingMorph(morph);
    morph->GetVertex(changed)[0] += 0.01f;
    mesh->GetMorphContainer().EndUsingMorph(morph);
    ++changed;
  }
  const std::string out = bench::TempPath("bench_fbx_written.fbx");
  const std::string floor = bench::TempPath("bench_fbx_floor.bin");
  auto exportOnce = [&] {
    QTV_FbxExchange exchange;
    exchange.SetExportTextures(false);
    exchange.SetInjectIntoOriginalFile(true);
    return exchange.ExportToOriginalFile(out);
  };
  // The file once before the rounds: the floor compresses its arrays.
  QTV_FbxDocument written;
  std::string error;
  if (!exportOnce() || !written.Read(out, error)) {
    state.SkipWithError("the write-back failed");
    return;
  }
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state)
    pair.Round(
        state,
        [&] { benchmark::DoNotOptimize(exportOnce()); },
        [&] {
          FILE* f = std::fopen(floor.c_str(), "wb");
          CompressArrays(written.Root(), f);
          std::fclose(f);
        });
  pair.ReportTimes(state, bench::Unit::kMs);
  pair.ReportRatio(state);
  engine.objects->RemoveAllObjects();
  std::remove(out.c_str());
  std::remove(floor.c_str());
}

// Our child side of the first import (assimp's is bench_child.h's): the
// argument is the file's path; figure 0 is the import's own time in seconds,
// figure 1 the CPU time the process spent meanwhile.
bool FirstImportOurs(const std::string& path, double& value) {
  FbxEngine& engine = Engine();
  if (!engine.objects) return false;
  bool imported = false;
  double* figures = bench::ChildFigures();
  figures[0] = bench::TimeSecondsWithCpu([&] { imported = engine.Import(path); }, figures[1]);
  value = engine.objects->GetObjectCount();
  return imported;
}
const bool kFirstImportOursRegistered = bench::RegisterChildSide("fbx-first-import-ours", &FirstImportOurs);


void BM_FbxFirstImport_VsAssimp(benchmark::State& state) {
#if TERNVALE_HAS_ASSIMP
  const std::string path = GridFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (path.empty()) {
    state.SkipWithError("the bench's FBX file could not be written");
    return;
  }
  bench::Pair pair(bench::Versus::kRef);
  bench::ChildMemory memory;
  for (auto _ : state) {
    const bench::ChildReport ours = bench::RunChildSide("fbx-first-import-ours", path);
    const bench::ChildReport ref = bench::RunChildSide(bench::kAssimpReadFileSide, path);
    if (!ours.ok || !ref.ok) {
      state.SkipWithError(ours.ok ? "assimp's child import failed" : "our child import failed");
      return;
    }
    pair.AddOurs(ours.figures[0]);
    pair.AddOther(ref.figures[0]);
    memory.Add(ours, ref, ours.figures[1], ref.figures[1]);
    state.SetIterationTime(ours.figures[0]);
  }
  pair.ReportTimes(state, bench::Unit::kMs);
  memory.Report(state);
#else
  state.SkipWithError("built without assimp");
#endif
}

}  // namespace

BENCHMARK(BM_FbxFirstImport_VsAssimp)
    ->Args({300, 20})
    ->Args({1000, 150})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_FbxImport_VsAssimp)->Args({300, 20})->Args({1000, 150})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FbxWriteBack_VsZlib)->Args({300, 20})->Args({1000, 150})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
