// Touch-up painting as the program does it, every library registered as the
// program's entry does, over the million-triangle figure (Spot's triangles
// split into four, four times) with a 4096 x 4096 map and its mask on the
// Color channel, in one 1920 x 1080 front view:
//
//   Dab             the Paint Brush at size 0.1: a press and a release at 20
//                   places, each painting its one dab into the map. dabs_per_s
//                   (goal at least 60 on 8 cores); vs_ref: the landed frame
//                   rasterizing the same UV triangles (those each dab painted)
//                   with a plain replace shader (goal at most 2). Both sides
//                   paint on 8 threads: the pool is held to 8 slots, and the
//                   frame starts as many as a pool run takes (threads).
//   OverlayWorker   the overlay worker stamping 2000 points 0.0021 apart
//                   (spacing 0.01: one dab a point) with a 64 x 64 round dab,
//                   vs a plain loop stamping the same dabs into an overlay of
//                   the same size (goal at most 1.5).
//   Preview         the Normal effect's preview composed over a full 1920 x
//                   1080 view and drawn, vs one glDrawPixels of that buffer
//                   (OSMesa; goal at most 2).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "QTV_TernvaleLibraries.h"
#include "base/QTV_Math.h"
#include "bench_figure.h"
#include "bench_support.h"
#include "bench_uv_triangles.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolManager.h"
#include "manager/QTV_UndoManager.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "qtv_gl_test_context.h"
#include "qtv_test_config_home.h"
#include "rasterizer/QTV_RasterizerTemplateF.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "strokes/QTV_AffectedList.h"
#include "threads/QTV_ThreadCruncher.h"
#include "texts/QTV_UITextTable.h"
#include "touchup/QTV_OverlayWorkhorse.h"
#include "touchup/QTV_TouchupBrush.h"
#include "touchup/QTV_TouchupPreview.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

constexpr int32_t kMapSide = 4096;
constexpr int32_t kViewWidth = 1920, kViewHeight = 1080;
// The threads both sides paint on: the program's pool is held to this many
// slots (the calling thread's and its workers'), the frame runs as many.
constexpr int kPaintThreads = 8;

// The slots a pool run takes.
int PoolSlots() {
  std::atomic<int> slots{0};
  QTV_ThreadCrunch(
      1000000,
      [](TThreadCruncherChunk* chunk) {
        auto* s = static_cast<std::atomic<int>*>(chunk->data);
        s->store(chunk->slotCount);
        return 0;
      },
      &slots, "BenchSlots", 100);
  return slots.load();
}

// Set when the engine's start-up asked to end the process after an error (a
// missing data file, such as the default brush shape, when the bench runs
// from a folder without the program's Data/): the bench then times nothing.
bool g_startUpEnded = false;

// The assembled engine with the figure, its map and the front view.
struct PaintScene {
  PaintScene() : home("touchup_dab_bench") {
    QTV_CruncherSetProcessorCount(kPaintThreads);
    QTV_Engine::SetProcessEndHandler([](int) { g_startUpEnded = true; });
    QTV_RegisterTernvaleLibraries();
    engine = QTV_Engine::CreateInstance("Ternvale");
    if (g_startUpEnded) {
      failure = "the program's start-up ended after an error (see above): run the bench from the folder "
                "that holds the program's Data/";
      return;
    }
    if (!QTV_ByteToUnitTable) QTV_InitializeMathLookupTables();
    maps = QTV_GetMapManager();
    viewports = QTV_GetViewportManager();
    tools = QTV_ToolManager::GetActive();
    undo = QTV_UndoManager::GetInstance();
    const Figure figure = LoadFigure();
    if (!engine || !maps || !viewports || !tools || !undo || figure.triangles.empty()) return;
    map = maps->CreateMapSource();
    map->SetDimensions(kMapSide, kMapSide, 3);
    map->SetName("%s", "skin");
    for (size_t i = 0; i < map->GetByteCount(); ++i) map->GetPixels()[i] = static_cast<uint8_t>((i * 7919) % 251);
    map->GetMask().SetDimensions(kMapSide, kMapSide, 1);
    std::memset(map->GetMask().GetPixels(), 255, static_cast<size_t>(kMapSide) * kMapSide);
    QTV_Object* object = QTV_AddSplitFigureObject(figure, map);
    mesh = object->GetMesh();
    mesh->GetHotSelectionContainer().SetVertexSelection(0, 0.0f);
    QTV_GetObjectManager()->SetCurrentObject(object);

    viewports->SetCanvasSize(kViewWidth, kViewHeight);
    viewports->MaximizeViewport(0, false);
    view = viewports->GetViewport(0);
    viewports->SetCurrentViewport(view);
    view->SetFrontView(false);
    const float centre[3] = {0.0f, 0.35f, 0.0f};
    view->MoveLookAt(centre);
    view->Zoom = 0.9f;
    view->SetDisplayMode(3);
    view->MaterialChannelName = "Color";
    viewports->OnViewportChanged(view);

    brush = tools->FindTool(QTV_UITextTable::GetText(871));
    if (!brush) return;
    tools->SetCurrentTool(brush->toolList, brush);
    brush->SetSize(0.1f);
    brush->SetStrength(1.0f);
    brush->SetSpacing(0.01f);
    brush->SetDensity(1.0f);
  }
  bool Ready() const { return !g_startUpEnded && brush && view && map && mesh; }
  // Why the scene is not ready.
  const char* Failure() const { return failure ? failure : "the scene could not be built"; }

