// Saving and loading a large project: four square maps and one grid mesh
// with many morphs (full size: four 4096 x 4096 maps, a 708 x 708 grid of
// 501,264 vertices with 300 morphs; a small size for a quick run; the
// user's scene, BM_ProjectOpen_UserScene: four 4096 x 4096 maps and a
// 1000 x 1000 grid of 1M vertices with 10 morphs, whose open is mostly the
// mesh's rebuild), written
// by the project save and read by the project load, against a reference
// doing the same payloads plainly: the save against zlib level 1 of the same
// arrays plus fwrite, the load against reading that file and inflating every
// array into a new buffer. Ours and the reference alternate, one each per
// iteration. The save also syncs its file before it renames it over the old
// one; that is part of our time.
// Counters: save_vs_ref and load_vs_ref (our time / the reference's; goals
// 1.2 and 1.3), their ours_ms and ref_ms, file_MB (the project file) and
// payload_MB (the arrays' raw size). The peak memory of a save, measured in a
// fresh process of its own (bench_child.h) from the scene built to the save
// done: save_peak_MB above the resident set before the save, and
// save_peak_vs_largest = that / the largest single array (goal 1.5).
// The paging store is shut down, so that morph deltas stay in memory on both
// sides. The Time column is our save plus our load.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_child.h"
#include "bench_engine.h"
#include "bench_support.h"
#include "engine/QTV_Engine.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "object/QTV_BinaryDataBlock.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"

namespace {

struct Size {
  int mapSide, gridSide, morphs;
};
constexpr Size kFull{4096, 708, 300};
constexpr Size kSmall{1024, 224, 30};

constexpr Size kUser{4096, 1000, 10};
Size SizeOf(int64_t index) { return index == 0 ? kFull : index == 2 ? kUser : kSmall; }

// One array a project holds: where it is and how many bytes.
struct Payload {
  const void* data;
  size_t bytes;
};

// A side x side grid of quads with texture coordinates.
QTV_Mesh* MakeGrid(QTV_Object* owner, int side) {
  auto* mesh = new QTV_Mesh(owner);
  mesh->SetCounts(side * side, side * side, (side - 1) * (side - 1));
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const int v = y * side + x;
      float* p = mesh->GetBasePositions()[v];
      p[0] = 0.01f * static_cast<float>(x);
      p[1] = 0.01f * static_cast<float>(y);
      p[2] = 0.001f * static_cast<float>((x * 7 + y * 13) % 97);
      float* t = mesh->GetTextureVertices()[v];
      t[0] = static_cast<float>(x) / static_cast<float>(side - 1);
      t[1] = static_cast<float>(y) / static_cast<float>(side - 1);
    }
  int polygon = 0;
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x, ++polygon) {
      const int corners[4] = {y * side + x, y * side + x + 1, (y + 1) * side + x + 1, (y + 1) * side + x};
      mesh->SetPolygonCornerCount(polygon, 4);
      for (int c = 0; c < 4; ++c) {
        mesh->SetPolygonCornerVertex(polygon, c, corners[c]);
        mesh->SetPolygonCornerTextureVertex(polygon, c, corners[c]);
      }
    }
  mesh->AfterRawBuild();
  return mesh;
}

