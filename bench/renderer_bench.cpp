// The renderer on a textured million-triangle figure (Spot's triangles split
// into four by their edge midpoints, four times) at 1280 x 1024:
//   software path (textured view, node threads) against a plain rasterizer
//   loop that fills and depth-tests the same screen triangles on the same
//   number of threads (vs_ref);
//   OpenGL path under Mesa's software driver (OSMesa), display lists
//   replayed, against a minimal vertex-array draw of the same triangles
//   (vs_ref); the frame that records the lists is reported apart.
#include <benchmark/benchmark.h>

#include <GL/osmesa.h>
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
#include "bench_support.h"
#include "engine/QTV_Engine.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "qtv_test_config_home.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_RendererShared.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

constexpr int32_t kWidth = 1280, kHeight = 1024;

struct Figure {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 2>> uvs;
  std::vector<std::array<int32_t, 3>> triangles, triangleUVs;
};

// Spot, each triangle split into four, four times (positions and UVs alike).
Figure LoadFigure() {
  Figure f;
  FILE* file = std::fopen((std::string(TERNVALE_TESTDATA) + "/models/spot/spot_triangulated.obj").c_str(), "rb");
  if (!file) return f;
  char line[1024];
  while (std::fgets(line, sizeof(line), file)) {
    if (line[0] == 'v' && line[1] == ' ') {
      std::array<float, 3> p{};
      if (std::sscanf(line + 2, "%f %f %f", &p[0], &p[1], &p[2]) == 3) f.positions.push_back(p);
    } else if (line[0] == 'v' && line[1] == 't') {
      std::array<float, 2> t{};
      if (std::sscanf(line + 3, "%f %f", &t[0], &t[1]) == 2) f.uvs.push_back(t);
    } else if (line[0] == 'f' && line[1] == ' ') {
      int v[3], t[3];
      if (std::sscanf(line + 2, "%d/%d %d/%d %d/%d", &v[0], &t[0], &v[1], &t[1], &v[2], &t[2]) != 6 &&
          std::sscanf(line + 2, "%d/%d/%*d %d/%d/%*d %d/%d/%*d", &v[0], &t[0], &v[1], &t[1], &v[2], &t[2]) != 6)
        continue;
      f.triangles.push_back({v[0] - 1, v[1] - 1, v[2] - 1});
      f.triangleUVs.push_back({t[0] - 1, t[1] - 1, t[2] - 1});
    }
  }
  std::fclose(file);
  for (int level = 0; level < 4; ++level) {
    Figure next;
    next.positions = f.positions;
    next.uvs = f.uvs;
    auto midpoint = [](auto& list, int32_t a, int32_t b) {
      auto m = list[a];
      for (size_t k = 0; k < m.size(); ++k) m[k] = (list[a][k] + list[b][k]) * 0.5f;
      list.push_back(m);
      return static_cast<int32_t>(list.size() - 1);
    };
    for (size_t i = 0; i < f.triangles.size(); ++i) {
      const auto& v = f.triangles[i];
      const auto& t = f.triangleUVs[i];
      const int32_t a = midpoint(next.positions, v[0], v[1]), b = midpoint(next.positions, v[1], v[2]),
                    c = midpoint(next.positions, v[2], v[0]);
      const int32_t ta = midpoint(next.uvs, t[0], t[1]), tb = midpoint(next.uvs, t[1], t[2]),
                    tc = midpoint(next.uvs, t[2], t[0]);
      next.triangles.insert(next.triangles.end(), {{v[0], a, c}, {a, v[1], b}, {c, b, v[2]}, {a, b, c}});
      next.triangleUVs.insert(next.triangleUVs.end(), {{t[0], ta, tc}, {ta, t[1], tb}, {tc, tb, t[2]}, {ta, tb, tc}});
    }
    f = std::move(next);
  }
  return f;
}

