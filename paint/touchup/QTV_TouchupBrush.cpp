/*
 * Turns mouse input into a stroke and paints it into the texture maps of the scene's objects. A
 * press fixes the stroke's colours in a snapshot and starts the overlay worker, motion feeds it
 * points, and FinalizePainting waits for it and paints through its overlay. For each object with
 * UVs, ApplyPaint collects the polygons under the stroke, prepares their corner weights and fills
 * paintMap for one map at a time. Threads then draw polygons from a shared countdown, so paintMap,
 * cornerWeights and strokeSnapshot must be complete before they start and stay unchanged until
 * they end.
 */
#include "touchup/QTV_TouchupBrush.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>
#include <mutex>
#include <optional>

#include "base/QTV_Errors.h"
#include "base/QTV_Trace.h"
#include "effects/QTV_TouchupEffects.h"
#include "events/QTV_Events.h"
#include "engine/QTV_Engine.h"
#include "files/QTV_VirtualMemory.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "culling/QTV_CornerFacingWeight.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshFlagsContainer.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "paint/QTV_UndoNodePaint.h"
#include "manager/QTV_UndoManager.h"
#include "nodes/QTV_UndoNode.h"
#include "platform/QTV_OS.h"
#include "rasterizer/QTV_AffectedCells.h"
#include "rasterizer/QTV_RasterizeOptions.h"
#include "rasterizer/QTV_Shader.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "strokes/QTV_AffectedList.h"
#include "texts/QTV_UITextTable.h"
#include "framework/QTV_Parameter.h"
#include "threads/QTV_ThreadCruncher.h"
#include "tiles/QTV_BrushTileManager.h"
#include "touchup/QTV_OverlayWorkhorse.h"
#include "touchup/QTV_TouchupPreview.h"
#include "touchup/QTV_MousePointWorkhorse.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "viewports/QTV_Viewport.h"
#include "strokes/QTV_TouchupRenderManager.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"

// One set for the whole program. The press zeroes effectivePointCount, and FinalizePainting leaves
// a drawn stroke unpainted when the count is still 0; the overlap and redraw flags decide which
// viewports are refreshed afterwards.
QTV_TouchupStrokeFlags& QTV_GetTouchupStrokeFlags() {
  static QTV_TouchupStrokeFlags flags;
  return flags;
}

// The view width is capped at 1920, scaled and cut down to a multiple of 8, while the height
// follows from the uncut width: a 1004 x 502 view at scale 1 gives 1000 x 502. A view without area
// gives 0 x 0.
void QTV_ComputeTouchupOverlaySize(int32_t viewWidth, int32_t viewHeight, float scale, int32_t& width,
                                   int32_t& height) {
  width = height = 0;
  if (viewWidth <= 0 || viewHeight <= 0) return;
  const float w = static_cast<float>(std::min(1920, viewWidth)) * scale;
  width = (static_cast<int32_t>(w) / 8) * 8;
  const float ratio = static_cast<float>(viewWidth) / static_cast<float>(viewHeight);
  height = static_cast<int32_t>(w / ratio);
}

namespace {

// This and the two lookups below answer null when there is no engine, no manager registry or a
// manager of another type in the slot, so every caller has to test the result.
QTV_BrushTileManager* TileManager() {
  QTV_Managers* managers = QTV_Engine::GetInstance() ? QTV_Engine::GetInstance()->managers : nullptr;
  return managers ? dynamic_cast<QTV_BrushTileManager*>(managers->brushTileManager) : nullptr;
}

QTV_BrushShapeManager* ShapeManager() {
  QTV_Managers* managers = QTV_Engine::GetInstance() ? QTV_Engine::GetInstance()->managers : nullptr;
  return managers ? dynamic_cast<QTV_BrushShapeManager*>(managers->brushShapeManager) : nullptr;
}

QTV_UndoManager* UndoManager() {
  QTV_Managers* managers = QTV_Engine::GetInstance() ? QTV_Engine::GetInstance()->managers : nullptr;
  return managers ? dynamic_cast<QTV_UndoManager*>(managers->undoManager) : nullptr;
}

// Process-wide state of one painting job.
struct PaintJobState {
  // Guards the counter, which holds how many entries of the affected polygon list are still
  // unclaimed. ApplyPaint sets it to the list's length for each map and the painting threads count
  // it down from the list's end.
  std::mutex counterLock;
  int32_t counter = 0;
  // Held while a finished thread merges its touched cells and UV box into the shared ones in
  // HandOverBookkeeping.
  std::mutex bookkeepingLock;
};
PaintJobState& JobState() {
  static PaintJobState state;
  return state;
}

// What the painting threads are given through their chunk. It lives on the stack of ApplyPaint and
// is shared by all threads of one map, so it must outlast them and none of them may write to it.
struct PaintJob {
  QTV_Mesh* mesh;
  QTV_Viewport* viewport;
  QTV_MaterialMapBinding* binding;
  QTV_MaterialMapSource* target;
  QTV_TouchupBrush* brush;
};

// Keeps an undo node locked while an object is painted, also when painting throws.
class UndoNodeLock {
 public:
  explicit UndoNodeLock(QTV_Undo_Node* node) : node_(node) {
    if (node_) node_->Lock();
  }
  ~UndoNodeLock() {
    if (node_) node_->Unlock();
  }
  // A copy would unlock the same node a second time when it is destroyed, so the lock stays with
  // one scope.
  UndoNodeLock(const UndoNodeLock&) = delete;
  UndoNodeLock& operator=(const UndoNodeLock&) = delete;

 private:
  QTV_Undo_Node* node_;
};

// Holds the touch-up renderer while painting reads its picture.
class TouchupRenderHold {
 public:
  // The renderer is remembered so that the release goes to the one that was held, even if the
  // global touch-up renderer has changed since. A renderer of another type, or none, is not held.
  TouchupRenderHold() : renderer_(dynamic_cast<QTV_TouchupRenderer*>(GetTouchupRenderer())) {
    if (renderer_) renderer_->Hold();
  }
  ~TouchupRenderHold() {
    if (renderer_) renderer_->Release();
  }
  TouchupRenderHold(const TouchupRenderHold&) = delete;
  TouchupRenderHold& operator=(const TouchupRenderHold&) = delete;

 private:
  QTV_TouchupRenderer* renderer_;
};

}  // namespace

// ---- Construction ----

QTV_TouchupBrush::QTV_TouchupBrush() {
  SetName("%s", QTV_UITextTable::GetText(843));
  SetFirstBlendMode(2);
  SetLastBlendMode(39);
  SetFlag(0x400, true);
  SetFlag(0x40000, true);
  SetFlag(0x20000, true);
  blendMode = 0;
  iconTexture = QTV_GL_FindTexture("Retouch");
}

void QTV_TouchupBrush::AddToolParameters() {
  QTV_PaintBrush_Base::AddToolParameters();
  AddSliderParameter(QTV_UITextTable::GetText(841), QTV_UITextTable::GetText(842), SpacingValue(), 0.01f, 1.0f);
  AddSliderParameter(QTV_UITextTable::GetText(839), QTV_UITextTable::GetText(840), DensityValue(), 0.01f, 1.0f);
  AddChoiceParameter(QTV_UITextTable::GetText(837), QTV_UITextTable::GetText(838), &OnBlendModeListEvent, false);
  // Unlike the spacing and density sliders, this one is bound to the program-wide overlay
  // settings, so its value is shared by whatever reads them and does not belong to this brush.
  AddSliderParameter(QTV_UITextTable::GetText(2008), QTV_UITextTable::GetText(2009),
                     &QTV_GetOverlayStrokeSettings().strokeSmoothing, 0.0f, 1.0f);
}

void QTV_TouchupBrush::BeforeMouseDown() {
  QTV_PaintBrush_Base::BeforeMouseDown();
  AlphaMaskBrushImage.SetDimensions(0, 0, 1);
}

void QTV_TouchupBrush::OnActivate() {
  QTV_PaintBrush_Base::OnActivate();
  // Allows the spacing hint for smudging to appear once more; OnMotion shows it at most once per
  // activation.
  smudgeHintShown = false;
}

// ---- Queries ----

bool QTV_TouchupBrush::NeedsRenderedImage() {
  // The ids are those of kEffectTexts: Blur, Smudge, Neutralize, Highlight Remover, EdgeEnhance
  // and Emboss. ApplyPaint_PrepareMap keeps the same six, and the Clone Brush, from using the
  // tiled texture, so a change here may be needed there as well.
  switch (GetEffectiveBlendMode()) {
    case 2: case 3: case 29: case 30: case 41: case 42: return true;
    default: return false;
  }
}

// Blur works on half the view's resolution and the highlight remover on the full one, whatever the
// user's setting says. For a view 1600 wide, blur therefore gets an overlay 800 wide.
float QTV_TouchupBrush::GetOverlayResolutionScale() {
  const int32_t mode = GetEffectiveBlendMode();
  if (mode == kBlendBlur) return 0.5f;
  if (mode == kBlendHighlightRemover) return 1.0f;
  return QTV_TouchupResolutionSetting();
}

// ---- The effect list ----

