// The redraw of the views after a camera step, as the assembled program does
// it: every library registered as the program's entry does, the OpenGL canvas
// in a window on the display (run under xvfb-run with a screen of at least
// 1280 x 1024), the million-triangle figure (Spot's triangles split into four,
// four times, with Spot's texture bound) as the one object. Each round turns
// the camera by 2 degrees about the vertical axis and paints the canvas once
// (the viewports' renders, the picture's hand-over, the overlays, the bevels
// and the swap, waited for with glFinish).
//
//   Textured       one viewport of 1280 x 1024 in the default display mode
//                  (the textured view), the camera turned by a command: the
//                  software path. vs_ref: a plain rasterizer loop that
//                  transforms, fills and depth-tests the same triangles on as
//                  many threads into a buffer of the same size.
//   ShadedGrey     the same in the shiny grey mode (the OpenGL path), vs the
//                  same plain loop.
//   FourTextured   the four viewports of the standard layout on the same
//                  canvas, each turned, vs one plain loop.
//   TexturedTurning  one viewport while a view tool drags (the camera-motion
//                  flag up: the textured view on the OpenGL path), vs a
//                  vertex-array draw of the same triangles with their texture
//                  coordinates and normals in the same context (vs_ref).
//   ShadedGreyGL   the shiny grey paint vs that vertex-array draw (lit, untextured).
//   DragStep, FourDragStep  a drag step as the program takes it: the rotate
//                  view tool pressed in the first viewport and moved (its
//                  motion raises the camera-motion flag and turns the camera),
//                  then the whole canvas painted, one viewport or the four of
//                  the standard layout, in the textured mode; vs the
//                  vertex-array draw of every shown viewport.
//   ShadedDragStep, FourShadedDragStep, ConcaveDragStep,
//   MaterialColorsDragStep, GroupColorsDragStep  the same drag step in the
//                  shiny grey mode (one viewport or the four), the concave
//                  shading, the material colours and the display group
//                  colours (one viewport each): behind a software GL
//                  driver the moving view's software path; vs_ref: the same
//                  step's render of every shown viewport on the OpenGL path
//                  (the background, the figure replaying the still picture's
//                  lists, none recorded), the path such a step took before.
//   FirstDragStep, FourFirstDragStep  the first such step after the figure
//                  was loaded and its still picture painted once (the lists
//                  and the drag's textures not yet made): one step per
//                  process, each repetition a process of its own.
//   GridDragStep, FourGridDragStep  the drag step of DragStep and
//                  FourDragStep on the figure of a flat grid facing the
//                  camera (707 x 707 quads split into 999,698 triangles, laid
//                  out with Spot's texture), where every triangle faces the
//                  viewer and most are smaller than a pixel; vs_ref: the
//                  floor loop of every shown viewport on the cruncher's
//                  threads (every vertex projected, then for each triangle
//                  that faces the viewer one texel of the texture sampled at
//                  its centre and written, depth tested, at that pixel).
// cpu_ms beside ours_ms and ref_ms: the process's CPU time (every thread's,
// the GL driver's included) over the same step and the spinning of the
// workers it leaves waiting after it, per step.
// relisted_ms: one step right after the display lists went stale (something
// they hold changed): the OpenGL path records every node's list again.
//
// Every benchmark runs in a child process of its own (one engine, one window
// and one figure per process), which the parent replays.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <GL/gl.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "QTV_TernvaleLibraries.h"
#include "base/QTV_Math.h"
#include "bench_child.h"
#include "bench_figure.h"
#include "bench_support.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "frame/QTV_GLCanvas.h"
#include "graphics/QTV_GL_Draw.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "navigation/QTV_NavigationTools.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "threads/QTV_ThreadCruncher.h"
#include "qtv_test_config_home.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_RendererShared.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

constexpr int32_t kWidth = kFigureWidth, kHeight = kFigureHeight;
constexpr int kRounds = 8;
constexpr float kStepDegrees = 2.0f;
constexpr int32_t kGridSide = 707;  // quads along a side: 2 x 707 x 707 = 999,698 triangles

// Which figure the scene loads: set in the child before the scene is made.
bool g_gridFigure = false;

