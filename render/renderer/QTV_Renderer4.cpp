#include "renderer/QTV_Renderer4.h"

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "base/QTV_Errors.h"
#include "base/QTV_Thread.h"
#include "base/QTV_Trace.h"
#include "threads/QTV_ThreadCruncher.h"
#include "engine/QTV_Engine.h"
#include "graphics/QTV_GL_Draw.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "rasterizer/QTV_BrushTileMapping.h"
#include "renderer/QTV_PictureBlit.h"
#include "renderer/QTV_QuickRender.h"
#include "renderer/QTV_RendererNodes.h"
#include "renderer/QTV_RendererShared.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

constexpr float kTiny = 1.1920929e-7f;  // 2^-23
using Node = QTV_OctreeNode<int>;
// Vertices a node thread projects at a time.
constexpr int32_t kScreenPointChunk = 16384;

// The screen points of `count` vertices of consecutive positions (x, y, z
// each) into `out`, each the QTV_ProjectToScreen of its position. Four at a
// time in the packed single-precision registers, lane for lane the same
// operations in the same order, which round as the single ones do: every
// point is the same to the bit.
void ProjectPointRun(const float* m, const float* positions, int32_t count, int32_t width, int32_t height,
                     float* out) {
  int32_t v = 0;
#if defined(__SSE__)
  const __m128 m0 = _mm_set1_ps(m[0]), m1 = _mm_set1_ps(m[1]), m2 = _mm_set1_ps(m[2]);
  const __m128 m4 = _mm_set1_ps(m[4]), m5 = _mm_set1_ps(m[5]), m6 = _mm_set1_ps(m[6]);
  const __m128 m8 = _mm_set1_ps(m[8]), m9 = _mm_set1_ps(m[9]), m10 = _mm_set1_ps(m[10]);
  const __m128 m12 = _mm_set1_ps(m[12]), m13 = _mm_set1_ps(m[13]), m14 = _mm_set1_ps(m[14]);
  const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
  const __m128 w = _mm_set1_ps(static_cast<float>(width)), h = _mm_set1_ps(static_cast<float>(height));
  for (; v + 4 <= count; v += 4) {
    __m128 x, y, z;
    QTV_LoadFourPoints(positions + static_cast<size_t>(v) * 3, x, y, z);
    const __m128 px = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m0, x), _mm_mul_ps(m4, y)), _mm_mul_ps(m8, z)), m12);
    const __m128 py = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m1, x), _mm_mul_ps(m5, y)), _mm_mul_ps(m9, z)), m13);
    const __m128 pz = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(m2, x), _mm_mul_ps(m6, y)), _mm_mul_ps(m10, z)), m14);
    const __m128 sx = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(px, one), half), w);
    const __m128 sy = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(py, one), half), h);
    const __m128 sz = _mm_mul_ps(_mm_sub_ps(one, pz), half);
    // Put back together as x y z of each point in turn.
    const __m128 r0 = _mm_shuffle_ps(_mm_shuffle_ps(sx, sy, _MM_SHUFFLE(0, 0, 0, 0)),
                                     _mm_shuffle_ps(sz, sx, _MM_SHUFFLE(1, 1, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 r1 = _mm_shuffle_ps(_mm_shuffle_ps(sy, sz, _MM_SHUFFLE(1, 1, 1, 1)),
                                     _mm_shuffle_ps(sx, sy, _MM_SHUFFLE(2, 2, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 r2 = _mm_shuffle_ps(_mm_shuffle_ps(sz, sx, _MM_SHUFFLE(3, 3, 2, 2)),
                                     _mm_shuffle_ps(sy, sz, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
    float* o = out + static_cast<size_t>(v) * 3;
    _mm_storeu_ps(o, r0);
    _mm_storeu_ps(o + 4, r1);
    _mm_storeu_ps(o + 8, r2);
  }
#endif
  for (; v < count; ++v)
    QTV_ProjectToScreen(m, positions + static_cast<size_t>(v) * 3, width, height, out + static_cast<size_t>(v) * 3);
}

// The checker shared by all renderers (interface thread only).
uint8_t g_checker[8 * 8 * 3];
bool g_checkerBuilt = false;
uint32_t g_checkerGeneration = 0;  // counts the builds of the checker
GLuint g_checkerTexture = 0;
uint32_t g_checkerTextureEpoch = 0;  // the GL context epoch of g_checkerTexture
std::atomic<int32_t> g_canvasHeight{0};
std::atomic<int32_t> g_canvasWidth{0};  // 0: not known
// The draw order of the node this node thread draws (-1: not on a node thread).
thread_local int32_t t_drawOrder = -1;

bool IsSoftware(const QTV_ViewportRenderData* data) {
  return data->RenderPath == QTV_ViewportRenderData::kSoftwarePath;
}

// Whether a GL context is current on this thread.
bool HasGLContext() { return glGetString(GL_VERSION) != nullptr; }

// Sizes a render image to w x h x depth; answers whether it changed.
bool SizeImage(QTV_ImageMap& image, int32_t w, int32_t h, int32_t depth) {
  if (image.GetWidth() == w && image.GetHeight() == h && image.GetBytesPerPixel() == depth) return false;
  image.SetDimensions(w, h, depth);
  return true;
}

// The viewport manager's scene box; without it the object manager's.
void SceneBounds(float minimum[3], float maximum[3]) {
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) {
    viewports->GetSceneBounds(minimum, maximum);
    return;
  }
  for (int i = 0; i < 3; ++i) minimum[i] = -1.0f, maximum[i] = 1.0f;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
    for (int i = 0; i < 3; ++i) minimum[i] = objects->sceneMinimum[i], maximum[i] = objects->sceneMaximum[i];
  }
}

float SceneSize() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  const float size = objects ? objects->sceneRadius : 2.0f;
  return size > kTiny ? size : kTiny;
}

// The widest reach of a Displacement map over the mesh's materials.
float DisplacementMargin(QTV_Mesh* mesh) {
  float margin = 0.0f;
  const float diagonal = mesh->GetBounds().diagonal;
  for (int32_t i = 0; i < mesh->GetMaterialCount(); ++i) {
    QTV_Material* material = mesh->GetMaterial(i);
    QTV_MaterialChannel* channel = material ? material->FindChannelByName("Displacement") : nullptr;
    if (channel && channel->GetBoundMapSource()) margin = std::max(margin, diagonal * channel->Strength);
  }
  return margin;
}

// Calls body(first, end) over runs of rows of [0, rows), on the cruncher's
// threads for a picture of some size.
template <class Body>
void ForRowRuns(int32_t rows, Body&& body) {
  QTV_ThreadCrunchDealt(rows, 64, "QTV_Renderer4 buffers", body);
}

// The maps of the mesh's bindings brought up to date in their GL textures,
// outside any list being recorded: a list replayed after a paint stroke (the
// camera turned, nothing else changed) binds the painted texture.
void RefreshBoundTextures(QTV_Mesh* mesh) {
  std::vector<QTV_MaterialMapSource*> sources;
  mesh->GetMaterialContainer().CollectBoundMapSources(false, sources);
  bool uploaded = false;
  for (QTV_MaterialMapSource* source : sources)
    if (source && (source->IsChanged() || source->IsTextureFromEndedContext())) {
      source->UpdateGLTexture();
      uploaded = true;
    }
  if (uploaded) glBindTexture(GL_TEXTURE_2D, 0);
}

int RenderAllNodesChunk(TThreadCruncherChunk* chunk);

// The checker's brightness: full in the current viewport, 0.9 elsewhere.
float CheckerBrightness(const QTV_Viewport& camera) {
  QTV_Viewport* current = QTV_ViewportManagerInterface::Get().GetCurrentViewport();
  return (!current || current->ViewportIndex == camera.ViewportIndex) ? 1.0f : 0.9f;
}
void DefaultBackgroundColour(uint8_t out[3]) {
  out[0] = out[1] = out[2] = 0;
  if (QTV_Engine* engine = QTV_Engine::GetInstance())
    for (int i = 0; i < 3; ++i)
      out[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(engine->defaultBackgroundColours[0][i] * 255.0f), 0, 255));
}

}  // namespace

struct QTV_RendererThreads {
  static int RenderAllObjects(QTV_Renderer4* renderer) {
    renderer->RenderAllObjects();
    return 0;
  }
  static int RenderAllNodes(QTV_Renderer4* renderer, int32_t slot, int32_t slots) {
    renderer->RenderAllNodes(slot, slots);
    return 0;
  }
};

// A software render handed from RenderViewport to the render threads: posted,
// then run by the first of a render thread and the renderer's own wait to
// take it, then done.
struct QTV_RenderHandOver {
  enum Stage { kPosted, kRunning, kDone };
  QTV_Renderer4* renderer = nullptr;
  Stage stage = kDone;
  uint32_t runner = 0;  // the id of the thread running it
};

namespace {

// The render threads: started once each (through QTV_LaunchThread) and kept,
// they take the handed-over renders in turn; another starts when a render is
// handed over while none is idle. Starting a thread for every render would
// make the caller wait for the new thread to be scheduled (the launch waits
// for it) and again for its end, which on a busy machine cost milliseconds a
// redraw; a caller that waits for its render at once takes it itself.
struct RenderThreadPool {
  std::mutex lock;
  std::condition_variable posted;    // a render was handed over
  std::condition_variable finished;  // a render ended
  std::deque<std::shared_ptr<QTV_RenderHandOver>> queue;
  int32_t idle = 0;  // threads waiting for a render
};

RenderThreadPool& RenderThreads() {
  static RenderThreadPool* const pool = new RenderThreadPool;  // its threads never end
  return *pool;
}

// Runs the render on this thread; a fault or an exception that escapes it is
// logged, as a thread's start routine logs them, and the render ends there.
void RunHandedOver(RenderThreadPool& pool, const std::shared_ptr<QTV_RenderHandOver>& job) {
  QTV_RunWithFaultGuard([&] {
    try {
      QTV_RendererThreads::RenderAllObjects(job->renderer);
    } catch (const std::exception& e) {
      QTV_LogException(e.what());
    } catch (...) {
      QTV_LogException("unknown exception");
    }
  });
  std::lock_guard<std::mutex> hold(pool.lock);
  job->stage = QTV_RenderHandOver::kDone;
  job->runner = 0;
  pool.finished.notify_all();
}

int RenderThreadLoop(void*) {
  RenderThreadPool& pool = RenderThreads();
  for (;;) {
    std::shared_ptr<QTV_RenderHandOver> job;
    {
      std::unique_lock<std::mutex> hold(pool.lock);
      ++pool.idle;
      pool.posted.wait(hold, [&] { return !pool.queue.empty(); });
      --pool.idle;
      job = std::move(pool.queue.front());
      pool.queue.pop_front();
      job->stage = QTV_RenderHandOver::kRunning;
      job->runner = QTV_CurrentThreadId();
    }
    RunHandedOver(pool, job);
  }
  return 0;
}

}  // namespace

namespace {
int RenderAllNodesChunk(TThreadCruncherChunk* chunk) {
  return QTV_RendererThreads::RenderAllNodes(static_cast<QTV_Renderer4*>(chunk->data), chunk->slotIndex,
                                             chunk->slotCount);
}
}  // namespace

QTV_Renderer4::QTV_Renderer4() {
  for (QTV_TexelLock& lock : texelLocks_) lock.store(0, std::memory_order_relaxed);
}

QTV_Renderer4::~QTV_Renderer4() { WaitForRenderThread(); }

void QTV_Renderer4::SetCanvasClientHeight(int32_t height) {
  g_canvasWidth = 0;
  g_canvasHeight = height;
}

void QTV_Renderer4::SetCanvasClientSize(int32_t width, int32_t height) {
  g_canvasWidth = width;
  g_canvasHeight = height;
}

int32_t QTV_Renderer4::CurrentDrawOrder() { return t_drawOrder; }

void QTV_Renderer4::RenderViewport(QTV_ViewportRenderData* data) {
  QTV_TRACE("QTV_Renderer4::RenderViewport", 2);
  if (!data || DefersRender(data)) return;
  // A render still running on this renderer ends first: one render at a time.
  WaitForRenderThread();
  data_ = data;
  data->CancelRequested = false;
  data->RenderInProgress = true;
  if (QTV_ViewportManagerInterface::Get().GetEffectiveSpecialDisplayMode() == 3) PrepareQuickRenderData();

  if (IsSoftware(data)) {
    const int32_t w = data->ViewWidth(), h = data->ViewHeight();
    data->DepthBuffer.SetSizeAndType(w, h, QTV_DEPTH_FLOAT);
    if (SizeImage(data->RenderedPixels, w, h, 4)) data->Flags &= ~QTV_ViewportRenderData::kChangedNodesOnly;
    if (data->KeepUnlitAndShade) {
      if (SizeImage(data->UnlitRenderedPixels, w, h, 3)) data->Flags &= ~QTV_ViewportRenderData::kChangedNodesOnly;
      if (SizeImage(data->RenderedShadePixels, w, h, 1)) data->Flags &= ~QTV_ViewportRenderData::kChangedNodesOnly;
    }
    // Node threads settle equal depths by the nodes' draw order, which
    // starts afresh with every render (a render of the changed nodes only
    // draws after everything the buffers hold, as one thread would).
    const size_t texels = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (data->ThreadCount >= 2 && data->DepthOrder.size() != texels) data->DepthOrder.assign(texels, 0);
    // The depth buffer and the light map are cleared with the rows of the
    // background's copy into the picture, else right after the background.
    buffersToClear_ = !data->ChangedNodesOnly();
    if (!buffersToClear_ && data->ThreadCount >= 2)
      ForRowRuns(h, [&](int32_t first, int32_t end) {
        std::fill(data->DepthOrder.begin() + static_cast<ptrdiff_t>(first) * w,
                  data->DepthOrder.begin() + static_cast<ptrdiff_t>(end) * w, 0);
      });
  }
  drawOrderBase_ = 0;
  SetupViewport();
  // A render that keeps its picture draws a mode whose pixels follow the
  // screen points and the normals of the polygons' corners alone, without
  // the overlays drawn over finished depths.
  partial_ = partialPending_ = false;
  keepFailed_ = false;
  keeping_.clear();
  partialNodes_.clear();
  meshOrdinal_ = 0;
  data->LastRenderPartial = false;
  if (IsSoftware(data)) {
    ++data->RenderSerial;
    const int32_t mode = data->RenderMode;
    keepPicture_ = (data->Flags & QTV_ViewportRenderData::kKeepPicture) && !data->ChangedNodesOnly() &&
                   (mode == 1 || mode == 2 || mode == 4 || mode == 10 || mode == 11) && !data->WireFrameOverlay &&
                   !data->VertexOverlay && QTV_ViewportManagerInterface::Get().GetEffectiveSpecialDisplayMode() != 3;
    const QTV_KeptPicture& kept = data->KeptPicture;
    QTV_ImageMap& background = data->BackgroundPixels;
    partialPending_ = keepPicture_ && (data->Flags & QTV_ViewportRenderData::kOnlyVerticesMoved) && kept.valid &&
                      background.GetPixels() && background.GetWidth() == data->ViewWidth() &&
                      background.GetHeight() == data->ViewHeight() && background.GetBytesPerPixel() == 3 &&
                      kept.settings == MakeKeptSettings();
    // The picture is redrawn from the render thread's comparison: no
    // background now, nothing cleared.
    if (partialPending_) buffersToClear_ = false;
  } else {
    keepPicture_ = false;
  }
  if (!keepPicture_) data->KeptPicture.valid = false;
  if (!data->ChangedNodesOnly() && !partialPending_) DrawBackground();
  if (buffersToClear_) ClearDepthAndLightRows(0, data->ViewHeight());
  buffersToClear_ = false;
  SetupViewport();
  SetupLighting();
  if (data->UseDisplayLists && data->PreviousRenderPath == QTV_ViewportRenderData::kOpenGLPath &&
      data->RenderMode != data->PreviousRenderMode)
    QTV_InvalidateDisplayLists();
  nodeFunction_ = ChooseNodeFunction(data->RenderPath, data->RenderMode);

  if (!IsSoftware(data)) {
    SetupGLState();
    RenderAllObjects();
    return;
  }
  renderHandedOver_ = false;
  // What the canvas's drawing left queued for the GL driver (the views
  // drawn before, their overlays) is started now, beside this render: the
  // present's copy to the canvas, which waits for it, then finds it done.
  // Only into a back buffer, where a flush shows nothing of the paint.
  if (HasGLContext()) {
    GLint drawBuffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    if (drawBuffer == GL_BACK || drawBuffer == GL_BACK_LEFT) glFlush();
  }
  // A render that may be partial (a later step of a deform drag, whose
  // caller waits for it at once) runs here: it is short, and the hand-overs
  // to a render thread and back would on a busy machine cost as much as the
  // redraw itself.
  if (partialPending_) {
    RenderAllObjects();
    return;
  }
  RenderThreadPool& pool = RenderThreads();
  bool startThread = false;
  {
    std::lock_guard<std::mutex> hold(pool.lock);
    // The record of a render still ending on its thread (this render was
    // asked for from its end) stays with that thread.
    if (!handOver_ || handOver_->stage != QTV_RenderHandOver::kDone)
      handOver_ = std::make_shared<QTV_RenderHandOver>();
    handOver_->renderer = this;
    handOver_->stage = QTV_RenderHandOver::kPosted;
    handOver_->runner = 0;
    pool.queue.push_back(handOver_);
    startThread = pool.idle < static_cast<int32_t>(pool.queue.size());
    pool.posted.notify_one();
  }
  renderHandedOver_ = true;
  // No thread to be had: the render runs here when it is waited for, at the
  // latest before the renderer goes.
  if (startThread)
    QTV_LaunchThread(nullptr, &RenderThreadLoop, nullptr, QTV_THREAD_PRIORITY_NORMAL, "RenderAllObjects_ThreadFunc");
}

void QTV_Renderer4::ClearDepthAndLightRows(int32_t first, int32_t end) {
  QTV_ViewportRenderData* data = data_;
  const int32_t w = data->DepthBuffer.width;
  if (first >= end || w <= 0) return;
  const size_t rows = static_cast<size_t>(end - first);
  if (auto* depth = static_cast<uint8_t*>(data->DepthBuffer.samples)) {
    const size_t row = static_cast<size_t>(w) * data->DepthBuffer.GetBytesPerSample();
    std::memset(depth + row * first, 0, row * rows);
  }
  uint8_t* shade = data->KeepUnlitAndShade ? data->RenderedShadePixels.GetPixels() : nullptr;
  if (shade && data->RenderedShadePixels.GetWidth() == w)
    std::memset(shade + static_cast<size_t>(w) * first, 0, static_cast<size_t>(w) * rows);
  if (data->DepthOrder.size() >= static_cast<size_t>(w) * static_cast<size_t>(end))
    std::memset(data->DepthOrder.data() + static_cast<size_t>(w) * first, 0, static_cast<size_t>(w) * rows * sizeof(int32_t));
}

// ---- The partial render ----

namespace {

// Pixels a footprint reaches past its polygons' corners: a texel whose
// centre lies in a triangle lies within a pixel of the corners' box.
constexpr int32_t kFootprintMargin = 2;

// The vertices a corner of the polygon draws with: the stored one, and on a
// welded mesh also its representative.
template <class Visit>
void ForEachCornerOf(const QTV_Mesh* mesh, bool welded, int32_t polygon, Visit&& visit) {
  const QTV_Polygon* record = mesh->GetPolygon(polygon);
  const QTV_PolygonCorner* corners = record->corners;
  if (!corners) return;
  const int32_t n = record->cornerCount;
  for (int32_t c = 0; c < n; ++c) {
    visit(corners[c].vertex);
    if (welded) visit(mesh->GetPolygonCornerVertex(polygon, c));
  }
}

// A box in screen pixels, grown by points and turned into whole pixels.
struct ScreenBox {
  float lo[2] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
  float hi[2] = {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
  void Take(const float* p) {
    for (int a = 0; a < 2; ++a) {
      // Not a number takes nothing (a triangle with such a corner is not drawn).
      if (p[a] < lo[a]) lo[a] = p[a];
      if (p[a] > hi[a]) hi[a] = p[a];
    }
  }
  // x0, y0, x1, y1 (half-open) of the pixels it may reach, on a w x h picture.
  void ToPixels(int32_t w, int32_t h, int32_t out[4]) const {
    if (!(lo[0] <= hi[0]) || !(lo[1] <= hi[1])) {
      out[0] = out[1] = out[2] = out[3] = 0;
      return;
    }
    const float size[2] = {static_cast<float>(w), static_cast<float>(h)};
    for (int a = 0; a < 2; ++a) {
      const float l = std::clamp(std::floor(lo[a]) - kFootprintMargin, 0.0f, size[a]);
      const float u = std::clamp(std::floor(hi[a]) + 1 + kFootprintMargin, 0.0f, size[a]);
      out[a] = static_cast<int32_t>(l);
      out[a + 2] = static_cast<int32_t>(u);
    }
    if (out[0] >= out[2] || out[1] >= out[3]) out[0] = out[1] = out[2] = out[3] = 0;
  }
};

bool IsEmptyRect(const int32_t r[4]) { return r[0] >= r[2] || r[1] >= r[3]; }

void UniteRect(int32_t into[4], const int32_t r[4]) {
  if (IsEmptyRect(r)) return;
  if (IsEmptyRect(into)) {
    std::copy(r, r + 4, into);
    return;
  }
  into[0] = std::min(into[0], r[0]);
  into[1] = std::min(into[1], r[1]);
  into[2] = std::max(into[2], r[2]);
  into[3] = std::max(into[3], r[3]);
}

bool RectsMeet(const int32_t a[4], const int32_t b[4]) {
  return !IsEmptyRect(a) && !IsEmptyRect(b) && a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

// Calls body(first, end) over runs of [0, count) on the cruncher's threads.
template <class Body>
void ForRuns(int32_t count, int32_t run, const char* name, Body&& body) {
  QTV_ThreadCrunchDealt(count, run, name, body);
}

}  // namespace

QTV_BackgroundCaptureKey QTV_Renderer4::MakeBackgroundKey() const {
  QTV_BackgroundCaptureKey key;
  const QTV_ViewportRenderData* data = data_;
  key.x = data->Camera.ScreenX;
  key.y = GLViewportY();
  key.width = data->ViewWidth();
  key.height = data->ViewHeight();
  key.canvasHeight = g_canvasHeight;
  GetBackgroundMapping(key.s, key.t, key.plain);
  key.brightness = CheckerBrightness(data->Camera);
  key.checkerGeneration = g_checkerGeneration;
  DefaultBackgroundColour(key.plainColour);
  key.shown = data->ShowBackground;
  return key;
}

QTV_KeptPicture::Settings QTV_Renderer4::MakeKeptSettings() const {
  const QTV_ViewportRenderData* data = data_;
  QTV_KeptPicture::Settings s;
  std::copy(data->Camera.ViewProjectionMatrix, data->Camera.ViewProjectionMatrix + 16, s.viewProjection);
  std::copy(data->Camera.ViewDirection, data->Camera.ViewDirection + 3, s.viewDirection);
  s.width = data->ViewWidth();
  s.height = data->ViewHeight();
  s.mode = data->RenderMode;
  s.lighting = data->UseLighting;
  s.flatNormals = data->FlatNormals;
  s.filter = data->Filter;
  s.selectionTint = data->ShowSelectionTint;
  s.placeholders = data->UsePlaceholderTextures;
  s.unlitAndShade = data->KeepUnlitAndShade;
  s.split = data->SplitOutput;
  s.nodeThreads = data->ThreadCount >= 2;
  s.background = MakeBackgroundKey();
  return s;
}

void QTV_Renderer4::RecordMesh(QTV_Mesh* mesh, QTV_KeptPicture::Mesh& record, bool footprints) {
  RecordNodes(mesh, record);
  RecordPoints(mesh, record);
  if (footprints) RecordFootprints(mesh, record, nullptr);
}

void QTV_Renderer4::RecordNodes(QTV_Mesh* mesh, QTV_KeptPicture::Mesh& record) {
  QTV_ViewportRenderData* data = data_;
  // A mesh drawn through another object's positions is not recorded.
  if (mesh->ReferenceObject) keepFailed_ = true;
  data->Nodes.clear();
  CollectNodes(mesh->GetOctreeContainer().GetRootNode(), kTiny);
  record.mesh = mesh;
  record.vertices = mesh->GetVertexCount();
  record.polygons = mesh->GetPolygonCount();
  record.nodes = data->Nodes;
  auto& lookups = mesh->GetLookupsContainer();
  lookups.GetVisiblePolygonCount();
  lookups.GetVisibleVertexCount();
}

void QTV_Renderer4::RecordPoints(QTV_Mesh* mesh, QTV_KeptPicture::Mesh& record) {
  QTV_ViewportRenderData* data = data_;
  // The screen points, as the node threads would project them, and the
  // positions they were projected from (into the storage of a record gone,
  // when there is one).
  const int32_t width = data->RenderedPixels.GetWidth(), height = data->RenderedPixels.GetHeight();
  const float* matrix = data->Camera.ViewProjectionMatrix;
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  QTV_KeptPicture& kept = data->KeptPicture;
  if (record.points.empty()) record.points.swap(kept.sparePoints);
  if (record.positions.empty()) record.positions.swap(kept.sparePositions);
  record.points.resize(static_cast<size_t>(record.vertices) * 3);
  record.positions.resize(static_cast<size_t>(record.vertices) * 3);
  float* out = record.points.data();
  float* copy = record.positions.data();
  ForRuns(record.vertices, kScreenPointChunk, "QTV_Renderer4 kept points", [&](int32_t first, int32_t end) {
    ProjectPointRun(matrix, positions[first], end - first, width, height, out + static_cast<size_t>(first) * 3);
    std::memcpy(copy + static_cast<size_t>(first) * 3, positions[first], static_cast<size_t>(end - first) * 3 * sizeof(float));
  });
}

void QTV_Renderer4::RecordFootprints(QTV_Mesh* mesh, QTV_KeptPicture::Mesh& record,
                                     const std::vector<int32_t>* only) {
  QTV_ViewportRenderData* data = data_;
  const int32_t width = data->RenderedPixels.GetWidth(), height = data->RenderedPixels.GetHeight();
  const int32_t nodeCount = static_cast<int32_t>(record.nodes.size());
  // Every node's footprint (or only those of the listed nodes): the pixels
  // its polygons may reach; with all of them, the node of every polygon.
  if (!only) {
    record.footprints.assign(static_cast<size_t>(nodeCount) * 4, 0);
    record.polygonNodes.assign(static_cast<size_t>(record.polygons), -1);
  }
  const bool welded = mesh->QTV_WeldMeshContainer::IsWelded();
  const int32_t vertices = record.vertices, polygons = record.polygons;
  const float* points = record.points.data();
  auto& lookups = mesh->GetLookupsContainer();
  const int32_t count = only ? static_cast<int32_t>(only->size()) : nodeCount;
  ForRuns(count, only ? 1 : 4, "QTV_Renderer4 footprints", [&](int32_t first, int32_t end) {
    for (int32_t j = first; j < end; ++j) {
      const int32_t i = only ? (*only)[static_cast<size_t>(j)] : j;
      if (i < 0 || i >= nodeCount) continue;
      const Node* node = record.nodes[static_cast<size_t>(i)];
      ScreenBox box;
      for (int32_t k = node->polygonBegin; k < node->polygonEnd; ++k) {
        const int32_t polygon = lookups.GetVisiblePolygon(k);
        if (!only && polygon >= 0 && polygon < polygons) record.polygonNodes[static_cast<size_t>(polygon)] = i;
        ForEachCornerOf(mesh, welded, polygon, [&](int32_t v) {
          if (v >= 0 && v < vertices) box.Take(points + static_cast<size_t>(v) * 3);
        });
      }
      box.ToPixels(width, height, record.footprints.data() + static_cast<size_t>(i) * 4);
    }
  });
}

void QTV_Renderer4::WalkMovedVertices(QTV_Mesh* mesh, QTV_KeptPicture::Mesh& was, QTV_KeptPicture::Mesh& now,
                                      int32_t dirty[4]) {
  QTV_ViewportRenderData* data = data_;
  QTV_KeptPicture& kept = data->KeptPicture;
  const int32_t width = data->ViewWidth(), height = data->ViewHeight();
  const int32_t vertices = now.vertices, polygons = now.polygons;
  const QTV_BucketTable& around = mesh->GetVertexPolygons();
  std::mutex unite;
  auto uniteBox = [&](const ScreenBox& box) {
    int32_t rect[4];
    box.ToPixels(width, height, rect);
    std::lock_guard<std::mutex> hold(unite);
    UniteRect(dirty, rect);
  };
  // The record takes over the kept one's points, positions, footprints and
  // polygon nodes and brings the points up to date in place: only a vertex
  // whose position changed is projected (a run of vertices whose positions
  // all stayed is passed over at once), and one whose screen point moved
  // (bit for bit) is listed with the point it had; only its point is written.
  now.points.swap(was.points);
  now.positions.swap(was.positions);
  now.footprints.swap(was.footprints);
  now.polygonNodes.swap(was.polygonNodes);
  float* points = now.points.data();
  const bool known = now.positions.size() == static_cast<size_t>(vertices) * 3;
  if (!known) now.positions.resize(static_cast<size_t>(vertices) * 3);
  float* copy = now.positions.data();
  const int32_t pictureWidth = data->RenderedPixels.GetWidth(), pictureHeight = data->RenderedPixels.GetHeight();
  const float* matrix = data->Camera.ViewProjectionMatrix;
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  struct MovedPoint {
    int32_t vertex;
    float was[3];
  };
  std::vector<MovedPoint> movedList;
  ForRuns(vertices, kScreenPointChunk, "QTV_Renderer4 moved points", [&](int32_t first, int32_t end) {
    std::vector<MovedPoint> found;
    constexpr int32_t kRun = 64;
    for (int32_t run = first; run < end; run += kRun) {
      const int32_t stop = std::min(end, run + kRun);
      const size_t runBytes = static_cast<size_t>(stop - run) * 3 * sizeof(float);
      if (known && std::memcmp(positions[run], copy + static_cast<size_t>(run) * 3, runBytes) == 0) continue;
      for (int32_t v = run; v < stop; ++v) {
        const float* position = positions[v];
        float* stored = copy + static_cast<size_t>(v) * 3;
        if (known && std::memcmp(position, stored, 3 * sizeof(float)) == 0) continue;
        std::memcpy(stored, position, 3 * sizeof(float));
        float point[3];
        QTV_ProjectToScreen(matrix, position, pictureWidth, pictureHeight, point);
        float* at = points + static_cast<size_t>(v) * 3;
        if (std::memcmp(point, at, sizeof point) == 0) continue;
        found.push_back({v, {at[0], at[1], at[2]}});
        std::memcpy(at, point, sizeof point);
      }
    }
    if (found.empty()) return;
    std::lock_guard<std::mutex> hold(unite);
    movedList.insert(movedList.end(), found.begin(), found.end());
  });
  if (movedList.empty()) return;
  // A moved vertex changes the polygons around it, and the normals of
  // their corners, which shade every polygon around those corners: the
  // corners of the polygons around a moved vertex are marked, and every
  // polygon with a marked corner is redrawn where it was and where it is.
  // Where it was differs from where it is only at the moved corners: their
  // old points, and every corner's point now. A mark is the number of the
  // walk that set it (no clearing between walks); two threads that meet at
  // one entry may both take it, which changes neither the rectangle nor the
  // nodes.
  std::vector<uint8_t>& ring = kept.ringMarks;
  std::vector<uint8_t>& taken = kept.polygonMarks;
  if (++kept.markEpoch == 0) {
    std::fill(ring.begin(), ring.end(), 0);
    std::fill(taken.begin(), taken.end(), 0);
    kept.markEpoch = 1;
  }
  const uint8_t epoch = kept.markEpoch;
  if (ring.size() < static_cast<size_t>(vertices)) ring.resize(static_cast<size_t>(vertices), 0);
  if (taken.size() < static_cast<size_t>(polygons)) taken.resize(static_cast<size_t>(polygons), 0);
  auto markOnce = [epoch](uint8_t& entry) {
    std::atomic_ref<uint8_t> mark(entry);
    if (mark.load(std::memory_order_relaxed) == epoch) return false;
    mark.store(epoch, std::memory_order_relaxed);
    return true;
  };
  const int32_t movedCount = static_cast<int32_t>(movedList.size());
  std::vector<int32_t> ringList;
  ForRuns(movedCount, 256, "QTV_Renderer4 moved rings", [&](int32_t first, int32_t end) {
    std::vector<int32_t> found;
    ScreenBox box;
    for (int32_t i = first; i < end; ++i) {
      const MovedPoint& m = movedList[static_cast<size_t>(i)];
      const int32_t* row = around[m.vertex];
      if (row[0] > 0) box.Take(m.was);
      for (int32_t j = 1; j <= row[0]; ++j)
        ForEachCornerOf(mesh, false, row[j], [&](int32_t v) {
          if (v >= 0 && v < vertices && markOnce(ring[static_cast<size_t>(v)])) found.push_back(v);
        });
    }
    uniteBox(box);
    std::lock_guard<std::mutex> hold(unite);
    ringList.insert(ringList.end(), found.begin(), found.end());
  });
  // The polygons around the marked corners; the nodes that hold them get
  // their footprints anew.
  std::vector<uint8_t> nodeMoved(now.nodes.size(), 0);
  const int32_t ringCount = static_cast<int32_t>(ringList.size());
  ForRuns(ringCount, 256, "QTV_Renderer4 dirty polygons", [&](int32_t first, int32_t end) {
    ScreenBox box;
    for (int32_t i = first; i < end; ++i) {
      const int32_t* row = around[ringList[static_cast<size_t>(i)]];
      for (int32_t j = 1; j <= row[0]; ++j) {
        const int32_t p = row[j];
        if (p < 0 || p >= polygons || !markOnce(taken[static_cast<size_t>(p)])) continue;
        ForEachCornerOf(mesh, false, p, [&](int32_t v) {
          if (v >= 0 && v < vertices) box.Take(points + static_cast<size_t>(v) * 3);
        });
        const int32_t node = now.polygonNodes[static_cast<size_t>(p)];
        if (node >= 0) std::atomic_ref<uint8_t>(nodeMoved[static_cast<size_t>(node)]).store(1, std::memory_order_relaxed);
      }
    }
    uniteBox(box);
  });
  std::vector<int32_t> changedNodes;
  for (size_t i = 0; i < nodeMoved.size(); ++i)
    if (nodeMoved[i]) changedNodes.push_back(static_cast<int32_t>(i));
  RecordFootprints(mesh, now, &changedNodes);
}

bool QTV_Renderer4::PreparePartial() {
  QTV_ViewportRenderData* data = data_;
  QTV_KeptPicture& kept = data->KeptPicture;
  const int32_t width = data->ViewWidth(), height = data->ViewHeight();
  keeping_.clear();
  partialNodes_.clear();
  std::fill(dirtyRect_, dirtyRect_ + 4, 0);
  bool same = true;
  size_t ordinal = 0;
  std::mutex unite;
  // The marks keep their storage from render to render (a fresh block of
  // that size costs its pages' faults every time).
  std::vector<uint8_t>& moved = kept.movedMarks;
  std::vector<uint8_t>& ring = kept.ringMarks;
  const bool finished = ForEachObjectMesh([&](QTV_Mesh* mesh) {
    if (!same) return;
    if (ordinal >= kept.meshes.size()) {
      same = false;
      return;
    }
    QTV_KeptPicture::Mesh& was = kept.meshes[ordinal++];
    if (was.mesh != mesh || was.vertices != mesh->GetVertexCount() || was.polygons != mesh->GetPolygonCount() ||
        was.points.size() != static_cast<size_t>(was.vertices) * 3) {
      same = false;
      return;
    }
    keeping_.emplace_back();
    QTV_KeptPicture::Mesh& now = keeping_.back();
    RecordNodes(mesh, now);
    if (keepFailed_) {
      same = false;
      return;
    }
    const int32_t vertices = now.vertices, polygons = now.polygons;
    const bool welded = mesh->QTV_WeldMeshContainer::IsWelded();
    const QTV_BucketTable& around = mesh->GetVertexPolygons();
    int32_t dirty[4] = {0, 0, 0, 0};
    // The same nodes as before on a mesh whose vertices list the polygons
    // around them: the comparison walks from the moved vertices only.
    const bool sameNodes = was.nodes == now.nodes && was.polygonNodes.size() == static_cast<size_t>(polygons) &&
                           was.footprints.size() == was.nodes.size() * 4;
    const bool walk = sameNodes && !welded && around.GetRowCount() == vertices && around.GetStorageSize() > 0;
    if (walk) {
      WalkMovedVertices(mesh, was, now, dirty);
      UniteRect(dirtyRect_, dirty);
      return;
    }
    RecordPoints(mesh, now);
    RecordFootprints(mesh, now, nullptr);
    const float* before = was.points.data();
    const float* after = now.points.data();
    // The vertices whose screen points moved (bit for bit), listed a run at a time.
    std::vector<int32_t> movedList;
    moved.assign(static_cast<size_t>(vertices), 0);
    ForRuns(vertices, kScreenPointChunk, "QTV_Renderer4 moved points", [&](int32_t first, int32_t end) {
      std::vector<int32_t> found;
      for (int32_t v = first; v < end; ++v)
        if (std::memcmp(before + static_cast<size_t>(v) * 3, after + static_cast<size_t>(v) * 3, 12) != 0) {
          moved[static_cast<size_t>(v)] = 1;
          found.push_back(v);
        }
      if (found.empty()) return;
      std::lock_guard<std::mutex> hold(unite);
      movedList.insert(movedList.end(), found.begin(), found.end());
    });
    auto& lookups = mesh->GetLookupsContainer();
    // A moved vertex changes the polygons around it, and the normals of
    // their corners, which shade every polygon around those corners: the
    // corners of the polygons around a moved vertex are marked, and every
    // polygon with a marked corner is redrawn where it was and where it is.
    auto takePolygon = [&](int32_t p, ScreenBox& box) {
      ForEachCornerOf(mesh, welded, p, [&](int32_t v) {
        if (v < 0 || v >= vertices) return;
        box.Take(before + static_cast<size_t>(v) * 3);
        box.Take(after + static_cast<size_t>(v) * 3);
      });
    };
    auto uniteBox = [&](const ScreenBox& box) {
      int32_t rect[4];
      box.ToPixels(width, height, rect);
      std::lock_guard<std::mutex> hold(unite);
      UniteRect(dirty, rect);
    };
    if (!movedList.empty()) {
      ring.assign(static_cast<size_t>(vertices), 0);
      ForRuns(polygons, 4096, "QTV_Renderer4 moved rings", [&](int32_t first, int32_t end) {
        for (int32_t p = first; p < end; ++p) {
          bool touched = false;
          ForEachCornerOf(mesh, welded, p, [&](int32_t v) {
            if (v >= 0 && v < vertices && moved[static_cast<size_t>(v)]) touched = true;
          });
          if (touched)
            ForEachCornerOf(mesh, welded, p, [&](int32_t v) {
              if (v >= 0 && v < vertices)
                std::atomic_ref<uint8_t>(ring[static_cast<size_t>(v)]).store(1, std::memory_order_relaxed);
            });
        }
      });
      const int32_t nodeCount = static_cast<int32_t>(now.nodes.size());
      ForRuns(nodeCount, 4, "QTV_Renderer4 dirty polygons", [&](int32_t first, int32_t end) {
        ScreenBox box;
        for (int32_t i = first; i < end; ++i) {
          const Node* node = now.nodes[static_cast<size_t>(i)];
          for (int32_t k = node->polygonBegin; k < node->polygonEnd; ++k) {
            const int32_t p = lookups.GetVisiblePolygon(k);
            bool marked = false;
            ForEachCornerOf(mesh, welded, p, [&](int32_t v) {
              if (v >= 0 && v < vertices &&
                  std::atomic_ref<uint8_t>(ring[static_cast<size_t>(v)]).load(std::memory_order_relaxed))
                marked = true;
            });
            if (marked) takePolygon(p, box);
          }
        }
        uniteBox(box);
      });
    }
    // A node drawn before and not now, or now and not before, is redrawn
    // where its polygons were or are.
    if (was.nodes != now.nodes) {
      std::unordered_map<const Node*, size_t> placeBefore, placeNow;
      for (size_t i = 0; i < was.nodes.size(); ++i) placeBefore[was.nodes[i]] = i;
      for (size_t i = 0; i < now.nodes.size(); ++i) placeNow[now.nodes[i]] = i;
      for (size_t i = 0; i < was.nodes.size() && i * 4 < was.footprints.size(); ++i)
        if (!placeNow.count(was.nodes[i])) UniteRect(dirty, was.footprints.data() + i * 4);
      for (size_t i = 0; i < now.nodes.size(); ++i)
        if (!placeBefore.count(now.nodes[i])) UniteRect(dirty, now.footprints.data() + i * 4);
    }
    UniteRect(dirtyRect_, dirty);
  });
  if (!finished || !same || ordinal != kept.meshes.size()) return false;
  // The nodes to draw: those whose polygons reach into the rectangle; what
  // they write outside it is put back afterwards.
  std::copy(dirtyRect_, dirtyRect_ + 4, saveRect_);
  for (const QTV_KeptPicture::Mesh& now : keeping_) {
    partialNodes_.emplace_back();
    std::vector<int32_t>& chosen = partialNodes_.back();
    for (size_t i = 0; i < now.nodes.size(); ++i) {
      const int32_t* footprint = now.footprints.data() + i * 4;
      if (!RectsMeet(footprint, dirtyRect_)) continue;
      chosen.push_back(static_cast<int32_t>(i));
      UniteRect(saveRect_, footprint);
    }
  }
  return true;
}

namespace {
// The RGB pixels of `rgb` as RGBA with alpha 0 in `rgba`, four at a time
// from the three words that hold their twelve bytes, taken apart by shifts
// and masks (the byte order of this machine): the whole groups of four
// among `count` pixels; answers how many pixels it copied.
size_t CopyPixelQuads(const uint8_t* rgb, uint8_t* rgba, size_t count) {
  static_assert(std::endian::native == std::endian::little, "the words hold their bytes lowest first");
  const size_t quads = count / 4;
  for (size_t q = 0; q < quads; ++q) {
    const uint8_t* from = rgb + q * 12;
    uint8_t* to = rgba + q * 16;
    uint32_t a, b, c;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + 4, 4);
    std::memcpy(&c, from + 8, 4);
    const uint32_t p0 = a & 0x00FFFFFFu, p1 = (a >> 24) | ((b & 0xFFFFu) << 8);
    const uint32_t p2 = (b >> 16) | ((c & 0xFFu) << 16), p3 = c >> 8;
    std::memcpy(to, &p0, 4);
    std::memcpy(to + 4, &p1, 4);
    std::memcpy(to + 8, &p2, 4);
    std::memcpy(to + 12, &p3, 4);
  }
  return quads * 4;
}
}  // namespace

void QTV_Renderer4::StartPictureIn(const int32_t rect[4]) {
  QTV_ViewportRenderData* data = data_;
  if (IsEmptyRect(rect)) return;
  const int32_t w = data->ViewWidth();
  const uint8_t* from = data->BackgroundPixels.GetPixels();
  uint8_t* to = data->RenderedPixels.GetPixels();
  uint8_t* unlit = data->KeepUnlitAndShade ? data->UnlitRenderedPixels.GetPixels() : nullptr;
  if (unlit && data->UnlitRenderedPixels.GetWidth() != w) unlit = nullptr;
  uint8_t* shade = data->KeepUnlitAndShade ? data->RenderedShadePixels.GetPixels() : nullptr;
  if (shade && data->RenderedShadePixels.GetWidth() != w) shade = nullptr;
  auto* depth = static_cast<uint8_t*>(data->DepthBuffer.samples);
  const size_t depthBytes = depth ? static_cast<size_t>(data->DepthBuffer.GetBytesPerSample()) : 0;
  const bool order = data->DepthOrder.size() == static_cast<size_t>(w) * static_cast<size_t>(data->ViewHeight());
  const int32_t x0 = rect[0], x1 = rect[2], span = x1 - x0;
  ForRuns(rect[3] - rect[1], 16, "QTV_Renderer4 partial start", [&](int32_t first, int32_t end) {
    for (int32_t y = rect[1] + first; y < rect[1] + end; ++y) {
      const size_t row = static_cast<size_t>(y) * w;
      int32_t x = x0 + static_cast<int32_t>(CopyPixelQuads(from + (row + x0) * 3, to + (row + x0) * 4,
                                                            static_cast<size_t>(span)));
      for (; x < x1; ++x) {
        const uint8_t* b = from + (row + x) * 3;
        uint8_t* p = to + (row + x) * 4;
        p[0] = b[0], p[1] = b[1], p[2] = b[2], p[3] = 0;
      }
      if (unlit) std::memcpy(unlit + (row + x0) * 3, from + (row + x0) * 3, static_cast<size_t>(span) * 3);
      if (shade) std::memset(shade + row + x0, 0, static_cast<size_t>(span));
      if (depth) std::memset(depth + (row + x0) * depthBytes, 0, static_cast<size_t>(span) * depthBytes);
      if (order) std::fill_n(data->DepthOrder.begin() + static_cast<ptrdiff_t>(row + x0), span, 0);
    }
  });
}

void QTV_Renderer4::KeepOutsideDirty(bool restore) {
  QTV_ViewportRenderData* data = data_;
  const int32_t* r = saveRect_;
  if (IsEmptyRect(r)) return;
  const int32_t w = data->ViewWidth();
  // Every buffer a node writes, with its bytes a pixel.
  struct Plane {
    uint8_t* pixels;
    size_t bytes;
  };
  Plane planes[5];
  int32_t count = 0;
  planes[count++] = {data->RenderedPixels.GetPixels(), 4};
  if (data->DepthBuffer.samples)
    planes[count++] = {static_cast<uint8_t*>(data->DepthBuffer.samples),
                       static_cast<size_t>(data->DepthBuffer.GetBytesPerSample())};
  if (data->DepthOrder.size() == static_cast<size_t>(w) * static_cast<size_t>(data->ViewHeight()))
    planes[count++] = {reinterpret_cast<uint8_t*>(data->DepthOrder.data()), sizeof(int32_t)};
  if (data->KeepUnlitAndShade && data->UnlitRenderedPixels.GetWidth() == w && data->UnlitRenderedPixels.GetPixels())
    planes[count++] = {data->UnlitRenderedPixels.GetPixels(), 3};
  if (data->KeepUnlitAndShade && data->RenderedShadePixels.GetWidth() == w && data->RenderedShadePixels.GetPixels())
    planes[count++] = {data->RenderedShadePixels.GetPixels(), 1};
  size_t perPixel = 0;
  for (int32_t i = 0; i < count; ++i) perPixel += planes[i].bytes;
  const int32_t span = r[2] - r[0], rows = r[3] - r[1];
  std::vector<uint8_t>& saved = data->KeptPicture.saved;
  const size_t rowBytes = static_cast<size_t>(span) * perPixel;
  if (!restore) saved.resize(rowBytes * static_cast<size_t>(rows));
  const int32_t* d = dirtyRect_;
  ForRuns(rows, 16, "QTV_Renderer4 partial keep", [&](int32_t first, int32_t end) {
    for (int32_t j = first; j < end; ++j) {
      const int32_t y = r[1] + j;
      uint8_t* keep = saved.data() + rowBytes * static_cast<size_t>(j);
      // The columns of the row outside the dirty rectangle.
      const bool inside = !IsEmptyRect(d) && y >= d[1] && y < d[3];
      const int32_t cuts[2][2] = {{r[0], inside ? d[0] : r[2]}, {inside ? d[2] : r[2], r[2]}};
      for (int32_t i = 0; i < count; ++i) {
        const Plane& plane = planes[i];
        uint8_t* row = plane.pixels + static_cast<size_t>(y) * w * plane.bytes;
        for (const auto& cut : cuts) {
          if (cut[0] >= cut[1]) continue;
          uint8_t* at = row + static_cast<size_t>(cut[0]) * plane.bytes;
          uint8_t* copy = keep + static_cast<size_t>(cut[0] - r[0]) * plane.bytes;
          const size_t bytes = static_cast<size_t>(cut[1] - cut[0]) * plane.bytes;
          if (restore)
            std::memcpy(at, copy, bytes);
          else
            std::memcpy(copy, at, bytes);
        }
        keep += static_cast<size_t>(span) * plane.bytes;
      }
    }
  });
}

void QTV_Renderer4::WaitForRenderThread() {
  if (!renderHandedOver_ || !handOver_) return;
  const std::shared_ptr<QTV_RenderHandOver> job = handOver_;
  RenderThreadPool& pool = RenderThreads();
  std::unique_lock<std::mutex> hold(pool.lock);
  if (job->stage == QTV_RenderHandOver::kRunning && job->runner == QTV_CurrentThreadId()) return;
  if (job->stage == QTV_RenderHandOver::kPosted) {
    // No render thread took it yet: it runs here rather than waiting for one.
    for (auto it = pool.queue.begin(); it != pool.queue.end(); ++it)
      if (*it == job) {
        pool.queue.erase(it);
        break;
      }
    job->stage = QTV_RenderHandOver::kRunning;
    job->runner = QTV_CurrentThreadId();
    hold.unlock();
    RunHandedOver(pool, job);
    return;
  }
  pool.finished.wait(hold, [&] { return job->stage == QTV_RenderHandOver::kDone; });
}

bool QTV_Renderer4::IsRenderInProgress() const { return data_ && data_->RenderInProgress; }

void QTV_Renderer4::StopRender() {
  if (!data_ || !renderHandedOver_) return;
  data_->CancelRequested = true;
  WaitForRenderThread();
}

void QTV_Renderer4::OnRenderFinished() {
  if (data_) data_->RenderInProgress = false;
}

void QTV_TouchupRenderer::OnRenderFinished() {
  // The tools live on the interface thread: the render manager hands the
  // notice over at its next idle pass.
  QTV_RenderManagerInterface::Get().NoteTouchupRenderFinished();
  QTV_Renderer4::OnRenderFinished();
}

void QTV_TouchupRenderer::Hold() {
  std::lock_guard<std::mutex> guard(holdLock_);
  ++holds_;
}

void QTV_TouchupRenderer::Release() {
  QTV_ViewportRenderData* waiting = nullptr;
  {
    std::lock_guard<std::mutex> guard(holdLock_);
    if (holds_ > 0 && --holds_ == 0) std::swap(waiting, waiting_);
  }
  if (waiting) RenderViewport(waiting);
}

bool QTV_TouchupRenderer::IsHeld() {
  std::lock_guard<std::mutex> guard(holdLock_);
  return holds_ > 0;
}

bool QTV_TouchupRenderer::DefersRender(QTV_ViewportRenderData* data) {
  std::lock_guard<std::mutex> guard(holdLock_);
  if (holds_ == 0) return false;
  waiting_ = data;
  return true;
}

int32_t QTV_Renderer4::GLViewportY() const {
  const QTV_Viewport& camera = data_->Camera;
  const int32_t height = g_canvasHeight;
  const int32_t canvas = height > 0 ? height : camera.ScreenY + camera.ScreenHeight;
  return canvas - camera.ScreenY - camera.ScreenHeight;
}

void QTV_Renderer4::SetupViewport() {
  QTV_TRACE("QTV_Renderer4::SetupViewport", 3);
  QTV_ViewportRenderData* data = data_;
  SceneBounds(data->SceneBoundsMin, data->SceneBoundsMax);
  data->Camera.UpdateMatrices(data->SceneBoundsMin, data->SceneBoundsMax);
  data->Camera.UpdateFrustumPlanes();
  if (!IsSoftware(data)) {
    const QTV_Viewport& camera = data->Camera;
    glViewport(camera.ScreenX, GLViewportY(), camera.ScreenWidth, camera.ScreenHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMultMatrixf(camera.ProjectionMatrix);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMultMatrixf(camera.ModelViewMatrix);
  }
  if (QTV_BrushTileMapping* tiles = QTV_BrushTileMapping::Get()) tiles->SetupForViewport(&data->Camera);
}

void QTV_Renderer4::SetupGLState() {
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glShadeModel(GL_SMOOTH);
  // The ambient material is given while the current colour tracks only the
  // diffuse one: a material that tracks the colour takes the current colour
  // (white here) and ignores glMaterial, and a white ambient under the white
  // light-model ambient washes every lit surface out to plain white.
  const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glEnable(GL_COLOR_MATERIAL);
  glColor3f(1.0f, 1.0f, 1.0f);
  glEnable(GL_RESCALE_NORMAL);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.0f, 1.0f);
  glClear(GL_DEPTH_BUFFER_BIT);
}

template <class DrawMesh>
bool QTV_Renderer4::ForEachObjectMesh(DrawMesh&& drawMesh) {
  QTV_ViewportRenderData* data = data_;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return !data->CancelRequested;
  QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0);
  const bool quickRender = data->RenderMode == 9;
  while (!queue.empty()) {
    QTV_Object* object = queue;
    queue.pop_front();
    if (data->CancelRequested) return false;
    data->CullBackFaces = !object->RenderDoubleSided;
    if (quickRender && QTV_RenderManagerInterface::Get().GetRenderDoubleSided()) data->CullBackFaces = false;
    data->CullBackFacesSoftware = data->CullBackFaces && !quickRender;
    if (!IsSoftware(data)) {
      if (data->CullBackFaces)
        glEnable(GL_CULL_FACE);
      else
        glDisable(GL_CULL_FACE);
    }
    if (QTV_Mesh* mesh = object->GetMesh()) drawMesh(mesh);
  }
  return !data->CancelRequested;
}

void QTV_Renderer4::RenderAllObjects() {
  QTV_TRACE("QTV_Renderer4::RenderAllObjects", 2);
  QTV_ViewportRenderData* data = data_;
  if (partialPending_) {
    partial_ = PreparePartial();
    // The kept picture describes the buffers no longer once they are drawn into.
    data->KeptPicture.valid = false;
    const int32_t whole[4] = {0, 0, data->ViewWidth(), data->ViewHeight()};
    if (partial_) {
      KeepOutsideDirty(false);
      StartPictureIn(dirtyRect_);
    } else {
      // The background the kept picture started from is the one a full
      // render would copy (the same key): it starts the whole picture.
      keeping_.clear();
      partialNodes_.clear();
      StartPictureIn(whole);
      data->BackgroundCaptured = true;
    }
  }
  meshOrdinal_ = 0;
  const bool finished = ForEachObjectMesh([this](QTV_Mesh* mesh) { RenderObjectNodes(mesh); });
  if (!finished || data->CancelRequested) {
    data->KeptPicture.valid = false;
    OnRenderFinished();
    return;
  }
  if (partial_) KeepOutsideDirty(true);
  FinishRender();
  if (keepPicture_ && !keepFailed_ && IsSoftware(data)) {
    QTV_KeptPicture& kept = data->KeptPicture;
    kept.settings = MakeKeptSettings();
    kept.meshes.swap(keeping_);
    kept.valid = true;
    // The points of the record replaced keep their storage for the next one
    // (a partial render took them over in place when it has none).
    if (!keeping_.empty() && !keeping_.front().points.empty()) kept.sparePoints.swap(keeping_.front().points);
    if (!keeping_.empty() && !keeping_.front().positions.empty()) kept.sparePositions.swap(keeping_.front().positions);
    data->LastRenderPartial = partial_;
    if (partial_) std::copy(dirtyRect_, dirtyRect_ + 4, data->LastRedrawnRect);
  }
  keeping_.clear();
  OnRenderFinished();
}

void QTV_Renderer4::RenderObjectNodes(QTV_Mesh* mesh) {
  QTV_ViewportRenderData* data = data_;
  Node* root = mesh->GetOctreeContainer().GetRootNode();
  if (!nodeFunction_) return;
  const bool quickRender = data->RenderMode == 9;
  if (quickRender) BeginQuickRenderMesh(this, mesh);
  // A render that keeps its picture draws from the screen points it records
  // (made before anything is drawn); a partial one only the nodes its
  // comparison chose, in their places of the whole list.
  QTV_KeptPicture::Mesh* record = nullptr;
  drawSubset_ = nullptr;
  if (partial_) {
    const size_t k = static_cast<size_t>(meshOrdinal_);
    if (k >= keeping_.size() || keeping_[k].mesh != mesh) return;  // PreparePartial saw the same meshes
    record = &keeping_[k];
    data->Nodes = record->nodes;
    drawSubset_ = partialNodes_[k].data();
    drawCount_ = static_cast<int32_t>(partialNodes_[k].size());
  } else if (keepPicture_) {
    keeping_.emplace_back();
    record = &keeping_.back();
    RecordMesh(mesh, *record, true);
  } else {
    data->Nodes.clear();
    CollectNodes(root, quickRender ? DisplacementMargin(mesh) : kTiny);
  }
  ++meshOrdinal_;
  if (!drawSubset_) drawCount_ = static_cast<int32_t>(data->Nodes.size());
  if (record) {
    data->ScreenPoints.swap(record->points);
    data->ScreenPointsMesh = mesh;
  }
  const int32_t n = std::clamp(data->ThreadCount, 1, 32);
  // The concave shading reads every drawn vertex's concavity, a cache that
  // one thread at a time may fill: it is started here, and the node threads
  // fill it, each for the vertices it projects, before any of them draws.
  const bool concavity = IsSoftware(data) && data->RenderMode == 5 && !mesh->ReferenceObject;
  if (concavity) mesh->GetConcaveContainer().InvalidateAll();
  if (IsSoftware(data) && n >= 2) {
    // The lazily built data is brought up to date here; the node threads only read it.
    mesh->GetLookupsContainer().GetVisiblePolygonCount();
    mesh->GetLookupsContainer().GetVisibleVertexCount();
    nodeMesh_ = mesh;
    fillConcavity_ = concavity;
    for (Node* node : data->Nodes) node->flags &= ~kClaimedBit;
    // The screen points are projected by the node threads themselves, in
    // chunks, before any of them draws.
    // Every node thread projects its share first and draws only once all are
    // done, so the points describe the mesh for every node drawn.
    data->ScreenPointsMesh = mesh;
    const int32_t vertices = mesh->GetVertexCount();
    // One float more than the points: the node functions may then read
    // each point's three floats with one load of four.
    if (!record) data->ScreenPoints.resize(static_cast<size_t>(vertices) * 3 + 1);
    pointChunkCount_ = record ? 0 : (vertices + kScreenPointChunk - 1) / kScreenPointChunk;
    // The light factors of the corner normals the node function reads, made
    // in chunks after the points' (a normal is shared by the corners around
    // a vertex, in several nodes).
    const int32_t lights = QTV_TexturedViewCornerLightCount(nodeFunction_, mesh, data);
    lightChunkCount_ = (lights + kScreenPointChunk - 1) / kScreenPointChunk;
    if (lights > 0) {
      data->CornerLights.resize(static_cast<size_t>(lights));
      data->CornerLightsMesh = mesh;
    }
    pointChunksTaken_ = 0;
    pointChunksDone_ = 0;
    nodesDrawn_.assign(static_cast<size_t>(drawCount_), 0);
    nodesDone_ = 0;
    overlayNodesTaken_ = 0;
    // Each slot starts on a share of its own, contiguous in the list, so
    // that the nodes drawn at the same time lie apart on the screen (nodes
    // next to each other in the list are neighbours on the figure, and
    // threads drawing neighbours would pass the same pixel rows and lock
    // words back and forth); a slot done with its share takes nodes of the
    // others'. Which thread draws a node changes nothing in the picture.
    const int32_t nodeCount = drawCount_;
    shareCount_ = std::clamp(n, 1, kMaxNodeShares);
    for (int32_t k = 0; k < shareCount_; ++k) {
      shareNext_[k] = static_cast<int32_t>(static_cast<int64_t>(nodeCount) * k / shareCount_);
      shareEnd_[k] = static_cast<int32_t>(static_cast<int64_t>(nodeCount) * (k + 1) / shareCount_);
    }
    // The node threads are the cruncher's pooled workers and this thread, n
    // slots at most: no thread is made for a render (making and starting
    // threads one after another cost most of a big view's redraw on a busy
    // machine). Every slot takes work until none is left, so one that starts
    // late leaves its share to the others.
    QTV_ThreadCrunch(n, &RenderAllNodesChunk, this, "RenderAllNodes", 100);
    nodeMesh_ = nullptr;
    fillConcavity_ = false;
    data->ScreenPointsMesh = nullptr;
    data->CornerLightsMesh = nullptr;
    lightChunkCount_ = 0;
  } else {
    if (!IsSoftware(data) && data->UseDisplayLists) RefreshBoundTextures(mesh);
    std::vector<Node*> drawn;
    for (int32_t i = 0; i < drawCount_ && !data->CancelRequested; ++i) {
      Node* node = data->Nodes[static_cast<size_t>(drawSubset_ ? drawSubset_[i] : i)];
      if (DrawNode(mesh, node)) drawn.push_back(node);
    }
    if (IsSoftware(data))
      for (Node* node : drawn) {
        if (data->CancelRequested) break;
        DrawNodeOverlays(node);
      }
  }
  if (record) {
    data->ScreenPoints.swap(record->points);
    data->ScreenPointsMesh = nullptr;
  }
  drawSubset_ = nullptr;
  if (data->CancelRequested) return;
  drawOrderBase_ += static_cast<int32_t>(data->Nodes.size());
  if (quickRender && !data->CancelRequested) QuickRenderMesh(this, mesh);
}

void QTV_Renderer4::CollectNodes(Node* node, float margin) {
  if (!node) return;
  QTV_ViewportRenderData* data = data_;
  if (!data->Camera.IsBoxInFrustum(node->contentMin, node->contentMax, margin)) return;
  if (data->CullBackFacesSoftware && !IsNodeFacingViewer(node->normalMin, node->normalMax, data->Camera.ViewDirection))
    return;
  const bool leafWithPolygons = !node->HasChildren() && node->GetPolygonRangeSize() > 0;
  const bool unit = !IsSoftware(data) && data->RenderMode != 9 && node->GetPolygonRangeSize() < 1000;
  if (unit || leafWithPolygons) {
    data->Nodes.push_back(node);
    return;
  }
  if (!node->HasChildren()) return;
  for (Node* child : node->children) CollectNodes(child, margin);
}

bool QTV_Renderer4::IsNodeFacingViewer(const float normalMin[3], const float normalMax[3], const float view[3]) {
  const float length =
      std::sqrt(normalMax[0] * normalMax[0] + normalMax[1] * normalMax[1] + normalMax[2] * normalMax[2]);
  if (length < kTiny) return true;
  float best = -2.0f;
  for (int corner = 0; corner < 8; ++corner) {
    float c[3] = {(corner & 1) ? normalMax[0] : normalMin[0], (corner & 2) ? normalMax[1] : normalMin[1],
                  (corner & 4) ? normalMax[2] : normalMin[2]};
    const float l = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    if (l > 0.0f)
      for (float& v : c) v /= l;
    best = std::max(best, c[0] * view[0] + c[1] * view[1] + c[2] * view[2]);
  }
  return best > -kTiny;
}

void QTV_Renderer4::ProjectScreenPoints() {
  QTV_ViewportRenderData* data = data_;
  const QTV_Mesh* mesh = nodeMesh_;
  const int32_t vertices = mesh->GetVertexCount();
  const int32_t width = data->RenderedPixels.GetWidth(), height = data->RenderedPixels.GetHeight();
  const float* matrix = data->Camera.ViewProjectionMatrix;
  const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
  float* out = data->ScreenPoints.data();
  const int32_t chunks = pointChunkCount_ + lightChunkCount_;
  for (int32_t chunk = pointChunksTaken_++; chunk < chunks; chunk = pointChunksTaken_++) {
    if (chunk >= pointChunkCount_) {
      const int32_t lights = static_cast<int32_t>(data->CornerLights.size());
      const int32_t first = (chunk - pointChunkCount_) * kScreenPointChunk;
      QTV_FillTexturedViewCornerLights(mesh, data, first, std::min(lights, first + kScreenPointChunk),
                                       data->CornerLights.data());
      ++pointChunksDone_;
      continue;
    }
    const int32_t first = chunk * kScreenPointChunk, end = std::min(vertices, first + kScreenPointChunk);
    ProjectPointRun(matrix, positions[first], end - first, width, height, out + static_cast<size_t>(first) * 3);
    if (fillConcavity_) {
      auto& concave = nodeMesh_->GetConcaveContainer();
      for (int32_t v = chunk * kScreenPointChunk; v < end; ++v) concave.GetConcavity(v);
    }
    ++pointChunksDone_;
  }
  while (pointChunksDone_.load() < chunks) std::this_thread::yield();
}

void QTV_Renderer4::RenderAllNodes(int32_t slot, int32_t slots) {
  QTV_ViewportRenderData* data = data_;
  QTV_Mesh* mesh = nodeMesh_;
  ProjectScreenPoints();
  const std::vector<Node*>& nodes = data->Nodes;
  const int32_t count = drawCount_;
  const int32_t* subset = drawSubset_;
  // Pass 1: the nodes' polygons. Nodes overlap on the screen and are drawn
  // in any order, so each carries its place in the render for the depth ties.
  // The slot's own share first, then the others' in turn, each node taken
  // by one thread.
  const int32_t shares = shareCount_;
  const int32_t first = shares > 0 && slots > 0 ? slot % shares : 0;
  for (int32_t j = 0; j < shares; ++j) {
    const int32_t k = (first + j) % shares;
    for (int32_t i = shareNext_[k]++; i < shareEnd_[k]; i = shareNext_[k]++) {
      const int32_t place = subset ? subset[i] : i;
      Node* node = nodes[static_cast<size_t>(place)];
      {
        std::lock_guard<std::mutex> hold(claimLock_);
        node->flags |= kClaimedBit;
      }
      if (data->CancelRequested) return;
      t_drawOrder = drawOrderBase_ + place;
      nodesDrawn_[i] = DrawNode(mesh, node) ? 1 : 0;
      t_drawOrder = -1;
      ++nodesDone_;
    }
  }
  // Pass 2: the overlays, tested against the finished depth buffer.
  if (!data->WireFrameOverlay && !data->VertexOverlay) return;
  while (nodesDone_.load() < count) {
    if (data->CancelRequested) return;
    std::this_thread::yield();
  }
  for (int32_t i = overlayNodesTaken_++; i < count; i = overlayNodesTaken_++) {
    if (data->CancelRequested) return;
    if (nodesDrawn_[i]) DrawNodeOverlays(nodes[static_cast<size_t>(subset ? subset[i] : i)]);
  }
}

bool QTV_Renderer4::DrawNode(QTV_Mesh* mesh, Node* node) {
  QTV_ViewportRenderData* data = data_;
  if (data->CancelRequested) return false;
  {
    // The flag word is shared with the claim bit: changed under the same lock.
    std::lock_guard<std::mutex> hold(claimLock_);
    if (data->ChangedNodesOnly() && !(node->flags & kChangedBit)) return false;
    if (data->ClearChangeMarks()) node->flags &= ~kChangedBit;
  }
  bool draw = true, record = false;
  const bool gl = !IsSoftware(data);
  if (gl && data->UseDisplayLists) {
    if (!node->displayList) node->displayList = new QTV_DisplayList();
    if (node->displayList->CallIfValid()) {
      draw = false;
    } else if (data->RecordDisplayLists) {
      node->displayList->BeginRecord();
      record = true;
    }
  }
  if (draw) {
    if (mesh->ReferenceObject) {
      if (gl)
        DrawOctreeNode_Textured_GL(this, node);
      else
        DrawOctreeNode_Textured_Software(this, node);
    } else {
      nodeFunction_(this, node);
    }
    if (gl && data->WireFrameOverlay) DrawOctreeNode_WireFrameOverlay_GL(this, node);
    if (gl && data->VertexOverlay) DrawOctreeNode_VertexOverlay_GL(this, node);
  }
  if (record) {
    node->displayList->EndRecord();
    node->displayList->CallIfValid();
  }
  return true;
}

void QTV_Renderer4::DrawNodeOverlays(Node* node) {
  if (data_->WireFrameOverlay) DrawOctreeNode_WireFrameOverlay_Software(this, node);
  if (data_->VertexOverlay) DrawOctreeNode_VertexOverlay_Software(this, node);
}

void QTV_Renderer4::FinishRender() {
  QTV_ViewportRenderData* data = data_;
  const bool gl = !IsSoftware(data);
  if (gl && QTV_ViewportManagerInterface::Get().GetEffectiveSpecialDisplayMode() == 3)
    FlushQuickRenderTranslucency();
  if (gl) {
    glEnable(GL_COLOR_MATERIAL);
    glColor3f(1.0f, 1.0f, 1.0f);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glShadeModel(GL_FLAT);
    glDisable(GL_RESCALE_NORMAL);
    glDisable(GL_NORMALIZE);
    glPolygonOffset(0.0f, 0.0f);
    glDisable(GL_POLYGON_OFFSET_FILL);
  } else if (data->SplitOutput) {
    const int32_t w = data->RenderedPixels.GetWidth(), h = data->RenderedPixels.GetHeight();
    SizeImage(data->RenderedColorPixels, w, h, 3);
    SizeImage(data->RenderedAlphaPixels, w, h, 1);
    const uint8_t* rgba = data->RenderedPixels.GetPixels();
    uint8_t* rgb = data->RenderedColorPixels.GetPixels();
    uint8_t* alpha = data->RenderedAlphaPixels.GetPixels();
    if (rgba && rgb && alpha) {
      const size_t count = static_cast<size_t>(w) * h;
      for (size_t i = 0; i < count; ++i) {
        rgb[i * 3] = rgba[i * 4];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
        alpha[i] = rgba[i * 4 + 3];
      }
    }
  }
  data->PreviousRenderPath = data->RenderPath;
  data->PreviousRenderMode = data->RenderMode;
}

namespace {

// The window rectangle that holds the background a software render captured
// from it: the capture read all of it (GL window pixels, y upward) from the
// buffer drawn into, exactly, and nothing has drawn there since. The picture
// of that render then differs from the window only where its colours differ
// from the background's. Interface thread only; one capture at a time.
struct WindowBackground {
  const QTV_ViewportRenderData* data = nullptr;
  uint32_t serial = 0;  // the render's RenderSerial
  uint32_t epoch = 0;   // the GL context's
  int32_t x = 0, y = 0, w = 0, h = 0;
};
WindowBackground g_windowBackground;

bool IsEnabled(GLenum capability) { return glIsEnabled(capability) == GL_TRUE; }

// Whether glReadPixels of red, green and blue bytes answers what the colour
// buffer holds, and the buffer holds nothing else: 8 bits a channel, no
// alpha, no pixel transfer, read from the buffer drawn into.
bool ReadBackIsExact() {
  GLint bits[4] = {0, 0, 0, 0}, readBuffer = 0, drawBuffer = 0, mapColour = 0;
  glGetIntegerv(GL_RED_BITS, &bits[0]);
  glGetIntegerv(GL_GREEN_BITS, &bits[1]);
  glGetIntegerv(GL_BLUE_BITS, &bits[2]);
  glGetIntegerv(GL_ALPHA_BITS, &bits[3]);
  if (bits[0] != 8 || bits[1] != 8 || bits[2] != 8 || bits[3] != 0) return false;
  glGetIntegerv(GL_READ_BUFFER, &readBuffer);
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  glGetIntegerv(GL_MAP_COLOR, &mapColour);
  if (readBuffer != drawBuffer || mapColour) return false;
  const GLenum transfer[6] = {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS};
  for (int i = 0; i < 6; ++i) {
    GLfloat value = 0.0f;
    glGetFloatv(transfer[i], &value);
    if (value != (i < 3 ? 1.0f : 0.0f)) return false;
  }
  return true;
}

// Whether the picture's quad, with the state DrawPictureRects sets, writes
// every texel's colour unchanged into its pixel: nothing else of the fixed
// pipeline that could move the texture coordinates or change the colour.
bool WritesTexelsUnchanged() {
  const GLenum off[] = {GL_FOG, GL_COLOR_LOGIC_OP, GL_DITHER, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T,
                        GL_TEXTURE_GEN_Q, GL_TEXTURE_GEN_R, GL_POLYGON_STIPPLE, GL_STENCIL_TEST};
  for (GLenum capability : off)
    if (IsEnabled(capability)) return false;
  GLint polygonMode[2] = {0, 0};
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  if (polygonMode[0] != GL_FILL || polygonMode[1] != GL_FILL) return false;
  GLfloat textureMatrix[16];
  glGetFloatv(GL_TEXTURE_MATRIX, textureMatrix);
  for (int i = 0; i < 16; ++i)
    if (textureMatrix[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
  return true;
}

// A rectangle of picture pixels, half-open, rows bottom-up.
struct PictureRect {
  int32_t x0, y0, x1, y1;
};

// The window rows a rectangle of ChangedPictureRects spans at most, the
// height of the driver's tiles on the software rasterizers: a band of them
// is drawn tile row by tile row.
constexpr int32_t kChangedBandRows = 64;
// Pixels a row scan of ChangedPictureRects compares at a time.
constexpr int32_t kScanBlock = 16;

// The rectangles, band by band of kChangedBandRows window rows (the picture's
// row 0 is window row windowY), that hold every pixel of the w x h picture
// (RGBA) whose red, green or blue differs from the background's (RGB): in
// each band, from the first row to the last that has such a pixel, from the
// leftmost such pixel to past the rightmost. beforeRun(first, end) is called
// on the thread of each run of rows [first, end) before it is scanned.
template <class BeforeRun>
std::vector<PictureRect> ChangedPictureRects(const uint8_t* picture, const uint8_t* background, int32_t w,
                                             int32_t h, int32_t windowY, BeforeRun&& beforeRun) {
  std::vector<int32_t> first(static_cast<size_t>(h)), end(static_cast<size_t>(h));
  const size_t last = static_cast<size_t>(w) * static_cast<size_t>(h) - 1;
  static_assert(std::endian::native == std::endian::little, "the mask keeps the first three bytes");
  ForRowRuns(h, [&](int32_t from, int32_t to) {
    beforeRun(from, to);
    for (int32_t y = from; y < to; ++y) {
      const size_t row = static_cast<size_t>(y) * static_cast<size_t>(w);
      // A word read at a background pixel takes its three bytes and the
      // next pixel's first, which the mask drops; the picture's last pixel,
      // with no byte after it, is read byte by byte.
      const auto differs = [&](int32_t x) {
        const size_t i = row + static_cast<size_t>(x);
        const uint8_t* from = background + i * 3;
        uint32_t p = 0, q = 0;
        std::memcpy(&p, picture + i * 4, 4);
        if (i < last) [[likely]]
          std::memcpy(&q, from, 4);
        else
          q = from[0] | (static_cast<uint32_t>(from[1]) << 8) | (static_cast<uint32_t>(from[2]) << 16);
        return ((p ^ q) & 0x00FFFFFFu) != 0;
      };
      // Whether any of the kScanBlock pixels from x on differs: four at a
      // time, the background's twelve bytes of them as three words.
      const auto blockDiffers = [&](int32_t x) {
        const size_t i = row + static_cast<size_t>(x);
        uint32_t any = 0;
        for (int32_t k = 0; k < kScanBlock; k += 4) {
          uint32_t p[4], q[3];
          std::memcpy(p, picture + (i + static_cast<size_t>(k)) * 4, 16);
          std::memcpy(q, background + (i + static_cast<size_t>(k)) * 3, 12);
          any |= (p[0] ^ q[0]) & 0x00FFFFFFu;
          any |= (p[1] ^ ((q[0] >> 24) | (q[1] << 8))) & 0x00FFFFFFu;
          any |= (p[2] ^ ((q[1] >> 16) | (q[2] << 16))) & 0x00FFFFFFu;
          any |= (p[3] ^ (q[2] >> 8)) & 0x00FFFFFFu;
        }
        return any != 0;
      };
      int32_t a = 0;
      while (a + kScanBlock <= w && !blockDiffers(a)) a += kScanBlock;
      while (a < w && !differs(a)) ++a;
      int32_t b = w;
      if (a < w) {
        while (b - kScanBlock > a && !blockDiffers(b - kScanBlock)) b -= kScanBlock;
        while (!differs(b - 1)) --b;
      } else {
        a = b = 0;
      }
      first[static_cast<size_t>(y)] = a;
      end[static_cast<size_t>(y)] = b;
    }
  });
  std::vector<PictureRect> rects;
  // Bands start at the window's multiples of kChangedBandRows.
  const int32_t shift = ((windowY % kChangedBandRows) + kChangedBandRows) % kChangedBandRows;
  for (int32_t band = -shift; band < h; band += kChangedBandRows) {
    PictureRect rect{w, -1, 0, -1};
    for (int32_t y = std::max(band, 0); y < std::min(h, band + kChangedBandRows); ++y) {
      const size_t i = static_cast<size_t>(y);
      if (first[i] >= end[i]) continue;
      rect.x0 = std::min(rect.x0, first[i]);
      rect.x1 = std::max(rect.x1, end[i]);
      if (rect.y0 < 0) rect.y0 = y;
      rect.y1 = y + 1;
    }
    if (rect.y0 >= 0) rects.push_back(rect);
  }
  return rects;
}

// Whether the present may copy the picture to the canvas by framebuffer
// blits (QTV_Renderer4::SetPictureBlits).
std::atomic<bool> g_pictureBlits{true};

// Whether a w x h picture of the data goes to the canvas through a texture
// of rows top-down copied by framebuffer blits: the picture fills the
// camera's rectangle texel for pixel and the current context copies such
// rows as a quad would draw them.
bool PresentsByBlits(const QTV_ViewportRenderData* data, int32_t w, int32_t h) {
  return g_pictureBlits.load(std::memory_order_relaxed) && data->Camera.ScreenWidth == w &&
         data->Camera.ScreenHeight == h && QTV_CanBlitPictures() && QTV_BlitWritesAsQuad();
}

// Puts the present texture of rows top-down back to rows bottom-up of red,
// green, blue, alpha bytes from the rows it was uploaded from (the packing
// of those rows undoes itself: the same exchange of red and blue, the same
// turn of the rows). False when the data keeps no such rows.
bool RestoreBottomUpTexture(QTV_ViewportRenderData* data) {
  const int32_t w = data->PresentTextureWidth, h = data->PresentTextureHeight;
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  if (w <= 0 || h <= 0 || data->PresentRows.size() != bytes) return false;
  std::vector<uint8_t> rows(bytes);
  ForRowRuns(h, [&](int32_t first, int32_t end) {
    QTV_PackPictureRows(data->PresentRows.data(), rows.data(), w, h, first, end, 0, w);
  });
  glPushAttrib(GL_TEXTURE_BIT);
  glBindTexture(GL_TEXTURE_2D, data->PresentTexture);
  QTV_GL_SetUnpackAlignmentForRows(w, 4, rows.data());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  glPopAttrib();
  data->PresentTextureTopDown = false;
  std::vector<uint8_t>().swap(data->PresentRows);
  return true;
}

// Draws the rectangles of the picture the data's present texture keeps,
// texel for pixel, in the rectangle of the data's camera. A texture of rows
// top-down is copied by blits where they copy it as the quad would draw it,
// else first put back to rows bottom-up and drawn as the quad.
void DrawPictureRects(QTV_ViewportRenderData* data, const std::vector<PictureRect>& rects, int32_t canvasHeight) {
  const int32_t w = data->PresentTextureWidth, h = data->PresentTextureHeight;
  const QTV_Viewport& camera = data->Camera;
  const int32_t canvas = canvasHeight > 0 ? canvasHeight : camera.ScreenY + camera.ScreenHeight;
  if (data->PresentTextureTopDown && camera.ScreenWidth == w && camera.ScreenHeight == h && QTV_BlitWritesAsQuad()) {
    std::vector<QTV_PictureBlitRect> copies;
    copies.reserve(rects.size());
    for (const PictureRect& rect : rects) copies.push_back({rect.x0, rect.y0, rect.x1, rect.y1});
    if (QTV_BlitPictureRects(data->PresentTexture, w, h, camera.ScreenX, canvas - camera.ScreenY - camera.ScreenHeight,
                             copies.data(), static_cast<int32_t>(copies.size())))
      return;
  }
  if (data->PresentTextureTopDown) RestoreBottomUpTexture(data);
  const bool topDown = data->PresentTextureTopDown;
  glViewport(camera.ScreenX, canvas - camera.ScreenY - camera.ScreenHeight, camera.ScreenWidth, camera.ScreenHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glOrtho(0.0, w, 0.0, h, -1.0, 1.0);
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, data->PresentTexture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  glBegin(GL_QUADS);
  for (const PictureRect& rect : rects) {
    const float x0 = static_cast<float>(rect.x0), x1 = static_cast<float>(rect.x1);
    const float y0 = static_cast<float>(rect.y0), y1 = static_cast<float>(rect.y1);
    const float s0 = rect.x0 == 0 ? 0.0f : x0 / fw, s1 = rect.x1 == w ? 1.0f : x1 / fw;
    float t0 = rect.y0 == 0 ? 0.0f : y0 / fh, t1 = rect.y1 == h ? 1.0f : y1 / fh;
    // Rows top-down (kept only where the rows to put them back are gone):
    // picture row y is the texture's row h - 1 - y.
    if (topDown) {
      t0 = rect.y0 == 0 ? 1.0f : (fh - y0) / fh;
      t1 = rect.y1 == h ? 0.0f : (fh - y1) / fh;
    }
    glTexCoord2f(s0, t0);
    glVertex2f(x0, y0);
    glTexCoord2f(s1, t0);
    glVertex2f(x1, y0);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y1);
    glTexCoord2f(s0, t1);
    glVertex2f(x0, y1);
  }
  glEnd();
  glPopAttrib();
}

}  // namespace

void QTV_Renderer4::PresentImage() {
  QTV_ViewportRenderData* data = data_;
  if (!data || !IsSoftware(data)) return;
  const int32_t w = data->RenderedPixels.GetWidth(), h = data->RenderedPixels.GetHeight();
  const uint8_t* pixels = data->RenderedPixels.GetPixels();
  if (!pixels || w <= 0 || h <= 0) return;
  // Where the window still holds the background this render captured from
  // it, only the pixels the render changed need drawing: the others show
  // the picture's colours already.
  const WindowBackground held = g_windowBackground;
  g_windowBackground = WindowBackground{};
  const QTV_Viewport& camera = data->Camera;
  const int32_t canvasHeight = g_canvasHeight;
  const int32_t canvas = canvasHeight > 0 ? canvasHeight : camera.ScreenY + camera.ScreenHeight;
  QTV_ImageMap& background = data->BackgroundPixels;
  const bool heldHere = held.data == data && held.serial == data->RenderSerial &&
                        QTV_GL_IsCurrentEpoch(held.epoch) && !data->LastRenderPartial && held.x == camera.ScreenX &&
                        held.y == canvas - camera.ScreenY - camera.ScreenHeight && held.w == w && held.h == h &&
                        camera.ScreenWidth == w && camera.ScreenHeight == h && background.GetPixels() &&
                        background.GetWidth() == w && background.GetHeight() == h &&
                        background.GetBytesPerPixel() == 3 && WritesTexelsUnchanged();
  // The pixels go to the canvas as a texture of the picture's own size drawn
  // texel for pixel (nearest texel, replacing the fragment's colour), as
  // glDrawPixels would write them, without its per-call conversion; the
  // texture keeps the picture for the viewport's picture cache.
  // The rows of a blitted texture are written before it is uploaded, on the
  // cruncher's threads: all of them, or a partial render's rectangle where
  // the texture holds the picture of the render before; all of them by the
  // runs of the scan for the changed pixels where the window holds the
  // background (the upload then follows the scan).
  const bool topDown = PresentsByBlits(data, w, h);
  const bool sameTexture = data->HasCurrentPresentTexture() && data->PresentTextureWidth == w &&
                           data->PresentTextureHeight == h && data->PresentTextureTopDown == topDown;
  const bool rectOnly = sameTexture && data->LastRenderPartial && data->PresentedSerial + 1 == data->RenderSerial;
  const uint8_t* source = pixels;
  uint8_t* rows = nullptr;
  if (topDown) {
    data->PresentRows.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    rows = data->PresentRows.data();
    source = rows;
    const int32_t* r = data->LastRedrawnRect;
    const int32_t x0 = rectOnly ? r[0] : 0, x1 = rectOnly ? r[2] : w;
    const int32_t y0 = rectOnly ? r[1] : 0, y1 = rectOnly ? r[3] : h;
    if (!heldHere && x0 < x1 && y0 < y1)
      ForRowRuns(y1 - y0, [&](int32_t first, int32_t end) {
        QTV_PackPictureRows(pixels, rows, w, h, y0 + first, y0 + end, x0, x1);
      });
  } else {
    std::vector<uint8_t>().swap(data->PresentRows);
  }
  const GLenum format = topDown ? GL_BGRA : GL_RGBA;
  const GLenum type = topDown ? GL_UNSIGNED_INT_8_8_8_8_REV : GL_UNSIGNED_BYTE;
  const auto upload = [&] {
    GLuint texture = data->HasCurrentPresentTexture() ? data->PresentTexture : 0;
    if (!texture) {
      glGenTextures(1, &texture);
      data->PresentTexture = texture;
      data->PresentTextureWidth = data->PresentTextureHeight = 0;
      data->PresentTextureEpoch = QTV_GL_ContextEpoch();
    }
    glPushAttrib(GL_TEXTURE_BIT);
    glBindTexture(GL_TEXTURE_2D, texture);
    QTV_GL_SetUnpackAlignmentForRows(w, 4, source);
    if (data->PresentTextureWidth != w || data->PresentTextureHeight != h || data->PresentTextureTopDown != topDown) {
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, format, type, source);
      data->PresentTextureWidth = w;
      data->PresentTextureHeight = h;
      data->PresentTextureTopDown = topDown;
    } else if (rectOnly) {
      // The texture holds the picture of the render before, which this one
      // changed only inside its rectangle (rows [h - y1, h - y0) of a
      // texture of rows top-down).
      const int32_t* r = data->LastRedrawnRect;
      if (r[0] < r[2] && r[1] < r[3]) {
        const int32_t row = topDown ? h - r[3] : r[1];
        glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, r[0]);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, row);
        glTexSubImage2D(GL_TEXTURE_2D, 0, r[0], row, r[2] - r[0], r[3] - r[1], format, type, source);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
      }
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, type, source);
    }
    data->PresentedSerial = data->RenderSerial;
    glPopAttrib();
  };
  if (!heldHere) {
    upload();
    DrawPresentedPicture(data);
    return;
  }
  // The upload runs on this thread, which holds the GL context, while the
  // cruncher's other threads look for the changed pixels: at the start of
  // the first run of the scan this thread takes, else after the scan; after
  // the scan where its runs write the blitted texture's rows.
  const std::thread::id self = std::this_thread::get_id();
  bool uploaded = false;  // read and written by this thread only
  const std::vector<PictureRect> rects =
      ChangedPictureRects(pixels, background.GetPixels(), w, h, held.y, [&](int32_t first, int32_t end) {
        if (rows) {
          QTV_PackPictureRows(pixels, rows, w, h, first, end, 0, w);
          return;
        }
        if (uploaded || std::this_thread::get_id() != self) return;
        uploaded = true;
        upload();
      });
  if (!uploaded) upload();
  DrawPictureRects(data, rects, canvasHeight);
}

