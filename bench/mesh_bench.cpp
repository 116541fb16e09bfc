// Building a mesh of about a million vertices through the count protocol,
// against a floor that writes the mesh's raw arrays: positions, texture
// vertices, polygon records and corner records (the bytes a mesh cannot do
// without) copied with memcpy into blocks of their own. Ours and the floor
// alternate, one each per iteration; the mesh is deleted outside the timing.
//
//   Cold: each side in a fresh process of its own (this executable started
//         again, bench::RunChildSide), as a user's first build of a loaded
//         mesh: nothing left by earlier benchmarks is there to reuse. The
//         child prepares its input untimed, then times the side: ours the
//         build (our allocator maps its large blocks as it always does), the
//         floor a memcpy of the raw arrays into fresh 4 KB pages (mapped
//         for the copy, with huge pages refused). First touch dominates here.
//   Warm: in this process; the heap keeps its pages, both sides write
//         memory they used before (the floor the same blocks every time).
//
//   CountProtocol: SetCounts, positions and texture vertices, every polygon
//                  through the builder interface.
//   FullBuild:     the same followed by AfterRawBuild (repair, vertex-polygon
//                  rows, open edges, normals, bounds, octree, container
//                  notifications; the neighbour rows, the edge table and the
//                  smooth copy of the normals are made when first asked for).
//
//   Rebuild_VsRebuildWithFitNotes: see the row.
//
// Counters: ours_ms, floor_ms and vs_floor = ours / floor (goal for the cold
// full build: <= 4); vertices; raw_MB, the bytes the floor writes; and, for
// the cold runs, mesh_MB, the resident memory the built mesh holds (measured
// in the child once the allocators gave back what they keep for later), and
// MB_per_Mvertex, that per million vertices (goal <= 250); ours_cpu_ms and
// floor_cpu_ms, the CPU time each child spent on its side (every thread,
// user and kernel); ours_peak_MB and floor_peak_MB, each child's peak
// resident set above its resident set before the side.
//
// Figures of FullBuild_Cold (medians; wall ms, CPU ms, MB per million
// vertices), load 7 to 12: all cores 172, 1182, 241; taskset -c 0-3 293,
// 925, 213 (fewer threads keep fewer blocks of their own).
// Later, the neighbour rows made when first asked for instead of by the
// rebuild (the rebuild works out the open edges alone), two alternating
// runs of three iterations each, means of wall ms, CPU ms, MB per million
// vertices and peak MB: all cores, load 6.5 to 6.9, 159, 436, 165, 179
// (before: 175, 504, 215, 239); taskset -c 0-3, load 7.0, 247, 402, 163,
// 178 (before: 297, 508, 222, 242).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/mman.h>

#include <string>

#include "base/QTV_Memory.h"
#include "bench_child.h"
#include "bench_support.h"
#include "mesh/QTV_Mesh.h"

namespace {

// A side x side grid of vertices on a gentle wave, with quads between them.
struct GridSource {
  explicit GridSource(int side) : side(side) {
    const int vertices = side * side;
    positions.resize(3 * static_cast<size_t>(vertices));
    uvs.resize(2 * static_cast<size_t>(vertices));
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const size_t v = static_cast<size_t>(y) * side + x;
        positions[3 * v] = static_cast<float>(x);
        positions[3 * v + 1] = static_cast<float>(y);
        positions[3 * v + 2] = static_cast<float>(((x * 7 + y * 13) % 17)) * 0.05f;
        uvs[2 * v] = static_cast<float>(x) / static_cast<float>(side - 1);
        uvs[2 * v + 1] = static_cast<float>(y) / static_cast<float>(side - 1);
      }
    for (int y = 0; y + 1 < side; ++y)
      for (int x = 0; x + 1 < side; ++x) {
        const int v = y * side + x;
        for (int c : {v, v + 1, v + side + 1, v + side}) corners.push_back(c);
      }
  }
  int VertexCount() const { return side * side; }
  int PolygonCount() const { return static_cast<int>(corners.size() / 4); }

  int side;
  std::vector<float> positions, uvs;
  std::vector<int32_t> corners;  // four per quad; the texture vertex equals the vertex
};

