// The layer composite of a map source: four Normal layers (strengths 1, 0.8,
// 0.6, 0.4, masks with soft edges) over a 4096 x 4096 map, composited
//  - over the full tile grid (every tile pending), and
//  - for one pending tile (64 x 64 pixels at this size: one run),
// on all cruncher threads (8 on the reference machine) against one thread, in
// alternation. Counters: threads_ms and single_ms per composite and
// speedup_threads = single-threaded time / threaded time.
//
// The blend types' compositors, each over the whole 4096 x 4096 map on one
// thread (layer colours and alphas varied over the map, a composite half
// covered), against the memory floor: one pass that reads the same layer
// colour and alpha and reads and writes the same composite bytes with no
// rule (vs_floor). Mode/<type> is one type; MixedModes lays eight layers of
// Darken, Lighten, Hue, Saturation, Shade, Multiply, Screen and Normal in
// turn against eight floor passes. HlsConversion/0 and /1 are the byte
// conversions alone over the composite, one way each.
//
// ModeThreaded/<type> and MixedModesThreaded are the same work on the path
// the program takes: rows dealt to all cruncher threads in runs of 16, the
// mixed layers laid row by row as the layer composite does, against the floor
// dealt the same way (each of the eight layers reading rows of its own).
#include <benchmark/benchmark.h>

#include <emmintrin.h>

#include <algorithm>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/QTV_Math.h"
#include "bench_support.h"
#include "maps/QTV_LayerBlendModes.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MaterialMapSource.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

constexpr int kSide = 4096;

// A source with its layer group and four painted layer copies.
struct LayeredMap {
  LayeredMap() : group(new QTV_MapLayerGroup()), source(new QTV_MaterialMapSource(false)) {
    source->SetLayerGroup(group.get());
    source->SetDimensions(kSide, kSide, 3);
    const float strengths[4] = {1.0f, 0.8f, 0.6f, 0.4f};
    for (int l = 0; l < 4; ++l) {
      auto* layer = new QTV_MapLayer();
      layer->OrderNumber = l;
      layer->Strength = strengths[l];
      group->AddMember(layer);
      QTV_MaterialMapSource* copy = source->GetLayerData(layer, true);
      uint8_t* pixels = copy->GetPixels();
      uint8_t* mask = copy->GetMaskPixels();
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
          const size_t i = static_cast<size_t>(y) * kSide + x;
          pixels[i * 3] = static_cast<uint8_t>(x + l * 40);
          pixels[i * 3 + 1] = static_cast<uint8_t>(y + l * 70);
          pixels[i * 3 + 2] = static_cast<uint8_t>((x ^ y) + l);
          mask[i] = static_cast<uint8_t>(l == 0 ? 255 : ((x + y * (l + 1)) >> 3));
        }
    }
  }
  ~LayeredMap() {
    source.reset();
    group.reset();
  }
  std::unique_ptr<QTV_MapLayerGroup> group;
  std::unique_ptr<QTV_MaterialMapSource> source;
};

LayeredMap& Map() {
  static LayeredMap* map = new LayeredMap;
  return *map;
}

void MakeOneTilePending(QTV_MaterialMapSource* source) {
  source->ResolveMapLayers(true, 100);  // nothing pending
  const float centre = (20.0f + 0.5f) / 64.0f;
  source->InvalidateTiles(centre, centre, centre, centre);
}

