// Undo of a one-million-vertex morph change, on the undo manager alone:
//  - recording the step (the current morph's deltas copied into the node)
//    against memcpy of the same 12 MB;
//  - replaying it (the inverse captured into the redo list, then the deltas
//    restored) against two memcpy of the same 12 MB, the bytes that replay
//    must move at the least;
//  - undoing a stroke-sized change (deltas moved over 5 % of a 1M-vertex
//    grid) with the shape follow-up the program runs after it (morphs
//    resolved, normals, the octree's bounds), the mesh the one object of the
//    object manager: ours_ms the whole Undo, followup_ms the follow-up pass
//    alone (timed once more after the same change) and its parts (resolve_ms
//    the morphs resolved, region_ms the normals and octree bounds around the
//    moved vertices), against the same two memcpy; for comparison the
//    whole-mesh normals and octree fit (whole_normals_ms, whole_octree_ms).
//  - the paged-out part of the step: the recorded copy handed to the paging
//    store and written (PageOut, then a flush), and taken back (PageIn),
//    against the floor: a plain pwrite and pread of the same 12 MB in a file
//    of the same folder, the read into a block allocated the same way.
// Ours and the other side alternate, one each per iteration.
// Counters: ours_ms, ref_ms and vs_ref = ours / memcpy (goal: at most 2);
// for the paged-out part, per phase (write_, read_), ours_MBps, floor_MBps
// and vs_floor = ours / floor (goal: about 1, disk speed).
// bytes_per_second counts the delta bytes of our side.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_figure.h"
#include "bench_support.h"
#include "qtv_stroke_scene.h"
#include "base/QTV_Memory.h"
#include "files/QTV_VirtualMemory.h"
#include "manager/QTV_UndoManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"

namespace {

constexpr int kVertices = 1000000;
constexpr size_t kDeltaBytes = static_cast<size_t>(kVertices) * 12;

// An object whose mesh has a million vertices and a current morph with deltas.
struct MorphScene {
  MorphScene() {
    object = new QTV_Object();
    mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    mesh->SetCounts(kVertices, 0, 1);
    mesh->SetPolygonCornerCount(0, 3);
    for (int c = 0; c < 3; ++c) mesh->SetPolygonCornerVertex(0, c, c);
    mesh->AfterRawBuild();
    morph = mesh->GetMorphContainer().GetCurrentMorph();
    mesh->GetMorphContainer().BeginUsingMorph(morph);
    float* d = morph->GetPointerToExpandedArray();
    for (int k = 0; k < kVertices * 3; ++k) d[k] = 0.001f * static_cast<float>(k % 977);
  }
  QTV_Object* object = nullptr;
  QTV_Mesh* mesh = nullptr;
  QTV_Morph* morph = nullptr;
};

void Quiet() {
  QTV_OS::SetMessageHandler([](const QTV_String&) {});
  QTV_OS::SetRepeatMessageHandler([](const QTV_String&) {});
}

void BM_UndoMorphStep_Record_VsMemcpy(benchmark::State& state) {
  Quiet();
  MorphScene scene;
  QTV_UndoManager undo;
  std::vector<float> target(size_t(kVertices) * 3);
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    undo.ClearUndoList();
    pair.Round(
        state, [&] { benchmark::DoNotOptimize(undo.AddUndoStep(scene.object, kUndoMorph, nullptr, false)); },
        [&] {
          std::memcpy(target.data(), scene.morph->GetPointerToExpandedArray(), kDeltaBytes);
          benchmark::DoNotOptimize(target.data());
          benchmark::ClobberMemory();
        });
  }
  undo.ClearUndoList();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDeltaBytes));
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_UndoMorphStep_Record_VsMemcpy)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_UndoMorphStep_Replay_VsMemcpy(benchmark::State& state) {
  Quiet();
  MorphScene scene;
  QTV_UndoManager undo;
  std::vector<float> saved(size_t(kVertices) * 3), inverse(size_t(kVertices) * 3);
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    undo.ClearRedoList();
    undo.AddUndoStep(scene.object, kUndoMorph, nullptr, false);
    const double s = pair.TimeOurs([&] { undo.Undo(); });
    pair.TimeOther([&] {
      float* deltas = scene.morph->GetPointerToExpandedArray();
      std::memcpy(inverse.data(), deltas, kDeltaBytes);
      std::memcpy(deltas, saved.data(), kDeltaBytes);
      benchmark::DoNotOptimize(deltas);
      benchmark::ClobberMemory();
    });
    state.SetIterationTime(s);
  }
  undo.ClearRedoList();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDeltaBytes));
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_UndoMorphStep_Replay_VsMemcpy)->Unit(benchmark::kMillisecond)->UseManualTime();