// The engine with the model, render and io libraries and the scene of `size`.
struct ProjectScene : bench::IOEngine {
  explicit ProjectScene(Size size) : IOEngine("project_bench", bench::PagingStore::kShutDown) {
    if (!Ready()) return;
    QTV_MapManager* maps = QTV_GetMapManager();
    if (!maps) return;

    auto* object = new QTV_Object();
    QTV_Mesh* mesh = MakeGrid(object, size.gridSide);
    object->SetMesh(mesh);
    object->SetName("Grid");
    objects->GetObjectTree()->AddMember(object);
    mesh->UpdateOwnerIDs();
    QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
    const int vertices = size.gridSide * size.gridSide;
    for (int m = 0; m < size.morphs; ++m) {
      QTV_Morph* morph = container.CreateMorph(container.GetMorphGroup());
      if (!morph) return;
      morph->SetName("Morph %d", m);
      // Each morph moves a band of a tenth of the vertices, as sculpted
      // morphs move a region and leave the rest.
      float* d = morph->GetPointerToExpandedArray();
      const int first = (m * 7919) % vertices, count = vertices / 10;
      for (int k = 0; k < count; ++k) {
        const int v = (first + k) % vertices;
        d[3 * v + 2] = 0.0001f * static_cast<float>((k * (m + 3)) % 101);
      }
    }
    for (int n = 0; n < 4; ++n) {
      QTV_MaterialMapSource* map = maps->CreateMapSource();
      if (!map) return;
      map->Initialize(size.mapSide, size.mapSide, nullptr);
      map->SetName("Map %d.png", n);
      uint8_t* pixels = map->GetPixels();
      const size_t bytes = static_cast<size_t>(size.mapSide) * size.mapSide * 3;
      // Painted-looking content: smooth gradients with a little grain.
      uint32_t grain = 12345u + static_cast<uint32_t>(n);
      for (size_t i = 0; i < bytes; ++i) {
        grain = grain * 1664525u + 1013904223u;
        const size_t texel = i / 3;
        pixels[i] = static_cast<uint8_t>((texel % size.mapSide) / 16 + (texel / size.mapSide) / 32 + (grain >> 29));
      }
    }
    ready = true;
  }
  // The arrays of the scene now (a load replaces them).
  std::vector<Payload> Payloads() const {
    std::vector<Payload> out;
    for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
      QTV_Mesh* mesh = static_cast<QTV_Object*>(queue)->GetMesh();
      if (!mesh) continue;
      out.push_back({mesh->GetBasePositions().GetData(), static_cast<size_t>(mesh->GetVertexCount()) * 12});
      out.push_back({mesh->GetTextureVertices().GetData(), static_cast<size_t>(mesh->GetTextureVertexCount()) * 8});
      for (auto morphs = mesh->GetMorphQueue(); !morphs.empty(); morphs.pop_front()) {
        QTV_Morph* morph = morphs;
        // The load may have paged the deltas out: both sides start with them in memory.
        morph->PageIn("project bench");
        out.push_back({morph->GetPointerToExpandedArray(), static_cast<size_t>(morph->GetVertexCount()) * 12});
      }
    }
    QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
    QTV_TreeGroup::CollectMapSources(QTV_GetMapManager()->GetMapTree(), sources, false);
    for (; !sources.empty(); sources.pop_front()) {
      QTV_MaterialMapSource* map = sources;
      out.push_back({map->GetPixels(), static_cast<size_t>(map->GetWidth()) * map->GetHeight() * 3});
    }
    return out;
  }

  bool Save(const std::string& path) {
    io->SetNormalSaveFlags();
    return io->SaveProject_v2(path.c_str(), false);
  }

  bool ready = false;
};

// The reference save: each array compressed at zlib level 1 and written
// behind its two sizes.
bool WriteReference(const std::string& path, const std::vector<Payload>& payloads, std::vector<unsigned char>& buffer) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = true;
  for (const Payload& p : payloads) {
    uLongf packed = compressBound(static_cast<uLong>(p.bytes));
    if (buffer.size() < packed) buffer.resize(packed);
    ok = ok && compress2(buffer.data(), &packed, static_cast<const Bytef*>(p.data), static_cast<uLong>(p.bytes), 1) == Z_OK;
    const uint64_t sizes[2] = {p.bytes, packed};
    ok = ok && std::fwrite(sizes, sizeof(sizes), 1, file) == 1 && std::fwrite(buffer.data(), 1, packed, file) == packed;
  }
  return std::fclose(file) == 0 && ok;
}

// The reference load: every array read and inflated into a buffer of its own.
bool ReadReference(const std::string& path, std::vector<std::vector<unsigned char>>& arrays) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  arrays.clear();
  std::vector<unsigned char> packed;
  uint64_t sizes[2];
  bool ok = true;
  while (ok && std::fread(sizes, sizeof(sizes), 1, file) == 1) {
    packed.resize(sizes[1]);
    arrays.emplace_back(sizes[0]);
    uLongf raw = static_cast<uLongf>(sizes[0]);
    ok = std::fread(packed.data(), 1, sizes[1], file) == sizes[1] &&
         uncompress(arrays.back().data(), &raw, packed.data(), static_cast<uLong>(sizes[1])) == Z_OK && raw == sizes[0];
  }
  std::fclose(file);
  return ok && !arrays.empty();
}

double FileMB(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return 0;
  std::fseek(file, 0, SEEK_END);
  const double mb = static_cast<double>(std::ftell(file)) / (1024.0 * 1024.0);
  std::fclose(file);
  return mb;
}