// The process's CPU time so far (user and system, every thread), in seconds.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// How long the threads a side's work set waiting keep spinning after it at
// most (the cruncher's workers yield for 200 microseconds before they
// sleep), with room to spare on a busy machine.
constexpr auto kSettle = std::chrono::milliseconds(2);

// Runs work and adds its CPU time to `cpu`; answers its wall time. The CPU
// time is read once the threads the work left spinning have gone to sleep
// (the wall clock has stopped by then): each side pays for its own waiting
// workers, and none of it falls in the other side's window.
template <class Work>
double TimeWithCpu(bench::Pair& pair, bool ours, double& cpu, Work&& work) {
  const double start = ProcessCpuSeconds();
  const double wall = ours ? pair.TimeOurs(work) : pair.TimeOther(work);
  std::this_thread::sleep_for(kSettle);
  cpu += ProcessCpuSeconds() - start;
  return wall;
}

// A flat grid over -1..1 in the plane z = 0, its front (counter-clockwise
// seen from +z) facing a front camera, each quad two triangles, the texture
// laid over the whole grid.
Figure MakeFacingGrid() {
  Figure f;
  const int32_t row = kGridSide + 1;
  const float step = 2.0f / static_cast<float>(kGridSide);
  for (int32_t y = 0; y < row; ++y)
    for (int32_t x = 0; x < row; ++x) {
      f.positions.push_back({static_cast<float>(x) * step - 1.0f, static_cast<float>(y) * step - 1.0f, 0.0f});
      f.uvs.push_back({static_cast<float>(x) / kGridSide, static_cast<float>(y) / kGridSide});
    }
  for (int32_t y = 0; y < kGridSide; ++y)
    for (int32_t x = 0; x < kGridSide; ++x) {
      const int32_t a = y * row + x, b = a + 1, c = a + row + 1, d = a + row;
      f.triangles.push_back({a, b, c});
      f.triangles.push_back({a, c, d});
    }
  f.triangleUVs = f.triangles;
  return f;
}

// The plain loop: the triangles' corners transformed by the camera, back
// faces skipped, each triangle filled with edge functions over its bounding
// box, depth tested and written with one colour; every thread takes a
// contiguous share of the triangles (neighbours on the figure, so threads
// seldom meet). The shared buffers are read and written through relaxed
// atomic references (plain moves on this machine), without locks.
struct PlainLoop {
  const Figure* figure = nullptr;
  std::vector<uint32_t> colour;
  std::vector<float> depth;

  void Draw(const float* m, int threads) {
    colour.assign(static_cast<size_t>(kWidth) * kHeight, 0);
    depth.assign(static_cast<size_t>(kWidth) * kHeight, 0.0f);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([this, m, t, threads] {
        const size_t n = figure->triangles.size();
        for (size_t i = n * static_cast<size_t>(t) / threads; i < n * static_cast<size_t>(t + 1) / threads; ++i) {
          float s[9];
          for (int c = 0; c < 3; ++c)
            QTV_ProjectToScreen(m, figure->positions[figure->triangles[i][c]].data(), kWidth, kHeight, &s[3 * c]);
          if ((s[3] - s[0]) * (s[7] - s[1]) - (s[4] - s[1]) * (s[6] - s[0]) < 1.1920929e-7f) continue;
          Fill(s);
        }
      });
    for (std::thread& w : workers) w.join();
  }
  void Fill(const float* t) { FillScreenTriangle(t, colour, depth); }
};

// The floor of a textured step: every vertex projected, then every triangle
// that faces the viewer writes one texel of the texture, sampled (nearest)
// at its centre's texture coordinates, at its centre's pixel when nearer
// than what the pixel holds; both passes split over the cruncher's threads,
// as the renderer's node threads are.
struct FloorLoop {
  const Figure* figure = nullptr;
  const uint8_t* texture = nullptr;
  int32_t textureWidth = 0, textureHeight = 0, textureDepth = 3;
  std::vector<float> screen;
  std::vector<uint32_t> colour;
  std::vector<float> depth;
  const float* matrix = nullptr;

