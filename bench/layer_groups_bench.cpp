// The display groups' membership:
//  - GetDisplayGroupOfPolygon over 1M polygons with 64 display groups (61
//    user groups, a few polygons in several) against the floor of a plain
//    pass that reads every membership row once;
//  - "LayerFlags" save and load of those rows against zlib alone on the same
//    payload (level 1 compress, then inflate).
// Counters: ours_ms, floor_ms / ref_ms and vs_floor / vs_ref.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "layers/QTV_LayerManager.h"
#include "managers/QTV_IOManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "mesh/QTV_Mesh.h"
#include "object/QTV_TextBlock.h"

namespace {

// The benchmarks divide the flag container's byte count by this number, so each polygon owns
// exactly one row, 1,048,576 in all.
constexpr int kPolygons = 1 << 20;
constexpr int kGroups = 64;

// The layer manager is filled with groups first, since the flag rows need their column count, and
// then the mesh gets one row for each polygon.
struct Scene {
  Scene() : mesh(new QTV_Mesh(nullptr)) {
    while (layers.GetDisplayGroupCount() < kGroups) layers.AddNewDisplayGroup();
    layers.RebuildLayerLists();
    layers.GetDisplayGroupByIndex(10)->Lock();
    // The rows follow the mesh's polygon count.
    mesh->SetCounts(kPolygons + 3, 0, kPolygons);
    mesh->GetDisplayGroupFlags().Resize(kGroups, kPolygons);
    QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
    uint32_t seed = 12345;
    for (int p = 0; p < kPolygons; ++p) {
      flags.SetBit(p, 0);
      seed = seed * 1664525u + 1013904223u;
      // Every polygon has column 0 and one pseudo-random column from 3 to 63: with 64 groups the
      // remainder runs from 0 to 60, so a remainder of 60 sets column 63. Columns 1 and 2 stay
      // clear.
      flags.SetBit(p, 3 + static_cast<int>((seed >> 8) % (kGroups - 3)));
      // About one polygon in four gets a second draw. It may hit the column already set, and then
      // the polygon still has a single user group.
      if ((seed >> 20) % 4 == 0) flags.SetBit(p, 3 + static_cast<int>((seed >> 4) % (kGroups - 3)));
    }
  }
  QTV_LayerManager layers;
  std::unique_ptr<QTV_Mesh> mesh;
};

// Built on the first call, shared by both benchmarks and never deleted, so changes made to it by
// one benchmark are seen by the next.
Scene& TheScene() {
  static Scene* scene = new Scene;
  return *scene;
}

void BM_LayerGroups_GroupOfPolygon_VsRowPass(benchmark::State& state) {
  Scene& scene = TheScene();
  QTV_DisplayGroupFlagContainer& flags = scene.mesh->GetDisplayGroupFlags();
  char* data = nullptr;
  int bytes = 0;
  flags.GetData(&data, &bytes);
  // The volatile store makes the sums observable, which stops the compiler from dropping either
  // loop.
  volatile uintptr_t sink = 0;
  bench::Pair pair(bench::Versus::kFloor);
  bench::AlternatingRounds(
      state, pair,
      [&] {
        uintptr_t sum = 0;
        for (int p = 0; p < kPolygons; ++p)
          sum += reinterpret_cast<uintptr_t>(scene.layers.GetDisplayGroupOfPolygon(scene.mesh.get(), p));
        sink = sum;
      },
      [&] {
        // The floor: every row read once, its highest set column found.
        const int rowBytes = bytes / kPolygons;
        uintptr_t sum = 0;
        for (int p = 0; p < kPolygons; ++p) {
          // Widening p before the multiplication keeps the byte offset out of int arithmetic.
          const unsigned char* row = reinterpret_cast<const unsigned char*>(data) + static_cast<size_t>(p) * rowBytes;
          for (int b = rowBytes - 1; b >= 0; --b)
            if (row[b]) {
              // The scan runs from the last byte down, so the first non-zero byte holds the
              // highest column. Byte 2 with value 0x08 has 28 leading zeros in 32 bits, giving 2 *
              // 8 + 31 - 28 = 19. The non-zero test matters because __builtin_clz is undefined for
              // 0.
              sum += static_cast<uintptr_t>(b * 8 + 31 - __builtin_clz(row[b]));
              break;
            }
        }
        sink = sum;
      });
  pair.ReportTimes(state, bench::Unit::kMs);
}

void BM_LayerGroups_LayerFlagsSaveLoad_VsZlib(benchmark::State& state) {
  Scene& scene = TheScene();
  // The scene's layer manager is registered only for this benchmark; the last line of the function
  // takes the registration back.
  QTV_Managers::SetStandalone(QTV_Managers::eLayer, &scene.layers);
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  io.SetCustomPropertyInt("INPUT_DISPLAY_GROUP_COUNT", kGroups - 2, 0);
  io.SetCustomPropertyInt("INPUT_DISPLAY_GROUP_OFFSET", 0, 0);
  QTV_DisplayGroupFlagContainer& flags = scene.mesh->GetDisplayGroupFlags();
  char* data = nullptr;
  int bytes = 0;
  flags.GetData(&data, &bytes);
  // compressBound gives the worst-case packed size, so compress2 cannot run out of room even on
  // rows that do not shrink.
  std::vector<unsigned char> packed(compressBound(static_cast<uLong>(bytes)));
  std::vector<unsigned char> unpacked(static_cast<size_t>(bytes));
  // Loading goes into a second mesh of the same dimensions, which leaves the source rows unchanged
  // for the next round.
  std::unique_ptr<QTV_Mesh> target(new QTV_Mesh(nullptr));
  target->SetCounts(kPolygons + 3, 0, kPolygons);
  target->GetDisplayGroupFlags().Resize(kGroups, kPolygons);
  bench::Pair pair(bench::Versus::kRef);
  bench::AlternatingRounds(
      state, pair,
      [&] {
        FILE* file = std::tmpfile();
        scene.layers.SaveLayerFlags(file, scene.mesh.get());
        // A stream open for update needs a repositioning call between writing and reading, and the
        // load has to start at the beginning.
        std::rewind(file);
        char line[1000];
        // The block's opening line is consumed here, so the loader receives the stream just after
        // it.
        QTV_ReadTextBlockLine(file, line);
        scene.layers.LoadObjectLayerData(file, target.get());
        std::fclose(file);
      },
      [&] {
        // zlib reads this as the buffer's capacity and overwrites it with the packed length, so it
        // is set afresh in each round.
        uLongf size = static_cast<uLongf>(packed.size());
        compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(data), static_cast<uLong>(bytes), 1);
        uLongf out = static_cast<uLongf>(unpacked.size());
        uncompress(unpacked.data(), &out, packed.data(), size);
      });
  pair.ReportTimes(state, bench::Unit::kMs);
  QTV_Managers::SetStandalone(QTV_Managers::eLayer, nullptr);
}

}  // namespace

BENCHMARK(BM_LayerGroups_GroupOfPolygon_VsRowPass)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_LayerGroups_LayerFlagsSaveLoad_VsZlib)->Unit(benchmark::kMillisecond)->UseManualTime();