namespace {

// Label and description of each effect id: a text number (>= 0) or a fixed
// literal; -1 and null for no text.
struct EffectTexts {
  int32_t labelText;
  const char* label;
  int32_t descriptionText;
  const char* description;
};

// The row number is the effect id, so unused ids keep their empty rows and the order must not
// change. The checks against 45 in the label and description lookups, MakeEffectRun and
// RasterizeTriangle belong to this length of 46.
const EffectTexts kEffectTexts[46] = {
    {1275, nullptr, -1, nullptr},                                         // 0 Normal
    {-1, nullptr, -1, nullptr},                                           // 1
    {1276, nullptr, 558, nullptr},                                        // 2 Blur
    {1277, nullptr, 559, nullptr},                                        // 3 Smudge
    {-1, "Pixel Blur", -1, "Pixel Blur"},                                 // 4
    {-1, nullptr, -1, nullptr},                                           // 5
    {-1, nullptr, -1, nullptr},                                           // 6
    {-1, "Colorize", -1, "Colorize"},                                     // 7
    {1278, nullptr, 560, nullptr},                                        // 8 Multiply
    {-1, "Overlay", -1, "Overlay"},                                       // 9
    {-1, "Screen", -1, "Screen"},                                         // 10
    {-1, "RGB Up-Down", -1, "RGB Up-Down"},                               // 11
    {1281, nullptr, 570, nullptr},                                        // 12 Saturation Up-Down
    {1283, nullptr, 75, nullptr},                                         // 13 Hue Up-Down
    {1285, nullptr, 87, nullptr},                                         // 14 Saturation To Target
    {1287, nullptr, 89, nullptr},                                         // 15 Hue To Target
    {-1, "Tone Drift", -1, "Tone Drift"},                                 // 16
    {-1, nullptr, -1, nullptr},                                           // 17
    {-1, "RGB Up-Down", -1, "RGB Up-Down"},                               // 18
    {1282, nullptr, 67, nullptr},                                         // 19 Saturation Down
    {1284, nullptr, 76, nullptr},                                         // 20 Hue Down
    {-1, nullptr, -1, nullptr},                                           // 21
    {1279, nullptr, 561, nullptr},                                        // 22 Lightness Up-Down
    {-1, "Lighten-Darken Only", -1, "Lighten-Darken Only"},               // 23
    {1286, nullptr, 88, nullptr},                                         // 24 Lightness To Target
    {-1, "Dodge-Burn", -1, "Dodge-Burn"},                                 // 25
    {-1, "Contrast Up-Down", -1, "Contrast Up-Down"},                     // 26
    {-1, "Natural Contrast Up-Down", -1, "Natural Contrast Up-Down"},     // 27
    {-1, "Highlight-Shade", -1, "Highlight-Shade"},                       // 28
    {-1, "Neutralize", -1, "Neutralize"},                                 // 29
    {-1, "Highlight Remover", -1, "Highlight Remover"},                   // 30
    {-1, nullptr, -1, nullptr},                                           // 31
    {1280, nullptr, 569, nullptr},                                        // 32 Darken
    {-1, "Darken Only", -1, "Darken Only"},                               // 33
    {-1, "Burn", -1, "Burn"},                                             // 34
    {-1, nullptr, -1, nullptr},                                           // 35
    {-1, nullptr, -1, nullptr},                                           // 36
    {-1, nullptr, -1, nullptr},                                           // 37
    {-1, nullptr, -1, nullptr},                                           // 38
    {1288, nullptr, 90, nullptr},                                         // 39 Noise
    {-1, "Despeckle", -1, "Despeckle"},                                   // 40
    {-1, "EdgeEnhance", -1, "EdgeEnhance"},                               // 41
    {-1, "Emboss", -1, "Emboss"},                                         // 42
    {-1, nullptr, -1, nullptr},                                           // 43
    {411, nullptr, 412, nullptr},                                         // 44 Clone Brush
    {-1, nullptr, -1, nullptr},                                           // 45
};

// A text number wins over the literal, and 0 counts as a number. An id with neither gives an empty
// string, so the literal branch cannot return null.
const char* TextOf(int32_t number, const char* literal) {
  if (number >= 0) return QTV_UITextTable::GetText(number);
  return literal ? literal : "";
}

}  // namespace

float& QTV_TouchupResolutionSetting() {
  static float resolution = 1.0f;
  return resolution;
}

const char* QTV_TouchupBrush::GetEffectLabel(int32_t effect) {
  if (effect < 0 || effect > 45) return "";
  return TextOf(kEffectTexts[effect].labelText, kEffectTexts[effect].label);
}

const char* QTV_TouchupBrush::GetEffectDescription(int32_t effect) {
  if (effect < 0 || effect > 45) return "";
  return TextOf(kEffectTexts[effect].descriptionText, kEffectTexts[effect].description);
}

// Answers the effect list's queries: 0 asks for a row's label, 1 for its description, 2 for the
// chosen row, 3 sets it and 4 asks for the number of rows. Rows count from the first blend mode:
// with a range of 2 to 39, row 0 is effect 2, row 6 is effect 8 and there are 38 rows.
bool QTV_TouchupBrush::OnBlendModeListEvent(QTVEvent& event) {
  if (event.objectId == 0) return false;
  // The event carries only an object id, so the row and its owner are looked up and type-checked
  // each time; an id that leads to no touch-up brush leaves the event unhandled.
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  auto* brush = row ? dynamic_cast<QTV_TouchupBrush*>(row->owner) : nullptr;
  if (!brush) return false;
  const int32_t first = brush->GetFirstBlendMode(), last = brush->GetLastBlendMode();
  switch (event.GetID()) {
    case 0:
      event.AddStringParameter(GetEffectLabel(first + event.GetIntValue()), 0);
      return true;
    case 1:
      event.AddStringParameter(GetEffectDescription(first + event.GetIntValue()), 0);
      return true;
    case 2:
      event.SetIntValue(brush->GetBlendMode() - first);
      return true;
    case 3:
      brush->SetBlendMode(first + event.GetIntValue());
      // The overlay's resolution depends on the effect (GetOverlayResolutionScale), so an overlay
      // sized for the previous effect may no longer fit.
      if (QTV_BrushShapeManager* shapes = ShapeManager()) shapes->InvalidateOverlay();
      QTV_PostEvent(3005);
      QTV_PostEvent(1013);
      return true;
    case 4:
      event.SetIntValue(last - first + 1);
      return true;
    default:
      return false;
  }
}

void QTV_TouchupBrush::GetOverlayBufferSize(QTV_Viewport* viewport, int32_t& width, int32_t& height) {
  QTV_ViewportInfo info;
  // Set before the query, so a viewport without info leaves the caller with 0 x 0 instead of stale
  // sizes.
  width = height = 0;
  if (!QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info)) return;
  // Smudge drags the render's own pixels under the dabs: the stencil's size.
  if (GetEffectiveBlendMode() == kBlendSmudge && info.width > 0 && info.height > 0) {
    QTV_GetStencilBufferSize(info, this, width, height);
    return;
  }
  QTV_ComputeTouchupOverlaySize(info.width, info.height, GetOverlayResolutionScale(), width, height);
}

bool QTV_TouchupBrush::IsBrushTileEnabled() {
  QTV_BrushTileManager* tiles = TileManager();
  return tiles && tiles->IsBrushImageLoaded();
}

bool QTV_TouchupBrush::UsesWorkhorseTouchupImages() {
  QTV_BrushTileManager* tiles = TileManager();
  return IsBrushTileEnabled() && tiles && !tiles->TileBrushTexture;
}

// Decides whether PaintStrokeIntoObjects runs ApplyPaint a second time, with the brush picture
// placed at the cursor. That takes practically full density, a loaded picture that is not tiled
// and an effect other than smudge.
bool QTV_TouchupBrush::NeedsBrushImagePass() {
  // The single-precision density compared in double precision: 0.99989998 is below.
  if (static_cast<double>(GetDensity()) < 0.9999) return false;
  if (GetEffectiveBlendMode() == kBlendSmudge) return false;
  return UsesWorkhorseTouchupImages();
}

// True for a loaded, untiled picture with an effect outside the list: Normal (0) and Multiply (8)
// pass, while Blur (2) and the Clone Brush (44) do not.
bool QTV_TouchupBrush::ShowsBrushStampAtCursor() {
  const int32_t m = GetEffectiveBlendMode();
  if (m > 39 || (m >= 1 && m <= 6) || m == 17 || m == 21 || m == 29 || m == 30 || m == 31 || m == 38) return false;
  QTV_BrushTileManager* tiles = TileManager();
  return tiles && tiles->IsBrushImageLoaded() && !tiles->TileBrushTexture;
}

void QTV_TouchupBrush::DrawCursor(QTV_Viewport* viewport, float x, float y) { DrawBrushCursor(viewport, x, y, nullptr); }

// True lets OnMouse go on with the event; false tells it that the click has been dealt with. While
// points are being clicked, the first left press goes on and starts the stroke, later presses only
// add a point here, and releases stop here, since the path is ended by a key.
bool QTV_TouchupBrush::HandleShapeClick(QTV_Viewport*, int32_t button, int32_t state, float x, float y) {
  if (!CollectsClickedPoints()) {
    ClearsPointsAtPress = UsesMousePointWorker = true;
    ClickedPointsMode = 0;
    return true;
  }
  ClickedPointsMode = 1;
  ClearsPointsAtPress = UsesMousePointWorker = false;
  if (state != 0 || button != 0) return false;
  QTV_List<QTV_Brush_Point*>& points = GetStrokePoints();
  if (points.empty()) return true;
  auto* point = new QTV_Brush_Point(x, y);
  const QTV_Brush_Point* previous = points.back();
  // With one direction switched off, the new point keeps that coordinate of the point before it.
  // With horizontal off, a click at (0.6, 0.8) after (0.2, 0.5) becomes (0.2, 0.8).
  if (UsesDirectionLocks() && previous) {
    if (!IsHorizontalOn()) point->x = previous->x;
    if (!IsVerticalOn()) point->y = previous->y;
  }
  AddStrokePoint(point);
  return false;
}

// Ends a clicked path. BeforePaint has to be matched by AfterPaint: FinalizePainting calls it at
// its end, so it is called here only when there are no points and FinalizePainting is skipped.
void QTV_TouchupBrush::CompleteStroke() {
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  if (tools) tools->BeforePaint();
  if (!GetStrokePoints().empty())
    FinalizePainting(QTV_ViewportManagerInterface::Get().GetCurrentViewport());
  else if (tools)
    tools->AfterPaint();
  if (tools) tools->SetStrokeInProgress(false);
}

// Works only while the brush collects clicked points: key 13 paints the path collected so far, and
// key 27 throws its points away unpainted.
void QTV_TouchupBrush::OnKeyPressed(int32_t key) {
  if (!CollectsClickedPoints()) return;
  if (key == 13) {
    CompleteStroke();
  } else if (key == 27) {
    // The list holds plain pointers, so the points are deleted before it is cleared; clearing
    // alone would leak them.
    for (QTV_Brush_Point* point : GetStrokePoints()) delete point;
    GetStrokePoints().clear();
  }
}

// ---- The stroke ----

namespace {

// Whether the current map layer refuses painting; warns on `warn`.
bool CurrentLayerRefuses(bool warn) {
  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_MapLayer* layer = maps ? QTV_LayerGroup::GetCurrentMapLayer(maps->GetImageLayerGroup()) : nullptr;
  // Having no map manager or no current layer does not refuse the stroke; only a locked or a
  // hidden layer does.
  if (!layer) return false;
  if (layer->IsLocked()) {
    if (warn) QTV_OS::PrintWarningNoRepeat("The image map layer '%s' is locked", layer->GetName().c_str());
    return true;
  }
  if (layer->IsHidden()) {
    if (warn) QTV_OS::PrintWarningNoRepeat("The image map layer '%s' is hidden", layer->GetName().c_str());
    return true;
  }
  return false;
}

// Whether the viewport shows a texture channel: display mode 3 and a channel
// name (the name stays set in the other modes).
bool ShowsTextureChannel(QTV_Viewport* viewport) {
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  if (viewports.GetViewportDisplayMode(viewport) != 3) return false;
  const char* channel = viewports.GetViewportChannelName(viewport);
  return channel && *channel;
}

bool AnyPaintChannelOn() {
  QTV_ToolManagerInterface& tools = QTV_ToolManagerInterface::Get();
  for (QTV_PaintChannel c : {QTV_PaintChannel::Current, QTV_PaintChannel::Color, QTV_PaintChannel::Bump,
                             QTV_PaintChannel::Transparency, QTV_PaintChannel::Displacement, QTV_PaintChannel::Ambient,
                             QTV_PaintChannel::Specular})
    if (tools.IsPaintChannelOn(c)) return true;
  return false;
}

}  // namespace

