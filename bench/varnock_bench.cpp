// The texture conversion's hot passes, each against a plain pass over the
// same texels on the same threads:
// - BM_VarnockFill: one 4096 x 4096 group filled in Color, Bump and Specular
//   from 4096 x 4096 source maps through a lookup, after 10 filter passes of
//   the lookup; the reference reads each lookup entry and samples the three
//   maps bilinearly (goal: vs_ref at most 1.5 for the fill).
// - BM_VarnockBleedLookup: bleeding a half-empty 4096 x 4096 lookup; the
//   reference scans the 65 x 65 window of every empty texel (goal: at most 1).
// - BM_VarnockBlurMask: the blur post-pass of a 2048 x 2048 map under a mask
//   covering a quarter; the reference sums the weighted 41 x 41 window of each
//   masked texel (goal: at most 1.2).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "engine/QTV_VarnockLookupKernels.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

constexpr int32_t kSide = 4096;
const char* const kChannels[] = {"Color", "Bump", "Specular"};

// A lookup whose entries wander a little around their own texel, all on polygon 0.
std::vector<QTV_LookupEntry> MakeLookup(int32_t side, bool halfEmpty) {
  std::vector<QTV_LookupEntry> table(static_cast<size_t>(side) * side);
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      QTV_LookupEntry& e = table[static_cast<size_t>(y) * side + x];
      const float jitter = 0.3f * std::sin(0.01f * static_cast<float>(x * 7 + y * 3));
      e = {(x + 0.5f + jitter) / side, (y + 0.5f - jitter) / side, 0};
      if (halfEmpty && ((x / 64 + y / 64) % 2 == 1)) e = QTV_LookupEntry();
    }
  return table;
}

struct FillScene {
  QTV_Mesh* mesh = nullptr;
  std::vector<QTV_MaterialMapSource*> sources, dests;
  std::vector<QTV_LookupEntry> lookup;
};

FillScene& TheFillScene() {
  static FillScene scene = [] {
    FillScene s;
    s.mesh = new QTV_Mesh();
    s.mesh->SetCounts(3, 3, 1);
    s.mesh->SetPolygonCornerCount(0, 3);
    for (int k = 0; k < 3; ++k) s.mesh->SetPolygonCornerVertex(0, k, k);
    s.mesh->AfterRawBuild();
    QTV_Material* material = s.mesh->GetMaterialAt(0);
    for (const char* channel : kChannels) {
      auto* map = new QTV_MaterialMapSource();
      map->SetDimensions(kSide, kSide, 3);
      uint8_t* p = map->GetPixels();
      for (size_t i = 0; i < static_cast<size_t>(kSide) * kSide * 3; ++i) p[i] = static_cast<uint8_t>(i * 13 + i / 4099);
      QTV_MaterialMapBinding* binding = s.mesh->CreateMapBinding(map);
      material->FindChannelByName(channel)->bindingID = static_cast<int32_t>(binding->GetID());
      s.sources.push_back(map);
      auto* dest = new QTV_MaterialMapSource();
      dest->SetDimensions(kSide, kSide, 3);
      s.dests.push_back(dest);
    }
    s.mesh->RefreshMapBindings();
    s.lookup = MakeLookup(kSide, false);
    return s;
  }();
  return scene;
}

struct PlainFill {
  const QTV_LookupEntry* lookup;
  const uint8_t* sources[3];
  uint8_t* dests[3];
};

int PlainFillRows(TThreadCruncherChunk* chunk) {
  auto* work = static_cast<PlainFill*>(chunk->data);
  for (int32_t y = chunk->first; y < chunk->end; ++y)
    for (int32_t x = 0; x < kSide; ++x) {
      const int64_t t = static_cast<int64_t>(y) * kSide + x;
      const QTV_LookupEntry& e = work->lookup[t];
      if (e.polygon < 0) continue;
      for (int m = 0; m < 3; ++m) {
        QTV_VarnockSourceImage image{work->sources[m], kSide, kSide, 3};
        QTV_SampleVarnockSource(work->dests[m] + t * 3, image, kSide * e.u, kSide * e.v);
      }
    }
  return 0;
}

struct FilterWork {
  const QTV_LookupEntry* input;
  QTV_LookupEntry* output;
};

int FilterRows(TThreadCruncherChunk* chunk) {
  auto* work = static_cast<FilterWork*>(chunk->data);
  QTV_FilterLookupRows(work->input, work->output, kSide, kSide, chunk->first, chunk->end);
  return 0;
}

void BM_VarnockFill(benchmark::State& state) {
  FillScene& scene = TheFillScene();
  QTV_VarnockTransferEngine engine;
  engine.sourceMesh = scene.mesh;
  MapGroupInfo group;
  group.width = group.height = kSide;
  std::vector<QTV_LookupEntry> second(scene.lookup.size());
  bench::Pair pair(bench::Versus::kRef);
  double filterSeconds = 0;
  for (auto _ : state) {
    // Ten filter passes of the loaded lookup, then the three maps.
    std::vector<QTV_LookupEntry> table = scene.lookup;
    filterSeconds += bench::TimeSeconds([&] {
      QTV_LookupEntry* in = table.data();
      QTV_LookupEntry* out = second.data();
      for (int pass = 0; pass < 10; ++pass) {
        FilterWork work{in, out};
        QTV_ThreadCrunch(kSide, &FilterRows, &work, "FilterRows", 90);
        std::swap(in, out);
      }
    });
    group.lookup = table.data();
    const double s = pair.TimeOurs([&] {
      for (int m = 0; m < 3; ++m) {
        QTV_DestMapInfo tile;
        tile.mapGroup = &group;
        tile.channel = kChannels[m];
        tile.mapSource = scene.dests[static_cast<size_t>(m)];
        engine.TransferVoxelsToDestViaSourceToDestMap(&tile);
      }
    });
    PlainFill plain{table.data(), {}, {}};
    for (int m = 0; m < 3; ++m) {
      plain.sources[m] = scene.sources[static_cast<size_t>(m)]->GetPixels();
      plain.dests[m] = scene.dests[static_cast<size_t>(m)]->GetPixels();
    }
    pair.TimeOther([&] { QTV_ThreadCrunch(kSide, &PlainFillRows, &plain, "PlainFillRows", 90); });
    group.lookup = nullptr;
    state.SetIterationTime(s);
  }
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["filter10_ms"] = 1000.0 * filterSeconds / static_cast<double>(state.iterations());
  state.counters["threads"] = QTV_CruncherStartupProcessors();
}

