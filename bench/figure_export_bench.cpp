// The figure-host exports on large data.
//
//   Content package: ExportFigurioMaterials (material pose) of an object with
//     20 bound maps of 4096 x 4096, each saved below Runtime/Textures through
//     the safe writer, vs_ref against the toolkit's PNG save of the same 20
//     pictures (goal at most 1.1).
//   Character-file deformation summary: SummarizeMorphDeformations over 500
//     morphs of a 100k-vertex mesh whose deltas live in the paging store,
//     vs_ref against a plain pass over the same paged deltas (each morph paged
//     in, read, paged out; goal at most 1.2); peak_MB shows one morph at a
//     time in memory.
#include <benchmark/benchmark.h>
#include <wx/image.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "QTV_IOLibrary.h"
#include "QTV_ModelLibrary.h"
#include "QTV_RenderLibrary.h"
#include "bench_engine.h"
#include "bench_support.h"
#include "engine/QTV_Engine.h"
#include "graphics/QTV_ImageSaver.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "qtv_test_config_home.h"

namespace {

constexpr int kMaps = 20;
constexpr int kMapSide = 4096;
constexpr int kGridColumns = 400;  // 400 x 250: 100k vertices
constexpr int kGridRows = 250;
constexpr int kMorphs = 500;

struct ExportScene : bench::IOEngine {
  ExportScene() : IOEngine("figure_export_bench") {
    if (io) io->SetDefaultExportProperties();
    // Every later run overwrites the files of the first: always Yes.
    QTV_OS::SetBoxHandler([](const QTV_String&, const char*, long) -> long { return QTV_Box::Yes; });
  }

  // A grid of quads in the scene, current.
  QTV_Mesh* AddGrid() {
    auto* object = new QTV_Object();
    object->SetName("grid");
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    const int cells = (kGridColumns - 1) * (kGridRows - 1);
    mesh->SetCounts(kGridColumns * kGridRows, kGridColumns * kGridRows, cells);
    for (int y = 0; y < kGridRows; ++y)
      for (int x = 0; x < kGridColumns; ++x) {
        float* p = mesh->GetBasePositions()[y * kGridColumns + x];
        p[0] = static_cast<float>(x) * 0.01f;
        p[1] = static_cast<float>(y) * 0.01f;
        p[2] = 0.0f;
        float* t = mesh->GetTextureVertices()[y * kGridColumns + x];
        t[0] = static_cast<float>(x) / (kGridColumns - 1);
        t[1] = static_cast<float>(y) / (kGridRows - 1);
      }
    int polygon = 0;
    for (int y = 0; y + 1 < kGridRows; ++y)
      for (int x = 0; x + 1 < kGridColumns; ++x, ++polygon) {
        const int a = y * kGridColumns + x;
        const int corners[4] = {a, a + 1, a + kGridColumns + 1, a + kGridColumns};
        mesh->SetPolygonCornerCount(polygon, 4);
        for (int k = 0; k < 4; ++k) {
          mesh->SetPolygonCornerVertex(polygon, k, corners[k]);
          mesh->SetPolygonCornerTextureVertex(polygon, k, corners[k]);
        }
      }
    mesh->AfterRawBuild();
    objects->GetObjectTree()->AddMember(object);
    objects->SetCurrentObject(object);
    return mesh;
  }
};

// A picture with smooth runs and some detail, as painted skin maps are.
void FillMap(uint8_t* pixels, int index) {
  for (int y = 0; y < kMapSide; ++y) {
    uint8_t* row = pixels + static_cast<size_t>(y) * kMapSide * 3;
    for (int x = 0; x < kMapSide; ++x) {
      row[3 * x] = static_cast<uint8_t>((x >> 4) + index * 11);
      row[3 * x + 1] = static_cast<uint8_t>((y >> 4) ^ (x >> 6));
      row[3 * x + 2] = static_cast<uint8_t>(((x * 7 + y * 3) >> 3) & 0x3f);
    }
  }
}

void BM_FigurioPackage_20Maps_VsToolkitPng(benchmark::State& state) {
  ExportScene scene;
  if (!scene.Ready()) {
    state.SkipWithError("no engine");
    return;
  }
  QTV_Mesh* mesh = scene.AddGrid();
  QTV_Material* material = mesh->GetMaterialAt(0);
  QTV_MaterialChannel* channels[] = {material->Color, material->Bump, material->Transparency, material->Displacement,
                                     material->Specular, material->Glossy, material->Ambient};
  std::vector<QTV_MaterialMapSource*> maps;
  for (int m = 0; m < kMaps; ++m) {
    auto* source = new QTV_MaterialMapSource();
    source->SetName("map%02d.png", m);
    source->SetDimensions(kMapSide, kMapSide, 3);
    FillMap(source->GetPixels(), m);
    QTV_MaterialMapBinding* binding = mesh->CreateMapBinding(source);
    if (m < 7) channels[m]->bindingID = static_cast<int32_t>(binding->GetID());
    maps.push_back(source);
  }
  const std::string content = bench::TempPath("bench_figure_package");
  std::filesystem::create_directories(content);
  scene.io->SetCustomPropertyString("export/Mat/contentPath", content.c_str(), 0);
  const std::string reference = bench::TempPath("bench_figure_package_ref");
  std::filesystem::create_directories(reference);
  QTV_InitImageHandlers();

  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state)
    pair.Round(
        state, [&] { benchmark::DoNotOptimize(scene.io->ExportFigurioMaterials("", "", 1)); },
        [&] {
          for (int m = 0; m < kMaps; ++m) {
            // The toolkit's picture holds its rows top first: the same copy ours makes.
            wxImage image(kMapSide, kMapSide, false);
            const uint8_t* pixels = maps[m]->GetPixels();
            unsigned char* out = image.GetData();
            const size_t rowBytes = static_cast<size_t>(kMapSide) * 3;
            for (int y = 0; y < kMapSide; ++y)
              std::memcpy(out + static_cast<size_t>(y) * rowBytes, pixels + static_cast<size_t>(kMapSide - 1 - y) * rowBytes,
                          rowBytes);
            image.SetOption(wxIMAGE_OPTION_QUALITY, 100);
            char name[64];
            std::snprintf(name, sizeof name, "/map%02d.png", m);
            benchmark::DoNotOptimize(image.SaveFile(wxString::FromUTF8((reference + name).c_str()), wxBITMAP_TYPE_PNG));
          }
        });
  pair.ReportTimes(state, bench::Unit::kMs);
  std::filesystem::remove_all(content);
  std::filesystem::remove_all(reference);
}

