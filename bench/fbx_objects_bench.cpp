// FBX files of many objects: scenes whose nodes each show a small mesh, as
// instancing exporters and generated scenes write them, where what an
// import does for every object (not the size of the arrays) decides.
//
//   ManyObjects: the first import of a fresh process through the import of
//     an opened file (ImportFbxFile: the objects registered, the maps, the
//     after-load step, the views framed), against assimp's ReadFile of the
//     same file, also the first of a fresh process (bench_child.h); each side
//     timed inside its child from the call to its return. Rows: 156 nodes of
//     one shared box mesh, each with a material of its own (goal: ours under
//     40 ms); 38 nodes of meshes of their own and 52 materials. Counters:
//     ours_ms, ref_ms and vs_ref (wall), ours_cpu_ms and ref_cpu_ms (the
//     child's CPU time over the same span, every thread), each child's peak
//     resident set (ours_peak_MB, ref_peak_MB) and its resident set before
//     the import (ours_base_MB, ref_base_MB).
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "QTV_IOLibrary.h"
#include "QTV_ModelLibrary.h"
#include "QTV_RenderLibrary.h"
#include "bench_child.h"
#include "bench_support.h"
#include "engine/QTV_Engine.h"
#include "fbx/QTV_FbxDocument.h"
#include "fbx/QTV_FbxScene.h"
#include "files/QTV_VirtualMemory.h"
#include "managers/QTV_IOManagerInterface.h"
#include "objects/QTV_ObjectManager.h"

namespace {

// A box's control points and quads.
const std::vector<double> kBoxPoints = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1,
                                        -1, -1, 1,  1, -1, 1,  1, 1, 1,  -1, 1, 1};
const std::vector<int32_t> kBoxPolygons = {0, 3, 2, -2, 4, 5, 6, -8, 0, 1, 5, -5, 1, 2, 6, -6, 2, 3, 7, -7, 3, 0, 4, -8};

void AddBox(QTV_FbxScene& scene, int64_t geometry, double offset) {
  std::vector<double> points = kBoxPoints;
  for (size_t i = 0; i < points.size(); i += 3) points[i] += offset;
  QTV_FbxNode& mesh = *scene.Object(geometry);
  QTV_FbxScene::SetChild(mesh, "Vertices", QTV_FbxProperty::Doubles(points, false));
  QTV_FbxScene::SetChild(mesh, "PolygonVertexIndex", QTV_FbxProperty::Int32s(kBoxPolygons, false));
  QTV_FbxNode& materials = mesh.Add("LayerElementMaterial");
  materials.properties = {QTV_FbxProperty::Int32(0)};
  QTV_FbxScene::SetChild(materials, "MappingInformationType", QTV_FbxProperty::String("ByPolygon"));
  QTV_FbxScene::SetChild(materials, "ReferenceInformationType", QTV_FbxProperty::String("IndexToDirect"));
  QTV_FbxScene::SetChild(materials, "Materials", QTV_FbxProperty::Int32s({0, 0, 0, 1, 1, 1}, false));
}

// `nodes` model nodes under the root with `materials` Phong materials dealt
// out among them; `shared`: all nodes show one mesh, else each its own.
// Written by the project's writer in binary; answers its path.
std::string ObjectsFile(int nodes, int materials, bool shared) {
  const std::string path = bench::TempPath("bench_fbx_objects_" + std::to_string(nodes) + "_" +
                                           std::to_string(materials) + (shared ? "_shared" : "") + ".fbx");
  QTV_FbxScene scene;
  scene.MakeEmpty();
  std::vector<int64_t> materialIds;
  for (int m = 0; m < materials; ++m) {
    const int64_t id = scene.AddObject("Material", "Paint" + std::to_string(m), "", "");
    QTV_FbxScene::SetChild(*scene.Object(id), "ShadingModel", QTV_FbxProperty::String("phong"));
    materialIds.push_back(id);
  }
  int64_t sharedGeometry = 0;
  if (shared) {
    sharedGeometry = scene.AddObject("Geometry", "Box", "Geometry", "Mesh");
    AddBox(scene, sharedGeometry, 0.0);
  }
  for (int n = 0; n < nodes; ++n) {
    const int64_t model = scene.AddObject("Model", "Box" + std::to_string(n), "Model", "Mesh");
    scene.Connect(model, 0);
    int64_t geometry = sharedGeometry;
    if (!shared) {
      geometry = scene.AddObject("Geometry", "Box" + std::to_string(n), "Geometry", "Mesh");
      AddBox(scene, geometry, 3.0 * n);
    }
    scene.Connect(geometry, model);
    // Two materials a node, dealt out in turn over all of them.
    for (int k = 0; k < 2 && materials > 0; ++k)
      scene.Connect(materialIds[static_cast<size_t>((2 * n + k) % materials)], model);
  }
  const std::string bytes = scene.document.ToBinary();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  return path;
}

// Our child side (assimp's is bench_child.h's): the argument is the file's
// path; figure 0 is the import's wall time, figure 1 its CPU time, in seconds.
bool ManyObjectsOurs(const std::string& path, double& value) {
  QTV_Engine::SetProcessEndHandler([](int) {});
  QTV_RegisterModelLibrary();
  QTV_RegisterRenderLibrary();
  QTV_RegisterIOLibrary();
  if (!QTV_Engine::CreateInstance("Ternvale")) return false;
  QTV_VirtualMemory_Shutdown();
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return false;
  QTV_IOManagerInterface& io = QTV_IOManagerInterface::Get();
  bool imported = false;
  double* figures = bench::ChildFigures();
  figures[0] = bench::TimeSecondsWithCpu([&] { imported = io.ImportFbxFile(path.c_str()); }, figures[1]);
  value = objects->GetObjectCount();
  return imported;
}
const bool kManyObjectsOursRegistered = bench::RegisterChildSide("fbx-many-objects-ours", &ManyObjectsOurs);


void BM_FbxManyObjects_VsAssimp(benchmark::State& state) {
#if TERNVALE_HAS_ASSIMP
  const std::string path = ObjectsFile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                       state.range(2) != 0);
  bench::Pair pair(bench::Versus::kRef);
  bench::ChildMemory memory;
  for (auto _ : state) {
    const bench::ChildReport ours = bench::RunChildSide("fbx-many-objects-ours", path);
    const bench::ChildReport ref = bench::RunChildSide(bench::kAssimpReadFileSide, path);
    if (!ours.ok || !ref.ok) {
      state.SkipWithError(ours.ok ? "assimp's child import failed" : "our child import failed");
      return;
    }
    if (ours.value != static_cast<double>(state.range(0))) {
      state.SkipWithError("our import did not make an object of every node");
      return;
    }
    pair.AddOurs(ours.figures[0]);
    pair.AddOther(ref.figures[0]);
    memory.Add(ours, ref, ours.figures[1], ref.figures[1]);
    state.SetIterationTime(ours.figures[0]);
  }
  pair.ReportTimes(state, bench::Unit::kMs);
  pair.ReportRatio(state);
  memory.Report(state);
#else
  state.SkipWithError("built without assimp");
#endif
}

}  // namespace

// Nodes, materials, one shared mesh (1) or a mesh a node (0).
BENCHMARK(BM_FbxManyObjects_VsAssimp)
    ->Args({156, 156, 1})
    ->Args({38, 52, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
