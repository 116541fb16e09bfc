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
// - BM_VarnockConversion_Spot: the whole conversion of a 4096 x 4096 set
//   (Color, Bump, Specular) of Spot from the test data, subdivided twice
//   (93,696 triangles), onto itself through the configuration's lookup
//   file, as the wizard's run does it after the two figures are loaded: the
//   engine's set-up and run in client mode, from reading the lookup file to
//   the three written PNG files (filter passes, fill, bleed and the safe
//   writes and the material preset included). The reference does the same work
//   plainly: reads the lookup file, samples the three maps bilinearly for
//   every texel the lookup names in a plain loop on the same threads, and
//   writes the three maps with the same PNG writer once each: the encode is
//   most of the work and no conversion can do without it, so the ratio shows
//   what the run adds to the floor of the written files. ours_ms, ref_ms,
//   vs_ref, png_MB (the three files).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "QTV_IOLibrary.h"
#include "QTV_ModelLibrary.h"
#include "QTV_RenderLibrary.h"
#include "bench_engine.h"
#include "bench_support.h"
#include "engine/QTV_Engine.h"
#include "files/QTV_VirtualMemory.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_MapManager.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "platform/QTV_OS.h"
#include "qtv_test_config_home.h"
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


// ---------------------------------------------------------------------------
// The whole conversion

constexpr int32_t kConversionSide = 4096;

// Spot's triangles with every triangle split in four at its edges' middles
// (positions and texture vertices alike), `levels` times, written as an OBJ
// file of the one material; answers its path.
std::string SubdividedSpot(int levels, const std::string& material) {
  const std::string path = bench::TempPath("bench_varnock_spot_" + material + ".obj");
  std::ifstream in(bench::DataFile("/models/spot/spot_triangulated.obj"));
  std::vector<std::array<double, 3>> points;
  std::vector<std::array<double, 2>> uvs;
  std::vector<std::array<int, 6>> faces;  // three position and three texture indexes, 0-based
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "v") {
      std::array<double, 3> p{};
      words >> p[0] >> p[1] >> p[2];
      points.push_back(p);
    } else if (kind == "vt") {
      std::array<double, 2> t{};
      words >> t[0] >> t[1];
      uvs.push_back(t);
    } else if (kind == "f") {
      std::array<int, 6> f{};
      for (int c = 0; c < 3; ++c) {
        std::string corner;
        words >> corner;
        f[c] = std::atoi(corner.c_str()) - 1;
        const size_t slash = corner.find('/');
        f[3 + c] = slash == std::string::npos ? 0 : std::atoi(corner.c_str() + slash + 1) - 1;
      }
      faces.push_back(f);
    }
  }
  for (int level = 0; level < levels; ++level) {
    std::map<std::pair<int, int>, int> pointMiddles, uvMiddles;
    auto middle = [](auto& list, auto& middles, int a, int b) {
      const std::pair<int, int> key(std::min(a, b), std::max(a, b));
      const auto found = middles.find(key);
      if (found != middles.end()) return found->second;
      auto m = list[static_cast<size_t>(a)];
      for (size_t k = 0; k < m.size(); ++k) m[k] = 0.5 * (m[k] + list[static_cast<size_t>(b)][k]);
      list.push_back(m);
      return middles[key] = static_cast<int>(list.size()) - 1;
    };
    std::vector<std::array<int, 6>> split;
    split.reserve(faces.size() * 4);
    for (const auto& f : faces) {
      int p[3], t[3];
      for (int c = 0; c < 3; ++c) {
        p[c] = middle(points, pointMiddles, f[c], f[(c + 1) % 3]);
        t[c] = middle(uvs, uvMiddles, f[3 + c], f[3 + (c + 1) % 3]);
      }
      split.push_back({f[0], p[0], p[2], f[3], t[0], t[2]});
      split.push_back({p[0], f[1], p[1], t[0], f[4], t[1]});
      split.push_back({p[2], p[1], f[2], t[2], t[1], f[5]});
      split.push_back({p[0], p[1], p[2], t[0], t[1], t[2]});
    }
    faces.swap(split);
  }
  FILE* out = std::fopen(path.c_str(), "w");
  std::fprintf(out, "usemtl %s\n", material.c_str());
  for (const auto& p : points) std::fprintf(out, "v %.7g %.7g %.7g\n", p[0], p[1], p[2]);
  for (const auto& t : uvs) std::fprintf(out, "vt %.7g %.7g\n", t[0], t[1]);
  for (const auto& f : faces)
    std::fprintf(out, "f %d/%d %d/%d %d/%d\n", f[0] + 1, f[3] + 1, f[1] + 1, f[4] + 1, f[2] + 1, f[5] + 1);
  std::fclose(out);
  return path;
}