// A 1M-vertex grid (999 × 999 quads) as the one object of the object manager
// (the figure of the other benchmarks' scene, whose engine it borrows, leaves
// the tree meanwhile), with a current morph.
struct GridObjectScene {
  GridObjectScene() : scene(TheScene()) {
    objects = QTV_GetObjectManager();
    object = new QTV_Object();
    mesh = QTV_NewWavedGrid(999, [](float x, float y) { return std::sin(2.0f * x) * std::cos(3.0f * y); }, object);
    object->SetMesh(mesh);
    if (!objects) return;
    figure = scene.mesh ? scene.mesh->GetOwnerObject() : nullptr;
    if (figure) objects->GetObjectTree()->RemoveMember(figure);
    objects->GetObjectTree()->AddMember(object);
    morph = mesh->GetMorphContainer().GetCurrentMorph();
    objects->OnShapeChanged(object, false, true, true);
  }
  ~GridObjectScene() {
    if (!objects) return;
    objects->GetObjectTree()->RemoveMember(object);
    if (figure) objects->GetObjectTree()->AddMember(figure);
  }
  // Moves the deltas of the vertices within 0.25 of (cx, 0) (5 % of the
  // grid) by `amount` along z, as a stroke leaves them.
  void ChangeRegion(float cx, float amount) {
    QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
    morphs.BeginUsingMorph(morph);
    float* d = morph->GetPointerToExpandedArray();
    const QTV_VertexMap3D& base = mesh->GetBasePositions();
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v) {
      const float dx = base[v][0] - cx, dy = base[v][1];
      if (dx * dx + dy * dy < 0.0625f) d[3 * v + 2] += amount * (0.0625f - dx * dx - dy * dy);
    }
    morph->MarkDeltasChanged();
    morphs.EndUsingMorph(morph);
    morphs.InvalidateResolvedMorphs();
  }
  bool Ready() const { return objects && morph; }

  Scene& scene;
  QTV_ObjectManager* objects = nullptr;
  QTV_Object* figure = nullptr;
  QTV_Object* object = nullptr;
  QTV_Mesh* mesh = nullptr;
  QTV_Morph* morph = nullptr;
};

