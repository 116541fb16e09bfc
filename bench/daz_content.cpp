// DAZ Studio content: one DSF file of 200k vertices, 200k quads and 250k UVs
// (a UV set with an override for every fourth polygon's first corner) plus
// 100 morphs of 20k deltas each, written the way the host writes them (one
// array element a line).
//
//   Geometry: DsfFileImporter::LoadGeometry + LoadUVSet onto a new object
//     vs_ref RapidJSON parsing the same file into its DOM and copying the
//     vertices, polygons, UVs and UV overrides into plain vectors (goal at
//     most 1.0).
//   Morphs: DsfFileImporter::LoadMorphs of all 100 onto that mesh vs_ref
//     RapidJSON parsing the file and copying every morph's deltas into plain
//     vectors (goal at most 1.0).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QTV_IOLibrary.h"
#include "QTV_ModelLibrary.h"
#include "QTV_RenderLibrary.h"
#include "bench_engine.h"
#include "bench_support.h"
#include "daz/QTV_DazImporters.h"
#include "engine/QTV_Engine.h"
#include "files/QTV_VirtualMemory.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "qtv_test_config_home.h"

namespace {

// Grid rows are 500 vertices wide, so 200,000 vertices make 400 rows. The quad code takes a
// modulus of kVertices - 501, so this must stay above 501.
constexpr int kVertices = 200000;
constexpr int kQuads = 200000;
// Must stay above kVertices: the surplus of 50,000 UVs is what the overrides point at, and it is
// also the divisor of a modulus there.
constexpr int kUVs = 250000;
constexpr int kMorphs = 100;
// Delta indices step by 9, so 20,000 of them span 179,991, less than kVertices; a larger count
// could wrap round and list a vertex twice within one morph.
constexpr int kDeltas = 20000;

// The DSF file (written once per run); answers its path.
const std::string& DsfFile() {
  // The static runs its lambda on the first call only, so both benchmarks read the same file. If
  // the file can't be opened the path stays empty for the rest of the run, and the benchmarks test
  // for that before they start.
  static const std::string path = [] {
    const std::string file = bench::TempPath("bench_daz_content.dsf");
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return std::string();
    std::fprintf(f, "{\n\t\"file_version\" : \"0.6.0.0\",\n\t\"geometry_library\" : [\n\t\t{\n");
    std::fprintf(f, "\t\t\t\"id\" : \"geo\",\n\t\t\t\"name\" : \"geo\",\n");
    std::fprintf(f, "\t\t\t\"vertices\" : {\n\t\t\t\t\"count\" : %d,\n\t\t\t\t\"values\" : [\n", kVertices);
    for (int i = 0; i < kVertices; ++i)
      std::fprintf(f, "\t\t\t\t\t[ %.6f, %.6f, %.6f ]%s\n", (i % 500) * 0.01, (i / 500) * 0.01, (i % 7) * 0.001,
                   i + 1 < kVertices ? "," : "");
    std::fprintf(f, "\t\t\t\t]\n\t\t\t},\n");
    // Each string begins inside a key: the format below supplies the opening quote and the string
    // supplies the closing one, then the format closes the array and the object.
    for (const char* list : {"polygon_groups\" : {\n\t\t\t\t\"count\" : 2,\n\t\t\t\t\"values\" : [\n"
                             "\t\t\t\t\t\"body\",\n\t\t\t\t\t\"head\"\n",
                             "polygon_material_groups\" : {\n\t\t\t\t\"count\" : 2,\n\t\t\t\t\"values\" : [\n"
                             "\t\t\t\t\t\"Skin\",\n\t\t\t\t\t\"Eyes\"\n"})
      std::fprintf(f, "\t\t\t\"%s\t\t\t\t]\n\t\t\t},\n", list);
    std::fprintf(f, "\t\t\t\"polylist\" : {\n\t\t\t\t\"count\" : %d,\n\t\t\t\t\"values\" : [\n", kQuads);
    for (int p = 0; p < kQuads; ++p) {
      // The highest a is 199,498, whose corner a + 501 is 199,999, the last vertex. From p =
      // 199,499 on a starts again at 0, so the last 501 quads repeat the first ones.
      const int a = p % (kVertices - 501);
      // A row is the polygon group, the material group, then four corners; for p = 8 that is 0, 1,
      // 8, 9, 509, 508.
      std::fprintf(f, "\t\t\t\t\t[ %d, %d, %d, %d, %d, %d ]%s\n", p % 2, (p / 7) % 2, a, a + 1, a + 501, a + 500,
                   p + 1 < kQuads ? "," : "");
    }
    std::fprintf(f, "\t\t\t\t]\n\t\t\t},\n\t\t\t\"default_uv_set\" : \"#uvs\"\n\t\t}\n\t],\n");
    std::fprintf(f, "\t\"uv_set_library\" : [\n\t\t{\n\t\t\t\"id\" : \"uvs\",\n\t\t\t\"name\" : \"default\",\n");
    std::fprintf(f, "\t\t\t\"vertex_count\" : %d,\n\t\t\t\"uvs\" : {\n\t\t\t\t\"count\" : %d,\n\t\t\t\t\"values\" : [\n",
                 kVertices, kUVs);
    for (int i = 0; i < kUVs; ++i)
      std::fprintf(f, "\t\t\t\t\t[ %.6f, %.6f ]%s\n", (i % 500) / 500.0, (i / 500) / 500.0, i + 1 < kUVs ? "," : "");
    std::fprintf(f, "\t\t\t\t]\n\t\t\t},\n\t\t\t\"polygon_vertex_indices\" : [\n");
    // A row is polygon, vertex, UV. The vertex uses the same formula as the polylist, so it really
    // is a corner of that polygon. As p / 4 runs from 0 to 49,999, the UVs 200,000 to 249,999 are
    // used once each: p = 8 gives 8, 8, 200002.
    for (int p = 0; p < kQuads; p += 4) {
      const int a = p % (kVertices - 501);
      std::fprintf(f, "\t\t\t\t[ %d, %d, %d ]%s\n", p, a, kVertices + (p / 4) % (kUVs - kVertices),
                   p + 4 < kQuads ? "," : "");
    }
    std::fprintf(f, "\t\t\t]\n\t\t}\n\t],\n\t\"modifier_library\" : [\n");
    for (int m = 0; m < kMorphs; ++m) {
      std::fprintf(f, "\t\t{\n\t\t\t\"id\" : \"morph%d\",\n\t\t\t\"name\" : \"Morph %d\",\n\t\t\t\"morph\" : {\n", m, m);
      std::fprintf(f, "\t\t\t\t\"vertex_count\" : %d,\n\t\t\t\t\"deltas\" : {\n\t\t\t\t\t\"count\" : %d,\n", kVertices,
                   kDeltas);
      std::fprintf(f, "\t\t\t\t\t\"values\" : [\n");
      // Each morph starts 1,999 vertices after the one before, so the morphs touch different but
      // overlapping sets; morph 1 lists 1999, 2008, 2017 and so on.
      for (int d = 0; d < kDeltas; ++d)
        std::fprintf(f, "\t\t\t\t\t\t[ %d, %.6f, %.6f, %.6f ]%s\n", (m * 1999 + d * 9) % kVertices, 0.0001 * (d % 97),
                     -0.0002 * (d % 31), 0.0003 * (m % 11), d + 1 < kDeltas ? "," : "");
      std::fprintf(f, "\t\t\t\t\t]\n\t\t\t\t}\n\t\t\t}\n\t\t}%s\n", m + 1 < kMorphs ? "," : "");
    }
    std::fprintf(f, "\t]\n}\n");
    std::fclose(f);
    return file;
  }();
  return path;
}

// The engine with the model, render and io libraries, for one benchmark.
struct DazEngine : bench::IOEngine {
  DazEngine() : IOEngine("daz_content_bench", bench::PagingStore::kShutDown) {}
  // The body of this destructor runs before the base's, so the scene is emptied before the base
  // class is torn down.
  ~DazEngine() { Clear(); }
  // Also called between rounds, so that no round loads on top of the last one's objects and
  // morphs. The null tests cover an engine that did not come up.
  void Clear() {
    if (objects) objects->RemoveAllObjects();
    if (QTV_MorphManager* morphs = QTV_GetMorphManager()) morphs->ClearMorphs();
  }
  // A new object of the scene with the file's geometry and UV set; null on failure.
  QTV_Object* LoadGeometryAndUVs(const std::string& path) {
    // The object joins the tree before anything is loaded, so after a failure it is still there,
    // and the next Clear takes it out.
    auto* object = new QTV_Object();
    object->SetName("geo");
    objects->GetObjectTree()->AddMember(object);
    DsfFileImporter importer;
    // The order matters: the UV set goes onto the mesh that LoadGeometry gives the object, so the
    // mesh is tested in between. One importer does both, and its error text covers either step.
    if (!importer.LoadGeometry(path.c_str(), "geo", object) || !object->GetMesh() ||
        !importer.LoadUVSet(object->GetMesh(), path.c_str(), "uvs")) {
      std::fprintf(stderr, "%s\n", importer.GetErrorText().c_str());
      return nullptr;
    }
    return object;
  }

};

// A file that can't be opened gives an empty string, which RapidJSON reports as a parse error, so
// the callers return false.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The reference's copies: the arrays as plain vectors.
struct Geometry {
  // Flat rows without separators: 3 floats a vertex, 2 a UV, 6 integers a quad and 3 an override.
  std::vector<float> positions, uvs;
  std::vector<int32_t> polygons, overrides;
};

// Appends the rows' numbers one after another, so the caller must empty the vector first.
// GetDouble accepts integers as well, and a double holds every int32_t exactly, so indices survive
// the cast.
template <class T>
void CopyRows(const rapidjson::Value& rows, std::vector<T>& out) {
  if (!rows.IsArray()) return;
  for (const rapidjson::Value& row : rows.GetArray())
    for (const rapidjson::Value& v : row.GetArray()) out.push_back(static_cast<T>(v.GetDouble()));
}

bool ParseGeometry(const std::string& path, Geometry& out) {
  const std::string text = ReadWhole(path);
  rapidjson::Document document;
  document.Parse(text.c_str(), text.size());
  if (document.HasParseError() || !document.IsObject()) return false;
  const rapidjson::Value& geometry = document["geometry_library"][0];
  // Drops the previous round's vectors, so each round pays for growing them again.
  out = Geometry();
  CopyRows(geometry["vertices"]["values"], out.positions);
  CopyRows(geometry["polylist"]["values"], out.polygons);
  const rapidjson::Value& set = document["uv_set_library"][0];
  CopyRows(set["uvs"]["values"], out.uvs);
  CopyRows(set["polygon_vertex_indices"], out.overrides);
  // Only the positions are counted, 600,000 floats; the other arrays are not checked.
  return out.positions.size() == 3u * kVertices;
}

bool ParseMorphs(const std::string& path, std::vector<std::vector<float>>& out) {
  const std::string text = ReadWhole(path);
  rapidjson::Document document;
  document.Parse(text.c_str(), text.size());
  if (document.HasParseError() || !document.IsObject()) return false;
  out.clear();
  for (const rapidjson::Value& entry : document["modifier_library"].GetArray()) {
    out.emplace_back();
    CopyRows(entry["morph"]["deltas"]["values"], out.back());
  }
  return out.size() == kMorphs;
}

void BM_DazGeometryAndUVSet_VsRapidJson(benchmark::State& state) {
  const std::string& path = DsfFile();
  DazEngine scene;
  if (path.empty() || !scene.objects) {
    state.SkipWithError("no file or no engine");
    return;
  }
  bool ours = true, ref = true;
  Geometry geometry;
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    // The load stands left of && so that it runs even after an earlier failure; the other way
    // round, later rounds would time nothing. One failure keeps the flag false to the end.
    const double s = pair.TimeOurs([&] { ours = scene.LoadGeometryAndUVs(path) != nullptr && ours; });
    pair.TimeOther([&] { ref = ParseGeometry(path, geometry) && ref; });
    // Only our seconds become the iteration time; the reference's time stays in the pair for the
    // ratio.
    state.SetIterationTime(s);
    scene.Clear();
  }
  if (!ours || !ref) state.SkipWithError("a side failed to read the file");
  pair.ReportTimes(state, bench::Unit::kMs);
}

