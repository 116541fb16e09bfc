// The viewport manager's drawing entry, run by the canvas in every paint with
// its OpenGL context current: one viewport drawn from its picture cache or by
// the renderer (OpenGL or software path, in the drawing kind its display
// asks for), then the overlays over it (origin axes, tool drawing, mirror
// guides).
#include <GL/gl.h>

#include <algorithm>
#include <functional>

#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "maps/QTV_ImageMap.h"
#include "maps/QTV_MapManager.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "renderer/QTV_RenderPathChoice.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

constexpr int32_t kInterfaceUpdateEvent = 3011;

// Pushes both matrices with the identity loaded; pops them when it goes,
// also while an exception passes.
class ViewportMatrixScope {
 public:
  ViewportMatrixScope() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
  }
  ~ViewportMatrixScope() { PopViewportMatrices(); }
  ViewportMatrixScope(const ViewportMatrixScope&) = delete;
  ViewportMatrixScope& operator=(const ViewportMatrixScope&) = delete;
};

int32_t FrameCounter() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? engine->repaintCounter : 0;
}

// Whether the software render about to run presents a picture over every
// pixel of the viewport's rectangle, which is the current GL viewport (the
// rectangle the canvas fills). The picture is drawn opaque (its texels
// replace the pixels, no blending) into the camera's rectangle, at the
// picture's own size; the pixels it starts from are drawn by the renderer
// (the background quad over the GL viewport) or come from its own buffers,
// so none of the fill is read. A picture buffer still to be made keeps the
// fill: only one already of the view's size is sure to be presented.
bool SoftwarePictureCoversViewport(QTV_ViewportRenderData& rd, const QTV_Viewport& v, int32_t canvasHeight) {
  if (rd.RenderPath != QTV_ViewportRenderData::kSoftwarePath || !rd.ShowBackground) return false;
  const QTV_Viewport& camera = rd.Camera;
  if (camera.ScreenX != v.ScreenX || camera.ScreenY != v.ScreenY || camera.ScreenWidth != v.ScreenWidth ||
      camera.ScreenHeight != v.ScreenHeight || v.ScreenWidth <= 0 || v.ScreenHeight <= 0)
    return false;
  QTV_ImageMap& picture = rd.RenderedPixels;
  if (!picture.GetPixels() || picture.GetWidth() != rd.ViewWidth() || picture.GetHeight() != rd.ViewHeight() ||
      picture.GetBytesPerPixel() != 4)
    return false;
  const int32_t canvas = canvasHeight > 0 ? canvasHeight : camera.ScreenY + camera.ScreenHeight;
  GLint port[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, port);
  return port[0] == camera.ScreenX && port[1] == canvas - camera.ScreenY - camera.ScreenHeight &&
         port[2] == camera.ScreenWidth && port[3] == camera.ScreenHeight;
}

// The brush tile display needs a set-up tile with an image of some size.
bool IsBrushTileUsable() {
  QTV_BrushTileManagerInterface& tiles = QTV_BrushTileManagerInterface::Get();
  const QTV_ImageMap* image = tiles.GetBrushImage();
  return tiles.IsTilingActive() && image && image->GetWidth() > 0 && image->GetHeight() > 0;
}

}  // namespace

void PopViewportMatrices() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

QTV_ViewportRenderData* QTV_ViewportManager::GetRenderData(QTV_Viewport* viewport) {
  if (IndexOf(viewport) < 0) return nullptr;
  if (!viewport->r4s) viewport->r4s = new QTV_ViewportRenderData;
  return viewport->r4s;
}