  // One dab at (x, y): a press and its release, then what the view's redraw
  // starts (the work buffers' copies of the painted map).
  void Dab(float x, float y) {
    brush->BeforeMouseDown();
    brush->OnMouse(view, 0, 0, x, y);
    brush->OnMouse(view, 0, 1, x, y);
    maps->StartMapBufferWork();
  }
  // The 20 places, over the figure's middle.
  static std::vector<std::pair<float, float>> Places() {
    std::vector<std::pair<float, float>> places;
    for (int i = 0; i < 20; ++i) places.push_back({-0.4f + 0.2f * static_cast<float>(i % 5), -0.3f + 0.2f * static_cast<float>(i / 5)});
    return places;
  }

  QTV_TestConfigHome home;
  QTV_Engine* engine = nullptr;
  QTV_MapManager* maps = nullptr;
  QTV_ViewportManager* viewports = nullptr;
  QTV_ToolManager* tools = nullptr;
  QTV_UndoManager* undo = nullptr;
  QTV_MaterialMapSource* map = nullptr;
  QTV_Mesh* mesh = nullptr;
  QTV_Viewport* view = nullptr;
  QTV_Tool* brush = nullptr;
  const char* failure = nullptr;
};

PaintScene& TheScene() {
  static PaintScene* scene = new PaintScene();
  return *scene;
}

using ReplaceShader = bench::CoverageBlendShader;