void FillThroughCountProtocol(QTV_Mesh* mesh, const GridSource& source) {
  const int vertices = source.VertexCount(), polygons = source.PolygonCount();
  mesh->SetCounts(vertices, vertices, polygons);
  std::memcpy(mesh->GetBasePositions().GetData(), source.positions.data(), source.positions.size() * sizeof(float));
  std::memcpy(mesh->GetTextureVertices().GetData(), source.uvs.data(), source.uvs.size() * sizeof(float));
  const int32_t* corner = source.corners.data();
  for (int p = 0; p < polygons; ++p, corner += 4) {
    mesh->SetPolygonCornerCount(p, 4);
    mesh->SetPolygonMaterial(p, 0);
    mesh->SetPolygonGroup(p, 0);
    for (int c = 0; c < 4; ++c) {
      mesh->SetPolygonCornerVertex(p, c, corner[c]);
      mesh->SetPolygonCornerTextureVertex(p, c, corner[c]);
    }
  }
}

// The mesh's raw arrays as it stores them, for the floor to copy.
struct RawArrays {
  explicit RawArrays(const GridSource& source) : positions(source.positions), uvs(source.uvs) {
    const int polygons = source.PolygonCount();
    records.resize(static_cast<size_t>(polygons));
    corners.resize(source.corners.size());
    for (int p = 0; p < polygons; ++p) {
      records[p].material = 0;
      records[p].group = 0;
      records[p].cornerCount = 4;
      for (int c = 0; c < 4; ++c) {
        const int32_t v = source.corners[4 * static_cast<size_t>(p) + c];
        corners[4 * static_cast<size_t>(p) + c] = QTV_PolygonCorner{v, v, -1};
      }
    }
  }
  size_t Bytes() const {
    return positions.size() * sizeof(float) + uvs.size() * sizeof(float) + records.size() * sizeof(QTV_Polygon) +
           corners.size() * sizeof(QTV_PolygonCorner);
  }
  std::vector<float> positions, uvs;
  std::vector<QTV_Polygon> records;
  std::vector<QTV_PolygonCorner> corners;
};

// The floor's target blocks: new ones for a cold round, the same ones warm.
class FloorTarget {
 public:
  explicit FloorTarget(const RawArrays& raw) : raw_(raw) {}
  ~FloorTarget() { Free(); }
  void Allocate() {
    Free();
    blocks_[0] = std::malloc(raw_.positions.size() * sizeof(float));
    blocks_[1] = std::malloc(raw_.uvs.size() * sizeof(float));
    blocks_[2] = std::malloc(raw_.records.size() * sizeof(QTV_Polygon));
    blocks_[3] = std::malloc(raw_.corners.size() * sizeof(QTV_PolygonCorner));
  }
  void Free() {
    for (void*& block : blocks_) {
      std::free(block);
      block = nullptr;
    }
  }
  bool Valid() const { return blocks_[0] && blocks_[1] && blocks_[2] && blocks_[3]; }
  void Copy() {
    std::memcpy(blocks_[0], raw_.positions.data(), raw_.positions.size() * sizeof(float));
    std::memcpy(blocks_[1], raw_.uvs.data(), raw_.uvs.size() * sizeof(float));
    std::memcpy(blocks_[2], raw_.records.data(), raw_.records.size() * sizeof(QTV_Polygon));
    std::memcpy(blocks_[3], raw_.corners.data(), raw_.corners.size() * sizeof(QTV_PolygonCorner));
    benchmark::DoNotOptimize(blocks_[3]);
  }

 private:
  const RawArrays& raw_;
  void* blocks_[4] = {nullptr, nullptr, nullptr, nullptr};
};

// ---- The cold sides, each run in a fresh child process ----
// Argument: "<side>:<rebuild 0 or 1>". Figures: 0 the side's time in ms,
// 1 the megabytes it holds at the end (resident, after the allocators gave
// back what they keep), 2 the raw arrays' megabytes, 3 the CPU time in ms
// the process spent on the side, 4 its peak resident megabytes during the
// side above those before it.

bool ParseArgument(const std::string& argument, int& side, bool& rebuild) {
  side = std::atoi(argument.c_str());
  const size_t colon = argument.find(':');
  rebuild = colon != std::string::npos && argument[colon + 1] == '1';
  return side > 1;
}

