// Figure import: a synthetic figure of 80 body parts (a quad grid of about
// 100k vertices, one polygon group a band) with 300 morphs, each over 16 of
// the parts (about 5 M "d" lines), and morphs written back into it.
//
//   Character-file import with morphs: LoadCR2File (geometry, then every
//     targetGeom read line by line and paged out) vs_ref against LoadObjFile
//     of the geometry plus fgets and strtof of every line of the character
//     file (goal at most 1.5); peak_MB shows the morphs do not stay in memory.
//   Injection: InjectMorphsIntoCR2File of `range(0)` morphs vs_ref against
//     reading the character file and fprintf of the same delta lines (goal at
//     most 1.5).
//   Images as maps: ImportImageMap of 20 RGBA 4096 x 4096 PNG files dropped
//     together vs_ref against the toolkit's load of each file alone (goal at
//     most 1.2).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/image.h>

#include "QTV_IOLibrary.h"
#include "QTV_ModelLibrary.h"
#include "QTV_RenderLibrary.h"
#include "bench_engine.h"
#include "bench_support.h"
#include "engine/QTV_Engine.h"
#include "files/QTV_VirtualMemory.h"
#include "formats/QTV_ObjReader.h"
#include "graphics/QTV_ImageSaver.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "qtv_test_config_home.h"

namespace {

constexpr int kColumns = 400;  // grid vertices a row
constexpr int kRows = 250;     // 100k vertices
constexpr int kParts = 80;     // bands of rows, one group each
constexpr int kMorphs = 300;
constexpr int kPartsPerMorph = 16;

int PartOfRow(int row) { return row * kParts / kRows; }

// The geometry and the character file; answers the character file's path.
const std::string& FigureFiles() {
  static std::string cr2;
  if (!cr2.empty()) return cr2;
  const std::string obj = bench::TempPath("bench_figure_import.obj");
  FILE* f = std::fopen(obj.c_str(), "w");
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) std::fprintf(f, "v %d %d 0\n", c, r);
  int part = -1;
  for (int r = 0; r + 1 < kRows; ++r) {
    if (PartOfRow(r) != part) std::fprintf(f, "g part%d\n", part = PartOfRow(r));
    for (int c = 0; c + 1 < kColumns; ++c) {
      const int a = r * kColumns + c + 1;
      std::fprintf(f, "f %d %d %d %d\n", a, a + 1, a + kColumns + 1, a + kColumns);
    }
  }
  std::fclose(f);
  // A part's group holds its rows and the row above its last (its faces' corners).
  auto partVertices = [](int p) {
    int first = -1, last = -1;
    for (int r = 0; r + 1 < kRows; ++r)
      if (PartOfRow(r) == p) {
        if (first < 0) first = r;
        last = r + 1;
      }
    return (last - first + 1) * kColumns;
  };
  cr2 = bench::TempPath("bench_figure_import.cr2");
  f = std::fopen(cr2.c_str(), "w");
  std::fputs("{\nversion\n\t{\n\tnumber 4.01\n\t}\nfigureResFile bench_figure_import.obj\n", f);
  for (int p = 0; p < kParts; ++p) {
    std::fprintf(f, "actor part%d:1\n\t{\n\tchannels\n\t\t{\n", p);
    const int count = partVertices(p);
    for (int m = 0; m < kMorphs; ++m) {
      if ((m + p) % (kParts / kPartsPerMorph) != 0) continue;
      std::fprintf(f,
                   "\t\ttargetGeom Morph%d\n\t\t\t{\n\t\t\tname Morph%d\n\t\t\tvalueOpDeltaAdd\n\t\t\t\tFigure 1\n"
                   "\t\t\t\tBODY:1\n\t\t\t\tMorph%d\n\t\t\tdeltaAddDelta 1.0\n\t\t\tindexes %d\n\t\t\tnumbDeltas %d\n"
                   "\t\t\tdeltas\n\t\t\t\t{\n",
                   m, m, m, count, count);
      for (int i = 0; i < count; ++i)
        std::fprintf(f, "\t\t\t\td %d 0.00%d -0.002 0.0005\n", i, (i + m) % 10);
      std::fputs("\t\t\t\t}\n\t\t\t}\n", f);
    }
    std::fputs("\t\t}\n\t}\n", f);
  }
  std::fputs("figure\n\t{\n\tname Figure 1\n\troot BODY:1\n\t}\n}\n", f);
  std::fclose(f);
  return cr2;
}

