// Whole chisel strokes (bulge, Post Smooth 0.5, Relative Post Unwarp 0.35,
// symmetry across x = 0) on a grid of about 1M and 4M vertices seen whole in
// an identity view, with brushes over about 5 % of the surface (the mirrored
// half included), the undo manager recording the stroke as in the program.
// Each round is one stroke, every part timed apart:
//   press_ms       the press, its first iteration and undo step included,
//                  over every stroke, the first after the grid was built
//                  included (each run builds its grid afresh); first_press_ms
//                  the first stroke's alone (it also builds what a mesh makes
//                  when first asked), later_press_ms the later strokes';
//                  press_undo_ms the step's recording,
//                  press_stages_ms the first iteration's stages as below,
//                  of the same later strokes, press_<stage>_ms each
//                  (first_press_undo_ms, first_press_stages_ms and
//                  first_press_<stage>_ms: the first stroke's);
//                  press_faults and first_press_faults the page faults of
//                  the later presses and of the first (every thread's: a
//                  first touch of fresh memory costs one per page), and
//                  first_press_<stage>_faults those of the first's stages,
//                  press_<stage>_faults those of the later presses' stages;
//   ours_ms        one further iteration (a motion) without a redraw, and
//                  ours_its the iterations per second;
//   redraw_its     iterations per second when each is followed by the
//                  redraw a deform drag makes of a 1280 × 1024 view of the
//                  grid on the path the program takes for a moving view
//                  (the software path behind OSMesa's software rasteriser,
//                  GL through a hardware driver, using the lists but
//                  recording none), after the still picture drawn through
//                  GL; redraw_ms the redraw's own part, redraw_path the
//                  path (0 software, 1 GL); on the software path a step
//                  after the stroke's first redrawn one redraws only where
//                  the motion changed the picture, as the window's drag
//                  does: redraw_partial the share of the redraws that did,
//                  redraw_partial_ms the time of one of them (the drag's
//                  steady step) and redraw_partial_cpu_ms its CPU time
//                  (every thread's), redraw_area the share of the view a
//                  redraw redrew; partial_its the iterations per second of
//                  a stroke's steady part, each followed by a partial
//                  redraw (ours_ms and redraw_partial_ms);
//   release_ms     the release (the touched meshes finished).
// Before every stroke, untimed, the idle passes the program runs after a load
// and between strokes: the undo manager's (the next step's morph copy made
// ahead) and the chisel's (its stroke storage made ahead for the mesh).
// The reference is a plain loop that reads and writes the same affected
// vertices once (position += weight × normal), once per motion right after
// the motion's iteration, on the calling thread: ref_ms, vs_ref = ours_ms /
// ref_ms. (It first pulls the vertices the iteration's workers wrote over
// to that one processor; split over the iteration's threads the same loop
// takes about half as long, mostly the hand-out to the workers.)
// ref_least_ms and ref_most_ms: the shortest and the longest of the
// reference's motions, its spread within the run. The iteration's stages
// per motion: gather (the box branch's walk and weights), deform (the
// kind's displacements on the workers), commit (mirror, locks, deltas and
// positions), post smooth, post unwarp, normals and octree (<stage>_ms);
// affected, the entries, and
// smooth_waves the waves of entries sharing no corner that the in-order post
// smoothing would take on several threads with the same result;
// smooth_kept_share the share of the post smoothings that kept the
// neighbours of the iteration before (the list unchanged).
//
// The rows with threads 0 run on every processor, the brush of the
// comparison with other sculpting programs: a 1M-vertex grid, a dab moving
// about 49,000 vertices, post 0 (the post passes off) and post 1 (Post
// Smooth 0.5 and Relative Post Unwarp 0.35, as in the other rows); ours_its
// is the goal's iterations per second.
//
// step_px is how far the brush moves a motion, in pixels of the 1000-pixel
// view: 0 keeps it where it was pressed (every iteration reuses what the one
// before kept: the smoothing's neighbours, the post steps' rings); otherwise
// it moves as a user's drag does, step_px a motion along the mirror line
// (the mirrored half stays on the brush), up in one stroke and down in the
// next. The chisel iterates once a delivered motion (it has no spacing of
// its own: the canvas delivers at most one motion a painted frame), so every
// motion is one dab. The CPU time of the process (every thread) stands
// beside the wall time: press_cpu_ms, ours_cpu_ms (the iteration without a
// redraw), redraw_cpu_ms (an iteration and its redraw).
#include <GL/osmesa.h>
#include <sys/resource.h>
#include <time.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_figure.h"
#include "bench_support.h"
#include "qtv_stroke_scene.h"
#include "chisels/QTV_Chisel.h"
#include "chisels/QTV_ChiselSettings.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "manager/QTV_UndoManager.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "symmetry/QTV_VertexWeightManager.h"
#include "platform/QTV_OS.h"
#include "renderer/QTV_RenderPathChoice.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "strokes/QTV_AffectedList.h"
#include "threads/QTV_ThreadCruncher.h"