bool BuildInChild(const std::string& argument, double& polygons) {
  int side = 0;
  bool rebuild = false;
  if (!ParseArgument(argument, side, rebuild)) return false;
  const GridSource source(side);
  double* figures = bench::ChildFigures();
  const double before = bench::ResidentMB();
  QTV_Mesh* mesh = nullptr;  // left to the process's end
  bench::ResetPeak();
  double cpu = 0.0;
  figures[0] = bench::TimeSecondsWithCpu(
                   [&] {
                     mesh = new QTV_Mesh();
                     FillThroughCountProtocol(mesh, source);
                     if (rebuild) mesh->AfterRawBuild();
                     benchmark::DoNotOptimize(mesh->GetPolygon(0)->corners);
                   },
                   cpu) *
               1e3;
  figures[3] = cpu * 1e3;
  figures[4] = bench::PeakMB() - before;
  QTV_ReleaseKeptMemory();
  malloc_trim(0);
  figures[1] = bench::ResidentMB() - before;
  polygons = mesh->GetPolygonCount();
  return polygons == source.PolygonCount();
}
const bool kBuildRegistered = bench::RegisterChildSide("mesh-build", &BuildInChild);

// A block of fresh 4 KB pages: mapped for it, huge pages refused.
void* FreshSmallPages(size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  madvise(block, bytes, MADV_NOHUGEPAGE);
  return block;
}

bool FloorInChild(const std::string& argument, double& bytes) {
  int side = 0;
  bool rebuild = false;
  if (!ParseArgument(argument, side, rebuild)) return false;
  const GridSource source(side);
  const RawArrays raw(source);
  const std::pair<const void*, size_t> arrays[] = {
      {raw.positions.data(), raw.positions.size() * sizeof(float)},
      {raw.uvs.data(), raw.uvs.size() * sizeof(float)},
      {raw.records.data(), raw.records.size() * sizeof(QTV_Polygon)},
      {raw.corners.data(), raw.corners.size() * sizeof(QTV_PolygonCorner)}};
  double* figures = bench::ChildFigures();
  const double before = bench::ResidentMB();
  bool ok = true;
  bench::ResetPeak();
  double cpu = 0.0;
  figures[0] = bench::TimeSecondsWithCpu(
                   [&] {
                     for (const auto& [data, size] : arrays) {
                       void* block = FreshSmallPages(size);  // left to the process's end
                       if (!block) {
                         ok = false;
                         continue;
                       }
                       std::memcpy(block, data, size);
                       benchmark::DoNotOptimize(block);
                     }
                   },
                   cpu) *
               1e3;
  figures[3] = cpu * 1e3;
  figures[4] = bench::PeakMB() - before;
  figures[1] = bench::ResidentMB() - before;
  figures[2] = static_cast<double>(raw.Bytes()) / (1024.0 * 1024.0);
  bytes = static_cast<double>(raw.Bytes());
  return ok;
}
const bool kFloorRegistered = bench::RegisterChildSide("mesh-floor", &FloorInChild);

void RunColdBuild(benchmark::State& state, bool rebuild) {
  const int side = static_cast<int>(state.range(0));
  const std::string argument = std::to_string(side) + (rebuild ? ":1" : ":0");
  bench::Pair pair(bench::Versus::kFloor);
  double meshMB = 0, rawMB = 0, oursCpu = 0, floorCpu = 0, oursPeak = 0, floorPeak = 0;
  for (auto _ : state) {
    const bench::ChildReport ours = bench::RunChildSide("mesh-build", argument);
    const bench::ChildReport floor = bench::RunChildSide("mesh-floor", argument);
    if (!ours.ok || !floor.ok) {
      state.SkipWithError(!ours.ok ? "our build failed in its child" : "the floor failed in its child");
      return;
    }
    pair.AddOurs(ours.figures[0] * 1e-3);
    pair.AddOther(floor.figures[0] * 1e-3);
    state.SetIterationTime(ours.figures[0] * 1e-3);
    meshMB = ours.figures[1];
    rawMB = floor.figures[2];
    oursCpu += ours.figures[3];
    floorCpu += floor.figures[3];
    oursPeak += ours.figures[4];
    floorPeak += floor.figures[4];
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0) {
    state.counters["ours_cpu_ms"] = oursCpu / n;
    state.counters["floor_cpu_ms"] = floorCpu / n;
    state.counters["ours_peak_MB"] = oursPeak / n;
    state.counters["floor_peak_MB"] = floorPeak / n;
  }
  const double vertices = static_cast<double>(side) * side;
  state.counters["vertices"] = vertices;
  state.counters["raw_MB"] = rawMB;
  state.counters["mesh_MB"] = meshMB;
  state.counters["MB_per_Mvertex"] = meshMB * 1e6 / vertices;
  pair.ReportTimes(state, bench::Unit::kMs);
}