void QTV_TouchupBrush::ProcessOverlay(QTV_Viewport* viewport, bool incremental) {
  // A geometric stroke feeds no points to the worker from here; FinalizePainting sends it through
  // ProcessOverlayGeometric instead.
  previousX = previousY = 0.0f;
  if (!geometricStroke) ProcessOverlayForDrawnPath(viewport, incremental);
}

void QTV_TouchupBrush::ProcessOverlayForDrawnPath(QTV_Viewport*, bool) {
  QTV_OverlayPoint point;
  point.x = CursorPosition[0];
  point.y = CursorPosition[1];
  point.pressure = penPressure;
  // The index of the newest stroke point, so with five points in the list the worker gets 4.
  // Points have to be added to the list before this is called.
  point.index = static_cast<int32_t>(GetStrokePoints().size()) - 1;
  TOverlay_Workhorse::Get().AddPoint(this, point);
}

bool QTV_TouchupBrush::OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) {
  QTV_TRACE("QTV_TouchupBrush::OnMouse", 1);
  // False means the click was used up by the clicked-points mode, so it is reported as handled
  // without touching the stroke below.
  if (!HandleShapeClick(viewport, button, phase, x, y)) return true;
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  // While the brush is being adjusted, the event goes straight to the basic tool, past the brush's
  // own handling, so that dragging changes the brush and paints nothing.
  if (tools && tools->GetBrushAdjustmentMode() != 0) {
    QTV_Tool::OnMouse(viewport, button, phase, x, y);
    return false;
  }
  if (CurrentLayerRefuses(true)) return false;
  const bool press = phase == 0, release = phase == 1;
  if (press) WarnOfMapsThatCannotBePainted();
  // The sampler is stopped on release before the checks further down can return, so one started by
  // a press that was then refused for lack of a texture channel does not keep running.
  if (UsesMousePointWorker) {
    QTV_MousePointWorkhorse& sampler = QTV_MousePointWorkhorse::Get();
    if (press) {
      int32_t origin[2] = {0, 0};
      QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
      // Finds the viewport's rectangle among the four shown ones, to give the sampler its origin.
      // A viewport that is not among them leaves the origin at 0, 0.
      for (int32_t i = 0; i < 4; ++i) {
        int32_t rect[4] = {0, 0, 0, 0};
        if (viewports.GetShownViewport(i, rect) == viewport) {
          origin[0] = rect[0];
          origin[1] = rect[1];
          break;
        }
      }
      sampler.Start(origin[0], origin[1]);
    } else if (release) {
      sampler.StopAndWait();
    }
  }
  if (press) {
    // Taken once at the press, so the colours of a stroke stay the same although the user may
    // change them before it is painted. ApplyPaint takes a snapshot itself only if none was taken.
    strokeSnapshot = QTV_TakeTouchupStrokeSnapshot(GetStrength());
    strokeSnapshot.BuildRamp();
    strokeSnapshotTaken = true;
    QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
    const int32_t special = viewports.GetEffectiveSpecialDisplayMode();
    if (special == 2 || special == 4) viewports.SetSpecialDisplayMode(0);
  }
  if (!ShowsTextureChannel(viewport)) {
    if (press) QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(1075));
    return false;
  }
  if (!AnyPaintChannelOn()) {
    QTV_PostEvent(3001);
    QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(464));
    return false;
  }
  // The press was turned away, so there is no stroke to finish and no overlay run to wait for.
  if (release && !strokeStarted) return false;
  if (press) {
    QTV_ToolManagerInterface& toolManager = QTV_ToolManagerInterface::Get();
    if ((toolManager.IsMirrorHorizontal() || toolManager.IsMirrorVertical()) && HasFlag(0x10) &&
        QTV_SymmetryManagerInterface::Get().IsSymmetryActiveFor(nullptr))
      QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(284));
    if (tools) tools->SetToolFocus(true);
    overlayRefreshed = false;
    QTV_OverlayRefreshTimer::Restart();
    // Has to be zero before OnMotion, called at the end of the press, hands the worker the first
    // point; otherwise the last stroke's count would let an empty stroke through to painting.
    QTV_GetTouchupStrokeFlags().effectivePointCount = 0;
  }
  if (!QTV_Brush::OnMouse(viewport, button, phase, x, y)) return false;
  if (ClickedPointsMode == 1 && tools) tools->SetStrokeInProgress(true);
  CursorPosition[0] = x;
  CursorPosition[1] = y;
  previousX = x;
  previousY = y;
  QTV_ViewportInfo info;
  const float aspect = QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info) ? info.aspect : 1.0f;
  // The brush's reach from its centre in normalised view units, with the vertical one divided by
  // the aspect: size 0.1 with aspect 0.5 gives 0.1 x 0.2. An aspect of zero or less counts as 1,
  // which avoids dividing by zero.
  BrushExtent[0] = GetSize();
  BrushExtent[1] = GetSize() / (aspect > 0.0f ? aspect : 1.0f);
  if (press) {
    // Off while points are being clicked, where a new press has to extend the path and not replace
    // it.
    if (ClearsPointsAtPress) {
      for (QTV_Brush_Point* point : GetStrokePoints()) delete point;
      GetStrokePoints().clear();
    }
    // Starts inside out and beyond the view, so that the first point sets all four sides: after a
    // press at (0.3, -0.1) the rectangle is 0.3, -0.1, 0.3, -0.1.
    affectedRect[0] = affectedRect[1] = 2.0f;
    affectedRect[2] = affectedRect[3] = -2.0f;
  }
  affectedRect[0] = std::min(affectedRect[0], x);
  affectedRect[1] = std::min(affectedRect[1], y);
  affectedRect[2] = std::max(affectedRect[2], x);
  affectedRect[3] = std::max(affectedRect[3], y);
  if (!(ClickedPointsMode == 1 && release)) AddStrokePoint(new QTV_Brush_Point(x, y));
  if (release) {
    if (ClickedPointsMode == 0) FinalizePainting(viewport);
    return true;
  }
  QTV_BrushShapeManager* shapes = ShapeManager();
  if (shapes) {
    // A valid overlay is kept from stroke to stroke, which is why its pixels are cleared
    // separately afterwards: they may still hold the alpha of the stroke before.
    if (!shapes->ValidateOverlay()) shapes->SetupOverlayAndBrushShape(viewport, this);
    if (uint8_t* p = shapes->StrokeOverlay.GetPixels())
      QTV_FillBytes(p, static_cast<size_t>(shapes->StrokeOverlay.GetByteCount()), 0);
  }
  if (!press) return true;
  if (GeneratesOverlayImageOnPress()) GenerateOverlayImage(viewport);
  // Must come before the OnMotion call below, since that feeds the first point into the run
  // started here.
  if (UsesOverlayWorkhorse() && IsReadyForOverlay()) TOverlay_Workhorse::Get().Start(this, viewport);
  // Set before OnMotion, which does nothing while it is false; a click without any movement would
  // otherwise leave no dab.
  strokeStarted = true;
  // For a drawn stroke, BeforePaint is called here and matched by AfterPaint in FinalizePainting.
  // A clicked path calls it only in CompleteStroke, when the whole path is painted.
  if (GetStrokePoints().size() == 1 && ClickedPointsMode == 1)
    QTV_OS::PrintMessageNoRepeat("%s", QTV_UITextTable::GetText(1155));
  else if (ClickedPointsMode != 1 && tools)
    tools->BeforePaint();
  OnMotion(viewport, x, y);
  return true;
}

bool QTV_TouchupBrush::OnMotion(QTV_Viewport* viewport, float x, float y) {
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  if (tools && tools->GetBrushAdjustmentMode() != 0) {
    QTV_Tool::OnMotion(viewport, x, y);
    return false;
  }
  QTV_TRACE("QTV_TouchupBrush::OnMotion", 2);
  // Refuses without a warning, because the press has already given one and motion events come in
  // great numbers.
  if (CurrentLayerRefuses(false) || !ShowsTextureChannel(viewport) || !strokeStarted) return false;
  QTV_Brush::OnMotion(viewport, x, y);
  if (UsesMousePointWorker) {
    // The sampled positions between two motion events extend the stroke path.
    QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
    // Positions are sampled in screen coordinates; those that cannot be converted for this
    // viewport are dropped. They lengthen the list of stroke points, so the index passed to the
    // worker can jump by more than one between two motion events.
    for (const QTV_MousePoint& p : QTV_MousePointWorkhorse::Get().TakePoints()) {
      float nx = 0.0f, ny = 0.0f;
      if (viewports.ScreenToNormalized(viewport, p.x, p.y, &nx, &ny)) AddStrokePoint(new QTV_Brush_Point(nx, ny));
    }
  }
  CursorPosition[0] = x;
  CursorPosition[1] = y;
  if (!geometricStroke) {
    affectedRect[0] = std::min(affectedRect[0], x);
    affectedRect[1] = std::min(affectedRect[1], y);
    affectedRect[2] = std::max(affectedRect[2], x);
    affectedRect[3] = std::max(affectedRect[3], y);
  }
  previousX = x;
  previousY = y;
  // The limit lies just above 0.05, so a spacing of exactly 0.05 stays quiet while 0.06 brings up
  // the hint.
  if (GetEffectiveBlendMode() == kBlendSmudge && GetSpacing() > 0.051f && !smudgeHintShown) {
    smudgeHintShown = true;
    QTV_OS::PrintMessageNoRepeat("%s", QTV_UITextTable::GetText(1617));
  }
  if (UpdatesOverlayOnMotion()) ProcessOverlay(viewport, true);
  return true;
}

// ---- The colour rule and the dispatch ----

QTV_Shader* QTV_TouchupBrush::CreateShader() { return QTV_CreateEffectShader(GetEffectiveBlendMode()); }

// Works out the colour and opacity that every corner starts with, once per map. Erasing takes the
// secondary colour of the snapshot, everything else the primary one. The effect's shader may then
// change the result; without a shader it stays as it is.
void QTV_TouchupBrush::PrepareRasterizeOptions(float colour[4]) {
  const int32_t mode = GetEffectiveBlendMode();
  const QTV_TouchupStrokeSnapshot& s = strokeSnapshot;
  const float* from = mode == kBlendErase ? s.secondaryColour : s.primaryColour;
  for (int i = 0; i < 4; ++i) colour[i] = from[i];
  const float strength = GetStrength();
  // Blur is raised tenfold and capped at 1: strength 0.05 gives 0.5, and anything from 0.1 up
  // gives the full effect.
  colour[3] = mode == kBlendBlur ? std::clamp(10.0f * strength, 0.0f, 1.0f) : strength;
  std::unique_ptr<QTV_Shader> shader(CreateShader());
  if (shader) {
    QTV_BrushColourFloat c;
    c.r = colour[0], c.g = colour[1], c.b = colour[2], c.opacity = colour[3];
    shader->ModifyBrushColorFloat(c);
    colour[0] = c.r, colour[1] = c.g, colour[2] = c.b, colour[3] = c.opacity;
  }
}