namespace {

// A gently waved grid of side × side quads over -1..1 with mirror partners
// across x = 0, built for each run (its first stroke is the first after the
// build); the caller deletes its owner object.
QTV_Mesh* MirroredGrid(int side) {
  QTV_Mesh* mesh = nullptr;
  // Owned by an object, as in the program: the stroke's undo step needs one.
  auto* object = new QTV_Object();
  mesh = QTV_NewWavedGrid(
      side, [](float x, float y) { return std::cos(3.0f * x) * std::cos(2.0f * y); }, object);
  object->SetMesh(mesh);
  QTV_MeshSymmetryContainer& partners = mesh->GetSymmetryContainer();
  const int row = side + 1, middle = side / 2;
  for (int y = 0; y < row; ++y)
    for (int x = 0; x < row; ++x) {
      const int v = y * row + x, mirror = y * row + (side - x);
      partners.SetPartnerVertex(v, x < middle ? mirror : v);
      partners.SetFirstPartnerVertex(v, x > middle ? mirror : v);
    }
  partners.SetSymmetryMode(true, false);
  partners.symmetryAxis = 0;
  return mesh;
}

// The redraw needs the engine (the renderer draws the object manager's
// objects), and a running engine's managers take precedence over standalone
// ones: the stroke's symmetry, brush shape and undo managers are the
// engine's, made by these factories, and act only while a stroke benchmark
// runs (neutral otherwise, for the other benchmarks of the process).
bool g_strokeBenchmarkRuns = false;

struct BenchSymmetry : QTV_SymmetryManagerInterface {
  bool IsSymmetryActiveFor(QTV_Mesh*) override { return g_strokeBenchmarkRuns; }
};

struct BenchBrushShape : QTV_TestBrushShape {
  BenchBrushShape() : QTV_TestBrushShape(true, 64) {}
  bool GetBrushShapeStencil(QTV_BrushShapeStencil& stencil) override {
    return g_strokeBenchmarkRuns && QTV_TestBrushShape::GetBrushShapeStencil(stencil);
  }
};

// Neutral but for the stroke's steps, which an undo manager of its own
// records while a stroke benchmark runs.
struct BenchUndo : QTV_UndoManagerInterface {
  void AddUndoStep(QTV_Object* object, int32_t kind, const char* message) override {
    if (!g_strokeBenchmarkRuns) return;
    if (!recorder) recorder = std::make_unique<QTV_UndoManager>();
    seconds += bench::TimeSeconds([&] { recorder->AddUndoStep(object, kind, message); });
  }
  // What the program's idle pass does for the current mesh between loads and
  // strokes: the undo manager makes the next step's morph copy ahead.
  void Idle(QTV_Mesh* mesh) {
    if (!recorder) recorder = std::make_unique<QTV_UndoManager>();
    recorder->PrepareMorphCopy(mesh);
  }
  void Clear() {
    if (!recorder) return;
    recorder->ClearUndoList();
    recorder->ClearRedoList();
  }
  std::unique_ptr<QTV_UndoManager> recorder;
  double seconds = 0.0;  // the steps' recording
};

const bool g_strokeManagersRegistered = [] {
  // The program's own vertex weight manager, as its model library registers
  // it: a stroke asks it for every gathered vertex's factor (hidden, masked
  // or faded vertices), which the neutral default would answer for free.
  QTV_RegisterVertexWeightManager();
  QTV_Managers::SetFactory(QTV_Managers::eSymmetry, [](QTV_Managers& r) -> QTV_Manager* {
    auto* m = new BenchSymmetry;
    r.symmetryManager = m;
    return m;
  });
  QTV_Managers::SetFactory(QTV_Managers::eBrushShape, [](QTV_Managers& r) -> QTV_Manager* {
    auto* m = new BenchBrushShape;
    r.brushShapeManager = m;
    return m;
  });
  QTV_Managers::SetFactory(QTV_Managers::eUndo, [](QTV_Managers& r) -> QTV_Manager* {
    auto* m = new BenchUndo;
    r.undoManager = m;
    return m;
  });
  return true;
}();

// The waves the post smoothing of the affected list would need to run on
// several threads with the result of its one walk in list order: an entry
// comes after every earlier entry it reads or that reads it (the corners of
// their polygons), so entries of one wave share no corner and the waves run
// one after the other.
int32_t SmoothingWaves(QTV_Mesh* mesh) {
  const QTV_AffectedList::PointArray& list = QTV_AffectedList::Vertices();
  const int32_t n = list.Count();
  std::vector<int32_t> entryOf(static_cast<size_t>(mesh->GetVertexCount()), -1);
  for (int32_t i = 0; i < n; ++i) entryOf[static_cast<size_t>(list[i].index)] = i;
  std::vector<int32_t> wave(static_cast<size_t>(n), 0);
  const QTV_BucketTable& vertexPolygons = mesh->GetVertexPolygons();
  int32_t waves = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t w = 0;
    const int32_t* row = vertexPolygons.GetRow(list[i].index);
    for (int32_t j = 1; j <= row[0]; ++j)
      for (int32_t c = 0; c < mesh->GetPolygonCornerCount(row[j]); ++c) {
        const int32_t e = entryOf[static_cast<size_t>(mesh->GetPolygonCornerVertex(row[j], c))];
        if (e >= 0 && e < i) w = std::max(w, wave[static_cast<size_t>(e)] + 1);
      }
    wave[static_cast<size_t>(i)] = w;
    waves = std::max(waves, w + 1);
  }
  return waves;
}

