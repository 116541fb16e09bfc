// The seam bleed of a 4096 x 4096 map whose coverage is Spot's UV layout, at
// outer distances 1 and 16 (inner 0) with a colour buffer and a value map, on
// all cruncher threads, against a plain read-write pass over the same bytes
// (every colour and value byte read and written once, on the same threads).
// Counters: ours_ms, ref_ms and vs_ref = bleed / pass (the goal is at most 3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "maps/QTV_MapBleed.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

constexpr int32_t kSide = 4096;

// Spot's UV layout rasterized at texel centres: 255 covered, 0 empty.
std::vector<uint8_t> SpotCoverage(int32_t side) {
  std::vector<uint8_t> coverage(static_cast<size_t>(side) * side, 0);
  const std::string path = std::string(TERNVALE_TESTDATA) + "/models/spot/spot_triangulated.obj";
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return coverage;
  std::vector<std::pair<float, float>> uvs;
  char line[512];
  while (std::fgets(line, sizeof line, file)) {
    float u, v;
    if (std::sscanf(line, "vt %f %f", &u, &v) == 2) {
      uvs.emplace_back(u * side, v * side);
      continue;
    }
    if (line[0] != 'f' || line[1] != ' ') continue;
    std::vector<int> corners;
    for (char* token = std::strtok(line + 2, " \t\r\n"); token; token = std::strtok(nullptr, " \t\r\n")) {
      const char* slash = std::strchr(token, '/');
      if (slash && slash[1] != '/') corners.push_back(std::atoi(slash + 1) - 1);
    }
    for (size_t k = 2; k < corners.size(); ++k) {
      const int idx[3] = {corners[0], corners[k - 1], corners[k]};
      bool ok = true;
      for (int i : idx) ok = ok && i >= 0 && i < static_cast<int>(uvs.size());
      if (!ok) continue;
      const auto [ax, ay] = uvs[idx[0]];
      const auto [bx, by] = uvs[idx[1]];
      const auto [cx, cy] = uvs[idx[2]];
      const float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
      if (area == 0.0f) continue;
      const int x0 = std::max(0, static_cast<int>(std::floor(std::min({ax, bx, cx}))));
      const int x1 = std::min(side - 1, static_cast<int>(std::ceil(std::max({ax, bx, cx}))));
      const int y0 = std::max(0, static_cast<int>(std::floor(std::min({ay, by, cy}))));
      const int y1 = std::min(side - 1, static_cast<int>(std::ceil(std::max({ay, by, cy}))));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const float px = x + 0.5f, py = y + 0.5f;
          const float e0 = ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) * area;
          const float e1 = ((cx - bx) * (py - by) - (cy - by) * (px - bx)) * area;
          const float e2 = ((ax - cx) * (py - cy) - (ay - cy) * (px - cx)) * area;
          if (e0 >= 0 && e1 >= 0 && e2 >= 0) coverage[static_cast<size_t>(y) * side + x] = 255;
        }
    }
  }
  std::fclose(file);
  return coverage;
}

struct Map {
  std::vector<uint8_t> overdraw, colour, value;
};

Map& TheMap() {
  static Map map = [] {
    Map m;
    m.overdraw = SpotCoverage(kSide);
    m.colour.resize(static_cast<size_t>(kSide) * kSide * 3);
    m.value.resize(static_cast<size_t>(kSide) * kSide);
    for (size_t i = 0; i < m.value.size(); ++i) {
      m.colour[i * 3] = static_cast<uint8_t>(i);
      m.colour[i * 3 + 1] = static_cast<uint8_t>(i >> 8);
      m.colour[i * 3 + 2] = static_cast<uint8_t>(i >> 16);
      m.value[i] = static_cast<uint8_t>(i * 7);
    }
    return m;
  }();
  return map;
}

// The reference: every colour and value byte of a chunk of rows read and written once.
int PlainPass(TThreadCruncherChunk* chunk) {
  Map& map = *static_cast<Map*>(chunk->data);
  const size_t row = static_cast<size_t>(kSide);
  uint8_t* colour = map.colour.data() + static_cast<size_t>(chunk->first) * row * 3;
  uint8_t* colourEnd = map.colour.data() + static_cast<size_t>(chunk->end) * row * 3;
  for (; colour < colourEnd; ++colour) *colour = static_cast<uint8_t>(*colour ^ 0x5a);
  uint8_t* value = map.value.data() + static_cast<size_t>(chunk->first) * row;
  uint8_t* valueEnd = map.value.data() + static_cast<size_t>(chunk->end) * row;
  for (; value < valueEnd; ++value) *value = static_cast<uint8_t>(*value ^ 0x5a);
  return 0;
}

void BM_MapBleed(benchmark::State& state) {
  Map& map = TheMap();
  const float outer = static_cast<float>(state.range(0));
  QTV_BleedJob job;
  job.overdraw = map.overdraw.data();
  job.colour = map.colour.data();
  job.value = map.value.data();
  job.width = job.height = kSide;
  job.innerDistance = 0.0f;
  job.outerDistance = outer;
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state)
    pair.Round(
        state, [&] { QTV_BleedMap(job); },
        [&] { QTV_ThreadCrunch(kSide, &PlainPass, &map, "PlainPass", 100); });
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["threads"] = QTV_CruncherStartupProcessors();
}

}  // namespace

BENCHMARK(BM_MapBleed)->Arg(1)->Arg(16)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