// The lookup of a figure onto itself: every texel inside a triangle of the
// texture layout takes its own centre on that triangle, the rest none.
std::vector<QTV_LookupEntry> SelfLookup(QTV_Mesh* mesh, int32_t side) {
  std::vector<QTV_LookupEntry> table(static_cast<size_t>(side) * side);
  const float* uv = mesh->GetTextureVertices().GetData();
  for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
    if (mesh->GetPolygonCornerCount(p) != 3) continue;
    float x[3], y[3];
    for (int c = 0; c < 3; ++c) {
      const int32_t t = mesh->GetPolygonCornerTextureVertex(p, c);
      x[c] = uv[2 * t] * side;
      y[c] = uv[2 * t + 1] * side;
    }
    const float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0.0f) continue;
    const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(std::min({x[0], x[1], x[2]}))));
    const int32_t x1 = std::min(side - 1, static_cast<int32_t>(std::ceil(std::max({x[0], x[1], x[2]}))));
    const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(std::min({y[0], y[1], y[2]}))));
    const int32_t y1 = std::min(side - 1, static_cast<int32_t>(std::ceil(std::max({y[0], y[1], y[2]}))));
    for (int32_t ty = y0; ty <= y1; ++ty)
      for (int32_t tx = x0; tx <= x1; ++tx) {
        const float px = tx + 0.5f, py = ty + 0.5f;
        const float w0 = ((x[1] - px) * (y[2] - py) - (x[2] - px) * (y[1] - py)) / area;
        const float w1 = ((x[2] - px) * (y[0] - py) - (x[0] - px) * (y[2] - py)) / area;
        if (w0 < 0.0f || w1 < 0.0f || w0 + w1 > 1.0f) continue;
        table[static_cast<size_t>(ty) * side + tx] = {px / side, py / side, p};
      }
  }
  return table;
}

// The engine with the model, render and io libraries, the subdivided figure
// twice (source and destination), the source's 4096 x 4096 maps and the
// configuration folder with its rules and lookup file.
struct ConversionScene : bench::IOEngine {
  ConversionScene() : IOEngine("varnock_bench") {
    if (!engine) return;
    // A box the run shows is printed and answered: a bench has nobody to ask.
    QTV_OS::SetBoxHandler([](const QTV_String& text, const char*, long) -> long {
      std::fprintf(stderr, "box: %s\n", text.c_str());
      return static_cast<long>(QTV_Box::Ok);
    });
    QTV_MapManager* maps = QTV_GetMapManager();
    if (!io || !maps) return;
    // The figures are read as the wizard reads them (coordinates outside
    // 0..1 wrapped without a question). The source's material has a name of
    // its own: the configuration names the destination's.
    engine->SetCustomPropertyBool("autoWrapUVs", true, 0);
    const std::string sourceFile = SubdividedSpot(2, "SourceSkin"), destFile = SubdividedSpot(2, "Body");
    QTV_Object* sourceObject = io->ImportObjFile(sourceFile.c_str());
    QTV_Object* destObject = io->ImportObjFile(destFile.c_str());
    std::remove(sourceFile.c_str());
    std::remove(destFile.c_str());
    if (!sourceObject || !destObject) return;
    source = sourceObject->GetMesh();
    dest = destObject->GetMesh();
    if (!source || !dest || source->GetMaterialListCount() == 0 || dest->GetMaterialListCount() == 0) return;
    triangles = source->GetPolygonCount();
    for (const char* channel : kChannels) {
      QTV_MaterialMapSource* map = maps->CreateMapSource();
      if (!map) return;
      map->Initialize(kConversionSide, kConversionSide, nullptr);
      map->SetName("Spot %s.png", channel);
      uint8_t* p = map->GetPixels();
      // Painted-looking content: smooth gradients with a little grain.
      uint32_t grain = 977u + static_cast<uint32_t>(sourceMaps.size());
      for (size_t i = 0; i < static_cast<size_t>(kConversionSide) * kConversionSide * 3; ++i) {
        grain = grain * 1664525u + 1013904223u;
        const size_t texel = i / 3;
        p[i] = static_cast<uint8_t>((texel % kConversionSide) / 16 + (texel / kConversionSide) / 32 + (grain >> 29));
      }
      maps->AssignMapToMaterialChannel(source, map, source->GetMaterialAt(0), channel);
      sourceMaps.push_back(map);
    }
    source->RefreshMapBindings();
    folder = bench::TempPath("bench_varnock_conversion/");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "Config");
    configuration.folder = folder + "Config/";
    std::ofstream(configuration.folder + "DestMapGroups.txt")
        << "group Body " << kConversionSide << " " << kConversionSide << "\nmat "
        << dest->GetMaterialAt(0)->GetName().c_str() << "\n";
    lookupPath = configuration.folder + "_S2D_Body.raw";
    const std::vector<QTV_LookupEntry> table = SelfLookup(dest, kConversionSide);
    FILE* file = std::fopen(lookupPath.c_str(), "wb");
    if (!file) return;
    const bool written = std::fwrite(table.data(), sizeof(QTV_LookupEntry), table.size(), file) == table.size();
    if (std::fclose(file) != 0 || !written) return;
    ready = true;
  }
  ~ConversionScene() { std::filesystem::remove_all(folder); }

  // What the wizard's run does with the loaded figures: the engine set up
  // for the job and run; false when it wrote nothing or failed.
  bool Convert(const std::string& output) {
    QTV_VarnockTransferEngine run;
    run.clientMode = true;
    run.SetUp(&configuration, source, dest, output.c_str(), "", "png", 2);
    run.askBeforeOverwrite = false;
    // The job's names as the wizard passes them (the filter passes of the
    // enhanced filter run with them, at its default strength).
    // Each run's maps stay in the scene: a run of its own name makes its own.
    run.sourceName = "Spot" + std::to_string(++runs);
    run.textureFilesPath = "Spot/%SOURCE%_%GROUP%_%CHANNEL%";
    run.materialFilePath = "Spot/%SOURCE%";
    run.materialFormat = kVarnockDufPreset;
    run.Run();
    if (run.GetError() == 0 && !run.nothingConverted && !run.cancelled) return true;
    failure = "the conversion failed: error " + std::to_string(run.GetError()) +
              (run.nothingConverted ? ", nothing converted" : "") + (run.cancelled ? ", cancelled" : "");
    return false;
  }
  std::string failure;
  int runs = 0;

  QTV_Mesh* source = nullptr;
  QTV_Mesh* dest = nullptr;
  std::vector<QTV_MaterialMapSource*> sourceMaps;
  VarnockConfiguration configuration;
  std::string folder, lookupPath;
  int32_t triangles = 0;
  bool ready = false;
};