void BM_CompositeFullGrid(benchmark::State& state) {
  QTV_MaterialMapSource* source = Map().source.get();
  bench::Pair pair(bench::Versus::kSingleThread);
  for (auto _ : state) {
    source->ResetTileGrid();
    const double threaded = pair.TimeOurs([&] { source->ResolveMapLayers(false, 100); });
    source->ResetTileGrid();
    pair.TimeOther([&] { source->ResolveMapLayers(false, 1); });
    state.SetIterationTime(threaded);
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}

void BM_CompositeOneTile(benchmark::State& state) {
  QTV_MaterialMapSource* source = Map().source.get();
  bench::Pair pair(bench::Versus::kSingleThread);
  for (auto _ : state) {
    MakeOneTilePending(source);
    const double threaded = pair.TimeOurs([&] { source->ResolveMapLayers(false, 100); });
    MakeOneTilePending(source);
    pair.TimeOther([&] { source->ResolveMapLayers(false, 1); });
    state.SetIterationTime(threaded);
  }
  pair.ReportTimes(state, bench::Unit::kUs);
}

// The planes of one compositor call: a composite and a layer over the map.
struct BlendPlanes {
  BlendPlanes() {
    if (!QTV_DivideBy255Table || !QTV_ContrastTable) QTV_InitializeMathLookupTables();
    const size_t n = static_cast<size_t>(kSide) * kSide;
    layerColour.resize(n * 3);
    layerAlpha.resize(n);
    startColour.resize(n * 3);
    startAlpha.resize(n);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const size_t i = static_cast<size_t>(y) * kSide + x;
        layerColour[i * 3] = static_cast<uint8_t>(x * 7 + y);
        layerColour[i * 3 + 1] = static_cast<uint8_t>(y * 3 + (x >> 4));
        layerColour[i * 3 + 2] = static_cast<uint8_t>((x ^ y) * 5);
        layerAlpha[i] = static_cast<uint8_t>((x + y) & 1 ? 255 : (x * 3 + y) >> 4);
        const uint8_t a = static_cast<uint8_t>(x < kSide / 2 ? 255 : y >> 4);
        startAlpha[i] = a;
        for (int c = 0; c < 3; ++c)
          startColour[i * 3 + c] = static_cast<uint8_t>(((x * (c + 1) + y * (3 - c)) & 255) * a / 255);
      }
    colour = startColour;
    alpha = startAlpha;
  }
  void Reset() {
    std::copy(startColour.begin(), startColour.end(), colour.begin());
    std::copy(startAlpha.begin(), startAlpha.end(), alpha.begin());
  }
  void Blend(QTV_MapLayer* layer, int32_t type) { BlendRows(layer, type, 0, kSide); }
  void BlendRows(QTV_MapLayer* layer, int32_t type, int32_t y0, int32_t y1) {
    QTV_LayerBlendCompositor(type)(layer, colour.data(), alpha.data(), layerColour.data(), layerAlpha.data(), 0, y0,
                                   kSide, y1, kSide, kSide);
  }
  // Composite row y under layer row `from` (the rows of eight different layers).
  void BlendRow(QTV_MapLayer* layer, int32_t type, int32_t y, int32_t from) {
    const size_t row = static_cast<size_t>(y) * kSide, layerRow = static_cast<size_t>(from) * kSide;
    QTV_LayerBlendCompositor(type)(layer, colour.data() + row * 3, alpha.data() + row,
                                   layerColour.data() + layerRow * 3, layerAlpha.data() + layerRow, 0, 0, kSide, 1,
                                   kSide, 1);
  }
  // The floor: the same bytes read and written, no rule (the bytewise
  // maximum, sixteen bytes at a time).
  static void MaxBytes(uint8_t* d, const uint8_t* s, size_t n) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_max_epu8(a, b));
    }
    for (; i < n; ++i) d[i] = std::max(d[i], s[i]);
  }
  void Floor() { FloorRows(0, kSide); }
  void FloorRows(int32_t y0, int32_t y1) {
    const size_t start = static_cast<size_t>(y0) * kSide, n = static_cast<size_t>(y1 - y0) * kSide;
    MaxBytes(colour.data() + start * 3, layerColour.data() + start * 3, n * 3);
    MaxBytes(alpha.data() + start, layerAlpha.data() + start, n);
  }
  void FloorRow(int32_t y, int32_t from) {
    const size_t row = static_cast<size_t>(y) * kSide, layerRow = static_cast<size_t>(from) * kSide;
    MaxBytes(colour.data() + row * 3, layerColour.data() + layerRow * 3, kSide * 3);
    MaxBytes(alpha.data() + row, layerAlpha.data() + layerRow, kSide);
  }
  std::vector<uint8_t> layerColour, layerAlpha, startColour, startAlpha, colour, alpha;
};

BlendPlanes& Planes() {
  static BlendPlanes* planes = new BlendPlanes;
  return *planes;
}

void BM_CompositeMode(benchmark::State& state) {
  const int32_t type = static_cast<int32_t>(state.range(0));
  BlendPlanes& planes = Planes();
  QTV_MapLayer layer;
  layer.Strength = 0.8f;
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) {
    planes.Reset();
    const double ours = pair.TimeOurs([&] { planes.Blend(&layer, type); });
    planes.Reset();
    pair.TimeOther([&] { planes.Floor(); });
    state.SetIterationTime(ours);
  }
  state.SetLabel(QTV_LayerBlendTypeName(type));
  pair.ReportTimes(state, bench::Unit::kMs);
}

// The mixed runs' layers: Darken, Lighten, Hue, Saturation, Shade, Multiply,
// Screen, Normal.
constexpr int32_t kMixedTypes[8] = {2, 1, 14, 18, 29, 5, 7, 0};