std::unique_ptr<QTV_TouchupEffectRun> QTV_TouchupBrush::MakeEffectRun(const QTV_RasterizeOptions& options) {
  // The conversion to unsigned lets one comparison refuse both ends: a mode of -1 becomes
  // 4294967295 and fails like 46 does. Null sends the painting thread to a record of its own.
  const uint32_t mode = static_cast<uint32_t>(GetEffectiveBlendMode());
  if (mode > 45u) return nullptr;
  return QTV_MakeTouchupEffectRun(static_cast<int32_t>(mode), options, strokeSnapshot);
}

namespace {
// The run of the painting thread, whose record its polygons are set up in.
thread_local QTV_TouchupEffectRun* t_effectRun = nullptr;
}  // namespace

bool QTV_TouchupBrush::RasterizeTriangle(void* options) {
  if (!options) return false;
  // The thread's run record draws in place: the run holds it in its own
  // rasterizer, already set up.
  if (t_effectRun && options == &t_effectRun->Options()) return t_effectRun->Draw();
  // Reached for a record that does not belong to this thread's run; the effect is then looked up
  // by its id for this one triangle.
  const uint32_t mode = static_cast<uint32_t>(GetEffectiveBlendMode());
  if (mode > 45u) return false;
  return QTV_RasterizeTouchupEffect(static_cast<int32_t>(mode), *static_cast<QTV_RasterizeOptions*>(options),
                                    strokeSnapshot);
}

// ---- Painting a stroke into the maps ----

void QTV_TouchupBrush::ApplyPaint_Initialize(QTV_Mesh* mesh, QTV_Viewport*) {
  QTV_AffectedList::Begin(mesh);
  QTV_VertexWeightManagerInterface& weights = QTV_VertexWeightManagerInterface::Get();
  weights.PrepareForMesh(mesh);
  QTV_GetTouchupStrokeFlags().passOverlap = false;
  // Starts inside out, so that HandOverBookkeeping can widen it with minimum and maximum.
  // ApplyPaint takes a box that is still inside out as the sign that no polygon was painted.
  AffectedUVMin[0] = AffectedUVMin[1] = 1.0f;
  AffectedUVMax[0] = AffectedUVMax[1] = 0.0f;
  QTV_UndoManager* undo = UndoManager();
  // The undo node was added just before by PaintStrokeIntoObjects, so the latest paint undo data
  // is that of the object being painted.
  PaintUndoData = undo ? undo->GetLastPaintUndoData() : nullptr;
}