// The reference's reading of the character file: every line, its numbers.
double ReadLinesWithStrtof(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "r");
  char line[1000];
  double sum = 0.0;
  while (std::fgets(line, sizeof line, f)) {
    const char* at = line;
    while (*at == ' ' || *at == '\t') ++at;
    if (at[0] != 'd' || at[1] != ' ') continue;
    char* end = nullptr;
    std::strtol(at + 2, &end, 10);
    for (int a = 0; a < 3; ++a) sum += std::strtof(end, &end);
  }
  std::fclose(f);
  return sum;
}

struct FigureScene : bench::IOEngine {
  FigureScene() : IOEngine("figure_import_bench") {
    if (io) {
      io->ImportMorphs = true;
      io->ImportMaps = false;
    }
  }
};

void BM_FigureImportWithMorphs_VsRef(benchmark::State& state) {
  const std::string& path = FigureFiles();
  const std::string obj = bench::TempPath("bench_figure_import.obj");
  FigureScene scene;
  if (!scene.Ready()) {
    state.SkipWithError("no engine");
    return;
  }
  bench::ResetPeak();
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state)
    pair.Round(
        state,
        [&] {
          scene.objects->RemoveAllObjects();
          benchmark::DoNotOptimize(scene.io->LoadCR2File(path.c_str()));
        },
        [&] {
          QTV_Mesh mesh(nullptr);
          benchmark::DoNotOptimize(LoadObjFile(obj.c_str(), &mesh, false));
          benchmark::DoNotOptimize(ReadLinesWithStrtof(path));
        });
  pair.ReportTimes(state, bench::Unit::kMs);
  pair.ReportRatio(state);
  state.counters["peak_MB"] = bench::PeakMB();
}

void BM_MorphInjection_VsFprintf(benchmark::State& state) {
  const int morphs = static_cast<int>(state.range(0));
  const std::string& source = FigureFiles();
  FigureScene scene;
  if (!scene.Ready()) {
    state.SkipWithError("no engine");
    return;
  }
  scene.io->ImportMorphs = false;
  if (!scene.io->LoadCR2File(source.c_str()) || !scene.objects->GetCurrentMesh()) {
    state.SkipWithError("the figure did not load");
    return;
  }
  QTV_Mesh* mesh = scene.objects->GetCurrentMesh();
  QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
  for (int m = 0; m < morphs; ++m) {
    QTV_Morph* morph = container.CreateMorph(container.GetMorphGroup());
    container.BeginUsingMorph(morph);
    char name[32];
    std::snprintf(name, sizeof name, "Sculpt%d", m);
    morph->SetName("%s", name);
    morph->Strength = 0.0f;
    // A band of a sixteenth of the vertices moves.
    const int first = (m * 7919) % mesh->GetVertexCount();
    for (int k = 0; k < mesh->GetVertexCount() / 16; ++k)
      morph->GetVertex((first + k) % mesh->GetVertexCount())[2] = 0.001f * static_cast<float>(k % 7 + 1);
    morph->MarkDeltasChanged();
    container.EndUsingMorph(morph);
  }
  scene.io->ExportMorphs = true;
  scene.io->CR2SetupFullBodyMorphs = true;
  scene.io->CR2SaveNewOBJ = false;
  scene.io->CR2AutoRig = false;
  const std::string out = bench::TempPath("bench_figure_injected.cr2");
  const std::string floor = bench::TempPath("bench_figure_fprintf.txt");
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state)
    pair.Round(
        state, [&] { benchmark::DoNotOptimize(scene.io->InjectMorphsIntoCR2File(source.c_str(), out.c_str())); },
        [&] {
          benchmark::DoNotOptimize(ReadLinesWithStrtof(source));
          FILE* f = std::fopen(floor.c_str(), "w");
          for (int m = 0; m < morphs; ++m)
            for (int k = 0; k < mesh->GetVertexCount() / 16; ++k)
              std::fprintf(f, "d %d %.8f %.8f %.8f\n", k, 0.0, 0.0, 0.001 * (k % 7 + 1));
          std::fclose(f);
        });
  pair.ReportTimes(state, bench::Unit::kMs);
  pair.ReportRatio(state);
  std::remove(out.c_str());
  std::remove(floor.c_str());
}