  void Draw(const float* m, int32_t width, int32_t height) {
    matrix = m;
    this->width = width, this->height = height;
    colour.assign(static_cast<size_t>(width) * height, 0);
    depth.assign(static_cast<size_t>(width) * height, 0.0f);
    screen.resize(figure->positions.size() * 3);
    QTV_ThreadCrunch(static_cast<int32_t>(figure->positions.size()), &Project, this, "FloorProject", 100);
    QTV_ThreadCrunch(static_cast<int32_t>(figure->triangles.size()), &Write, this, "FloorWrite", 100);
  }
  static int Project(TThreadCruncherChunk* chunk) {
    auto* self = static_cast<FloorLoop*>(chunk->data);
    for (int32_t v = chunk->first; v < chunk->end; ++v)
      QTV_ProjectToScreen(self->matrix, self->figure->positions[v].data(), self->width, self->height,
                          &self->screen[static_cast<size_t>(v) * 3]);
    return 0;
  }
  static int Write(TThreadCruncherChunk* chunk) {
    auto* self = static_cast<FloorLoop*>(chunk->data);
    const Figure& f = *self->figure;
    for (int32_t i = chunk->first; i < chunk->end; ++i) {
      const float* s[3];
      for (int c = 0; c < 3; ++c) s[c] = &self->screen[static_cast<size_t>(f.triangles[i][c]) * 3];
      if (QTV_SignedScreenArea(s[0], s[1], s[2]) < 1.1920929e-7f) continue;
      const float x = (s[0][0] + s[1][0] + s[2][0]) * (1.0f / 3.0f), y = (s[0][1] + s[1][1] + s[2][1]) * (1.0f / 3.0f);
      const float z = (s[0][2] + s[1][2] + s[2][2]) * (1.0f / 3.0f);
      const int32_t px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
      if (px < 0 || py < 0 || px >= self->width || py >= self->height) continue;
      float u = 0.0f, v = 0.0f;
      for (int c = 0; c < 3; ++c) {
        u += f.uvs[f.triangleUVs[i][c]][0];
        v += f.uvs[f.triangleUVs[i][c]][1];
      }
      const int32_t tx = std::clamp(static_cast<int32_t>(u / 3.0f * self->textureWidth), 0, self->textureWidth - 1);
      const int32_t ty = std::clamp(static_cast<int32_t>(v / 3.0f * self->textureHeight), 0, self->textureHeight - 1);
      const uint8_t* texel = self->texture + (static_cast<size_t>(ty) * self->textureWidth + tx) * self->textureDepth;
      const size_t at = static_cast<size_t>(py) * self->width + px;
      std::atomic_ref<float> stored(self->depth[at]);
      if (stored.load(std::memory_order_relaxed) > z) continue;
      stored.store(z, std::memory_order_relaxed);
      std::atomic_ref<uint32_t>(self->colour[at])
          .store(0xFF000000u | texel[0] | (texel[1] << 8) | (texel[2] << 16), std::memory_order_relaxed);
    }
    return 0;
  }
  int32_t width = 0, height = 0;
};

// The vertex-array draw: the figure's triangles from client arrays, with
// normals and, when textured, texture coordinates and the figure's texture;
// lit by one light, depth tested, back faces culled.
struct ArrayDraw {
  std::vector<float> vertices, normals, uvs;
  GLuint texture = 0;

  void Build(QTV_Mesh* mesh, QTV_MaterialMapSource* map) {
    const int32_t polygons = mesh->GetPolygonCount();
    vertices.reserve(static_cast<size_t>(polygons) * 9);
    normals.reserve(static_cast<size_t>(polygons) * 9);
    uvs.reserve(static_cast<size_t>(polygons) * 6);
    for (int32_t p = 0; p < polygons; ++p)
      for (int c = 0; c < 3; ++c) {
        const int32_t v = mesh->GetPolygonCornerVertex(p, c);
        const float* position = mesh->GetDisplayedPositions()[v];
        const float* normal = mesh->GetVertexNormals()[v];
        const float* uv = mesh->GetTextureVertices()[mesh->GetPolygonCornerTextureVertex(p, c)];
        vertices.insert(vertices.end(), position, position + 3);
        normals.insert(normals.end(), normal, normal + 3);
        uvs.insert(uvs.end(), uv, uv + 2);
      }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, map->GetBytesPerPixel() == 4 ? GL_RGBA : GL_RGB, map->GetWidth(),
                 map->GetHeight(), 0, map->GetBytesPerPixel() == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                 map->GetPixels());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  void Draw(const QTV_Viewport& v, int canvasHeight, bool textured) {
    glViewport(v.ScreenX, canvasHeight - v.ScreenY - v.ScreenHeight, v.ScreenWidth, v.ScreenHeight);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(v.ProjectionMatrix);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(v.ModelViewMatrix);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glColor3f(textured ? 1.0f : 0.7f, textured ? 1.0f : 0.7f, textured ? 1.0f : 0.8f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, vertices.data());
    glNormalPointer(GL_FLOAT, 0, normals.data());
    if (textured) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, 0, uvs.data());
    }
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / 3));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glFinish();
  }
};