void BM_ProjectSaveAndLoad_VsZlib(benchmark::State& state) {
  ProjectScene scene(SizeOf(state.range(0)));
  if (!scene.ready) {
    state.SkipWithError("the project scene could not be made");
    return;
  }
  const std::string ours = bench::TempPath("ternvale_project_bench.ternvale");
  const std::string reference = bench::TempPath("ternvale_project_bench.ref");
  bench::Pair save(bench::Versus::kRef, "save"), load(bench::Versus::kRef, "load");
  std::vector<unsigned char> buffer;
  std::vector<std::vector<unsigned char>> arrays;
  double payloadMB = 0;
  bool ok = true;
  for (auto _ : state) {
    const std::vector<Payload> payloads = scene.Payloads();
    payloadMB = 0;
    for (const Payload& p : payloads) payloadMB += static_cast<double>(p.bytes) / (1024.0 * 1024.0);
    double seconds = save.TimeOurs([&] { ok = scene.Save(ours) && ok; });
    save.TimeOther([&] { ok = WriteReference(reference, payloads, buffer) && ok; });
    // The scene is emptied untimed; the load makes it again.
    scene.engine->ResetScene();
    seconds += load.TimeOurs([&] { ok = scene.io->LoadProjectFromFile(ours.c_str()) && ok; });
    load.TimeOther([&] {
      ok = ReadReference(reference, arrays) && ok;
      arrays.clear();
    });
    state.SetIterationTime(seconds);
  }
  if (!ok) state.SkipWithError("a save or load failed");
  save.ReportTimes(state, bench::Unit::kMs);
  load.ReportTimes(state, bench::Unit::kMs);
  state.counters["file_MB"] = FileMB(ours);
  state.counters["payload_MB"] = payloadMB;
  std::remove(ours.c_str());
  std::remove(reference.c_str());
}
BENCHMARK(BM_ProjectSaveAndLoad_VsZlib)
    ->ArgName("small")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
// The user's scene (argument 2): load_vs_ref is the open's goal figure.
void BM_ProjectOpen_UserScene(benchmark::State& state) { BM_ProjectSaveAndLoad_VsZlib(state); }
BENCHMARK(BM_ProjectOpen_UserScene)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

// The largest single array of a scene of that size, in MB: a map, or the
// positions (a morph's deltas are as large).
double LargestPayloadMB(Size size) {
  const double map = static_cast<double>(size.mapSide) * size.mapSide * 3;
  const double positions = static_cast<double>(size.gridSide) * size.gridSide * 12;
  return std::max(map, positions) / (1024.0 * 1024.0);
}

// In a fresh process: the scene built, then one save; answers the peak of
// the resident set above its level before the save, in MB.
bool SaveOnce(const std::string& argument, double& value) {
  ProjectScene scene(SizeOf(std::atoi(argument.c_str())));
  if (!scene.ready) return false;
  const std::string path = bench::TempPath("ternvale_project_bench_peak.ternvale");
  bench::ResetPeak();
  const double before = bench::ResidentMB();
  const bool saved = scene.Save(path);
  value = bench::PeakMB() - before;
  std::remove(path.c_str());
  return saved;
}
const bool kSaveRegistered = bench::RegisterChildSide("project-save-peak", &SaveOnce);