void BM_TouchupDab(benchmark::State& state) {
  PaintScene& scene = TheScene();
  if (!scene.Ready()) {
    state.SkipWithError(scene.Failure());
    return;
  }
  const auto places = PaintScene::Places();
  // The UV triangles each dab paints: its polygons' fans, in map texels.
  std::vector<bench::UvTriangle> triangles;
  for (const auto& [x, y] : places) {
    scene.Dab(x, y);
    const QTV_AffectedList::PointArray& polygons = QTV_AffectedList::Polygons();
    const QTV_VertexMap2D& uvs = scene.mesh->GetTextureVertices();
    for (int32_t i = 0; i < polygons.Count(); ++i) {
      const int32_t p = polygons[i].index;
      const int32_t k = scene.mesh->GetPolygonCornerCount(p);
      for (int32_t n = 0; n + 2 < k; ++n) {
        bench::UvTriangle t{};
        const int32_t corners[3] = {0, n + 1, n + 2};
        for (int c = 0; c < 3; ++c) {
          const int32_t uv = scene.mesh->GetPolygonCornerTextureVertex(p, corners[c]);
          t[2 * c] = uvs[uv][0] * kMapSide;
          t[2 * c + 1] = uvs[uv][1] * kMapSide;
        }
        triangles.push_back(t);
      }
    }
  }
  scene.undo->ClearUndoList();
  const int threads = PoolSlots();
  std::vector<uint8_t> dest(static_cast<size_t>(kMapSide) * kMapSide * 3, 90), source(dest);
  std::vector<uint8_t> mask(static_cast<size_t>(kMapSide) * kMapSide, 255), overlay(256 * 256, 255);

  bench::Pair pair(bench::Versus::kRef);
  bench::AlternatingRounds(
      state, pair,
      [&] {
        for (const auto& [x, y] : places) scene.Dab(x, y);
        scene.undo->ClearUndoList();
      },
      [&] {
        std::atomic<size_t> next{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < threads; ++w)
          workers.emplace_back([&] {
            for (size_t first = next.fetch_add(256); first < triangles.size(); first = next.fetch_add(256))
              for (size_t i = first; i < std::min(triangles.size(), first + 256); ++i) {
                QTV_RasterizeOptions o;
                for (int c = 0; c < 3; ++c) {
                  o.vertexPosition[c][0] = triangles[i][2 * c];
                  o.vertexPosition[c][1] = triangles[i][2 * c + 1];
                  o.vertexPosition[c][2] = 1.0f;
                  o.vertexAlphaCoord[c][0] = triangles[i][2 * c] / 16.0f;
                  o.vertexAlphaCoord[c][1] = triangles[i][2 * c + 1] / 16.0f;
                  o.vertexColour[c][0] = 1.0f, o.vertexColour[c][3] = 0.8f;
                }
                o.width = o.stride = o.height = kMapSide;
                o.bytesPerPixel = 3;
                o.destPixels = dest.data();
                o.sourcePixels = source.data();
                o.texelMask = mask.data();
                o.alphaImage = {overlay.data(), 256, 256};
                o.lockTable = QTV_GetTexelLockTable();
                QTV_PaintRasterizer<ReplaceShader, 0x52A3DD> rasterizer;
                rasterizer.RasterizeTriangle(o);
              }
          });
        for (std::thread& w : workers) w.join();
      });
  pair.ReportTimesPer(state, bench::Unit::kMs, static_cast<double>(places.size()), "dab");
  state.counters["dabs_per_s"] =
      pair.OursSeconds() > 0.0 ? static_cast<double>(places.size() * state.iterations()) / pair.OursSeconds() : 0.0;
  state.counters["threads"] = threads;
  state.counters["triangles_per_dab"] = static_cast<double>(triangles.size()) / static_cast<double>(places.size());
}
BENCHMARK(BM_TouchupDab)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// The worker's points: a circle of radius 0.6, 0.0021 apart along it.
std::vector<QTV_OverlayPoint> CirclePoints() {
  std::vector<QTV_OverlayPoint> points(2000);
  for (size_t i = 0; i < points.size(); ++i) {
    const float a = 0.0021f * static_cast<float>(i) / 0.6f;
    points[i].x = 0.6f * std::cos(a);
    points[i].y = 0.6f * std::sin(a);
    points[i].index = static_cast<int32_t>(i);
  }
  return points;
}

