// The DSF morph export: 100 flagged unions, each with one member on a grid
// object of 50 176 vertices (224 × 224) that moves every second vertex,
// written by QTV_IOManager::ExportDsfMorphs (one file per union: the header,
// the length test over every delta, the listed deltas through the JSON
// writers, each file through the safe writer) against a reference that
// writes the same lines with fprintf from flat copies of the same deltas.
// Both sides end each file the same way: flushed, synced and renamed over its
// target. The morphs stay in the paging store between files on our side, so
// one morph at a time is in memory.
//
// Counters: vs_ref (our time / the reference's; goal ≤ 1.3), ours_ms,
// ref_ms, both sides' bytes (equal when the lines are the same) and
// ours_peak_MB, the peak resident set over our runs above the scene's.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_grid.h"
#include "bench_support.h"
#include "engine/QTV_Engine.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "qtv_test_config_home.h"

namespace {

constexpr int kSide = 224;  // 50 176 vertices
constexpr int kUnions = 100;
constexpr const char* kFixedAsset = "/data/Bench/Grid/Grid.dsf#geometry";

// The engine with the object, morph and input/output managers; one grid
// object, current, recorded as a DAZ Studio figure, with kUnions unions.
struct DsfScene {
  DsfScene() : home("dsf_export_bench") {
    QTV_Engine::SetProcessEndHandler([](int) {});
    QTV_RegisterObjectManager();
    QTV_RegisterMorphManager();
    QTV_RegisterIOManager();
    engine = QTV_Engine::CreateInstance("Ternvale");
    if (!engine) return;
    objects = QTV_GetObjectManager();
    morphs = QTV_GetMorphManager();
    io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
    if (!objects || !morphs || !io) return;
    auto* object = new QTV_Object();
    mesh = bench::MakeQuadGrid(object, kSide);
    object->SetMesh(mesh);
    object->SetName("Grid");
    object->SetCustomPropertyString("fixedAsset/path", kFixedAsset);
    objects->GetObjectTree()->AddMember(object);
    mesh->UpdateOwnerIDs();
    objects->SetCurrentObject(object);
    morphs->ClearMorphs();
    QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
    const int32_t count = mesh->GetVertexCount();
    for (int u = 0; u < kUnions; ++u) {
      auto* morphUnion = new QTV_MorphUnion();
      char name[32];
      std::snprintf(name, sizeof name, "Morph %03d", u);
      morphUnion->SetName("%s", name);
      morphUnion->MinStrength = -1.0f;
      morphs->GetUnionTree()->AddMember(morphUnion);
      QTV_Morph* morph = morphs->GetUnionMorphOnMesh(mesh, morphUnion, true).Raw();
      if (!morph) return;
      container.BeginUsingMorph(morph);
      float* d = morph->GetDeltaMap().GetData();
      for (int32_t i = 0; i < count; i += 2) {
        d[3 * i] = 0.001f * static_cast<float>((i * (u + 3)) % 17);
        d[3 * i + 1] = -0.0005f * static_cast<float>((i + u) % 13 + 1);
        d[3 * i + 2] = 0.25f;
      }
      // The reference's flat copy of the same deltas.
      deltas.emplace_back(d, d + 3 * count);
      names.push_back(name);
      container.EndUsingMorph(morph);
    }
    io->SetDefaultExportProperties();
    content = bench::TempPath("dsf_export_bench");
    std::filesystem::create_directories(content);
    io->SetCustomPropertyString("export/DSF/contentPath", content.c_str());
  }
  ~DsfScene() {
    if (objects) objects->RemoveAllObjects();
    QTV_Engine::DeleteInstance();
    std::error_code ignored;
    if (!content.empty()) std::filesystem::remove_all(content, ignored);
  }
  bool Ready() const { return static_cast<int>(deltas.size()) == kUnions; }