bool QTV_TouchupBrush::ApplyPaint_PrepareMap(QTV_Mesh* mesh, QTV_Viewport* viewport, QTV_MaterialMapBinding*,
                                             QTV_MaterialMapSource* target) {
  MapSnapshot& s = paintMap;
  // ApplyPaint has set the map source before the call; it is carried over the reset, which clears
  // everything left from the previous map.
  const QTV_MaterialMapSource* mapSource = s.mapSource;
  s = MapSnapshot();
  s.mapSource = const_cast<QTV_MaterialMapSource*>(mapSource);
  s.target = target;
  QTV_PrepareTouchedCells(target->GetWidth(), target->GetHeight());

  if (QTV_BrushShapeManager* shapes = ShapeManager()) {
    // The picture pass goes through the brush shape itself. Otherwise the worker's finished
    // overlay is used, or the shape manager's copy when there is none. An overlay that is empty or
    // not one byte per pixel is not taken.
    QTV_ImageMap& overlay =
        BrushImagePass ? shapes->BrushShapeImage : (strokeOverlay ? *strokeOverlay : shapes->StrokeOverlay);
    if (overlay.GetWidth() > 0 && overlay.GetHeight() > 0 && overlay.GetBytesPerPixel() == 1) {
      s.overlayPixels = overlay.GetPixels();
      s.overlayWidth = overlay.GetWidth();
      s.overlayHeight = overlay.GetHeight();
    }
  }
  QTV_ImageMap* brush = nullptr;
  if (BrushImagePass) {
    QTV_BrushTileManager* tiles = TileManager();
    brush = tiles ? tiles->GetBrushImage() : nullptr;
    if (!brush) {
      // The picture pass without a picture is skipped; the stroke's first
      // pass stays painted and its undo step complete.
      QTV_OS::PrintWarningNoRepeat("GetCurrentColorizeTextureBrushImage() returned NULL in ApplyPaint()");
      return false;
    }
  } else {
    brush = GetBrushTileImage();
  }
  if (brush && brush->GetWidth() > 0 && brush->GetHeight() > 0 && brush->GetPixels()) {
    s.brushPixels = brush->GetPixels();
    s.brushWidth = brush->GetWidth();
    s.brushHeight = brush->GetHeight();
    s.brushBytesPerPixel = brush->GetBytesPerPixel();
  }

  s.mapPixels = target->GetPixels();
  s.mapWidth = target->GetWidth();
  s.mapHeight = target->GetHeight();
  s.mapBytesPerPixel = target->GetBytesPerPixel();
  if (!s.mapPixels || s.mapWidth <= 0 || s.mapHeight <= 0) return false;
  QTV_ImageMap& mask = target->GetMask();
  // The record has one width, height and stride for the map and its mask, so a mask of another
  // size could not be addressed and is left out. The work copies and the overdraw buffer are
  // checked for the same reason.
  if (mask.GetWidth() == s.mapWidth && mask.GetHeight() == s.mapHeight) s.maskPixels = mask.GetPixels();
  // The work buffers hold the map as it was before the stroke: the blends
  // read them, and the undo step takes them over afterwards.
  if (QTV_MapManager* maps = QTV_GetMapManager()) {
    QTV_ImageMap* copy = maps->GetMapBuffer(target, false);
    if (copy && copy->GetWidth() == s.mapWidth && copy->GetHeight() == s.mapHeight) s.mapSourcePixels = copy->GetPixels();
    if (s.maskPixels) {
      QTV_ImageMap* maskCopy = maps->GetMapBuffer(&mask, false);
      if (maskCopy && maskCopy->GetWidth() == s.mapWidth && maskCopy->GetHeight() == s.mapHeight)
        s.maskSourcePixels = maskCopy->GetPixels();
    }
  }
  if (s.mapSource) {
    QTV_OverdrawBuffer& overdraw = s.mapSource->GetOverdrawBuffer();
    if (overdraw.GetWidth() == s.mapWidth && overdraw.GetHeight() == s.mapHeight) s.overdrawPixels = overdraw.GetPixels();
  }
  {
    QTV_BrushTileManager* tiles = TileManager();
    const int32_t m = GetEffectiveBlendMode();
    s.usesTiledTexture = tiles && tiles->TileBrushTexture && m != 2 && m != 3 && m != 29 && m != 30 && m != 41 &&
                         m != 42 && m != 44;
    if (tiles && !BrushImagePass && tiles->IsBrushImageFittedToShape()) {
      s.fitted = true;
      std::memcpy(s.fitMatrix, tiles->DirectMappingMatrix.m, sizeof(s.fitMatrix));
    }
  }
  PrepareRasterizeOptions(s.colour);
  s.weights = &QTV_VertexWeightManagerInterface::Get();
  // Identity, whose ones fall on elements 0, 5, 10 and 15, for the case that the viewport supplies
  // no view.
  for (int i = 0; i < 16; ++i) s.viewProjection[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  float rotation[16];
  QTV_ViewportManagerInterface::Get().GetBrushTileView(viewport, s.viewProjection, rotation);
  // The positions prepared for the corners may be used only if they were projected with exactly
  // this matrix, so the comparison is bit for bit. When it fails, PaintPolygon projects each
  // corner itself.
  s.preparedView = cornerWeights.hasView && cornerWeights.mesh == mesh &&
                   std::memcmp(cornerWeights.viewMatrix, s.viewProjection, sizeof(s.viewProjection)) == 0;
  return true;
}

// Each thread runs the same loop over the shared countdown; the chunk serves only to carry the
// job, and no share of the polygons is read from it.
int QTV_TouchupBrush::PaintPolygonsTask(TThreadCruncherChunk* chunk) {
  auto* job = static_cast<PaintJob*>(chunk->data);
  job->brush->ApplyPaint_PaintPolygons(job->mesh, job->viewport, job->binding, job->target, 0);
  return 0;
}

void QTV_TouchupBrush::ApplyPaint_PaintPolygons(QTV_Mesh* mesh, QTV_Viewport* viewport,
                                                QTV_MaterialMapBinding* binding, QTV_MaterialMapSource*,
                                                int32_t tag) {
  PaintJobState& state = JobState();
  QTV_MeshMaterialContainer& materials = mesh->GetMaterialContainer();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  QTV_MapManager* maps = QTV_GetMapManager();
  // A value no real material index takes, so the first polygon is always looked up, even one whose
  // material is -1.
  int32_t lastMaterial = INT32_MIN;
  bool paintable = false;
  // Polygons are taken from the list in runs (one lock per run, not per
  // polygon); their bookkeeping is handed over once, at the thread's end.
  // A run is long enough that the threads paint apart from each other
  // (neighbouring polygons share texels, their locks and cache lines).
  constexpr int32_t kRun = 64;
  int32_t run[kRun];
  int32_t runCount = 0, runNext = 0;
  // The polygons of a run are warmed a group at a time before they are
  // painted: the records, corners, UVs, symmetry partners, flag words and
  // corner-weight entries they read are loaded group-wide, so that the
  // misses overlap instead of following each other corner by corner.
  constexpr int32_t kWarmGroup = 16;
  int32_t warmedUpTo = 0;
  const bool welded = mesh->QTV_WeldMeshContainer::IsWelded();
  const QTV_VertexMap2D& uvs = mesh->GetTextureVertices();
  QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  const int32_t polygonCount = mesh->GetPolygonCount();
  const int32_t vertexCount = mesh->GetVertexCount();
  const int32_t uvCount = uvs.GetCount();
  auto warm = [&](const int32_t* polygons, int32_t n) {
    // Corners beyond the eighth are not loaded ahead, which costs time but changes no result. The
    // arrays hold 16 * 8 = 128 entries, so a caller may pass at most kWarmGroup polygons.
    constexpr int32_t kCorners = 8;
    const QTV_Polygon* records[kWarmGroup];
    int32_t vertex[kWarmGroup * kCorners];
    int32_t corners = 0;
    for (int32_t i = 0; i < n; ++i)
      if (polygons[i] >= 0 && polygons[i] < polygonCount) __builtin_prefetch(mesh->GetPolygon(polygons[i]));
    for (int32_t i = 0; i < n; ++i) {
      records[i] = polygons[i] >= 0 && polygons[i] < polygonCount ? mesh->GetPolygon(polygons[i]) : nullptr;
      if (records[i] && records[i]->corners) __builtin_prefetch(records[i]->corners);
    }
    // The flag words are atomic: their loads stay although nothing keeps them.
    for (int32_t i = 0; i < n; ++i) {
      if (!records[i]) continue;
      (void)flags.GetPolygonFlags(polygons[i]);
      if (welded || !records[i]->corners) continue;
      const int32_t k = std::min<int32_t>(records[i]->cornerCount, kCorners);
      for (int32_t c = 0; c < k; ++c) {
        const QTV_PolygonCorner& corner = records[i]->corners[c];
        if (corner.textureVertex >= 0 && corner.textureVertex < uvCount) __builtin_prefetch(uvs[corner.textureVertex]);
        if (corner.vertex >= 0 && corner.vertex < vertexCount) vertex[corners++] = corner.vertex;
      }
    }
    int32_t partner[kWarmGroup * kCorners];
    for (int32_t i = 0; i < corners; ++i) {
      (void)flags.GetVertexFlags(vertex[i]);
      partner[i] = symmetry.GetPartnerVertex(vertex[i]);
    }
    const CornerWeightTable& table = cornerWeights;
    const uint32_t entries = static_cast<uint32_t>(table.pass.size());
    const bool view = paintMap.preparedView && table.view.size() == static_cast<size_t>(entries) * 3;
    for (int32_t i = 0; i < corners; ++i) {
      // A negative partner becomes a huge number here, so the one test below skips it along with
      // those past the end.
      const uint32_t v = static_cast<uint32_t>(partner[i]);
      if (v >= entries) continue;
      __builtin_prefetch(&table.pass[v]);
      __builtin_prefetch(&table.factor[v]);
      if (view) __builtin_prefetch(&table.view[static_cast<size_t>(v) * 3]);
    }
  };
  PaintBookkeeping batch;
  // The thread's record of the map's polygons, made at its first polygon:
  // the record of its run (the effect routine's rasterizer, set up once),
  // or without one its own.
  std::unique_ptr<QTV_TouchupEffectRun> effectRun;
  std::optional<QTV_RasterizeOptions> ownRecord;
  QTV_RasterizeOptions* record = nullptr;
  // Declared after the run, and therefore destroyed before it: the thread's pointer is cleared
  // while the run still exists, also when painting throws. A later job on the same thread then
  // finds no dangling pointer.
  struct RunScope {
    ~RunScope() { t_effectRun = nullptr; }
  } runScope;
  {
    const size_t expected = static_cast<size_t>(QTV_AffectedList::Polygons().Count()) / 4 + 64;
    // Room for a quarter of the list plus 64, so 1000 polygons reserve 314 entries and four times
    // as many box values. It is only an estimate, and the vectors still grow when a thread paints
    // more.
    batch.polygons.reserve(expected);
    batch.boxes.reserve(expected * 4);
  }
  for (;;) {
    if (runNext == runCount) {
      std::lock_guard<std::mutex> lock(state.counterLock);
      // The runs come off the end of the list. With 150 polygons the first thread gets entries 149
      // down to 86, the next 85 down to 22 and the third the remaining 22; whoever asks after that
      // gets none and leaves the loop.
      runCount = std::clamp(state.counter, 0, kRun);
      for (int32_t i = 0; i < runCount; ++i) run[i] = QTV_AffectedList::Polygons().Data()[--state.counter].index;
      runNext = 0;
      warmedUpTo = 0;
      if (runCount == 0) break;
    }
    if (runNext == warmedUpTo) {
      const int32_t n = std::min(kWarmGroup, runCount - runNext);
      warm(run + runNext, n);
      warmedUpTo = runNext + n;
    }
    const int32_t polygon = run[runNext++];
    if (polygon < 0) continue;
    const int32_t material = mesh->GetPolygon(polygon)->material;
    // The answer is kept while the material stays the same. A polygon is painted only if one of
    // its material's channels is bound to the current map and that map is paintable, since the
    // list holds polygons of all the mesh's materials.
    if (material != lastMaterial) {
      lastMaterial = material;
      paintable = false;
      QTV_Material* m =
          material >= 0 && material < materials.GetMaterialListCount() ? materials.GetMaterialAt(material) : nullptr;
      if (m)
        for (const QTV_SafePtr<QTV_MaterialChannel>& channel : m->GetChannels()) {
          QTV_MaterialChannel* c = channel.Raw();
          if (c && c->GetBinding() == binding && maps && maps->IsMapPaintable(binding, mesh, viewport)) {
            paintable = true;
            break;
          }
        }
    }
    if (!paintable) continue;
    if (flags.IsPolygonFlagSet(polygon, 1u | 4u | 8u | 512u)) continue;
    // Made only once a polygon is really to be painted, so a thread that finds none sets up no
    // effect. The record is filled first because the run is built from it.
    if (!record) {
      QTV_RasterizeOptions first;
      FillPolygonRecord(mesh, first);
      effectRun = MakeEffectRun(first);
      t_effectRun = effectRun.get();
      record = effectRun ? &effectRun->Options() : &ownRecord.emplace(first);
    }
    PaintPolygon(mesh, viewport, polygon, true, CursorPosition[0], CursorPosition[1], tag, batch, record);
  }
  // The shared cells, marks and boxes are updated in one go after the loop, so the threads do not
  // contend for them while painting.
  HandOverBookkeeping(mesh, batch);
  // passOverlap is cleared by every ApplyPaint, so it is carried into strokeOverlap, which lasts
  // for the stroke and makes PaintStrokeIntoObjects redraw all viewports.
  if (QTV_GetTouchupStrokeFlags().passOverlap) QTV_GetTouchupStrokeFlags().strokeOverlap = true;
}

namespace {

// PrepareCornerWeights loads the records, corners and pass entries the
// polygons read ahead, each a step behind the one before (the records
// furthest ahead, then their corners, then the corners' pass entries), so that
// the misses overlap instead of following each other corner by corner.
constexpr int32_t kRecordsAhead = 24, kCornersAhead = 12, kPassAhead = 4, kCornersWarmed = 8;

// Inlined always: the compiler takes a function whose only effect is a
// prefetch for one without any, and drops the calls it does not inline early.
__attribute__((always_inline)) inline void WarmCornerPolygonsAhead(const QTV_AffectedList::PointArray& polygons, int32_t i, int32_t end,
                                    const QTV_Polygon* records, int32_t polygonCount,
                                    QTV_MeshSymmetryContainer& symmetry, const uint32_t* pass, int32_t vertices) {
  // At i = 100 this loads the record of entry 124, the corners of entry 112 and the pass entries
  // of entry 104. Each later step reads what an earlier one requested, so the distances have to
  // keep this order.
  if (i + kRecordsAhead < end) {
    const int32_t p = polygons[i + kRecordsAhead].index;
    if (p >= 0 && p < polygonCount) __builtin_prefetch(&records[p]);
  }
  if (i + kCornersAhead < end) {
    const int32_t p = polygons[i + kCornersAhead].index;
    if (p >= 0 && p < polygonCount && records[p].corners) __builtin_prefetch(records[p].corners);
  }
  if (i + kPassAhead < end) {
    const int32_t p = polygons[i + kPassAhead].index;
    if (p >= 0 && p < polygonCount && records[p].corners) {
      const QTV_Polygon& r = records[p];
      for (int32_t c = 0, n = std::min<int32_t>(r.cornerCount, kCornersWarmed); c < n; ++c) {
        const int32_t v = r.corners[c].vertex;
        if (v < 0 || v >= vertices) continue;
        const int32_t partner = symmetry.GetPartnerVertex(v);
        __builtin_prefetch(&pass[partner >= 0 && partner < vertices ? partner : v]);
      }
    }
  }
}

}  // namespace

void QTV_TouchupBrush::CornerWeightTable::BeginPass(int32_t vertices, const float* viewMatrixIn) {
  // Entries hold for one preparation only, so the table is kept across meshes of one size.
  if (static_cast<int32_t>(pass.size()) != vertices) {
    // A new vertex count throws away every stamp and factor. BeginKnownPass sees the same change
    // of size and starts afresh too, so the zeroed factors are not taken for known ones.
    factor.assign(static_cast<size_t>(vertices), 0.0f);
    pass.assign(static_cast<size_t>(vertices), 0u);
    generation = 0;
  }
  if (viewMatrixIn) {
    if (view.size() != static_cast<size_t>(vertices) * 3) view.assign(static_cast<size_t>(vertices) * 3, 0.0f);
    std::memcpy(viewMatrix, viewMatrixIn, sizeof(viewMatrix));
  }
  // An entry counts only while its stamp equals the current generation, so raising the number
  // empties the table without touching it. After 4294967295 it wraps to 0; the stamps are then
  // cleared, because old ones would match again, and 0 stays reserved for entries that were not
  // reached.
  if (++generation == 0) {
    std::fill(pass.begin(), pass.end(), 0u);
    generation = 1;
  }
}

// A pass number of 0 means that the manager's factors cannot be relied on from one call to the
// next. With pass 7 in two calls running, the generation stays the same, so the second
// preparation, such as that of the picture pass, asks only for vertices the first did not reach.
uint32_t QTV_TouchupBrush::CornerWeightTable::BeginKnownPass(uint64_t managerPass, int32_t vertices) {
  // Factors the weight manager answered in its current pass for this mesh
  // stay as they were: only the others are asked for.
  if (managerPass == 0 || managerPass != factorPass || known.size() != static_cast<size_t>(vertices)) {
    if (known.size() != static_cast<size_t>(vertices)) {
      known.assign(static_cast<size_t>(vertices), 0u);
      knownGeneration = 0;
    }
    if (++knownGeneration == 0) {
      std::fill(known.begin(), known.end(), 0u);
      knownGeneration = 1;
    }
  }
  factorPass = managerPass;
  return knownGeneration;
}

// Returns the vertices whose factors must still be asked for. Their order depends on how the
// threads finish, so the factors have to be matched to them by position, as StoreFactors does.
std::vector<int32_t> QTV_TouchupBrush::CornerWeightTable::ClaimPartners(QTV_Mesh* mesh, bool inView) {
  // The partners, each once: claimed through the pass entries on all threads.
  const int32_t vertices = static_cast<int32_t>(pass.size());
  QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  const QTV_AffectedList::PointArray& polygons = QTV_AffectedList::Polygons();
  const int32_t polygonCount = mesh->GetPolygonCount();
  const uint64_t managerPass = factorPass;
  const uint32_t knownNow = knownGeneration;
  const uint32_t generationNow = generation;
  const bool welded = mesh->QTV_WeldMeshContainer::IsWelded();
  std::vector<int32_t> partners;
  std::mutex partnersLock;
  const QTV_Polygon* records = polygonCount > 0 ? mesh->GetPolygon(0) : nullptr;
  QTV_ThreadCrunchDealt(polygons.Count(), 1024, "PrepareCornerWeights", [&](int32_t first, int32_t end) {
    std::vector<int32_t> claimed;
    for (int32_t i = first; i < end; ++i) {
      if (!welded) WarmCornerPolygonsAhead(polygons, i, end, records, polygonCount, symmetry, pass.data(), vertices);
      const int32_t polygon = polygons[i].index;
      if (polygon < 0 || polygon >= polygonCount) continue;
      const int32_t k = mesh->GetPolygonCornerCount(polygon);
      // The corner records are read in place; a welded mesh answers its
      // vertices' representatives.
      const QTV_PolygonCorner* corners = welded ? nullptr : mesh->GetPolygon(polygon)->corners;
      for (int32_t c = 0; c < k; ++c) {
        const int32_t v = corners ? corners[c].vertex : mesh->GetPolygonCornerVertex(polygon, c);
        if (v < 0 || v >= vertices) continue;
        int32_t partner = symmetry.GetPartnerVertex(v);
        // A vertex without a valid partner stands for itself. ScaleCornerAlpha applies the same
        // rule, and has to, or it would look up an entry that was not prepared.
        if (partner < 0 || partner >= vertices) partner = v;
        std::atomic_ref<uint32_t> entry(pass[partner]);
        // The plain read comes first because most shared corners have been claimed already and an
        // exchange would pull the cache line over for nothing. The exchange then settles a tie: of
        // two threads at one vertex, only the first gets the old stamp back.
        if (entry.load(std::memory_order_relaxed) == generationNow) continue;
        if (entry.exchange(generationNow, std::memory_order_relaxed) != generationNow) {
          // Only an unknown factor puts the partner on the list. Its view position is worked out
          // in both cases, since it belongs to the current view and not to the manager's pass.
          if (managerPass == 0 || known[partner] != knownNow) claimed.push_back(partner);
          // The claiming thread alone writes the partner's position.
          if (inView) mesh->GetVertexInView(partner, &view[static_cast<size_t>(partner) * 3], viewMatrix);
        }
      }
    }
    std::lock_guard<std::mutex> lock(partnersLock);
    partners.insert(partners.end(), claimed.begin(), claimed.end());
  });
  return partners;
}

void QTV_TouchupBrush::CornerWeightTable::StoreFactors(const std::vector<int32_t>& partners,
                                                       const std::vector<float>& factors) {
  for (size_t i = 0; i < partners.size(); ++i) {
    factor[partners[i]] = factors[i];
    // Without a valid pass number the factors serve this preparation only and are not marked as
    // known.
    if (factorPass != 0) known[partners[i]] = knownGeneration;
  }
}

void QTV_TouchupBrush::PrepareCornerWeights(QTV_Mesh* mesh, const float* viewMatrix) {
  QTV_TRACE("QTV_TouchupBrush::PrepareCornerWeights", 1);
  CornerWeightTable& t = cornerWeights;
  // The table is disowned while it is rebuilt and gets its mesh back as the last step, so
  // GetPreparedCornerWeight answers false for a half-filled table.
  t.mesh = nullptr;
  t.hasView = false;
  if (!mesh) return;
  const int32_t vertices = mesh->GetVertexCount();
  t.BeginPass(vertices, viewMatrix);
  QTV_VertexWeightManagerInterface& weights = QTV_VertexWeightManagerInterface::Get();
  // Has to precede ClaimPartners, which reads the pass number and the generation set here to tell
  // which factors are still wanted.
  t.BeginKnownPass(weights.GetFactorPass(mesh), vertices);
  const std::vector<int32_t> partners = t.ClaimPartners(mesh, viewMatrix != nullptr);
  std::vector<float> factors(partners.size());
  weights.GetVertexFactors(mesh, partners.data(), static_cast<int32_t>(partners.size()), factors.data());
  t.StoreFactors(partners, factors);
  t.hasView = viewMatrix != nullptr;
  t.mesh = mesh;
}

// Answers only for the prepared mesh and for a vertex stamped in the current generation; otherwise
// factor is left untouched and the caller must ask the weight manager.
bool QTV_TouchupBrush::GetPreparedCornerWeight(const QTV_Mesh* mesh, int32_t vertex, float& factor) const {
  const CornerWeightTable& t = cornerWeights;
  if (!mesh || t.mesh != mesh || vertex < 0 || static_cast<size_t>(vertex) >= t.pass.size() ||
      t.pass[vertex] != t.generation)
    return false;
  factor = t.factor[vertex];
  return true;
}

void QTV_TouchupBrush::ScaleCornerAlpha(QTV_Mesh* mesh, int32_t polygon, int32_t vertex, float& alpha) {
  ScaleCornerAlpha(mesh, polygon, vertex, mesh->GetSymmetryContainer().GetPartnerVertex(vertex), alpha);
}

void QTV_TouchupBrush::ScaleCornerAlpha(QTV_Mesh* mesh, int32_t polygon, int32_t vertex, int32_t partner,
                                        float& alpha) {
  if (partner < 0 || partner >= mesh->GetVertexCount()) partner = vertex;
  float factor = 1.0f;
  if (!GetPreparedCornerWeight(mesh, partner, factor)) {
    // A corner outside the prepared set is asked for one at a time. The manager fetched by
    // ApplyPaint_PrepareMap is used when there is one, so that it need not be looked up for each
    // corner.
    QTV_VertexWeightManagerInterface* weights = paintMap.weights;
    factor = (weights ? *weights : QTV_VertexWeightManagerInterface::Get()).GetVertexFactor(mesh, partner);
  }
  alpha *= factor;
  // The weight factor belongs to the symmetry partner, but the facing weight is taken at the
  // corner's own vertex.
  if (UseLiveDepthTest) alpha *= QTV_GetCornerFacingWeight(mesh, polygon, vertex);
}

void QTV_TouchupBrush::HandOverBookkeeping(QTV_Mesh* mesh, PaintBookkeeping& batch) {
  const int32_t count = static_cast<int32_t>(batch.polygons.size());
  if (count == 0) return;
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  QTV_OctreeMeshContainer& octree = mesh->GetOctreeContainer();
  bool overlap = false;
  for (const int32_t polygon : batch.polygons) {
    // Other threads mark the leaves of their own polygons meanwhile.
    if (QTV_OctreeNode<int>* leaf = octree.GetPolygonLeaf(polygon)) {
      std::atomic_ref<uint32_t> leafFlags(leaf->flags);
      // Reads before writing, so a leaf that is already marked is not written again and its cache
      // line can stay shared between the threads.
      if (!(leafFlags.load(std::memory_order_relaxed) & QTV_OctreeNode<int>::kPainted))
        leafFlags.fetch_or(QTV_OctreeNode<int>::kPainted, std::memory_order_relaxed);
    }
    if (flags.IsPolygonFlagSet(polygon, 1024u)) overlap = true;
  }
  // Written only when an overlap was found, so a thread without one cannot wipe out what another
  // has reported.
  if (overlap) QTV_GetTouchupStrokeFlags().passOverlap = true;
  if (QTV_MaterialMapSource* source = paintMap.mapSource) source->InvalidateTiles(batch.boxes.data(), count, 4);
  // The touched cells of the boxes (as QTV_MarkTouchedCells marks them),
  // worked out before the lock, a run of boxes in the same cells once; the
  // grid's size stays as it is while the threads paint.
  QTV_AffectedCells& grid = QTV_AffectedCells::Get();
  std::vector<QTV_CellRect> ranges;
  ranges.reserve(64);
  float minimum[2] = {1.0f, 1.0f}, maximum[2] = {0.0f, 0.0f};
  // No real range is -1, so the first one is always kept. Only neighbours in the list are merged:
  // ranges A, A, B, A are marked as A, B, A.
  QTV_CellRect last{-1, -1, -1, -1};
  for (int32_t i = 0; i < count; ++i) {
    const float* box = &batch.boxes[static_cast<size_t>(i) * 4];
    minimum[0] = std::min(minimum[0], box[0]);
    minimum[1] = std::min(minimum[1], box[1]);
    maximum[0] = std::max(maximum[0], box[2]);
    maximum[1] = std::max(maximum[1], box[3]);
    QTV_CellRect range;
    // A box that touches no cell is not marked, but it has already been counted into the UV bounds
    // above.
    if (!grid.GetTouchedRange(box[0], box[1], box[2], box[3], range)) continue;
    if (range.column0 == last.column0 && range.row0 == last.row0 && range.column1 == last.column1 &&
        range.row1 == last.row1)
      continue;
    last = range;
    ranges.push_back(range);
  }
  std::lock_guard<std::mutex> lock(JobState().bookkeepingLock);
  for (const QTV_CellRect& range : ranges) grid.MarkRange(range);
  AffectedUVMin[0] = std::min(AffectedUVMin[0], minimum[0]);
  AffectedUVMin[1] = std::min(AffectedUVMin[1], minimum[1]);
  AffectedUVMax[0] = std::max(AffectedUVMax[0], maximum[0]);
  AffectedUVMax[1] = std::max(AffectedUVMax[1], maximum[1]);
  // Emptied so that handing over the same batch again would do nothing.
  batch.polygons.clear();
  batch.boxes.clear();
}

void QTV_TouchupBrush::FillPolygonRecord(QTV_Mesh* mesh, QTV_RasterizeOptions& o) const {
  const MapSnapshot& s = paintMap;
  o.ownerMesh = mesh;
  o.width = o.stride = s.mapWidth;
  o.height = s.mapHeight;
  o.destPixels = s.mapPixels;
  // Without a work copy of the right size, the blend reads the very map it is painting, so it sees
  // what polygons before it have written. The mask falls back in the same way.
  o.sourcePixels = s.mapSourcePixels ? s.mapSourcePixels : s.mapPixels;
  o.destAlpha = s.maskPixels;
  o.sourceAlpha = s.maskSourcePixels ? s.maskSourcePixels : s.maskPixels;
  o.bytesPerPixel = s.mapBytesPerPixel;
  o.colourImage = {s.brushPixels, s.brushWidth, s.brushHeight};
  o.alphaImage = {s.overlayPixels, s.overlayWidth, s.overlayHeight};
  o.coverage = s.overdrawPixels;
  o.lockTable = QTV_GetTexelLockTable();
  o.depthMap = LiveDepth;
}

void QTV_TouchupBrush::PaintPolygon(QTV_Mesh* mesh, QTV_Viewport* viewport, int32_t polygon, bool seamTest,
                                    float cursorX, float cursorY, int32_t tag, PaintBookkeeping& batch,
                                    QTV_RasterizeOptions* record) {
  const MapSnapshot& s = paintMap;
  const int32_t k = mesh->GetPolygonCornerCount(polygon);
  if (k <= 0) return;
  // Without a record to reuse, the call repeats itself once with a fresh one on the stack.
  if (!record) {
    QTV_RasterizeOptions fresh;
    PaintPolygon(mesh, viewport, polygon, seamTest, cursorX, cursorY, tag, batch, &fresh);
    return;
  }
  const QTV_VertexMap2D& uvs = mesh->GetTextureVertices();
  QTV_MeshSymmetryContainer& symmetry = mesh->GetSymmetryContainer();
  QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();

  QTV_RasterizeOptions& o = *record;
  // The record still holds the previous polygon's values, so the shared fields are filled in again
  // before the ones for this polygon are set.
  FillPolygonRecord(mesh, o);
  o.polygonIndex = polygon;
  o.fanTriangle = 0;
  o.skipShading = 0;
  o.expandEdges = 0;
  (void)tag;
  (void)viewport;

  const float* colour = s.colour;
  const float W = static_cast<float>(s.mapWidth), H = static_cast<float>(s.mapHeight);
  const float ox = SourceOffset[0], oy = SourceOffset[1];
  int32_t cornerVertex[3] = {-1, -1, -1};
  // Whether the seam test widens the triangles at each corner (a known
  // vertex with flag 256), read once per corner.
  bool cornerSeam[3] = {false, false, false};
  // The corner records are read in place; a welded mesh answers its
  // vertices' representatives.
  const QTV_PolygonCorner* corners =
      mesh->QTV_WeldMeshContainer::IsWelded() ? nullptr : mesh->GetPolygon(polygon)->corners;
  const int32_t vertexCount = mesh->GetVertexCount();
  const int32_t uvCount = uvs.GetCount();

  // Fills one of the three triangle slots from a corner of the polygon: its place in the map, the
  // overlay and the brush picture, and its colour. Invalid vertex or UV indices give zeros and do
  // not read outside the mesh.
  auto setup = [&](int slot, int32_t corner) {
    const int32_t v = corners ? corners[corner].vertex : mesh->GetPolygonCornerVertex(polygon, corner);
    const int32_t t = corners ? corners[corner].textureVertex : mesh->GetPolygonCornerTextureVertex(polygon, corner);
    const bool known = v >= 0 && v < vertexCount;
    const int32_t partner = known ? symmetry.GetPartnerVertex(v) : -1;
    cornerVertex[slot] = v;
    cornerSeam[slot] = seamTest && known && flags.IsVertexFlagSet(v, 256u);
    float u = 0.0f, w = 0.0f;
    if (t >= 0 && t < uvCount) {
      u = uvs[t][0];
      w = uvs[t][1];
    }
    // From UV to texels: u = 0.25 on a map 1024 wide gives 256.
    o.vertexPosition[slot][0] = u * W;
    o.vertexPosition[slot][1] = w * H;
    o.vertexPosition[slot][2] = 1.0f;
    for (int c = 0; c < 4; ++c) o.vertexColour[slot][c] = colour[c];
    o.vertexIntensity[slot] = 1.0f;
    float p[3] = {0.0f, 0.0f, 0.0f};
    if (known) {
      const CornerWeightTable& t = cornerWeights;
      if (s.preparedView && static_cast<uint32_t>(partner) < t.pass.size() && t.pass[partner] == t.generation)
        std::memcpy(p, &t.view[static_cast<size_t>(partner) * 3], sizeof(p));
      else
        mesh->GetVertexInView(partner, p, s.viewProjection);
    }
    // Overlay positions in overlay pixels.
    o.vertexAlphaCoord[slot][0] = (p[0] + 1.0f) * 0.5f * static_cast<float>(s.overlayWidth);
    // View coordinates run from -1 to 1, so y = 0.5 on an overlay 540 high gives 1.5 * 0.5 * 540 =
    // 405. The depth is turned round as well: 1 becomes 0 and -1 becomes 1.
    o.vertexAlphaCoord[slot][1] = (p[1] + 1.0f) * 0.5f * static_cast<float>(s.overlayHeight);
    o.vertexAlphaCoord[slot][2] = (1.0f - p[2]) * 0.5f;
    float x = p[0], y = p[1], sx = ox, sy = oy;
    // In the picture pass the picture spans the brush and not the view. With the cursor at 0.2, an
    // extent of 0.1 and no source offset, a vertex at 0.2 reads the picture's middle (0.5) and one
    // at 0.3 its edge (1.0).
    if (BrushImagePass) {
      x = (x - cursorX) / BrushExtent[0];
      y = (y - cursorY) / BrushExtent[1];
      sx = ox / BrushExtent[0];
      sy = oy / BrushExtent[1];
    }
    o.vertexColourCoord[slot][0] = (x + sx + 1.0f) * 0.5f;
    o.vertexColourCoord[slot][1] = (y + sy + 1.0f) * 0.5f;
    o.vertexColourCoord[slot][2] = (1.0f - p[2]) * 0.5f;
    // Replaces the two picture coordinates worked out above; the depth in the third stays.
    if (s.fitted && known) {
      // The brush image stretched over the geometry stroke's shape.
      float q[3];
      mesh->GetVertexInView(partner, q, s.fitMatrix);
      o.vertexColourCoord[slot][0] = q[0];
      o.vertexColourCoord[slot][1] = q[1];
    }
    if (known) ScaleCornerAlpha(mesh, polygon, v, partner, o.vertexColour[slot][3]);
  };

  bool touched = true;
  // Too few corners for a triangle, so nothing is drawn. The overlay is looked up at the first
  // corner, clamped to its edges, and the polygon goes on to the bookkeeping only if the stroke
  // left some alpha there.
  if (k < 3) {
    setup(0, 0);
    touched = false;
    if (s.overlayPixels) {
      const int32_t px = std::clamp(static_cast<int32_t>(o.vertexAlphaCoord[0][0]), 0, s.overlayWidth - 1);
      const int32_t py = std::clamp(static_cast<int32_t>(o.vertexAlphaCoord[0][1]), 0, s.overlayHeight - 1);
      touched = s.overlayPixels[static_cast<int64_t>(py) * s.overlayWidth + px] != 0;
    }
    if (!touched) return;
  } else {
    for (int i = 0; i < 3; ++i) setup(i, i);
    bool culled = false;
    // Draws the polygon as a fan around corner 0: five corners give the triangles 0-1-2, 0-2-3 and
    // 0-3-4.
    for (int32_t n = 0; n + 2 < k; ++n) {
      o.fanTriangle = n;
      o.vertexIntensity[0] = o.vertexIntensity[1] = o.vertexIntensity[2] = 1.0f;
      // Once one triangle is refused, the rest of the polygon is not drawn either. The loop still
      // runs on to its end, and the polygon is entered in the bookkeeping all the same.
      if (!culled && (!PrepareTriangle(o) || IsTriangleFacingAway(mesh, polygon, cornerVertex))) culled = true;
      if (culled) {
        o.vertexColour[0][3] = o.vertexColour[1][3] = o.vertexColour[2][3] = 0.0f;
        o.skipShading = 1;
      }
      o.expandEdges = cornerSeam[0] || cornerSeam[1] || cornerSeam[2] ? 1 : 0;
      if (!culled) RasterizeTriangle(&o);
      if (n + 3 < k) {
        // The last corner becomes the middle one of the next triangle, which saves projecting it
        // again. Everything setup writes for a slot has to move along, including the vertex number
        // and the seam mark, or the next triangle would mix two corners.
        for (int a = 0; a < 3; ++a) {
          o.vertexPosition[1][a] = o.vertexPosition[2][a];
          o.vertexColourCoord[1][a] = o.vertexColourCoord[2][a];
          o.vertexAlphaCoord[1][a] = o.vertexAlphaCoord[2][a];
        }
        for (int c = 0; c < 4; ++c) o.vertexColour[1][c] = o.vertexColour[2][c];
        o.vertexIntensity[1] = o.vertexIntensity[2];
        cornerVertex[1] = cornerVertex[2];
        cornerSeam[1] = cornerSeam[2];
        setup(2, n + 3);
        // setup has just given the new corner its full opacity, which a refused polygon must not
        // have.
        if (culled) o.vertexColour[2][3] = 0.0f;
      }
    }
  }

  // Bookkeeping, handed over at the thread's end: the polygon's UV box for
  // undo and the changed tiles, and the octree mark.
  float minimum[2], maximum[2];
  if (corners) {
    // The box of the corners' UVs, as the mesh gives it.
    minimum[0] = minimum[1] = maximum[0] = maximum[1] = 0.0f;
    bool first = true;
    for (int32_t c = 0; c < k; ++c) {
      const int32_t t = corners[c].textureVertex;
      if (t < 0 || t >= uvCount) continue;
      const float* uv = uvs[t];
      // Selects rather than branches: the comparisons follow the data.
      for (int a = 0; a < 2; ++a) {
        // The first valid corner sets both ends, which replaces the zeros above; they remain only
        // if no corner has a UV.
        minimum[a] = first || uv[a] < minimum[a] ? uv[a] : minimum[a];
        maximum[a] = first || uv[a] > maximum[a] ? uv[a] : maximum[a];
      }
      first = false;
    }
  } else {
    mesh->GetPolygonUVBounds(polygon, minimum, maximum);
  }
  // Polygon and box are added as a pair: HandOverBookkeeping finds the box of entry i at 4 * i.
  // The box gets two texels of margin on each side, which on a map 1024 wide is about 0.002 in UV.
  batch.polygons.push_back(polygon);
  batch.boxes.insert(batch.boxes.end(), {minimum[0] - 2.0f / W, minimum[1] - 2.0f / H, maximum[0] + 2.0f / W,
                                         maximum[1] + 2.0f / H});
}

void QTV_TouchupBrush::SetupLiveDepthTest(QTV_Viewport* viewport, QTV_CullingManager* culling) {
  // Reset first, so that an early return leaves the live depth and facing tests switched off and
  // not pointing at the last painting's depth buffer.
  LiveDepth = QTV_RasterDepthMap();
  LiveFacingTest = false;
  if (!UseLiveDepthTest || !viewport || !culling) return;
  const float h = std::clamp(GetHardness(), 0.0f, 1.0f);
  if (QTV_ViewportRenderData* data = viewport->r4s) {
    QTV_DepthBuffer& depth = data->DepthBuffer;
    if (depth.type == QTV_DEPTH_FLOAT && depth.width > 0 && depth.height > 0 && depth.GetDataFloat()) {
      LiveDepth.samples = depth.GetDataFloat();
      LiveDepth.width = depth.width;
      LiveDepth.height = depth.height;
      // The harder the brush, the sharper the depth test: hardness 0 gives about 1, 0.5 gives
      // about 1.33 and 1 gives about 10000. The extra 0.0001 keeps the divisor above zero at full
      // hardness.
      LiveDepth.depthStrength = 1.0f / (1.0001f - h * h);
      LiveDepth.biasMix = std::sqrt(culling->GetPrecision());
    }
  }
  float viewProjection[16], rotation[16];
  // Whole triangles are refused by their facing only for a practically full hardness;
  // ScaleCornerAlpha applies the facing weight at the corners whatever the hardness is.
  if (static_cast<double>(h) > 0.995 &&
      QTV_ViewportManagerInterface::Get().GetBrushTileView(viewport, viewProjection, rotation)) {
    LiveFacingTest = true;
    LiveViewDirection[0] = rotation[2];
    LiveViewDirection[1] = rotation[6];
    LiveViewDirection[2] = rotation[10];
  }
}

bool QTV_TouchupBrush::IsTriangleFacingAway(QTV_Mesh* mesh, int32_t polygon, const int32_t vertex[3]) const {
  return LiveFacingTest && QTV_IsTriangleFacingAway(mesh, polygon, vertex, LiveViewDirection);
}

void QTV_TouchupBrush::ApplyPaint(QTV_Mesh* mesh, QTV_Viewport* viewport) {
  QTV_TRACE("QTV_TouchupBrush::ApplyPaint", 1);
  if (!mesh) return;
  if (!strokeSnapshotTaken) {
    strokeSnapshot = QTV_TakeTouchupStrokeSnapshot(GetStrength());
    strokeSnapshotTaken = true;
  }
  // Decided anew for each call. While the per-pixel stencil is still pending, painting tests
  // against the depth buffer itself; in the other cases culling is brought to its end first,
  // because the polygons are chosen right after.
  UseLiveDepthTest = false;
  QTV_CullingManager* culling = QTV_Engine::GetInstance() ? QTV_Engine::GetInstance()->managers->cullingManager : nullptr;
  if (culling && culling->GetEffectiveMethod() == 5 && culling->IsPerPixelStencilPending())
    UseLiveDepthTest = true;
  else if (culling)
    culling->FinishCullingIfNecessary();
  QTV_StencilWorkPause pause(UseLiveDepthTest);
  SetupLiveDepthTest(viewport, culling);
  // A touch-up render asked for meanwhile starts once the maps are painted.
  TouchupRenderHold hold;

  // The order matters: the list is begun, then the polygons under the stroke are flagged, and only
  // then are the corner weights prepared, since ClaimPartners walks that list.
  ApplyPaint_Initialize(mesh, viewport);
  FlagPolygonsThatAreInAffectedUVRangeViaOctree(this, mesh, viewport);
  {
    // The painting's view of the vertices (ApplyPaint_PrepareMap asks for the same).
    float viewProjection[16], rotation[16];
    for (int i = 0; i < 16; ++i) viewProjection[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    QTV_ViewportManagerInterface::Get().GetBrushTileView(viewport, viewProjection, rotation);
    PrepareCornerWeights(mesh, viewProjection);
  }
  // Releases the prepared weights on every way out of the function, including an exception during
  // painting.
  struct ReleaseWeights {
    QTV_TouchupBrush* brush;
    ~ReleaseWeights() { brush->ReleaseCornerWeights(); }
  } releaseWeights{this};
  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_MapLayer* layer = maps ? QTV_LayerGroup::GetCurrentMapLayer(maps->GetImageLayerGroup()) : nullptr;

  for (QTV_MaterialMapBinding* binding : mesh->GetMaterialContainer().GetMapList()) {
    if (!binding || !binding->paintable || !binding->inStrokeArea) continue;
    QTV_MaterialMapSource* source = binding->ResolveMapSource();
    if (!source || source->GetWidth() <= 0 || source->GetHeight() <= 0 || !source->GetPixels()) continue;
    if (source->GetCustomPropertyBool("utility/cannotBePaintedDueToExcessiveUVOverlapping")) continue;
    QTV_MaterialMapSource* target = nullptr;
    // The pixels painted are those of the current layer's data; the map source still supplies the
    // overdraw buffer and has its tiles invalidated.
    if (!source->GetLayerData(target, layer, true) || !target) continue;
    paintMap.mapSource = source;
    paintedMapSource = source;
    paintedLayerData = target;
    if (!ApplyPaint_PrepareMap(mesh, viewport, binding, target)) continue;
    {
      std::lock_guard<std::mutex> lock(JobState().counterLock);
      // The threads have counted it down to 0 for the map before, so it must be set again for each
      // map or nothing would be painted.
      JobState().counter = QTV_AffectedList::Polygons().Count();
    }
    PaintJob job{mesh, viewport, binding, target, this};
    {
      QTV_LogLevelScope quiet(2);
      QTV_ThreadCrunch(QTV_AffectedList::Polygons().Count(), &PaintPolygonsTask, &job, "PaintPolygons_Multithreaded",
                       100);
    }
    // An untouched box still has its minimum at 1 and its maximum at 0 and fails the test, so no
    // undo step is built for a map without painted polygons; the touched cells are just cleared.
    if (AffectedUVMax[0] + 0.0000001f > AffectedUVMin[0]) {
      bool buffersCurrent = false;
      {
        QTV_TRACE("QTV_TouchupBrush::ApplyPaint_SetupUndoAfterPaint", 1);
        buffersCurrent = SetupUndoForTotalAffectedArea(this, PaintUndoData, target);
      }
      // Work buffers that did not take the painted pixels are made again.
      if (maps && !buffersCurrent) {
        maps->InvalidateMapBuffer(target);
        if (paintMap.maskPixels) maps->InvalidateMapBuffer(&target->GetMask());
      }
    } else {
      QTV_AffectedCells::Get().Clear();
    }
  }
  // Drops the pointers into map, mask and overlay pixels, which are borrowed and may not be valid
  // after this call.
  paintMap = MapSnapshot();
}

bool QTV_TouchupBrush::PaintStrokeIntoObjects(QTV_Viewport* viewport) {
  QTV_TRACE("QTV_TouchupBrush::PaintStrokeIntoObjects", 1);
  QTV_TouchupStrokeFlags& stroke = QTV_GetTouchupStrokeFlags();
  QTV_MapManager* maps = QTV_GetMapManager();
  if (maps) maps->MarkMapsForPainting(viewport);
  stroke.redrawAllViewportsAfterStroke = false;
  stroke.strokeOverlap = false;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return false;

  // A map bound more than once changes what several objects show.
  std::map<int32_t, int32_t> bound;
  for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) continue;
    // Counts the bindings of each map source over all objects. When a second object uses the same
    // source its count reaches 2, and the other viewports must be redrawn as well.
    for (QTV_MaterialMapBinding* binding : mesh->GetMaterialContainer().GetMapList())
      if (binding && ++bound[binding->mapSourceID] > 1) stroke.redrawAllViewportsAfterStroke = true;
  }

  bool painted = false;
  QTV_UndoManager* undo = UndoManager();
  std::vector<QTV_Object*> targets;
  for (auto queue = objects->GetObjectQueue(OBJECT_QUEUE_SKIP_LOCKED); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (mesh && mesh->GetTextureVertices().GetCount() > 0) targets.push_back(object);
  }
  for (QTV_Object* object : targets) {
    QTV_Mesh* mesh = object->GetMesh();
    // HandOverBookkeeping sets these marks, so those of the last stroke are removed to leave only
    // what this one paints.
    mesh->GetOctreeContainer().ClearLeafPaintMarks();
    BrushImagePass = false;
    // Added before ApplyPaint, which picks up the latest paint undo data at its start. Both passes
    // share this node, so one undo takes back the whole stroke on the object, and it is completed
    // only after the lock has been given up.
    QTV_Undo_Node* node = undo ? undo->AddPaintUndo(GetName().c_str()) : nullptr;
    {
      UndoNodeLock lock(node);
      ApplyPaint(mesh, viewport);
      if (NeedsBrushImagePass()) {
        BrushImagePass = true;
        ApplyPaint(mesh, viewport);
      }
      BrushImagePass = false;
    }
    if (node && undo) undo->CompletePaintUndo(node);
    painted = true;
  }
  if (painted) objects->OnPartialSurfaceChanged();
  if (stroke.redrawAllViewportsAfterStroke || stroke.strokeOverlap)
    QTV_ViewportManagerInterface::Get().InvalidateAllViewports(2);
  return painted;
}