// The program's engine with the figure, the canvas in a window and the camera
// framed on the figure; made once in the child.
struct RedrawScene {
  RedrawScene() : home("viewport_redraw_bench") {
    if (!std::getenv("DISPLAY")) return;
    setenv("GDK_BACKEND", "x11", 1);
    static char name[] = "ternvale_bench";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return;

    QTV_Engine::SetProcessEndHandler([](int) {});
    QTV_RegisterTernvaleLibraries();
    QTV_InitializeEvents();
    if (!QTV_ByteToUnitTable) QTV_InitializeMathLookupTables();
    const char* folders[] = {"ternvale_bench"};
    QTV_OS::InitializeFolders(1, folders);
    engine = QTV_Engine::CreateInstance("Ternvale");
    if (!engine) return;
    engine->applicationReady = 1;
    figure = g_gridFigure ? MakeFacingGrid() : LoadFigure();
    if (figure.triangles.empty()) return;
    BuildObject();

    frame = new wxFrame(nullptr, wxID_ANY, "viewport redraw bench", wxPoint(0, 0), wxSize(kWidth, kHeight));
    frame->SetClientSize(kWidth, kHeight);
    canvas = new QTV::GUI::GLCanvas(frame, wxID_ANY, wxPoint(0, 0), wxSize(kWidth, kHeight), 0, "GLCanvas");
    frame->Show();
    for (int i = 0; i < 100 && !canvas->IsShownOnScreen(); ++i) wxYield();
    if (!canvas->MakeContextCurrent()) return;
    viewports = QTV_GetViewportManager();
    if (!viewports) return;
    const wxSize size = canvas->GetClientSize();
    if (size.GetWidth() != kWidth || size.GetHeight() != kHeight) return;
    canvas->OnResized();
    plain.figure = &figure;
    floor.figure = &figure;
    floor.texture = texture->GetPixels();
    floor.textureWidth = texture->GetWidth();
    floor.textureHeight = texture->GetHeight();
    floor.textureDepth = texture->GetBytesPerPixel();
    if (!floor.texture) return;
    array.Build(mesh, texture);
    ready = true;
  }

  void BuildObject() {
    texture = new QTV_MaterialMapSource();
    texture->LoadFromFile(bench::DataFile("/models/spot/spot_texture.png").c_str());
    mesh = QTV_AddSplitFigureObject(figure, texture)->GetMesh();
  }

  // One viewport over the whole canvas, or the four of the standard layout;
  // each shown one in the display mode, framed on the figure.
  void Layout(bool four, int32_t mode) {
    if (four)
      viewports->RestoreViewportLayout(false);
    else
      viewports->MaximizeViewport(0, false);
    viewports->SetCurrentViewportIndex(0);
    canvas->OnResized();
    viewports->UpdateLayout();
    for (int i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
      QTV_Viewport* v = viewports->GetViewport(i);
      if (!v->Shown) continue;
      v->ClearViewLocked();
      v->SetAutoView(false);
      v->CopyViewportIndex = -1;
      v->SetDisplayMode(mode);
      v->FrameObjects(nullptr, 2);
      viewports->OnViewportChanged(v);
    }
    QTV_ProcessEvents();
  }