// The page faults of the process so far (every thread's), minor and major:
// a first touch of fresh memory costs one per page.
int64_t PageFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<int64_t>(usage.ru_minflt) + static_cast<int64_t>(usage.ru_majflt);
}

// The CPU time of the process so far (every thread's), in seconds.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Runs work once, adding its process CPU time to cpu, and answers its wall time.
template <class Work>
double TimeWallAndCpu(double& cpu, Work&& work) {
  const double before = ProcessCpuSeconds();
  const double wall = bench::TimeSeconds(work);
  cpu += ProcessCpuSeconds() - before;
  return wall;
}

enum Stage { kGather, kDeform, kCommit, kSmooth, kUnwarp, kNormals, kOctree, kStageCount };
const char* const kStageNames[kStageCount] = {"gather_ms", "deform_ms", "commit_ms", "smooth_ms",
                                              "unwarp_ms", "normals_ms", "octree_ms"};

// A bulge chisel over one mesh in an identity view of 1000 × 1000 pixels
// that times its stages. The stroke starts without the morph-union check
// (the mesh's own current morph takes the deltas) and alternates its
// direction, so the grid stays near its shape.
class BenchChisel : public QTV_BulgeChisel {
 public:
  // The bench's own class answers the unwarp and displaces its vertices as
  // the bulge chisel does.
  BenchChisel() {
    DeclarePlainAnswers(this);
    DeclareOwnVertexDeform(this);
  }
  bool GetStrokeView(QTV_Viewport*, QTV_StencilViewportView& view) override {
    return QTV_IdentityStrokeView(view, 1000);
  }
  void CollectStrokeMeshes(std::vector<QTV_Mesh*>& out) override { out.assign(1, mesh); }
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override {
    return QTV_Brush_V4::OnMouse(viewport, button, phase, x, y);
  }
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override {
    return QTV_Brush_V4::OnMotion(viewport, x, y);
  }
  void PerformIteration() override {
    start_ = bench::Clock::now();
    startFaults_ = PageFaults();
    QTV_Chisel::PerformIteration();
    altAtPress = !altAtPress;
  }
  void PrepareMeshForIterationIteration(QTV_Mesh* target) override {
    QTV_Chisel::PrepareMeshForIterationIteration(target);
    Lap(kGather);
  }
  void RunDeformWorkers(QTV_Mesh* m, QTV_Viewport* v, float* d, float s) override {
    QTV_Chisel::RunDeformWorkers(m, v, d, s);
    Lap(kDeform);
  }
  void CommitDisplacements(QTV_Mesh* m, QTV_Morph* morph, float* d) override {
    QTV_Chisel::CommitDisplacements(m, morph, d);
    affected = QTV_AffectedList::Vertices().Count();
    Lap(kCommit);
  }
  void PostSmoothAffectedVertices(QTV_Mesh* m, float* d) override {
    if (countWaves) waves = SmoothingWaves(m);
    Lap(kCount);
    QTV_Chisel::PostSmoothAffectedVertices(m, d);
    Lap(kSmooth);
    ++smoothings;
    smoothingsKept += LastSmoothingReusedNeighbours() ? 1 : 0;
  }
  void PostUnwarpAffectedVertices(QTV_Mesh* m, float* d) override {
    QTV_Chisel::PostUnwarpAffectedVertices(m, d);
    Lap(kUnwarp);
  }
  void RefreshOctree(QTV_Mesh* m) override {
    Lap(kNormals);
    QTV_Chisel::RefreshOctree(m);
    Lap(kOctree);
  }