void BM_OverlayWorker_VsStampLoop(benchmark::State& state) {
  PaintScene& scene = TheScene();
  auto* shapes = dynamic_cast<QTV_BrushShapeManager*>(scene.engine ? scene.engine->managers->brushShapeManager : nullptr);
  auto* brush = dynamic_cast<QTV_TouchupBrush*>(scene.brush);
  if (!scene.Ready() || !shapes || !brush) {
    state.SkipWithError(scene.Failure());
    return;
  }
  constexpr int32_t kDab = 64;
  shapes->BrushShapeImage.SetDimensions(kDab, kDab, 1);
  for (int32_t y = 0; y < kDab; ++y)
    for (int32_t x = 0; x < kDab; ++x) {
      const float d = std::hypot(static_cast<float>(x) - 31.5f, static_cast<float>(y) - 31.5f) / 32.0f;
      shapes->BrushShapeImage.GetPixels()[y * kDab + x] = static_cast<uint8_t>(d < 1.0f ? 255.0f * (1.0f - d) : 0.0f);
    }
  const std::vector<QTV_OverlayPoint> points = CirclePoints();
  TOverlay_Workhorse& worker = TOverlay_Workhorse::Get();
  // The overlay's size as the worker makes it for this view and brush.
  worker.Start(brush, scene.view);
  worker.FinishAndWait();
  QTV_ImageMap sized;
  worker.GetOverlayAlpha(&sized, nullptr, nullptr, nullptr, nullptr, true);
  const int32_t W = sized.GetWidth(), H = sized.GetHeight();
  std::vector<float> sum(static_cast<size_t>(W) * H);
  std::vector<uint8_t> out(sum.size());
  const uint8_t* dab = shapes->BrushShapeImage.GetPixels();

  bench::Pair pair(bench::Versus::kRef);
  bench::AlternatingRounds(
      state, pair,
      [&] {
        worker.Start(brush, scene.view);
        for (const QTV_OverlayPoint& p : points) worker.AddPoint(brush, p);
        worker.FinishAndWait();
      },
      [&] {
        std::fill(sum.begin(), sum.end(), 0.0f);
        std::fill(out.begin(), out.end(), uint8_t{0});
        for (const QTV_OverlayPoint& p : points) {
          const int32_t left = static_cast<int32_t>((p.x + 1.0f) * 0.5f * static_cast<float>(W)) - kDab / 2;
          const int32_t bottom = static_cast<int32_t>((p.y + 1.0f) * 0.5f * static_cast<float>(H)) - kDab / 2;
          for (int32_t j = 0; j < kDab; ++j) {
            const int32_t oy = bottom + j;
            if (oy < 0 || oy >= H) continue;
            for (int32_t i = 0; i < kDab; ++i) {
              const int32_t ox = left + i;
              const uint8_t b = dab[j * kDab + i];
              if (ox < 0 || ox >= W || b == 0) continue;
              const size_t k = static_cast<size_t>(oy) * W + ox;
              if (out[k] == 255) continue;
              sum[k] += static_cast<float>(b) / 255.0f;
              out[k] = static_cast<uint8_t>(std::min(sum[k], 1.0f) * 255.0f);
            }
          }
        }
        benchmark::DoNotOptimize(out.data());
      });
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["overlay_w"] = W;
  state.counters["overlay_h"] = H;
}
BENCHMARK(BM_OverlayWorker_VsStampLoop)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_NormalPreview_VsDrawPixels(benchmark::State& state) {
  if (!QTV_ByteToUnitTable) QTV_InitializeMathLookupTables();
  QTV_GLTestContext gl(kViewWidth, kViewHeight);
  if (!gl.IsCurrent()) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  const size_t n = static_cast<size_t>(kViewWidth) * kViewHeight;
  std::vector<float> depth(n, 0.5f);
  std::vector<uint8_t> unlit(n * 3), light(n, 200), overlay(n), touchup(n * 4), composed(n * 4);
  for (size_t i = 0; i < n; ++i) {
    unlit[i * 3] = static_cast<uint8_t>(i), unlit[i * 3 + 1] = static_cast<uint8_t>(i >> 3), unlit[i * 3 + 2] = 90;
    overlay[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    touchup[i * 4] = 230, touchup[i * 4 + 1] = 120, touchup[i * 4 + 2] = 30, touchup[i * 4 + 3] = 255;
  }
  QTV_OverlayPreviewImages images;
  images.width = kViewWidth, images.height = kViewHeight;
  images.depth = depth.data();
  images.unlit = unlit.data();
  images.light = light.data();
  images.overlay = overlay.data();
  images.touchup = touchup.data();
  QTV_OverlayPreviewRule rule;
  rule.effect = 0;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kViewWidth, 0, kViewHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  bench::Pair pair(bench::Versus::kRef);
  bench::AlternatingRounds(
      state, pair,
      [&] {
        QTV_ComposeOverlayPreview(rule, images, composed.data());
        QTV_DrawComposedPreview(composed.data(), kViewWidth, kViewHeight, false);
        glFinish();
      },
      [&] {
        glRasterPos2i(0, 0);
        glDrawPixels(kViewWidth, kViewHeight, GL_RGBA, GL_UNSIGNED_BYTE, composed.data());
        glFinish();
      });
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_NormalPreview_VsDrawPixels)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