int32_t QTV_ViewportManager::DrawViewport(QTV_Viewport* v, const std::function<void()>& underlay) {
  QTV_ViewportRenderData* rd = GetRenderData(v);
  if (!rd || !v->HasArea()) {
    // A viewport that draws nothing still shows its fill.
    if (underlay) underlay();
    return kDrawnNothing;
  }
  QTV_LogLevelScope logLevel(2);
  ViewportMatrixScope matrices;
  QTV_TRACE("QTV_ViewportManager::DrawViewport", 2);

  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  const bool selecting = tools.IsSelecting();
  const bool deforming = tools.IsDeformDragInProgress();
  const bool moving = deforming || selecting || navigating;
  const bool cacheable = !moving;
  // Between two steps of one deform drag only the figure's vertices move:
  // the second redraws only where they changed the picture.
  const bool dragGoesOn = deforming && rd->DrewDeformStep;
  rd->DrewDeformStep = deforming;
  if (cacheable && v->RedrawLevel == 0 && v->HasCachedImage()) {
    if (underlay) underlay();
    v->DrawCachedImage();
    return kDrawnFromCache;
  }

  QTV_Viewport* main = viewports[0];
  const bool followsMain = v->HasShadingFlag(QTV_Viewport::kUseViewportDefault);
  const uint32_t flags = followsMain ? main->ShadingFlags : v->ShadingFlags;
  const int32_t mode = followsMain ? main->DisplayMode : v->DisplayMode;

  QTV_Renderer4 renderer;
  rd->ResetSettings(v);
  rd->ShowSelectionTint = true;
  rd->UsePlaceholderTextures = true;
  rd->ThreadCount = QTV_OS::GetProcessorCount();
  rd->RenderPath = QTV_ViewportRenderData::kOpenGLPath;
  rd->RenderMode = 4;
  rd->ShowBackground = true;
  // A moving view may replay display lists but records none: recording
  // every node's list would make the first step of a drag cost many others.
  if (moving) rd->RecordDisplayLists = false;
  // A software picture of the drag is kept for the next step's partial redraw.
  if (deforming) rd->Flags |= QTV_ViewportRenderData::kKeepPicture;
  if (dragGoesOn) rd->Flags |= QTV_ViewportRenderData::kOnlyVerticesMoved;

  int32_t special = GetEffectiveSpecialDisplayMode();
  if (special == 3 && v != main) special = 0;  // quick render in the main viewport only
  if (special == 2 && !IsBrushTileUsable()) {
    QTV_BrushTileManagerInterface::Get().SetBrushTiling(false);
    if (specialDisplayMode != 0) {
      if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnFullSurfaceChanged();
      OnAllViewportsChanged();
      QTV_PostEvent(kInterfaceUpdateEvent);
    }
    specialDisplayMode = 0;
    special = selecting || temporaryHotSelection ? 1 : 0;
  }
  const bool softwareRasterizer = moving && QTV_IsCurrentGLSoftwareRasterizer();
  auto pathOf = [&](int32_t renderMode) { return QTV_ChooseRenderPath(renderMode, moving, softwareRasterizer); };
  switch (special) {
    case 1:
      rd->RenderMode = 6;
      break;
    case 2:
      rd->RenderMode = 7;
      rd->RenderPath = pathOf(7);
      break;
    case 3:
      rd->RenderMode = 9;
      rd->UseDisplayLists = false;
      break;
    case 4:
      rd->RenderMode = 8;
      rd->RenderPath = pathOf(8);
      break;
    default:
      if (v != main) {
        if (v->DisplayMode != main->DisplayMode) rd->UseDisplayLists = false;
        if (!followsMain && v->ShadingFlags != main->ShadingFlags) rd->UseDisplayLists = false;
        // The lists are shared: a textured view of another channel draws its own way.
        if (mode == 3 && v->MaterialChannelName != main->MaterialChannelName) rd->UseDisplayLists = false;
      }
      if (displayGroupFlash && v->DisplayMode != 1) {
        rd->UseDisplayLists = false;
        rd->RenderMode = 1;
        rd->RenderPath = QTV_ViewportRenderData::kOpenGLPath;
      } else if (mode == 3) {
        rd->RenderMode = 11;
        rd->RenderPath = pathOf(11);
      } else {
        rd->RenderMode = mode == 1 || mode == 2 || mode == 5 ? mode : 4;
        rd->RenderPath = pathOf(rd->RenderMode);
      }
      break;
  }

  const int32_t frame = FrameCounter();
  // Only the changed nodes are drawn over the last picture where the render
  // data holds it: a software render after a GL one (a drag's first step
  // over a shaded view) or in another kind draws everything.
  const bool keepsPicture = rd->RenderPath != QTV_ViewportRenderData::kSoftwarePath ||
                            (rd->PreviousRenderPath == QTV_ViewportRenderData::kSoftwarePath &&
                             rd->PreviousRenderMode == rd->RenderMode);
  if (v->RedrawLevel == 1 && keepsPicture) {
    rd->Flags |= QTV_ViewportRenderData::kChangedNodesOnly;
    bool othersDrawn = true;
    for (QTV_Viewport* other : viewports)
      if (other != v && other->Shown && other->LastRenderedPaint < frame) othersDrawn = false;
    if (othersDrawn) rd->Flags |= QTV_ViewportRenderData::kClearChangeMarks;
  }
  // The unlit colours and the light map are kept for the painting tools'
  // views; a shaded view's corners are lit before they are filled, and a
  // drag's software picture keeps neither.
  if (rd->RenderPath == QTV_ViewportRenderData::kSoftwarePath && !QTV_IsShadedRenderMode(rd->RenderMode))
    rd->KeepUnlitAndShade = true;
  rd->UseLighting = (flags & QTV_Viewport::kUseLighting) != 0;
  rd->FlatNormals = (flags & QTV_Viewport::kSmooth) == 0;
  rd->Filter = (flags & QTV_Viewport::kFilter) != 0;
  if (temporaryHotSelection || displayGroupFlash || special == 2) rd->UseDisplayLists = false;
  v->LastRenderedPaint = frame;
  if (rd->RenderMode == 9) {
    rd->RenderPath = QTV_ViewportRenderData::kOpenGLPath;
    rd->UseDisplayLists = false;
    rd->Flags &= ~QTV_ViewportRenderData::kChangedNodesOnly;
  }
  const QTV_Viewport& camera = rd->Camera;
  const uint32_t overlayFlags =
      camera.HasShadingFlag(QTV_Viewport::kUseViewportDefault) ? main->ShadingFlags : camera.ShadingFlags;
  rd->WireFrameOverlay = (overlayFlags & QTV_Viewport::kWireFrameOverlay) != 0;
  rd->VertexOverlay = (overlayFlags & QTV_Viewport::kVertexOverlay) != 0;

  // A view that shows the maps shows their image layers as they stand: what
  // a layer change or a stroke left pending is composited before the render
  // reads the maps' pixels (a GL upload composites its own map the same way).
  // The map tree is walked once a paint: nothing changes the layers between
  // the views of one paint, so the first textured view composites for all.
  if ((mode == 3 || rd->RenderMode == 9) && (frame == 0 || frame != layersResolvedPaint_)) {
    if (QTV_MapManager* maps = QTV_GetMapManager()) maps->ResolveAllMapLayers();
    layersResolvedPaint_ = frame;
  }
  if (underlay && !SoftwarePictureCoversViewport(*rd, *v, canvasHeight)) underlay();
  renderer.RenderViewport(rd);
  renderer.WaitForRenderThread();
  // With a paint brush current, the maps a stroke can paint are copied into
  // their work buffers now, in the background, rather than at the next press.
  if (QTV_MapManager* maps = QTV_GetMapManager()) maps->StartMapBufferWork();
  if (rd->RenderPath == QTV_ViewportRenderData::kSoftwarePath) {
    renderer.PresentImage();
    if (RestartCullingAfterRender) {
      RestartCullingAfterRender = false;
      if (auto* culling = dynamic_cast<QTV_CullingManager*>(QTV_Managers::Find(QTV_Managers::eCulling)))
        culling->StartCullingIfNeeded(false);
    }
  }
  if (cacheable) {
    // A software picture is kept in the render data's present texture, just
    // drawn from it; a GL render is copied from the canvas.
    const bool kept = rd->RenderPath == QTV_ViewportRenderData::kSoftwarePath && rd->HasCurrentPresentTexture() &&
                      rd->PresentTextureWidth == v->ScreenWidth && rd->PresentTextureHeight == v->ScreenHeight &&
                      rd->Camera.ScreenX == v->ScreenX && rd->Camera.ScreenY == v->ScreenY;
    if (kept)
      v->OnCacheRenderedPicture();
    else
      v->OnCacheViewport();
    v->ClearRedrawLevel();
  }
  return kRendered;
}