void RunBuild(benchmark::State& state, bool rebuild, bool cold) {
  if (cold) {
    RunColdBuild(state, rebuild);
    return;
  }
  const GridSource source(static_cast<int>(state.range(0)));
  const RawArrays raw(source);
  FloorTarget floor(raw);
  floor.Allocate();
  if (!floor.Valid()) {
    state.SkipWithError("no memory for the floor's blocks");
    return;
  }
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) {
    QTV_Mesh* mesh = nullptr;
    const double ours = pair.TimeOurs([&] {
      mesh = new QTV_Mesh();
      FillThroughCountProtocol(mesh, source);
      if (rebuild) mesh->AfterRawBuild();
      benchmark::DoNotOptimize(mesh->GetPolygon(0)->corners);
    });
    state.SetIterationTime(ours);
    delete mesh;
    pair.TimeOther([&] { floor.Copy(); });
  }
  state.counters["vertices"] = source.VertexCount();
  state.counters["raw_MB"] = static_cast<double>(raw.Bytes()) / (1024.0 * 1024.0);
  pair.ReportTimes(state, bench::Unit::kMs);
}

void BM_Mesh_CountProtocol_Cold_VsWriteFloor(benchmark::State& state) { RunBuild(state, false, true); }
void BM_Mesh_CountProtocol_Warm_VsWriteFloor(benchmark::State& state) { RunBuild(state, false, false); }
void BM_Mesh_FullBuild_Cold_VsWriteFloor(benchmark::State& state) { RunBuild(state, true, true); }
void BM_Mesh_FullBuild_Warm_VsWriteFloor(benchmark::State& state) { RunBuild(state, true, false); }

// The rebuild of a built mesh (AfterRawBuild) as an import makes it (ours)
// against the same rebuild inside the project read's note scope (ref),
// which also fingerprints the positions, normals, hides and counts the
// normals and the octree were made from: vs_ref = ours / ref; notes_ms the
// difference, the pass a rebuild outside a project read leaves out.
void BM_Mesh_Rebuild_VsRebuildWithFitNotes(benchmark::State& state) {
  const GridSource source(static_cast<int>(state.range(0)));
  QTV_Mesh* mesh = new QTV_Mesh();
  FillThroughCountProtocol(mesh, source);
  mesh->AfterRawBuild();
  bench::Pair pair(bench::Versus::kRef);
  bench::AlternatingRounds(
      state, pair, [&] { mesh->AfterRawBuild(); },
      [&] {
        QTV_Mesh::FitNoteScope notes;
        mesh->AfterRawBuild();
      });
  const double rounds = static_cast<double>(state.iterations());
  if (rounds > 0.0) state.counters["notes_ms"] = 1e3 * (pair.OtherSeconds() - pair.OursSeconds()) / rounds;
  state.counters["vertices"] = source.VertexCount();
  pair.ReportTimes(state, bench::Unit::kMs);
  delete mesh;
}

// 1000 x 1000 = one million vertices, 998001 quads.
BENCHMARK(BM_Mesh_CountProtocol_Cold_VsWriteFloor)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_Mesh_CountProtocol_Warm_VsWriteFloor)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Mesh_FullBuild_Cold_VsWriteFloor)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_Mesh_FullBuild_Warm_VsWriteFloor)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Mesh_Rebuild_VsRebuildWithFitNotes)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(8)->UseManualTime();

}  // namespace