struct BleedWork {
  const QTV_LookupEntry* source;
  QTV_LookupEntry* output;
};

int BleedRows(TThreadCruncherChunk* chunk) {
  auto* work = static_cast<BleedWork*>(chunk->data);
  QTV_BleedLookupRows(work->source, work->output, kSide, kSide, chunk->first, chunk->end);
  return 0;
}

// The plain window scan of every empty texel, first nearest in row order.
int PlainBleedRows(TThreadCruncherChunk* chunk) {
  auto* work = static_cast<BleedWork*>(chunk->data);
  for (int32_t r = chunk->first; r < chunk->end; ++r)
    for (int32_t c = 0; c < kSide; ++c) {
      const int64_t at = static_cast<int64_t>(r) * kSide + c;
      if (work->source[at].polygon != -1) continue;
      float best = 1e30f;
      int64_t found = -1;
      for (int32_t y = std::max(r - 32, 0); y <= std::min(r + 32, kSide - 1); ++y)
        for (int32_t x = std::max(c - 32, 0); x <= std::min(c + 32, kSide - 1); ++x) {
          const int64_t i = static_cast<int64_t>(y) * kSide + x;
          if (work->source[i].polygon < 0) continue;
          const float d = static_cast<float>((r - y) * (r - y) + (c - x) * (c - x));
          if (d > 0.99f && d < best) best = d, found = i;
        }
      if (found >= 0) work->output[at] = work->source[found];
    }
  return 0;
}

void BM_VarnockBleedLookup(benchmark::State& state) {
  static const std::vector<QTV_LookupEntry> source = MakeLookup(kSide, true);
  std::vector<QTV_LookupEntry> ours = source, plain = source;
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state)
    pair.Round(
        state,
        [&] {
          BleedWork work{source.data(), ours.data()};
          QTV_ThreadCrunch(kSide, &BleedRows, &work, "BleedRows", 100);
        },
        [&] {
          BleedWork work{source.data(), plain.data()};
          QTV_ThreadCrunch(kSide, &PlainBleedRows, &work, "PlainBleedRows", 100);
        });
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["same"] = std::memcmp(ours.data(), plain.data(), ours.size() * sizeof(QTV_LookupEntry)) == 0;
}

// The plain weighted sum of the 41 x 41 window of each masked texel (no noise, no blend).
void PlainBlur(uint8_t* pixels, int32_t side, const uint8_t* mask, int R) {
  for (int32_t y = 0; y < side; ++y)
    for (int32_t x = 0; x < side; ++x) {
      if (!mask[static_cast<int64_t>(y) * side + x]) continue;
      int64_t sum[3] = {0, 0, 0}, weights = 0;
      for (int32_t wy = std::max(0, y - R); wy < std::min(side, y + R + 1); ++wy)
        for (int32_t wx = std::max(0, x - R); wx < std::min(side, x + R + 1); ++wx) {
          const int32_t dx = wx - x, dy = wy - y;
          const int32_t w = R - static_cast<int32_t>(std::sqrt(static_cast<float>(dx * dx + dy * dy)));
          const uint8_t* p = pixels + (static_cast<int64_t>(wy) * side + wx) * 3;
          sum[0] += w * p[0], sum[1] += w * p[1], sum[2] += w * p[2];
          weights += w;
        }
      if (!weights) continue;
      uint8_t* p = pixels + (static_cast<int64_t>(y) * side + x) * 3;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::min<int64_t>(255, std::max<int64_t>(0, sum[c] / weights)));
    }
}

void BM_VarnockBlurMask(benchmark::State& state) {
  constexpr int32_t side = 2048;
  std::vector<uint8_t> mask(static_cast<size_t>(side) * side, 0);
  for (int32_t y = 0; y < side / 2; ++y)
    for (int32_t x = 0; x < side / 2; ++x) mask[static_cast<size_t>(y) * side + x] = 200;
  std::vector<uint8_t> start(static_cast<size_t>(side) * side * 3);
  for (size_t i = 0; i < start.size(); ++i) start[i] = static_cast<uint8_t>(i * 29 + i / 6151);
  std::vector<uint8_t> ours, plain;
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    ours = start;
    plain = start;
    const double s = pair.TimeOurs([&] { QTV_BlurWithMaskPixels(ours.data(), 3, side, side, mask.data(), 20, 1, 7); });
    pair.TimeOther([&] { PlainBlur(plain.data(), side, mask.data(), 20); });
    state.SetIterationTime(s);
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}

}  // namespace

BENCHMARK(BM_VarnockFill)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VarnockBleedLookup)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VarnockBlurMask)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