void QTV_Renderer4::SetPictureBlits(bool allowed) { g_pictureBlits.store(allowed, std::memory_order_relaxed); }

bool QTV_Renderer4::DrawPresentedPicture(QTV_ViewportRenderData* data) {
  if (!data || !data->HasCurrentPresentTexture()) return false;
  const int32_t w = data->PresentTextureWidth, h = data->PresentTextureHeight;
  if (w <= 0 || h <= 0) return false;
  DrawPictureRects(data, {PictureRect{0, 0, w, h}}, g_canvasHeight);
  return true;
}

// ---- Background and lighting ----

void QTV_Renderer4::BuildBackgroundChecker() {
  uint8_t a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->GetCheckerColorsRGB8(a, b);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) std::memcpy(&g_checker[(r * 8 + c) * 3], ((c + r) & 1) ? a : b, 3);
  g_checkerBuilt = true;
  ++g_checkerGeneration;
}

const uint8_t* QTV_Renderer4::GetBackgroundChecker() {
  if (!g_checkerBuilt) BuildBackgroundChecker();
  return g_checker;
}

void QTV_Renderer4::ReleaseBackgroundTexture() {
  g_checkerBuilt = false;
  if (g_checkerTexture) {
    if (QTV_GL_IsCurrentEpoch(g_checkerTextureEpoch)) QTV_GL_DeleteTextureDeferred(g_checkerTexture);
    g_checkerTexture = 0;
  }
}