struct PlainConversion {
  const QTV_LookupEntry* lookup;
  const uint8_t* sources[3];
  uint8_t* dests[3];
};

int PlainConversionRows(TThreadCruncherChunk* chunk) {
  auto* work = static_cast<PlainConversion*>(chunk->data);
  for (int32_t y = chunk->first; y < chunk->end; ++y)
    for (int32_t x = 0; x < kConversionSide; ++x) {
      const int64_t t = static_cast<int64_t>(y) * kConversionSide + x;
      const QTV_LookupEntry& e = work->lookup[t];
      if (e.polygon < 0) continue;
      for (int m = 0; m < 3; ++m) {
        QTV_VarnockSourceImage image{work->sources[m], kConversionSide, kConversionSide, 3};
        QTV_SampleVarnockSource(work->dests[m] + t * 3, image, kConversionSide * e.u, kConversionSide * e.v);
      }
    }
  return 0;
}

double FolderMB(const std::string& folder) {
  double bytes = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    if (entry.is_regular_file()) bytes += static_cast<double>(entry.file_size());
  return bytes / (1024.0 * 1024.0);
}

void BM_VarnockConversion_Spot(benchmark::State& state) {
  static ConversionScene scene;
  if (!scene.ready) {
    state.SkipWithError("the conversion scene could not be made");
    return;
  }
  const std::string ours = scene.folder + "ours/", plain = scene.folder + "plain/";
  std::vector<QTV_MaterialMapSource*> plainMaps;
  for (int m = 0; m < 3; ++m) {
    auto* map = new QTV_MaterialMapSource();
    map->SetDimensions(kConversionSide, kConversionSide, 3);
    plainMaps.push_back(map);
  }
  std::filesystem::create_directories(plain);
  std::vector<QTV_LookupEntry> table(static_cast<size_t>(kConversionSide) * kConversionSide);
  bench::Pair pair(bench::Versus::kRef);
  bool ok = true;
  double pngMB = 0;
  for (auto _ : state) {
    // The wizard asks for an output folder that is there.
    std::filesystem::remove_all(ours);
    std::filesystem::create_directories(ours);
    const double s = pair.TimeOurs([&] { ok = scene.Convert(ours) && ok; });
    pngMB = FolderMB(ours);
    pair.TimeOther([&] {
      FILE* file = std::fopen(scene.lookupPath.c_str(), "rb");
      ok = file && std::fread(table.data(), sizeof(QTV_LookupEntry), table.size(), file) == table.size() && ok;
      if (file) std::fclose(file);
      PlainConversion work{table.data(), {}, {}};
      for (int m = 0; m < 3; ++m) {
        work.sources[m] = scene.sourceMaps[static_cast<size_t>(m)]->GetPixels();
        work.dests[m] = plainMaps[static_cast<size_t>(m)]->GetPixels();
      }
      QTV_ThreadCrunch(kConversionSide, &PlainConversionRows, &work, "PlainConversionRows", 90);
      for (int m = 0; m < 3; ++m)
        ok = plainMaps[static_cast<size_t>(m)]->SaveToFile((plain + kChannels[m] + ".png").c_str()) && ok;
    });
    state.SetIterationTime(s);
  }
  if (!ok) state.SkipWithError(scene.failure.empty() ? "the reference failed" : scene.failure.c_str());
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["png_MB"] = pngMB;
  state.counters["triangles"] = scene.triangles;
  state.counters["threads"] = QTV_CruncherStartupProcessors();
  for (QTV_MaterialMapSource* map : plainMaps) delete map;
}

}  // namespace

BENCHMARK(BM_VarnockFill)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VarnockBleedLookup)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VarnockBlurMask)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VarnockConversion_Spot)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