void BM_UndoMorphStroke_WithFollowUp_VsMemcpy(benchmark::State& state) {
  Quiet();
  GridObjectScene scene;
  if (!scene.Ready()) {
    state.SkipWithError("no object manager or morph");
    return;
  }
  QTV_UndoManager undo;
  QTV_Managers::SetStandalone(QTV_Managers::eUndo, &undo);
  const size_t bytes = static_cast<size_t>(scene.mesh->GetVertexCount()) * 12;
  std::vector<float> saved(bytes / 4), inverse(bytes / 4);
  bench::Pair pair(bench::Versus::kRef);
  double followUp = 0.0, resolve = 0.0, region = 0.0, normals = 0.0, octree = 0.0;
  float amount = 0.5f;
  for (auto _ : state) {
    undo.ClearRedoList();
    undo.ClearUndoList();
    undo.AddUndoStep(scene.object, kUndoMorph, nullptr, false);
    scene.ChangeRegion(0.3f, amount);
    amount = -amount;
    scene.objects->OnShapeChanged(scene.object, false, true, true);
    const double s = pair.TimeOurs([&] { undo.Undo(); });
    // The follow-up alone, after the same change once more, and its parts
    // after it once again.
    scene.ChangeRegion(0.3f, -amount);
    followUp += bench::TimeSeconds([&] { scene.objects->OnDeltasChanged(true); });
    scene.ChangeRegion(0.3f, amount);
    resolve += bench::TimeSeconds([&] { scene.object->UpdateShape(true); });
    region += bench::TimeSeconds([&] { scene.mesh->RefreshMovedRegion(); });
    // The whole-mesh follow-up, for comparison.
    scene.ChangeRegion(0.3f, -amount);
    scene.object->UpdateShape(true);
    normals += bench::TimeSeconds([&] { scene.mesh->CalculateNormals(false); });
    octree += bench::TimeSeconds([&] {
      scene.mesh->ClearNodeMarks(scene.mesh->GetRootNode());
      scene.mesh->RefitNode(scene.mesh->GetRootNode());
    });
    scene.ChangeRegion(0.3f, amount);
    scene.objects->OnShapeChanged(scene.object, false, true, true);
    pair.TimeOther([&] {
      float* deltas = scene.morph->GetPointerToExpandedArray();
      std::memcpy(inverse.data(), deltas, bytes);
      std::memcpy(deltas, saved.data(), bytes);
      benchmark::DoNotOptimize(deltas);
      benchmark::ClobberMemory();
      std::memcpy(deltas, inverse.data(), bytes);
    });
    state.SetIterationTime(s);
  }
  undo.ClearRedoList();
  undo.ClearUndoList();
  QTV_Managers::SetStandalone(QTV_Managers::eUndo, nullptr);
  pair.ReportTimes(state, bench::Unit::kMs);
  const double rounds = static_cast<double>(state.iterations());
  state.counters["followup_ms"] = 1e3 * followUp / rounds;
  state.counters["resolve_ms"] = 1e3 * resolve / rounds;
  state.counters["region_ms"] = 1e3 * region / rounds;
  state.counters["whole_normals_ms"] = 1e3 * normals / rounds;
  state.counters["whole_octree_ms"] = 1e3 * octree / rounds;
  state.counters["vertices"] = scene.mesh->GetVertexCount();
}
BENCHMARK(BM_UndoMorphStroke_WithFollowUp_VsMemcpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_UndoMorphStep_PagedOut_VsPlainFile(benchmark::State& state) {
  Quiet();
  const std::string folder = bench::TempPath("undo-bench-" + std::to_string(getpid()) + "/");
  mkdir(folder.c_str(), 0700);
  QTV_VirtualMemory_SetFolder(folder.c_str());
  if (!QTV_VirtualMemory_Initialize()) {
    state.SkipWithError("no paging file");
    rmdir(folder.c_str());
    return;
  }
  const std::string plainPath = folder + "plain.tmp";
  const int fd = open(plainPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  {
    MorphScene scene;
    QTV_UndoManager undo;
    QTV_Undo_Node* node = fd >= 0 ? undo.AddUndoStep(scene.object, kUndoMorph, nullptr, false) : nullptr;
    auto* copy = node ? dynamic_cast<QTV_Morph*>(node->GetData()) : nullptr;
    if (!copy) {
      state.SkipWithError(fd < 0 ? "cannot create the reference file" : "no morph step recorded");
    } else {
      QTV_VirtualMemory_Flush();
      void* plain = QTV_Malloc(kDeltaBytes);
      std::memcpy(plain, scene.morph->GetPointerToExpandedArray(), kDeltaBytes);
      bool io = pwrite(fd, plain, kDeltaBytes, 0) == static_cast<ssize_t>(kDeltaBytes);
      bench::Pair write(bench::Versus::kFloor, "write"), read(bench::Versus::kFloor, "read");
      for (auto _ : state) {
        const double oursRead = read.TimeOurs([&] { copy->PageIn("bench"); });
        QTV_Free(plain);
        read.TimeOther([&] {
          plain = QTV_Malloc(kDeltaBytes);
          io = pread(fd, plain, kDeltaBytes, 0) == static_cast<ssize_t>(kDeltaBytes) && io;
        });
        const double oursWrite = write.TimeOurs([&] {
          copy->PageOut("bench");
          QTV_VirtualMemory_Flush();
        });
        write.TimeOther([&] { io = pwrite(fd, plain, kDeltaBytes, 0) == static_cast<ssize_t>(kDeltaBytes) && io; });
        state.SetIterationTime(oursRead + oursWrite);
      }
      QTV_Free(plain);
      if (!io) state.SkipWithError("plain file I/O failed");
      const double megabytes = static_cast<double>(kDeltaBytes) / 1048576.0;
      write.ReportRates(state, megabytes);
      read.ReportRates(state, megabytes);
      state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDeltaBytes) * 2);
    }
    undo.ClearUndoList();
  }
  if (fd >= 0) close(fd);
  unlink(plainPath.c_str());
  QTV_VirtualMemory_Shutdown();
  QTV_VirtualMemory_SetFolder(nullptr);
  rmdir(folder.c_str());
}
BENCHMARK(BM_UndoMorphStep_PagedOut_VsPlainFile)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