void QTV_Renderer4::GetBackgroundMapping(float s[4], float t[4], bool& plain) const {
  const QTV_Viewport& camera = data_->Camera;
  const float n = camera.GetNearClip();
  const float px = camera.BackgroundOffset[0], py = camera.BackgroundOffset[1];
  const float a = camera.Aspect > 0.0f ? camera.Aspect : 1.0f;
  const float w = static_cast<float>(std::max(camera.ScreenWidth, 1));
  const float h = static_cast<float>(std::max(camera.ScreenHeight, 1));
  const float k = n / SceneSize();
  const float us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    s[i] = (((2.0f * (us[i] - 0.5f) + px / n) * k / 8.0f) / (20.0f / w)) * 0.5f + 0.5f;
    t[i] = (((py / n / a + 2.0f * (vs[i] - 0.5f)) * k / 8.0f) / (20.0f / h)) * 0.5f + 0.5f;
  }
  plain = k > 8.0f;
}


void QTV_Renderer4::FillBackgroundSoftware() {
  QTV_ViewportRenderData* data = data_;
  const int32_t w = data->ViewWidth(), h = data->ViewHeight();
  SizeImage(data->BackgroundPixels, w, h, 3);
  uint8_t* out = data->BackgroundPixels.GetPixels();
  if (!out) return;
  if (!data->ShowBackground) {
    std::memset(out, 0, static_cast<size_t>(w) * h * 3);
    return;
  }
  float s[4], t[4];
  bool plain = false;
  GetBackgroundMapping(s, t, plain);
  if (plain) {
    uint8_t colour[3];
    DefaultBackgroundColour(colour);
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) std::memcpy(out + i * 3, colour, 3);
    return;
  }
  const uint8_t* checker = GetBackgroundChecker();
  const float brightness = CheckerBrightness(data->Camera);
  // s and t are affine over the quad: s0 + u (s1 - s0), t0 + v (t3 - t0).
  for (int32_t y = 0; y < h; ++y) {
    const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
    const float tt = t[0] + v * (t[3] - t[0]);
    const int32_t row = static_cast<int32_t>(std::floor(tt * 8.0f)) & 7;
    for (int32_t x = 0; x < w; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
      const float ss = s[0] + u * (s[1] - s[0]);
      const int32_t column = static_cast<int32_t>(std::floor(ss * 8.0f)) & 7;
      const uint8_t* texel = checker + (row * 8 + column) * 3;
      uint8_t* p = out + (static_cast<size_t>(y) * w + x) * 3;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::lround(texel[c] * brightness));
    }
  }
}