// The engine with the object and render managers and the figure as its one object.
struct Scene {
  Scene() : home("renderer_bench") {
    QTV_Engine::SetProcessEndHandler([](int) {});
    QTV_RegisterObjectManager();
    QTV_RegisterRenderLibrary();
    engine = QTV_Engine::CreateInstance("Ternvale");
    if (!QTV_ByteToUnitTable) QTV_InitializeMathLookupTables();
    figure = LoadFigure();
    if (!engine || figure.triangles.empty()) return;
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    mesh->SetCounts(static_cast<int32_t>(figure.positions.size()), static_cast<int32_t>(figure.uvs.size()),
                    static_cast<int32_t>(figure.triangles.size()));
    for (size_t v = 0; v < figure.positions.size(); ++v)
      for (int k = 0; k < 3; ++k) mesh->GetBasePositions()[static_cast<int32_t>(v)][k] = figure.positions[v][k];
    for (size_t t = 0; t < figure.uvs.size(); ++t)
      for (int k = 0; k < 2; ++k) mesh->GetTextureVertices()[static_cast<int32_t>(t)][k] = figure.uvs[t][k];
    for (size_t p = 0; p < figure.triangles.size(); ++p) {
      const auto pi = static_cast<int32_t>(p);
      mesh->SetPolygonCornerCount(pi, 3);
      for (int c = 0; c < 3; ++c) {
        mesh->SetPolygonCornerVertex(pi, c, figure.triangles[p][c]);
        mesh->SetPolygonCornerTextureVertex(pi, c, figure.triangleUVs[p][c]);
      }
    }
    mesh->AfterRawBuild();
    object->SetName("spot");
    QTV_ObjectManager* objects = QTV_GetObjectManager();
    objects->GetObjectTree()->AddMember(object);
    texture = new QTV_MaterialMapSource();
    texture->LoadFromFile((std::string(TERNVALE_TESTDATA) + "/models/spot/spot_texture.png").c_str());
    auto* material = new QTV_Material();
    mesh->AppendMaterial(material);
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPolygonMaterial(p, mesh->GetMaterialCount() - 1);
    material->Color->bindingID = static_cast<int32_t>(mesh->CreateMapBinding(texture)->GetID());
    objects->CalculateBounds();
    this->mesh = mesh;
  }
  ~Scene() {
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->RemoveAllObjects();
    QTV_Engine::DeleteInstance();
    delete texture;
  }
  void Camera(QTV_ViewportRenderData& data) const {
    data.Camera.SetScreenRect(0, 0, kWidth, kHeight);
    data.Camera.SetFrontView(false);
    data.Camera.ForceZoom(0.9f);
    const float centre[3] = {0.0f, 0.35f, 0.0f};
    data.Camera.MoveLookAt(centre);
  }
  bool Ready() const { return mesh != nullptr; }

  QTV_TestConfigHome home;
  QTV_Engine* engine = nullptr;
  Figure figure;
  QTV_Mesh* mesh = nullptr;
  QTV_MaterialMapSource* texture = nullptr;
};

Scene& TheScene() {
  static Scene* scene = new Scene();
  return *scene;
}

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
  void Fill(const std::array<float, 9>& t) {
    const float ax = t[0] - 0.5f, ay = t[1] - 0.5f, bx = t[3] - 0.5f, by = t[4] - 0.5f, cx = t[6] - 0.5f,
                cy = t[7] - 0.5f;
    const float area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (std::fabs(area) < 1e-12f) return;
    const int32_t minX = std::max(0, static_cast<int32_t>(std::min({ax, bx, cx}))),
                  maxX = std::min(kWidth - 1, static_cast<int32_t>(std::max({ax, bx, cx})) + 1);
    const int32_t minY = std::max(0, static_cast<int32_t>(std::min({ay, by, cy}))),
                  maxY = std::min(kHeight - 1, static_cast<int32_t>(std::max({ay, by, cy})) + 1);
    const float inv = 1.0f / area;
    for (int32_t y = minY; y <= maxY; ++y)
      for (int32_t x = minX; x <= maxX; ++x) {
        const float px = static_cast<float>(x), py = static_cast<float>(y);
        const float w0 = ((bx - px) * (cy - py) - (by - py) * (cx - px)) * inv;
        const float w1 = ((cx - px) * (ay - py) - (cy - py) * (ax - px)) * inv;
        const float w2 = 1.0f - w0 - w1;
        if (w0 < -0.0001f || w1 < -0.0001f || w2 < -0.0001f) continue;
        const float z = w0 * t[2] + w1 * t[5] + w2 * t[8];
        const size_t i = static_cast<size_t>(y) * kWidth + x;
        std::atomic_ref<float> stored(depth[i]);
        if (stored.load(std::memory_order_relaxed) > z) continue;
        stored.store(z, std::memory_order_relaxed);
        std::atomic_ref<uint32_t>(colour[i]).store(0xFF80C0FFu, std::memory_order_relaxed);
      }
  }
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
  std::vector<unsigned char> buffer(static_cast<size_t>(kWidth) * kHeight * 4);
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
  if (!context || !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, kWidth, kHeight) ||
      !glGetString(GL_VERSION)) {
    state.SkipWithError("no OSMesa context");
    if (context) OSMesaDestroyContext(context);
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
  OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
  OSMesaDestroyContext(context);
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
  std::vector<unsigned char> buffer(static_cast<size_t>(kWidth) * kHeight * 4);
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
  if (!context || !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, kWidth, kHeight) ||
      !glGetString(GL_VERSION)) {
    state.SkipWithError("no OSMesa context");
    if (context) OSMesaDestroyContext(context);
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
  OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
  OSMesaDestroyContext(context);
}
BENCHMARK(BM_Viewport_DrawCachedVsRendered)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