void BM_CompositeMixedModes(benchmark::State& state) {
  const int32_t (&types)[8] = kMixedTypes;
  BlendPlanes& planes = Planes();
  QTV_MapLayer layer;
  layer.Strength = 0.8f;
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) {
    planes.Reset();
    const double ours = pair.TimeOurs([&] {
      for (int32_t type : types) planes.Blend(&layer, type);
    });
    planes.Reset();
    pair.TimeOther([&] {
      for (int k = 0; k < 8; ++k) planes.Floor();
    });
    state.SetIterationTime(ours);
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}

// Rows dealt to every cruncher thread in runs of 16.
template <class Body>
void OnAllThreads(Body&& body) {
  QTV_ThreadCrunchDealt(kSide, 16, "BenchComposite", body);
}

void BM_CompositeModeThreaded(benchmark::State& state) {
  const int32_t type = static_cast<int32_t>(state.range(0));
  BlendPlanes& planes = Planes();
  QTV_MapLayer layer;
  layer.Strength = 0.8f;
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) {
    planes.Reset();
    const double ours =
        pair.TimeOurs([&] { OnAllThreads([&](int32_t y0, int32_t y1) { planes.BlendRows(&layer, type, y0, y1); }); });
    planes.Reset();
    pair.TimeOther([&] { OnAllThreads([&](int32_t y0, int32_t y1) { planes.FloorRows(y0, y1); }); });
    state.SetIterationTime(ours);
  }
  state.SetLabel(QTV_LayerBlendTypeName(type));
  pair.ReportTimes(state, bench::Unit::kMs);
}

// What the hue, lightness and saturation types cannot do without: one byte
// conversion of every composite pixel, to hue, lightness and saturation (0)
// or back (1), in place on one thread, against the floor.
void BM_CompositeHlsConversion(benchmark::State& state) {
  const bool back = state.range(0) != 0;
  BlendPlanes& planes = Planes();
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) {
    planes.Reset();
    const double ours = pair.TimeOurs([&] {
      uint8_t* colour = planes.colour.data();
      for (int32_t y = 0; y < kSide; ++y, colour += kSide * 3) {
        if (back)
          QTV_HSLToRGBBytesRun(colour, colour, kSide);
        else
          QTV_RGBToHSLBytesRun(colour, colour, kSide);
      }
    });
    planes.Reset();
    pair.TimeOther([&] { planes.Floor(); });
    state.SetIterationTime(ours);
  }
  state.SetLabel(back ? "to RGB" : "to HLS");
  pair.ReportTimes(state, bench::Unit::kMs);
}

// Layer k's row for composite row y: eight layers of different bytes, as
// the composite reads them (one layer's rows laid over every row would stay
// in the cache from the first layer to the last).
int32_t LayerRow(int32_t y, int k) { return (y + k * (kSide / 8)) % kSide; }

void BM_CompositeMixedModesThreaded(benchmark::State& state) {
  const int32_t (&types)[8] = kMixedTypes;
  BlendPlanes& planes = Planes();
  QTV_MapLayer layer;
  layer.Strength = 0.8f;
  bench::Pair pair(bench::Versus::kFloor);
  for (auto _ : state) {
    planes.Reset();
    const double ours = pair.TimeOurs([&] {
      OnAllThreads([&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y)
          for (int k = 0; k < 8; ++k) planes.BlendRow(&layer, types[k], y, LayerRow(y, k));
      });
    });
    planes.Reset();
    pair.TimeOther([&] {
      OnAllThreads([&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y)
          for (int k = 0; k < 8; ++k) planes.FloorRow(y, LayerRow(y, k));
      });
    });
    state.SetIterationTime(ours);
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}

// Darken, Lighten, Hue, Saturation, Saturation Up, Shade, Color, Hue Up,
// Lightness, Saturation Down, Natural Contrast Up, Highlight, Multiply.
void CompositeModeTypes(benchmark::internal::Benchmark* bench) {
  for (const int type : {2, 1, 14, 18, 19, 29, 23, 15, 17, 20, 26, 28, 5}) bench->Arg(type);
}

}  // namespace

BENCHMARK(BM_CompositeMode)
    ->Apply(CompositeModeTypes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_CompositeHlsConversion)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CompositeMixedModes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CompositeModeThreaded)
    ->Apply(CompositeModeTypes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_CompositeMixedModesThreaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CompositeFullGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_CompositeOneTile)->UseManualTime()->Unit(benchmark::kMicrosecond);