void QTV_Renderer4::DrawBackground() {
  QTV_TRACE("QTV_Renderer4::DrawBackground", 3);
  QTV_ViewportRenderData* data = data_;
  const bool software = IsSoftware(data);
  const int32_t w = data->ViewWidth(), h = data->ViewHeight();
  if (!g_checkerBuilt) BuildBackgroundChecker();
  const bool gl = HasGLContext();
  if (gl) g_windowBackground = WindowBackground{};
  if (gl) {
    // The software path keeps its captured background while nothing it
    // depends on changed (a turn of the camera changes nothing of it).
    QTV_BackgroundCaptureKey key;
    bool reuse = false;
    if (software) {
      key = MakeBackgroundKey();
      reuse = data->BackgroundKeyValid && data->BackgroundKey == key && data->BackgroundPixels.GetPixels() &&
              data->BackgroundPixels.GetWidth() == w && data->BackgroundPixels.GetHeight() == h;
    }
    const bool capture = software && !reuse;
    if (reuse) data->BackgroundCaptured = true;
    if (data->ShowBackground && !reuse) {
      float s[4], t[4];
      bool plain = false;
      GetBackgroundMapping(s, t, plain);
      if (plain) {
        uint8_t colour[3];
        DefaultBackgroundColour(colour);
        glColor3ub(colour[0], colour[1], colour[2]);
      } else {
        glEnable(GL_TEXTURE_2D);
        // A texture of a context that is gone names nothing (or another object) here.
        if (g_checkerTexture && !QTV_GL_IsCurrentEpoch(g_checkerTextureEpoch)) g_checkerTexture = 0;
        if (!g_checkerTexture) {
          glGenTextures(1, &g_checkerTexture);
          g_checkerTextureEpoch = QTV_GL_ContextEpoch();
          glBindTexture(GL_TEXTURE_2D, g_checkerTexture);
          glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
          GLint unpack = 4;
          glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
          glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
          glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, g_checker);
          glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
        } else {
          glBindTexture(GL_TEXTURE_2D, g_checkerTexture);
        }
        const float b = CheckerBrightness(data->Camera);
        glColor3f(b, b, b);
      }
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      const float x[4] = {-1, 1, 1, -1}, y[4] = {-1, -1, 1, 1};
      glBegin(GL_QUADS);
      for (int i = 0; i < 4; ++i) {
        glTexCoord2f(s[i], t[i]);
        glVertex2f(x[i], y[i]);
      }
      glEnd();
      glDisable(GL_TEXTURE_2D);
      glColor3f(1.0f, 1.0f, 1.0f);
    }
    if (capture) {
      SizeImage(data->BackgroundPixels, w, h, 3);
      if (uint8_t* pixels = data->BackgroundPixels.GetPixels()) {
        // Only the part of the rectangle on the canvas is read (a touch-up
        // capture around the brush may reach past its edges); the rest stays
        // 0. A read of all of it on a canvas of known size writes every byte
        // itself (the read of a part past an edge of unknown place writes
        // nothing there).
        const int32_t x0 = data->Camera.ScreenX, y0 = GLViewportY();
        const int32_t skipX = std::max(0, -x0), skipY = std::max(0, -y0);
        int32_t readW = w - skipX, readH = h - skipY;
        const int32_t canvas = g_canvasHeight, canvasWidth = g_canvasWidth;
        if (canvas > 0) readH = std::min(readH, canvas - (y0 + skipY));
        if (canvasWidth > 0) readW = std::min(readW, canvasWidth - (x0 + skipX));
        const bool whole = skipX == 0 && skipY == 0 && readW == w && readH == h;
        if (!whole || canvas <= 0 || canvasWidth <= 0) std::memset(pixels, 0, static_cast<size_t>(w) * h * 3);
        if (readW > 0 && readH > 0) {
          // Tight rows: pack alignment 1, put back afterwards with the row placement.
          GLint pack = 4;
          glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
          glPixelStorei(GL_PACK_ALIGNMENT, 1);
          glPixelStorei(GL_PACK_ROW_LENGTH, w);
          glPixelStorei(GL_PACK_SKIP_PIXELS, skipX);
          glPixelStorei(GL_PACK_SKIP_ROWS, skipY);
          glReadPixels(x0 + skipX, y0 + skipY, readW, readH, GL_RGB, GL_UNSIGNED_BYTE, pixels);
          glPixelStorei(GL_PACK_ROW_LENGTH, 0);
          glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
          glPixelStorei(GL_PACK_SKIP_ROWS, 0);
          glPixelStorei(GL_PACK_ALIGNMENT, pack);
          if (whole && ReadBackIsExact())
            g_windowBackground = WindowBackground{data, data->RenderSerial, QTV_GL_ContextEpoch(), x0, y0, w, h};
        }
        data->BackgroundCaptured = true;
        data->BackgroundKey = key;
        data->BackgroundKeyValid = true;
      }
    }
  } else if (software) {
    FillBackgroundSoftware();
    data->BackgroundCaptured = true;
    data->BackgroundKeyValid = false;
  }
  if (!software) return;
  const QTV_ImageMap& background = data->BackgroundPixels;
  if (background.GetWidth() != data->RenderedPixels.GetWidth() ||
      background.GetHeight() != data->RenderedPixels.GetHeight())
    return;
  const uint8_t* from = data->BackgroundPixels.GetPixels();
  uint8_t* to = data->RenderedPixels.GetPixels();
  if (!from || !to) return;
  // The picture starts as the background (alpha 0), and so does the unlit
  // picture; rows shared by the cruncher's threads.
  const int32_t bw = background.GetWidth();
  QTV_ImageMap& unlit = data->UnlitRenderedPixels;
  const bool keepUnlit = data->KeepUnlitAndShade;
  if (keepUnlit && (unlit.GetWidth() != bw || unlit.GetHeight() != background.GetHeight() ||
                    unlit.GetBytesPerPixel() != background.GetBytesPerPixel()))
    unlit.SetDimensions(bw, background.GetHeight(), background.GetBytesPerPixel());
  uint8_t* unlitPixels = keepUnlit ? unlit.GetPixels() : nullptr;
  ForRowRuns(background.GetHeight(), [&](int32_t first, int32_t end) {
    const size_t begin = static_cast<size_t>(first) * bw, stop = static_cast<size_t>(end) * bw;
    // Four pixels at a time; then a word read at each pixel takes its three
    // bytes and the next pixel's first, which the mask drops (the byte order
    // of this machine); the last pixel of the picture, with no byte after
    // it, is copied byte by byte.
    const size_t total = static_cast<size_t>(bw) * static_cast<size_t>(background.GetHeight());
    const size_t wordsEnd = stop < total ? stop : (stop > begin ? stop - 1 : stop);
    static_assert(std::endian::native == std::endian::little, "the mask keeps the first three bytes");
    size_t i = begin + CopyPixelQuads(from + begin * 3, to + begin * 4, stop - begin);
    for (; i < wordsEnd; ++i) {
      uint32_t word;
      std::memcpy(&word, from + i * 3, 4);
      word &= 0x00FFFFFFu;
      std::memcpy(to + i * 4, &word, 4);
    }
    for (; i < stop; ++i) {
      to[i * 4] = from[i * 3];
      to[i * 4 + 1] = from[i * 3 + 1];
      to[i * 4 + 2] = from[i * 3 + 2];
      to[i * 4 + 3] = 0;
    }
    if (unlitPixels) std::memcpy(unlitPixels + begin * 3, from + begin * 3, (stop - begin) * 3);
    if (buffersToClear_) ClearDepthAndLightRows(first, end);
  });
  buffersToClear_ = false;
}