// Twenty 4096 x 4096 RGBA pictures as PNG files (one picture, twenty names);
// answers their paths.
const std::vector<std::string>& MapFiles() {
  static std::vector<std::string> paths;
  if (!paths.empty()) return paths;
  constexpr int kSide = 4096;
  std::vector<unsigned char> rgba(static_cast<size_t>(kSide) * kSide * 4);
  uint32_t seed = 2463534242u;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      unsigned char* p = &rgba[(static_cast<size_t>(y) * kSide + x) * 4];
      p[0] = static_cast<unsigned char>((x >> 4) + (seed & 7));
      p[1] = static_cast<unsigned char>((y >> 4) + ((seed >> 3) & 7));
      p[2] = static_cast<unsigned char>(((x + y) >> 5) + ((seed >> 6) & 7));
      p[3] = static_cast<unsigned char>(255 - ((x * y) >> 16));
    }
  const std::string first = bench::TempPath("bench_map_0.png");
  if (!SaveMapToFile(first.c_str(), rgba.data(), kSide, kSide, true)) return paths;
  paths.push_back(first);
  for (int i = 1; i < 20; ++i) {
    const std::string path = bench::TempPath("bench_map_" + std::to_string(i) + ".png");
    std::error_code error;
    std::filesystem::copy_file(first, path, std::filesystem::copy_options::overwrite_existing, error);
    if (error) break;
    paths.push_back(path);
  }
  return paths;
}

void BM_ImageMapsImport_VsToolkitLoad(benchmark::State& state) {
  QTV_InitImageHandlers();
  const std::vector<std::string>& files = MapFiles();
  FigureScene scene;
  QTV_MapManager* maps = scene.Ready() ? QTV_GetMapManager() : nullptr;
  QTV_TreeGroup* tree = maps ? maps->GetMapTree() : nullptr;
  if (!tree || files.size() != 20) {
    state.SkipWithError("no map manager or no pictures");
    return;
  }
  // The maps the import made are deleted after each round (twenty of these
  // pictures hold over a gigabyte).
  auto removeMaps = [&] {
    for (QTV_BaseClass* member : tree->GetMemberSnapshot())
      if (dynamic_cast<QTV_MaterialMapSource*>(member)) QTV_TreeGroup::RemoveAndDeleteMember(tree, member);
  };
  removeMaps();
  bool imported = true;
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    pair.Round(
        state,
        [&] {
          scene.io->ImageImportFileNames.clear();
          for (const std::string& file : files) scene.io->ImageImportFileNames.push_back(file);
          imported = scene.io->ImportImageMap(files.front().c_str()) != nullptr;
          scene.io->ImageImportFileNames.clear();
        },
        [&] {
          for (const std::string& file : files) {
            wxImage image;
            image.LoadFile(wxString::FromUTF8(file.c_str()), wxBITMAP_TYPE_PNG);
            benchmark::DoNotOptimize(image.GetData()[0]);
          }
        });
    removeMaps();
    if (!imported) {
      state.SkipWithError("the pictures were not imported");
      return;
    }
  }
  pair.ReportTimes(state, bench::Unit::kMs);
  pair.ReportRatio(state);
}

}  // namespace

BENCHMARK(BM_FigureImportWithMorphs_VsRef)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MorphInjection_VsFprintf)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImageMapsImport_VsToolkitLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