  // The camera step: every shown viewport turned about the vertical axis.
  void Turn() {
    float r[16], rotation[16];
    QTV_NavigationRotation(0, QTV_DegreesToRadians(kStepDegrees), r);
    for (int i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
      QTV_Viewport* v = viewports->GetViewport(i);
      if (!v->Shown) continue;
      MultiplyMatrices(v->RotationMatrix, r, rotation);
      v->SetRotationMatrix(rotation);
      viewports->OnViewportCameraChanged(v);
    }
  }

  void Paint() {
    canvas->DrawViewports();
    glFinish();
  }

  // The rotate view tool pressed in the first viewport, and one motion of
  // its drag (a turn of about 2 degrees).
  void Press() {
    if (!rotateTool) rotateTool = new QTV_RotateView();
    dragX = 0.5f;
    rotateTool->OnMouse(viewports->GetViewport(0), 0, 0, dragX, 0.5f);
  }
  void DragMotion() {
    dragX += 0.005f;
    rotateTool->OnMotion(viewports->GetViewport(0), dragX, 0.5f);
  }
  void Release() { rotateTool->OnMouse(viewports->GetViewport(0), 0, 1, dragX, 0.5f); }

  QTV_TestConfigHome home;
  QTV_Engine* engine = nullptr;
  Figure figure;
  QTV_Mesh* mesh = nullptr;
  QTV_MaterialMapSource* texture = nullptr;
  wxFrame* frame = nullptr;
  QTV::GUI::GLCanvas* canvas = nullptr;
  QTV_ViewportManager* viewports = nullptr;
  PlainLoop plain;
  FloorLoop floor;
  ArrayDraw array;
  QTV_RotateView* rotateTool = nullptr;
  float dragX = 0.5f;
  bool ready = false;
};

RedrawScene& TheRedrawScene() {
  static RedrawScene* scene = new RedrawScene();
  return *scene;
}

enum class Reference { kPlainLoop, kArrayTextured, kArrayGrey, kArrayEveryView, kGLPathEveryView, kFloorEveryView };

struct RedrawCase {
  bool four;
  int32_t mode;
  bool turning;  // a view tool's drag: the camera-motion flag stays up
  Reference reference;
  bool tool = false;       // the step is the rotate tool's motion and the paint
  bool firstStep = false;  // one step, the first after the load's still picture
  bool grid = false;       // the camera-facing grid instead of Spot
};

// The vertex-array draw in every shown viewport.
void DrawEveryView(RedrawScene& scene) {
  for (int i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
    QTV_Viewport* v = scene.viewports->GetViewport(i);
    if (v->Shown) scene.array.Draw(*v, kHeight, true);
  }
}

// The floor loop in every shown viewport, over its size.
void FloorEveryView(RedrawScene& scene) {
  for (int i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
    QTV_Viewport* v = scene.viewports->GetViewport(i);
    if (v->Shown) scene.floor.Draw(v->ViewProjectionMatrix, v->ScreenWidth, v->ScreenHeight);
  }
}

// The renders of a moving view's step on the OpenGL path in every shown
// viewport, in its display mode with its shading, as the viewport manager set
// a moving view's render up before the shaded kinds had a software path.
void DrawEveryViewOnGL(RedrawScene& scene, int32_t mode) {
  QTV_Viewport* main = scene.viewports->GetViewport(0);
  for (int i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
    QTV_Viewport* v = scene.viewports->GetViewport(i);
    if (!v->Shown) continue;
    QTV_ViewportRenderData data;
    data.ResetSettings(v);
    data.ShowSelectionTint = true;
    data.UsePlaceholderTextures = true;
    data.ShowBackground = true;
    data.RenderPath = QTV_ViewportRenderData::kOpenGLPath;
    data.RenderMode = mode;
    data.RecordDisplayLists = false;
    const uint32_t flags = v->HasShadingFlag(QTV_Viewport::kUseViewportDefault) ? main->ShadingFlags : v->ShadingFlags;
    data.UseLighting = (flags & QTV_Viewport::kUseLighting) != 0;
    data.FlatNormals = (flags & QTV_Viewport::kSmooth) == 0;
    QTV_Renderer4 renderer;
    renderer.RenderViewport(&data);
  }
  glFinish();
}