void BM_DazMorphs_VsRapidJson(benchmark::State& state) {
  const std::string& path = DsfFile();
  DazEngine scene;
  if (path.empty() || !scene.objects) {
    state.SkipWithError("no file or no engine");
    return;
  }
  bool ours = true, ref = true;
  std::vector<std::vector<float>> deltas;
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    // Geometry, UVs and AfterRawBuild are prepared anew each round outside both timers, so only
    // the morph import is measured against the reference.
    QTV_Object* object = scene.LoadGeometryAndUVs(path);
    QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) {
      state.SkipWithError("the geometry could not be read");
      return;
    }
    mesh->AfterRawBuild();
    const double s = pair.TimeOurs([&] {
      DsfFileImporter importer;
      ours = importer.LoadMorphs(mesh, path.c_str(), nullptr, 1.0f) && ours;
    });
    pair.TimeOther([&] { ref = ParseMorphs(path, deltas) && ref; });
    state.SetIterationTime(s);
    int loaded = 0;
    // Declared with plain auto, the queue is a local object that the loop empties as it counts.
    // This runs untimed and turns an import that reported success but left too few morphs into a
    // failure.
    for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front()) ++loaded;
    if (loaded < kMorphs) ours = false;
    scene.Clear();
  }
  if (!ours || !ref) state.SkipWithError("a side failed to read the file");
  pair.ReportTimes(state, bench::Unit::kMs);
}

}  // namespace

BENCHMARK(BM_DazGeometryAndUVSet_VsRapidJson)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DazMorphs_VsRapidJson)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
