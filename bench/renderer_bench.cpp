// The renderer on a textured million-triangle figure (Spot's triangles split
// into four by their edge midpoints, four times) at 1280 x 1024:
//   software path (textured view, node threads) against a plain rasterizer
//   loop that fills and depth-tests the same screen triangles on the same
//   number of threads (vs_ref);
//   OpenGL path under Mesa's software driver (OSMesa), display lists
//   replayed, against a minimal vertex-array draw of the same triangles
//   (vs_ref); the frame that records the lists is reported apart.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QTV_RenderLibrary.h"
#include "base/QTV_Math.h"
#include "bench_figure.h"
#include "bench_support.h"
#include "engine/QTV_Engine.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "qtv_gl_test_context.h"
#include "qtv_test_config_home.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_RendererShared.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

constexpr int32_t kWidth = kFigureWidth, kHeight = kFigureHeight;

// The plain loop: every thread takes a contiguous share of the screen
// triangles (neighbours on the figure, so threads seldom meet) and fills each
// with edge functions, testing and writing depth and writing one colour. The
// shared buffers are read and written through relaxed atomic references
// (plain moves on this machine), without locks.
struct PlainLoop {
  std::vector<std::array<float, 9>> triangles;  // x, y, depth of each corner
  std::vector<uint32_t> colour;
  std::vector<float> depth;

  void Draw(int threads) {
    colour.assign(static_cast<size_t>(kWidth) * kHeight, 0);
    depth.assign(static_cast<size_t>(kWidth) * kHeight, 0.0f);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([this, t, threads] {
        const size_t n = triangles.size();
        for (size_t i = n * static_cast<size_t>(t) / threads; i < n * static_cast<size_t>(t + 1) / threads; ++i)
          Fill(triangles[i]);
      });
    for (std::thread& w : workers) w.join();
  }
  void Fill(const std::array<float, 9>& t) { FillScreenTriangle(t.data(), colour, depth); }
};

void BM_Renderer_SoftwareTextured(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.Ready()) {
    state.SkipWithError("test data or engine missing");
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  QTV_ViewportRenderData data;
  scene.Camera(data);
  data.RenderPath = QTV_ViewportRenderData::kSoftwarePath;
  data.RenderMode = 11;
  data.ThreadCount = threads;
  data.UseLighting = true;
  QTV_Renderer4 renderer;
  renderer.RenderViewport(&data);  // builds the octree and the lists once
  renderer.WaitForRenderThread();
  PlainLoop plain;
  for (const auto& tri : scene.figure.triangles) {
    std::array<float, 9> t{};
    for (int c = 0; c < 3; ++c)
      QTV_ProjectToScreen(data.Camera.ViewProjectionMatrix, scene.figure.positions[tri[c]].data(), kWidth, kHeight,
                          &t[3 * c]);
    if ((t[3] - t[0]) * (t[7] - t[1]) - (t[4] - t[1]) * (t[6] - t[0]) < 1.1920929e-7f) continue;  // back faces
    plain.triangles.push_back(t);
  }
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state)
    pair.Round(
        state,
        [&] {
          renderer.RenderViewport(&data);
          renderer.WaitForRenderThread();
        },
        [&] { plain.Draw(threads); });
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["triangles"] = static_cast<double>(scene.figure.triangles.size());
}
BENCHMARK(BM_Renderer_SoftwareTextured)->Arg(8)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Renderer_GLDisplayLists(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.Ready()) {
    state.SkipWithError("test data or engine missing");
    return;
  }
  QTV_GLTestContext gl(kWidth, kHeight);
  if (!gl.IsCurrent()) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  QTV_ViewportRenderData data;
  scene.Camera(data);
  data.RenderPath = QTV_ViewportRenderData::kOpenGLPath;
  data.RenderMode = 4;
  data.UseLighting = true;
  QTV_Renderer4 renderer;
  const double recording = bench::TimeSeconds([&] {
    renderer.RenderViewport(&data);
    glFinish();
  });
  // The minimal draw: the same triangles from arrays, with vertex normals.
  std::vector<float> vertices, normals;
  vertices.reserve(scene.figure.triangles.size() * 9);
  normals.reserve(scene.figure.triangles.size() * 9);
  for (int32_t p = 0; p < scene.mesh->GetPolygonCount(); ++p)
    for (int c = 0; c < 3; ++c) {
      const int32_t v = scene.mesh->GetPolygonCornerVertex(p, c);
      vertices.insert(vertices.end(), scene.mesh->GetDisplayedPositions()[v], scene.mesh->GetDisplayedPositions()[v] + 3);
      normals.insert(normals.end(), scene.mesh->GetVertexNormals()[v], scene.mesh->GetVertexNormals()[v] + 3);
    }
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state)
    pair.Round(
        state,
        [&] {
          renderer.RenderViewport(&data);
          glFinish();
        },
        [&] {
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
          glEnable(GL_DEPTH_TEST);
          glEnable(GL_CULL_FACE);
          glEnable(GL_LIGHTING);
          glEnable(GL_COLOR_MATERIAL);
          glColor3f(0.7f, 0.7f, 0.8f);
          glEnableClientState(GL_VERTEX_ARRAY);
          glEnableClientState(GL_NORMAL_ARRAY);
          glVertexPointer(3, GL_FLOAT, 0, vertices.data());
          glNormalPointer(GL_FLOAT, 0, normals.data());
          glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / 3));
          glDisableClientState(GL_VERTEX_ARRAY);
          glDisableClientState(GL_NORMAL_ARRAY);
          glFinish();
        });
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["recording_ms"] = recording * 1000.0;
  state.counters["triangles"] = static_cast<double>(scene.figure.triangles.size());
}
BENCHMARK(BM_Renderer_GLDisplayLists)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The viewport manager's drawing entry on the figure in the main viewport
// (1280 x 1024, OpenGL path): a picture from the viewport's cache (redraw
// level 0, nothing moving) against a full render of the same viewport (vs_ref).
void BM_Viewport_DrawCachedVsRendered(benchmark::State& state) {
  Scene& scene = TheScene();
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!scene.Ready() || !viewports) {
    state.SkipWithError("test data or engine missing");
    return;
  }
  QTV_GLTestContext gl(kWidth, kHeight);
  if (!gl.IsCurrent()) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  viewports->SetCanvasSize(kWidth, kHeight);
  viewports->MaximizeViewport(0, false);
  QTV_Viewport* v = viewports->GetViewport(0);
  v->DisplayMode = 4;
  viewports->OnViewportChanged(v);
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    v->RaiseRedrawLevel(2);
    viewports->DrawViewport(v);  // renders and fills the cache
    const double cached = pair.TimeOurs([&] {
      viewports->DrawViewport(v);
      glFinish();
    });
    pair.TimeOther([&] {
      v->RaiseRedrawLevel(2);
      viewports->DrawViewport(v);
      glFinish();
    });
    state.SetIterationTime(cached);
  }
  pair.ReportTimes(state, bench::Unit::kMs);
}
BENCHMARK(BM_Viewport_DrawCachedVsRendered)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