void BM_CharacterFileDeformationSummary_VsPlainPass(benchmark::State& state) {
  ExportScene scene;
  if (!scene.Ready()) {
    state.SkipWithError("no engine");
    return;
  }
  QTV_Mesh* mesh = scene.AddGrid();
  QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
  // Zero deltas at strength 0: nothing is deformed, so both sides read every
  // delta, and every morph lives in the paging store between uses.
  container.SetCurrentMorph(nullptr);
  for (auto queue = container.GetMorphQueue(); !queue.empty(); queue.pop_front())
    static_cast<QTV_Morph*>(queue)->Strength = 0.0f;
  for (int m = 0; m < kMorphs; ++m) {
    QTV_Morph* morph = container.CreateMorph(container.GetMorphGroup());
    morph->Strength = 0.0f;
    container.BeginUsingMorph(morph);
    morph->MarkDeltasChanged();
    container.EndUsingMorph(morph);
  }
  bench::ReleaseFreeHeapPages();
  bench::ResetPeak();
  const double before = bench::ResidentMB();

  bench::Pair pair(bench::Versus::kRef);
  bench::AlternatingRounds(
      state, pair,
      [&] {
        bool strengths = false, deltas = false;
        QTV_IOManager::SummarizeMorphDeformations(mesh, strengths, deltas);
        benchmark::DoNotOptimize(deltas);
      },
      [&] {
        bool zero = true;
        for (auto queue = container.GetMorphQueue(); !queue.empty(); queue.pop_front()) {
          QTV_Morph* morph = queue;
          morph->PageIn("bench");
          const float* d = morph->GetPointerToExpandedArray();
          const size_t count = static_cast<size_t>(morph->GetVertexCount()) * 3;
          for (size_t i = 0; i < count; ++i) zero &= std::fabs(d[i]) <= 1.1920929e-07f;
          morph->PageOut("bench");
        }
        benchmark::DoNotOptimize(zero);
      });
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["peak_MB"] = bench::PeakMB();
  state.counters["peak_over_start_MB"] = bench::PeakMB() - before;
  state.counters["one_morph_MB"] = static_cast<double>(kGridColumns * kGridRows) * 12.0 / (1024.0 * 1024.0);
}

}  // namespace

BENCHMARK(BM_FigurioPackage_20Maps_VsToolkitPng)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CharacterFileDeformationSummary_VsPlainPass)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6);