void QTV_ViewportManager::DrawViewportOverlays(QTV_Viewport* v) {
  if (IndexOf(v) < 0) return;
  ViewportMatrixScope matrices;
  if (ShowOrigin) DrawOriginAxes(v);
  glDisable(GL_LIGHTING);
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  tools.DrawToolOverlays(v, mouseX, mouseY);

  bool horizontal = false, vertical = false;
  tools.GetMirrorGuides(horizontal, vertical);
  if (!tools.GetCurrentTool() || (!horizontal && !vertical)) return;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  for (int pass = 0; pass < 2; ++pass) {
    const float shade = pass == 0 ? 0.0f : 1.0f;
    glLineWidth(pass == 0 ? 3.0f : 1.0f);
    glColor3f(shade, shade, shade);
    glBegin(GL_LINES);
    if (horizontal) {
      glVertex2f(0.0f, -1.0f);
      glVertex2f(0.0f, 1.0f);
    }
    if (vertical) {
      glVertex2f(-1.0f, 0.0f);
      glVertex2f(1.0f, 0.0f);
    }
    glEnd();
  }
  glLineWidth(1.0f);
}

void QTV_ViewportManager::DrawOriginAxes(QTV_Viewport* v) {
  ViewportMatrixScope matrices;
  const float length = v->GetZoom() * 0.1f;
  const float* m = v->ViewProjectionMatrix;
  const float points[4][3] = {{0, 0, 0}, {length, 0, 0}, {0, length, 0}, {0, 0, length}};
  float screen[4][2];
  for (int i = 0; i < 4; ++i) {
    const float* p = points[i];
    screen[i][0] = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
    screen[i][1] = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
  }
  const float x = screen[0][0], y = screen[0][1];
  const float cx = x > 0.85f ? 0.85f : std::max(x, -0.9f);
  const float cy = y > 0.85f ? 0.85f : std::max(y, -0.85f);
  glColor3f(1.0f, 1.0f, 0.0f);
  glBegin(GL_LINES);
  glVertex2f(cx, cy);
  glVertex2f(x, y);
  glEnd();
  glPointSize(5.0f);
  glBegin(GL_POINTS);
  glVertex2f(x, y);
  glEnd();
  glPointSize(1.0f);
  const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  glBegin(GL_LINES);
  for (int axis = 0; axis < 3; ++axis) {
    glColor3fv(colours[axis]);
    glVertex2f(cx, cy);
    glVertex2f(screen[axis + 1][0] + cx - x, screen[axis + 1][1] + cy - y);
  }
  glEnd();
}