void QTV_Renderer4::SetupLighting() {
  QTV_ViewportRenderData* data = data_;
  if (IsSoftware(data)) return;
  if (!data->UseLighting || data->RenderMode == 9) {
    glDisable(GL_LIGHTING);
    return;
  }
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  GLint lights = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &lights);
  for (GLint i = 1; i < lights; ++i) glDisable(GL_LIGHT0 + i);
  // A directional light along the camera's view vector.
  const float* v = data->Camera.ViewDirection;
  const GLfloat position[4] = {v[0], v[1], v[2], 0.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  const GLfloat diffuse[4] = {1, 1, 1, 1}, ambient[4] = {0, 0, 0, 1};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  if (const GLubyte* extensions = glGetString(GL_EXTENSIONS)) {
    std::string text(reinterpret_cast<const char*>(extensions));
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (text.find("ext_separate_specular_color") != std::string::npos)
      glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  }
  if (data->RenderMode == 4) {
    const GLfloat specular[4] = {1, 1, 1, 1};
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 128.0f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  } else {
    const GLfloat specular[4] = {0, 0, 0, 1};
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  }
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  const GLfloat modelAmbient[4] = {1, 1, 1, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
}

QTV_RenderNodeFunction QTV_Renderer4::ChooseNodeFunction(int32_t path, int32_t mode) {
  if (path == QTV_ViewportRenderData::kSoftwarePath) {
    switch (mode) {
      case 1: return &DrawOctreeNode_LayerColors_Software;
      case 2: return &DrawOctreeNode_MaterialColors_Software;
      case 4: return &DrawOctreeNode_SimpleGrey_Software;
      case 5: return &DrawOctreeNode_ConcaveShading_Software;
      case 7: return &DrawOctreeNode_BrushTile_Software;
      case 8: return &DrawOctreeNode_ResolutionVisualizer_Software;
      case 10: return &DrawOctreeNode_TexturedView_Software_LayerData;
      case 11: return &DrawOctreeNode_TexturedView_Software_MapSources;
      default: return nullptr;
    }
  }
  switch (mode) {
    case 1: return &DrawOctreeNode_LayerColors_GL;
    case 2: return &DrawOctreeNode_MaterialColors_GL;
    case 5: return &DrawOctreeNode_ConcaveShading_GL;
    case 6: return &DrawOctreeNode_HotSelection_GL;
    case 7: return &DrawOctreeNode_BrushTile_GL;
    case 8: return &DrawOctreeNode_ResolutionVisualizer_GL;
    case 9: return &CollectOctreeNode_QuickRender;
    case 11: return &DrawOctreeNode_TexturedView_GL;
    default: return &DrawOctreeNode_SimpleGrey_GL;
  }
}