  QTV_Mesh* mesh = nullptr;
  int32_t affected = 0;
  // Set: the post smoothing's waves of the list are counted (untimed).
  bool countWaves = false;
  int32_t waves = 0;
  double stageSeconds[kStageCount] = {};
  // The post smoothings, and those that kept the last iteration's neighbours.
  int64_t smoothings = 0, smoothingsKept = 0;

 private:
  static constexpr int kCount = kStageCount;  // a lap that is not counted
  void Lap(int stage) {
    const bench::Clock::time_point now = bench::Clock::now();
    const int64_t faults = PageFaults();
    if (stage < kStageCount) {
      stageSeconds[stage] += bench::Seconds(start_, now);
      stageFaults[stage] += faults - startFaults_;
    }
    start_ = now;
    startFaults_ = faults;
  }
  bench::Clock::time_point start_;
  int64_t startFaults_ = 0;

 public:
  double stageFaults[kStageCount] = {};
};


constexpr int kMotions = 6;  // motions of each kind per stroke


// The grid as the one object the renderer draws: the figure of the other
// benchmarks' scene (whose engine it borrows) leaves the tree meanwhile.
struct GridOnStage {
  explicit GridOnStage(QTV_Mesh* mesh) : scene(TheScene()) {
    objects = QTV_GetObjectManager();
    if (!objects || !scene.mesh) return;
    figure = scene.mesh->GetOwnerObject();
    if (figure) objects->GetObjectTree()->RemoveMember(figure);
    grid = mesh->GetOwnerObject();
    if (!grid) return;
    objects->GetObjectTree()->AddMember(grid);
    objects->CalculateBounds();
    data.Camera.SetScreenRect(0, 0, 1280, 1024);
    data.Camera.SetFrontView(false);
    data.Camera.ForceZoom(1.05f);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    data.Camera.MoveLookAt(centre);
    context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
    buffer.resize(static_cast<size_t>(1280) * 1024 * 4);
    if (!context || !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, 1280, 1024)) {
      grid = nullptr;
      return;
    }
    data.RenderPath = QTV_ViewportRenderData::kOpenGLPath;
    data.RenderMode = 4;
    data.ThreadCount = 8;
    data.UseLighting = true;
    renderer.RenderViewport(&data);  // the lists of every node once, as the still picture leaves them
    glFinish();
    data.RecordDisplayLists = false;  // a deform drag uses the lists and records none
    // The drag's steps go on the path the program takes for a moving view:
    // behind a software rasteriser (OSMesa's is one) the software path on
    // every processor, through a hardware driver GL.
    data.RenderPath = QTV_ChooseRenderPath(data.RenderMode, true, QTV_IsCurrentGLSoftwareRasterizer());
    if (data.RenderPath == QTV_ViewportRenderData::kSoftwarePath) data.ThreadCount = QTV_OS::GetProcessorCount();
  }
  ~GridOnStage() {
    if (context) {
      OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
      OSMesaDestroyContext(context);
    }
    if (!objects || !grid) return;
    objects->GetObjectTree()->RemoveMember(grid);
    if (figure) objects->GetObjectTree()->AddMember(figure);
    objects->CalculateBounds();
  }
  bool Ready() const { return grid != nullptr; }
  // One step of the drag's redraw, as the window's: the software path keeps
  // its picture, and a step after the drag's first (only vertices moved
  // since) redraws only where they changed the picture.
  void Redraw(bool dragGoesOn) {
    data.Flags = QTV_ViewportRenderData::kKeepPicture;
    if (dragGoesOn) data.Flags |= QTV_ViewportRenderData::kOnlyVerticesMoved;
    double cpu = 0.0;
    const double seconds = TimeWallAndCpu(cpu, [&] {
      renderer.RenderViewport(&data);
      renderer.WaitForRenderThread();
      if (data.RenderPath == QTV_ViewportRenderData::kSoftwarePath) renderer.PresentImage();
      glFinish();
    });
    ++redraws;
    if (data.LastRenderPartial) {
      ++partialRedraws;
      partialSeconds += seconds;
      partialCpuSeconds += cpu;
      const int32_t* r = data.LastRedrawnRect;
      redrawnShare += static_cast<double>(r[2] - r[0]) * (r[3] - r[1]) / (1280.0 * 1024.0);
    } else {
      redrawnShare += 1.0;
    }
  }
  int64_t redraws = 0, partialRedraws = 0;
  double redrawnShare = 0.0;  // the share of the view redrawn, summed over the redraws
  double partialSeconds = 0.0;  // the partial redraws' time
  double partialCpuSeconds = 0.0;  // and their process CPU time (every thread's)

  Scene& scene;
  QTV_ObjectManager* objects = nullptr;
  QTV_Object* figure = nullptr;
  QTV_Object* grid = nullptr;
  QTV_ViewportRenderData data;
  QTV_Renderer4 renderer;
  OSMesaContext context = nullptr;
  std::vector<unsigned char> buffer;
};