// The reference side of a drag step.
void DragReference(RedrawScene& scene, const RedrawCase& c) {
  if (c.reference == Reference::kGLPathEveryView)
    DrawEveryViewOnGL(scene, c.mode);
  else if (c.reference == Reference::kFloorEveryView)
    FloorEveryView(scene);
  else
    DrawEveryView(scene);
}

// In the child: drag steps through the rotate tool, recorded as (ours,
// reference, 0, ours' CPU, reference's CPU) in seconds.
void RunDragInThisProcess(benchmark::State& state, const RedrawCase& c) {
  RedrawScene& scene = TheRedrawScene();
  if (!scene.ready) {
    state.SkipWithError("no display, GL context or test data: run under xvfb-run -s \"-screen 0 1920x1080x24\"");
    return;
  }
  scene.Layout(c.four, c.mode);
  // The still picture after the load.
  scene.viewports->navigating = false;
  scene.Paint();
  scene.Press();
  bench::Pair pair(bench::Versus::kRef);
  if (c.firstStep) {
    for (auto _ : state) {
      double oursCpu = 0.0, referenceCpu = 0.0;
      const double ours = TimeWithCpu(pair, true, oursCpu, [&] {
        scene.DragMotion();
        scene.Paint();
      });
      const double reference = TimeWithCpu(pair, false, referenceCpu, [&] { DragReference(scene, c); });
      bench::RecordInChild({ours, reference, 0.0, oursCpu, referenceCpu});
      state.SetIterationTime(ours);
    }
  } else {
    for (int i = 0; i < 2; ++i) {
      scene.DragMotion();
      scene.Paint();
    }
    for (auto _ : state) {
      double oursCpu = 0.0, referenceCpu = 0.0;
      const double ours = TimeWithCpu(pair, true, oursCpu, [&] {
        scene.DragMotion();
        scene.Paint();
      });
      const double reference = TimeWithCpu(pair, false, referenceCpu, [&] { DragReference(scene, c); });
      bench::RecordInChild({ours, reference, 0.0, oursCpu, referenceCpu});
      state.SetIterationTime(ours);
    }
  }
  scene.Release();
  scene.viewports->navigating = false;
  pair.ReportTimes(state, bench::Unit::kMs);
}

// In the child: the rounds, each recorded as (ours, reference, relisted,
// ours' CPU, reference's CPU) in seconds.
void RunInThisProcess(benchmark::State& state, const RedrawCase& c) {
  RedrawScene& scene = TheRedrawScene();
  if (!scene.ready) {
    state.SkipWithError("no display, GL context or test data: run under xvfb-run -s \"-screen 0 1920x1080x24\"");
    return;
  }
  scene.Layout(c.four, c.mode);
  const int threads = QTV_OS::GetProcessorCount();
  QTV_Viewport* main = scene.viewports->GetViewport(0);
  scene.viewports->navigating = c.turning;
  scene.Paint();  // builds the octree, the lists and the textures once
  scene.Turn();
  scene.viewports->navigating = c.turning;
  scene.Paint();
  // A step after something the lists hold changed (every list recorded
  // again on the OpenGL path), reported apart.
  QTV_InvalidateDisplayLists();
  scene.Turn();
  scene.viewports->navigating = c.turning;
  const double relisted = bench::TimeSeconds([&] { scene.Paint(); });
  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    scene.Turn();
    scene.viewports->navigating = c.turning;
    double oursCpu = 0.0, referenceCpu = 0.0;
    const double ours = TimeWithCpu(pair, true, oursCpu, [&] { scene.Paint(); });
    double reference = 0.0;
    if (c.reference == Reference::kPlainLoop) {
      reference = TimeWithCpu(pair, false, referenceCpu, [&] { scene.plain.Draw(main->ViewProjectionMatrix, threads); });
    } else {
      reference = TimeWithCpu(pair, false, referenceCpu,
          [&] { scene.array.Draw(*main, kHeight, c.reference == Reference::kArrayTextured); });
    }
    bench::RecordInChild({ours, reference, relisted, oursCpu, referenceCpu});
    state.SetIterationTime(ours);
  }
  scene.viewports->navigating = false;
  pair.ReportTimes(state, bench::Unit::kMs);
}