  QTV_TestConfigHome home;
  QTV_Engine* engine = nullptr;
  QTV_ObjectManager* objects = nullptr;
  QTV_MorphManager* morphs = nullptr;
  QTV_IOManager* io = nullptr;
  QTV_Mesh* mesh = nullptr;
  std::vector<std::vector<float>> deltas;
  std::vector<std::string> names;
  std::string content;
};

// The reference: the same file, line by line through fprintf.
bool WriteReferenceFile(const std::string& path, const std::string& name, const std::vector<float>& deltas) {
  const std::string temporary = path + ".ref-tmp";
  FILE* f = std::fopen(temporary.c_str(), "w");
  if (!f) return false;
  const int32_t count = static_cast<int32_t>(deltas.size() / 3);
  std::vector<int32_t> listed;
  for (int32_t i = 0; i < count; ++i) {
    const float* d = &deltas[3 * static_cast<size_t>(i)];
    if (std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) > 1.1920929e-07f) listed.push_back(i);
  }
  const std::string file = path.substr(path.rfind('/') + 1);
  std::fprintf(f, "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"asset_info\" : {\n\t\t\"id\" : \"/%s\",\n", file.c_str());
  std::fprintf(f, "\t\t\"type\" : \"%s\",\n\t\t\"contributor\" : {\n", "modifier");
  std::fprintf(f, "\t\t\t\"author\" : \"%s\",\n\t\t\t\"email\" : \"%s\",\n\t\t\t\"website\" : \"%s\"\n\t\t},\n", "", "", "");
  std::fprintf(f, "\t\t\"revision\" : \"1.0\",\n\t\t\"modified\" : \"%s\"\n\t},\n", "2009-02-03T04:05:06Z");
  std::fprintf(f, "\t\"modifier_library\" : [\n\t\t{\n\t\t\t\"id\" : \"%s\",\n\t\t\t\"name\" : \"%s\",\n", name.c_str(),
               name.c_str());
  std::fprintf(f, "\t\t\t\"parent\" : \"%s\",\n\t\t\t\"presentation\" : {\n", kFixedAsset);
  std::fprintf(f, "\t\t\t\t\"type\" : \"%s\",\n\t\t\t\t\"label\" : \"%s\",\n", "Modifier/Shape", "");
  std::fprintf(f, "\t\t\t\t\"description\" : \"%s\",\n\t\t\t\t\"icon_large\" : \"%s\",\n", "", "");
  std::fprintf(f, "\t\t\t\t\"colors\" : [ [ 0.3529412, 0.3529412, 0.3529412 ], [ 1, 1, 1 ] ]\n\t\t\t},\n");
  std::fprintf(f, "\t\t\t\"channel\" : {\n\t\t\t\t\"id\" : \"%s\",\n\t\t\t\t\"type\" : \"%s\",\n", "value", "float");
  std::fprintf(f, "\t\t\t\t\"name\" : \"%s\",\n\t\t\t\t\"label\" : \"%s\",\n", "Value", name.c_str());
  std::fprintf(f, "\t\t\t\t\"auto_follow\" : %s,\n\t\t\t\t\"value\" : %s,\n", "false", "0");
  std::fprintf(f, "\t\t\t\t\"min\" : %s,\n\t\t\t\t\"max\" : %s,\n", "-1", "1");
  std::fprintf(f, "\t\t\t\t\"clamped\" : %s,\n\t\t\t\t\"display_as_percent\" : %s,\n", "true", "true");
  std::fprintf(f, "\t\t\t\t\"step_size\" : %s\n\t\t\t},\n", "0.01");
  std::fprintf(f, "\t\t\t\"group\" : \"%s\",\n\t\t\t\"morph\" : {\n", "/MyVendorName/MyProduct");
  std::fprintf(f, "\t\t\t\t\"vertex_count\" : %d,\n\t\t\t\t\"deltas\" : {\n", count);
  std::fprintf(f, "\t\t\t\t\t\"count\" : %d,\n\t\t\t\t\t\"values\" : [\n", static_cast<int>(listed.size()));
  for (size_t k = 0; k < listed.size(); ++k) {
    const float* d = &deltas[3 * static_cast<size_t>(listed[k])];
    std::fprintf(f, "\t\t\t\t\t\t[ %d, %f, %f, %f ]%s\n", listed[k], static_cast<double>(d[0]),
                 static_cast<double>(d[1]), static_cast<double>(d[2]), k + 1 < listed.size() ? "," : "");
  }
  std::fprintf(f, "\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t],\n\t\"scene\" : {\n\t\t\"modifiers\" : [\n\t\t\t{\n");
  std::fprintf(f, "\t\t\t\t\"id\" : \"%s-1\",\n\t\t\t\t\"url\" : \"#%s\"\n\t\t\t}\n\t\t]\n\t}\n}\n", name.c_str(),
               name.c_str());
  const bool ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  return std::fclose(f) == 0 && ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

long long FolderBytes(const std::string& folder) {
  long long bytes = 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
    if (entry.is_regular_file()) bytes += static_cast<long long>(entry.file_size());
  return bytes;
}

void BM_Export_Dsf100Unions50kVertices_VsFprintf(benchmark::State& state) {
  static DsfScene* scene = new DsfScene();  // kept for the process: the engine is made once
  if (!scene->Ready()) {
    state.SkipWithError("the scene could not be made");
    return;
  }
  const int64_t fixedTime = 1233633906;
  QTV_IOManager::SetDazClockForTests(&fixedTime);
  const std::string refFolder = bench::TempPath("dsf_export_bench_ref");
  std::filesystem::create_directories(refFolder);
  bench::Pair pair(bench::Versus::kRef);
  bool ok = true;
  const double baseMB = bench::ResidentMB();
  bench::ResetPeak();
  double oursPeakMB = 0.0;
  bench::AlternatingRounds(
      state, pair,
      [&] {
        ok = scene->io->ExportDsfMorphs() && ok;
        oursPeakMB = std::max(oursPeakMB, bench::PeakMB() - baseMB);
      },
      [&] {
        for (int u = 0; u < kUnions; ++u)
          ok = WriteReferenceFile(refFolder + "/" + scene->names[u] + ".dsf", scene->names[u], scene->deltas[u]) && ok;
      });
  QTV_IOManager::SetDazClockForTests(nullptr);
  if (!ok) state.SkipWithError("a side could not write its files");
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["ours_bytes"] = static_cast<double>(FolderBytes(scene->content));
  state.counters["ref_bytes"] = static_cast<double>(FolderBytes(refFolder));
  state.counters["ours_peak_MB"] = oursPeakMB;
  std::error_code ignored;
  std::filesystem::remove_all(refFolder, ignored);
}
BENCHMARK(BM_Export_Dsf100Unions50kVertices_VsFprintf)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