void BM_ChiselStroke_VsRef(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const float affectedShare = static_cast<float>(state.range(1)) / 1000.0f;
  // The pooled cruncher is built before the count is lowered, so that a
  // one-thread run does not leave the later runs a one-thread cruncher.
  QTV_ThreadCrunch(1, [](TThreadCruncherChunk*) { return 0; }, nullptr, "BenchWarmUp", 100);
  QTV_CruncherSetProcessorCount(static_cast<int>(state.range(2)));
  const bool post = state.range(3) != 0;
  // The brush's move a motion in view units (the view spans 2 over 1000 pixels).
  const float step = 2.0f * static_cast<float>(state.range(4)) / 1000.0f;
  // The grid's owner outlives the chisel and the stage (which takes it out of the tree).
  std::unique_ptr<QTV_Object> gridOwner;
  BenchChisel chisel;
  chisel.mesh = MirroredGrid(side);
  gridOwner.reset(chisel.mesh->GetOwnerObject());
  GridOnStage stage(chisel.mesh);  // makes the engine when none runs yet
  auto* undoManager = dynamic_cast<BenchUndo*>(&QTV_UndoManagerInterface::Get());
  if (!stage.Ready() || !undoManager || !g_strokeManagersRegistered) {
    state.SkipWithError("no engine scene with the stroke's managers");
    QTV_CruncherSetProcessorCount(0);
    return;
  }
  BenchUndo& undo = *undoManager;
  QTV_CullingManager& culling = QTV_CullingManager::Get();
  const int32_t savedMethod = culling.GetChosenMethod();
  culling.SetMethod(QTV_CULL_NONE);
  g_strokeBenchmarkRuns = true;
  *QTV_SharedPostSmoothValue() = post ? 0.5f : 0.0f;
  QTV_Deformer_Unwarper_Base::postUnwarp = post ? 0.35f : 0.0f;

  {
    {
      chisel.SetStrength(1.0f);  // the post steps at full amount: Post Unwarp 0.35 is 3.5 Relative passes
      // A circle of radius r covers pi r² / 4 of the 2 × 2 view.
      const float savedSize = chisel.GetSize();
      chisel.SetSize(std::sqrt(affectedShare * 4.0f / 3.14159265f) / chisel.GetOverlayScale());

      bench::Pair pair(bench::Versus::kRef);
      double press = 0.0, release = 0.0, redrawn = 0.0, redrawOnly = 0.0, stroke = 0.0;
      double pressUndo = 0.0, pressStages = 0.0, pressStage[kStageCount] = {}, firstPress = -1.0;
      double firstPressUndo = 0.0, firstPressStages = 0.0, firstPressStage[kStageCount] = {};
      float refAmount = 0.001f;
      double refLeast = 1e30, refMost = 0.0;  // the shortest and the longest reference
      double pressFaults = 0.0, firstPressFaults = 0.0, firstPressStageFaults[kStageCount] = {};
      double pressStageFaults[kStageCount] = {};
      double pressCpu = 0.0, oursCpu = 0.0, redrawCpu = 0.0;
      float direction = 1.0f;
      for (auto _ : state) {
        // The brush's place at the stroke's motion m (the press's is 0, 0).
        auto place = [&](int m) { return direction * step * static_cast<float>(m + 1); };
        undo.Clear();
        // The idle passes that run after the load and between strokes
        // (untimed: the program runs them while the user moves the pen).
        undo.Idle(chisel.mesh);
        chisel.OnIdle(chisel.mesh, nullptr);
        for (double& s : chisel.stageSeconds) s = 0.0;
        for (double& s : chisel.stageFaults) s = 0.0;
        const double undoBefore = undo.seconds;
        const int64_t faultsBefore = PageFaults();
        const double p = TimeWallAndCpu(pressCpu, [&] { chisel.OnMouse(nullptr, 0, 0, 0.0f, 0.0f); });
        const double faults = static_cast<double>(PageFaults() - faultsBefore);
        if (firstPress >= 0.0) {
          pressFaults += faults;
          for (int st = 0; st < kStageCount; ++st) pressStageFaults[st] += chisel.stageFaults[st];
        } else {
          firstPressFaults = faults;
          std::copy(chisel.stageFaults, chisel.stageFaults + kStageCount, firstPressStageFaults);
        }
        // The first stroke's press is reported apart (see below): these
        // parts are those of the later presses.
        if (firstPress >= 0.0) {
          pressUndo += undo.seconds - undoBefore;
          for (int s = 0; s < kStageCount; ++s) {
            pressStages += chisel.stageSeconds[s];
            pressStage[s] += chisel.stageSeconds[s];
          }
        } else {
          firstPressUndo = undo.seconds - undoBefore;
          for (int s = 0; s < kStageCount; ++s) {
            firstPressStages += chisel.stageSeconds[s];
            firstPressStage[s] = chisel.stageSeconds[s];
          }
        }
        for (double& s : chisel.stageSeconds) s = 0.0;
        double moves = 0.0;
        for (int m = 0; m < kMotions; ++m) {
          const double iteration =
              TimeWallAndCpu(oursCpu, [&] { chisel.OnMotion(nullptr, 0.0f, place(m)); });
          pair.AddOurs(iteration);
          moves += iteration;
          const double reference = pair.TimeOther([&] {
            QTV_ReadWriteAffectedOnce(chisel.mesh, refAmount);
            refAmount = -refAmount;
          });
          refLeast = std::min(refLeast, reference);
          refMost = std::max(refMost, reference);
        }
        for (int m = kMotions; m < 2 * kMotions; ++m) {
          double drawn = 0.0;
          const double iteration = TimeWallAndCpu(redrawCpu, [&] {
            chisel.OnMotion(nullptr, 0.0f, place(m));
            drawn = bench::TimeSeconds([&] { stage.Redraw(m > kMotions); });
          }) - drawn;
          redrawn += iteration + drawn;
          redrawOnly += drawn;
          moves += iteration + drawn;
        }
        const double r = bench::TimeSeconds([&] { chisel.OnMouse(nullptr, 0, 1, 0.0f, place(2 * kMotions - 1)); });
        direction = -direction;
        // The first press after the mesh was built also builds the mesh's
        // lazily made lists (the selection's, ...): reported apart.
        if (firstPress < 0.0)
          firstPress = p;
        else
          press += p;
        release += r;
        stroke += p + moves + r;
        state.SetIterationTime(p + moves + r);
      }
      const double strokes = static_cast<double>(state.iterations());
      const double motions = strokes * kMotions;
      pair.ReportTimesPer(state, bench::Unit::kMs, kMotions, nullptr);
      state.counters["press_ms"] = 1e3 * (press + firstPress) / strokes;
      state.counters["later_press_ms"] = strokes > 1.0 ? 1e3 * press / (strokes - 1.0) : 0.0;
      state.counters["first_press_ms"] = 1e3 * firstPress;
      const double laterStrokes = strokes > 1.0 ? strokes - 1.0 : 1.0;
      state.counters["press_undo_ms"] = 1e3 * pressUndo / laterStrokes;
      state.counters["press_stages_ms"] = 1e3 * pressStages / laterStrokes;
      for (int s = 0; s < kStageCount; ++s)
        state.counters[std::string("press_") + kStageNames[s]] = 1e3 * pressStage[s] / laterStrokes;
      state.counters["press_faults"] = pressFaults / laterStrokes;
      state.counters["first_press_faults"] = firstPressFaults;
      for (int s = 0; s < kStageCount; ++s) {
        const std::string stage(kStageNames[s], std::strlen(kStageNames[s]) - 3);  // without "_ms"
        state.counters["first_press_" + stage + "_faults"] = firstPressStageFaults[s];
        state.counters["press_" + stage + "_faults"] = pressStageFaults[s] / laterStrokes;
      }
      state.counters["first_press_undo_ms"] = 1e3 * firstPressUndo;
      state.counters["first_press_stages_ms"] = 1e3 * firstPressStages;
      for (int s = 0; s < kStageCount; ++s)
        state.counters[std::string("first_press_") + kStageNames[s]] = 1e3 * firstPressStage[s];
      state.counters["release_ms"] = 1e3 * release / strokes;
      state.counters["stroke_ms"] = 1e3 * stroke / strokes;
      if (pair.OursSeconds() > 0.0) state.counters["ours_its"] = motions / pair.OursSeconds();
      if (redrawn > 0.0) state.counters["redraw_its"] = motions / redrawn;
      state.counters["press_cpu_ms"] = 1e3 * pressCpu / strokes;
      state.counters["ours_cpu_ms"] = 1e3 * oursCpu / motions;
      state.counters["redraw_cpu_ms"] = 1e3 * redrawCpu / motions;
      state.counters["redraw_ms"] = 1e3 * redrawOnly / motions;
      state.counters["redraw_path"] = stage.data.RenderPath;
      // The share of the redraws that redrew only a part of the view, and
      // the share of the view a redraw redrew on average.
      if (stage.redraws > 0) {
        state.counters["redraw_partial"] = static_cast<double>(stage.partialRedraws) / stage.redraws;
        state.counters["redraw_area"] = stage.redrawnShare / stage.redraws;
      }
      if (stage.partialRedraws > 0) {
        state.counters["redraw_partial_ms"] = 1e3 * stage.partialSeconds / stage.partialRedraws;
        state.counters["redraw_partial_cpu_ms"] = 1e3 * stage.partialCpuSeconds / stage.partialRedraws;
        // The motions a second of a stroke's steady part: an iteration and
        // its partial redraw.
        const double iteration = pair.OursSeconds() / motions;
        state.counters["partial_its"] = 1.0 / (iteration + stage.partialSeconds / stage.partialRedraws);
      }
      // The stages of the last stroke's motions with and without redraw.
      for (int s = 0; s < kStageCount; ++s)
        state.counters[kStageNames[s]] = 1e3 * chisel.stageSeconds[s] / (2.0 * kMotions);
      if (refMost > 0.0) {
        state.counters["ref_least_ms"] = 1e3 * refLeast;
        state.counters["ref_most_ms"] = 1e3 * refMost;
      }
      state.counters["affected"] = chisel.affected;
      if (chisel.smoothings > 0)
        state.counters["smooth_kept_share"] =
            static_cast<double>(chisel.smoothingsKept) / static_cast<double>(chisel.smoothings);
      // One more stroke, untimed, whose press counts the waves.
      chisel.countWaves = true;
      chisel.OnMouse(nullptr, 0, 0, 0.0f, 0.0f);
      chisel.OnMouse(nullptr, 0, 1, 0.0f, 0.0f);
      chisel.countWaves = false;
      state.counters["smooth_waves"] = chisel.waves;
      chisel.SetSize(savedSize);
    }
  }
  undo.Clear();
  g_strokeBenchmarkRuns = false;
  culling.SetMethod(savedMethod);
  QTV_ResetSharedChiselSettings();
  QTV_AffectedList::Release();
  QTV_CruncherSetProcessorCount(0);
}
// side 1000: 1M vertices, brush over 5 %; side 2000: 4M vertices, 5 %; on
// one thread and on eight; then the comparison's brush on every processor,
// post passes off and on, still (step_px 0) and moving 4 and 16 pixels a
// motion.
BENCHMARK(BM_ChiselStroke_VsRef)
    ->Args({1000, 50, 1, 1, 0})
    ->Args({1000, 50, 8, 1, 0})
    ->Args({2000, 50, 1, 1, 0})
    ->Args({2000, 50, 8, 1, 0})
    ->Args({1000, 50, 0, 0, 0})
    ->Args({1000, 50, 0, 1, 0})
    ->Args({2000, 50, 0, 0, 0})
    ->Args({2000, 50, 0, 1, 0})
    ->Args({1000, 50, 0, 0, 4})
    ->Args({1000, 50, 0, 1, 4})
    ->Args({2000, 50, 0, 0, 4})
    ->Args({2000, 50, 0, 1, 4})
    ->Args({1000, 50, 0, 0, 16})
    ->Args({1000, 50, 0, 1, 16})
    ->ArgNames({"side", "share_permille", "threads", "post", "step_px"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(8);  // the first stroke apart, seven for the later presses

}  // namespace