void QTV_TouchupBrush::FinalizePainting(QTV_Viewport* viewport) {
  QTV_TRACE("QTV_TouchupBrush::FinalizePainting", 1);
  QTV_VirtualMemoryPause paging(false);
  // The last position has to reach the worker before FinishAndWait closes its input, or the stroke
  // would end short.
  if (geometricStroke)
    ProcessOverlayGeometric(viewport);
  else
    ProcessOverlay(viewport, false);
  QTV_BrushShapeManager* shapes = ShapeManager();
  if (UsesOverlayWorkhorse()) {
    TOverlay_Workhorse& worker = TOverlay_Workhorse::Get();
    worker.FinishAndWait();
    // The effect images of a touch-up render still running are not built yet.
    if (QTV_Renderer4* renderer = GetTouchupRenderer())
      if (renderer->IsRenderInProgress()) renderer->WaitForRenderThread();
    // Nor are they while the render's end notice waits for the idle pass.
    QTV_RenderManagerInterface::Get().RunPendingTouchupRenderNotice();
    const bool stamps = UsesWorkhorseTouchupImages();
    int32_t progress = 0;
    // The stroke is painted through the worker's overlay itself (mirrored as
    // the shape manager's copy would be); the other images are copied out.
    QTV_ToolManagerInterface& toolManager = QTV_ToolManagerInterface::Get();
    strokeOverlay = worker.GetFinishedOverlay(toolManager.IsMirrorHorizontal(), toolManager.IsMirrorVertical());
    // The shape manager's overlay is filled only when the worker gives out none of its own;
    // ApplyPaint_PrepareMap then falls back to that copy.
    worker.GetOverlayAlpha(shapes && !strokeOverlay ? &shapes->StrokeOverlay : nullptr, &AlphaMaskBrushImage,
                           stamps ? &TouchupImage : nullptr, stamps ? &TouchupAlphaMaskImage : nullptr, &progress, true);
    // The bounds of the points actually stamped replace those gathered from the mouse, as the
    // worker resamples the path.
    worker.GetBounds(affectedRect);
  }
  // Grown from the stroke's centre line to the brush's edge: x from 0.2 to 0.4 with an extent of
  // 0.1 becomes 0.1 to 0.5.
  affectedRect[0] -= BrushExtent[0];
  affectedRect[1] -= BrushExtent[1];
  affectedRect[2] += BrushExtent[0];
  affectedRect[3] += BrushExtent[1];
  QTV_ToolManagerInterface& toolManager = QTV_ToolManagerInterface::Get();
  if (toolManager.IsMirrorHorizontal()) {
    // The rectangle must cover the mirrored half too, so the side further from the middle counts
    // for both: 0.1 to 0.5 becomes -0.5 to 0.5.
    const float m = std::max(std::fabs(affectedRect[0]), std::fabs(affectedRect[2]));
    affectedRect[0] = -m;
    affectedRect[2] = m;
  }
  if (toolManager.IsMirrorVertical()) {
    const float m = std::max(std::fabs(affectedRect[1]), std::fabs(affectedRect[3]));
    affectedRect[1] = -m;
    affectedRect[3] = m;
  }
  {
    // The worker's overlay serves this painting only.
    struct Release {
      QTV_ImageMap*& overlay;
      ~Release() { overlay = nullptr; }
    } release{strokeOverlay};
    // A stroke in which no point was strong enough to count is not painted and adds no undo step.
    // The clean-up below still runs, so the next press finds no points or snapshot left over.
    if (QTV_GetTouchupStrokeFlags().effectivePointCount > 0 || geometricStroke) PaintStrokeIntoObjects(viewport);
  }
  strokeSnapshotTaken = false;
  for (QTV_Brush_Point* point : GetStrokePoints()) delete point;
  GetStrokePoints().clear();
  if (QTV_ToolManager* tools = QTV_ToolManager::GetActive()) {
    tools->SetToolFocus(false);
    tools->AfterPaint();
  }
}