void BM_ProjectSave_PeakMemory(benchmark::State& state) {
  bench::ChildReport report;
  for (auto _ : state) report = bench::RunChildSide("project-save-peak", std::to_string(state.range(0)));
  if (!report.ok) {
    state.SkipWithError("the save's child failed");
    return;
  }
  const double peak = report.value;
  const double largest = LargestPayloadMB(SizeOf(state.range(0)));
  state.counters["save_peak_MB"] = peak;
  state.counters["largest_payload_MB"] = largest;
  state.counters["save_peak_vs_largest"] = largest > 0 ? peak / largest : 0;
}
BENCHMARK(BM_ProjectSave_PeakMemory)->ArgName("small")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Saving the user's scene again and again, as the window's save does: the
// first save (against one-thread zlib level 1 of the same arrays plus fwrite
// in the same run), a save of the unchanged scene right after a save, and a
// save after one stroke on one map. Counters: ours_ms / ref_ms and vs_ref
// (wall), ours_cpu_ms / ref_cpu_ms (the process's CPU time over the same
// span, every thread counted), file_MB and ref_file_MB.
namespace save_rows {

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Wall and CPU seconds of `work`, added to the totals.
struct Timed {
  double wall = 0, cpu = 0;
  template <class Work>
  double Add(Work&& work) {
    const double c = ProcessCpuSeconds();
    const double s = bench::TimeSeconds(work);
    cpu += ProcessCpuSeconds() - c;
    wall += s;
    return s;
  }
};

// One stroke of round dabs across map 0, as the brush leaves it: 48 dabs of
// radius 24 texels along a slanted line, each a little darker at its centre.
void PaintStroke(int round) {
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  QTV_TreeGroup::CollectMapSources(QTV_GetMapManager()->GetMapTree(), sources, false);
  if (sources.empty()) return;
  QTV_MaterialMapSource* map = sources;
  uint8_t* pixels = map->GetPixels();
  const int width = map->GetWidth(), height = map->GetHeight();
  constexpr int kDabs = 48, kRadius = 24;
  for (int d = 0; d < kDabs; ++d) {
    const int cx = 900 + d * 14 + round % 7, cy = 1500 + d * 5;
    for (int y = std::max(0, cy - kRadius); y <= std::min(height - 1, cy + kRadius); ++y)
      for (int x = std::max(0, cx - kRadius); x <= std::min(width - 1, cx + kRadius); ++x) {
        const int r2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (r2 > kRadius * kRadius) continue;
        uint8_t* texel = pixels + (static_cast<size_t>(y) * width + x) * 3;
        for (int c = 0; c < 3; ++c) texel[c] = static_cast<uint8_t>(texel[c] * 7 / 8 + (round & 15));
      }
  }
  // The stroke's rectangle in map coordinates, as the brush reports it.
  const float corner[2] = {(900.0f - kRadius) / static_cast<float>(width),
                           (1500.0f - kRadius) / static_cast<float>(height)};
  const float opposite[2] = {(900.0f + kDabs * 14 + 7 + kRadius) / static_cast<float>(width),
                             (1500.0f + kDabs * 5 + kRadius) / static_cast<float>(height)};
  map->OnPartialMapChanged(corner, opposite);
}

enum class Kind { kFirst, kAgain, kAfterStroke };

void SaveRow(benchmark::State& state, Kind kind) {
  ProjectScene scene(kUser);
  if (!scene.ready) {
    state.SkipWithError("the project scene could not be made");
    return;
  }
  const std::string ours = bench::TempPath("ternvale_project_save_bench.ternvale");
  const std::string reference = bench::TempPath("ternvale_project_save_bench.ref");
  std::vector<unsigned char> buffer;
  Timed us, ref;
  bool ok = true;
  // The save that the second and the stroked ones follow.
  if (kind != Kind::kFirst) ok = scene.Save(ours);
  int round = 0;
  for (auto _ : state) {
    if (kind == Kind::kAfterStroke) PaintStroke(round++);
    // A first save has no earlier file to copy from, as in a new process.
    if (kind == Kind::kFirst) QTV_ReusedDataBlocks::Forget();
    const double seconds = us.Add([&] { ok = scene.Save(ours) && ok; });
    if (kind == Kind::kFirst) {
      const std::vector<Payload> payloads = scene.Payloads();
      ref.Add([&] { ok = WriteReference(reference, payloads, buffer) && ok; });
    }
    state.SetIterationTime(seconds);
  }
  if (!ok) state.SkipWithError("a save failed");
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = us.wall / n * 1e3;
  state.counters["ours_cpu_ms"] = us.cpu / n * 1e3;
  state.counters["file_MB"] = FileMB(ours);
  if (kind == Kind::kFirst) {
    state.counters["ref_ms"] = ref.wall / n * 1e3;
    state.counters["ref_cpu_ms"] = ref.cpu / n * 1e3;
    state.counters["vs_ref"] = ref.wall > 0 ? us.wall / ref.wall : 0;
    state.counters["ref_file_MB"] = FileMB(reference);
  }
  std::remove(ours.c_str());
  std::remove(reference.c_str());
}

void BM_ProjectSave_UserScene_First(benchmark::State& state) { SaveRow(state, Kind::kFirst); }
void BM_ProjectSave_UserScene_Again(benchmark::State& state) { SaveRow(state, Kind::kAgain); }
void BM_ProjectSave_UserScene_AfterStroke(benchmark::State& state) { SaveRow(state, Kind::kAfterStroke); }
BENCHMARK(BM_ProjectSave_UserScene_First)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ProjectSave_UserScene_Again)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ProjectSave_UserScene_AfterStroke)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace save_rows