void RunRedraw(benchmark::State& state, const char* name, const RedrawCase& c) {
  if (bench::ChildResultPath()) {
    g_gridFigure = c.grid;
    if (c.tool)
      RunDragInThisProcess(state, c);
    else
      RunInThisProcess(state, c);
    return;
  }
  bench::Pair pair(bench::Versus::kRef);
  double relisted = 0.0, oursCpu = 0.0, referenceCpu = 0.0;
  if (!bench::ReplayChild(state, name, {}, 5, [&](const std::vector<double>& figures) {
        pair.AddOurs(figures[0]);
        pair.AddOther(figures[1]);
        relisted = figures[2];
        oursCpu += figures[3];
        referenceCpu += figures[4];
        return figures[0];
      }))
    return;
  pair.ReportTimes(state, bench::Unit::kMs);
  const double steps = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["ours_cpu_ms"] = oursCpu / steps * 1000.0;
  state.counters["ref_cpu_ms"] = referenceCpu / steps * 1000.0;
  if (!c.tool) state.counters["relisted_ms"] = relisted * 1000.0;
  state.counters["threads"] = QTV_OS::GetProcessorCount();
}

#define QTV_REDRAW_BENCH_ROUNDS(NAME, ROUNDS, ...)                                        \
  void NAME(benchmark::State& state) { RunRedraw(state, #NAME, RedrawCase{__VA_ARGS__}); } \
  BENCHMARK(NAME)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(ROUNDS)
#define QTV_REDRAW_BENCH(NAME, ...) QTV_REDRAW_BENCH_ROUNDS(NAME, kRounds, __VA_ARGS__)

QTV_REDRAW_BENCH(BM_ViewportRedraw_Textured, false, 3, false, Reference::kPlainLoop);
QTV_REDRAW_BENCH(BM_ViewportRedraw_ShadedGrey, false, 4, false, Reference::kPlainLoop);
QTV_REDRAW_BENCH(BM_ViewportRedraw_FourTextured, true, 3, false, Reference::kPlainLoop);
QTV_REDRAW_BENCH(BM_ViewportRedraw_TexturedTurning, false, 3, true, Reference::kArrayTextured);
QTV_REDRAW_BENCH(BM_ViewportRedraw_ShadedGreyGL, false, 4, false, Reference::kArrayGrey);
QTV_REDRAW_BENCH(BM_ViewportRedraw_DragStep, false, 3, true, Reference::kArrayEveryView, true, false);
QTV_REDRAW_BENCH(BM_ViewportRedraw_FourDragStep, true, 3, true, Reference::kArrayEveryView, true, false);
QTV_REDRAW_BENCH(BM_ViewportRedraw_ShadedDragStep, false, 4, true, Reference::kGLPathEveryView, true, false);
QTV_REDRAW_BENCH(BM_ViewportRedraw_FourShadedDragStep, true, 4, true, Reference::kGLPathEveryView, true, false);
QTV_REDRAW_BENCH(BM_ViewportRedraw_ConcaveDragStep, false, 5, true, Reference::kGLPathEveryView, true, false);
QTV_REDRAW_BENCH(BM_ViewportRedraw_MaterialColorsDragStep, false, 2, true, Reference::kGLPathEveryView, true, false);
QTV_REDRAW_BENCH(BM_ViewportRedraw_GroupColorsDragStep, false, 1, true, Reference::kGLPathEveryView, true, false);
QTV_REDRAW_BENCH_ROUNDS(BM_ViewportRedraw_GridDragStep, 12, false, 3, true, Reference::kFloorEveryView, true, false, true);
QTV_REDRAW_BENCH_ROUNDS(BM_ViewportRedraw_FourGridDragStep, 12, true, 3, true, Reference::kFloorEveryView, true, false, true);
QTV_REDRAW_BENCH_ROUNDS(BM_ViewportRedraw_FirstDragStep, 1, false, 3, true, Reference::kArrayEveryView, true, true);
QTV_REDRAW_BENCH_ROUNDS(BM_ViewportRedraw_FourFirstDragStep, 1, true, 3, true, Reference::kArrayEveryView, true,
                        true);

}  // namespace
