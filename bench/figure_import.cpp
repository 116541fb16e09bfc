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
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QTV_IOLibrary.h"
#include "QTV_ModelLibrary.h"
#include "QTV_RenderLibrary.h"
#include "bench_support.h"
#include "engine/QTV_Engine.h"
#include "files/QTV_VirtualMemory.h"
#include "formats/QTV_ObjReader.h"
#include "manager/QTV_IOManager.h"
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

struct FigureScene {
  FigureScene() : home("figure_import_bench") {
    QTV_Engine::SetProcessEndHandler([](int) {});
    QTV_RegisterModelLibrary();
    QTV_RegisterRenderLibrary();
    QTV_RegisterIOLibrary();
    engine = QTV_Engine::CreateInstance("Ternvale");
    if (!engine) return;
    objects = QTV_GetObjectManager();
    io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
    if (io) {
      io->ImportMorphs = true;
      io->ImportMaps = false;
    }
  }
  ~FigureScene() {
    if (objects) objects->RemoveAllObjects();
    QTV_Engine::DeleteInstance();
  }
  bool Ready() const { return engine && objects && io; }

  QTV_TestConfigHome home;
  QTV_Engine* engine = nullptr;
  QTV_ObjectManager* objects = nullptr;
  QTV_IOManager* io = nullptr;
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

}  // namespace

BENCHMARK(BM_FigureImportWithMorphs_VsRef)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MorphInjection_VsFprintf)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(2);
