/*
 * Owns a fixed set of viewports, lays them out on the canvas, keeps their cameras and cached
 * pictures current and publishes the current viewport's view to the rest of the program. Changes
 * end in OnViewportChanged, or in OnViewportCameraChanged when the display lists can be kept; both
 * drop cached pictures, rebuild the matrices and request a redraw. RefreshCurrentViewport also
 * stops view-dependent work, updates the viewports that follow another one and resets culling.
 * OnIdle completes what was put off: the redraw after a camera motion, the pick trees and the
 * delayed refresh armed by AfterCanvasPaint.
 */
#include "viewports/QTV_ViewportManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/QTV_Math.h"
#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "graphics/QTV_GL_Draw.h"
#include "managers/QTV_BrushTileManagerInterface.h"
#include "managers/QTV_CullingManager.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "maps/QTV_Material.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "renderer/QTV_Renderer4.h"
#include "spatial/QTV_PickTreesAhead.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"

// Points into the current viewport and owns nothing. PublishCurrentView sets it, and the
// destructor clears it before that viewport is deleted.
const float* CurrentViewportMatrix = nullptr;
// Raised by RefreshCurrentViewport when it resets culling for a changed view.
bool RestartCullingAfterRender = false;
bool ShowOrigin = false;

namespace {

// The single-precision machine epsilon, used to compare matrices and positions and to reject
// vanishing selection weights.
constexpr float kTolerance = 1.1920929e-7f;

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

QTV_Manager* CreateViewportManager(QTV_Managers& registry) {
  auto* manager = new QTV_ViewportManager;
  // Filled after the constructor has returned, so code run from the constructor cannot reach the
  // manager through this field.
  registry.viewportManager = manager;
  return manager;
}

void RequestRedraw() { QTV_Engine::RequestRedrawIfRunning(); }

// The interface text of a display mode's message, 0 for the modes without one.
int DisplayModeText(int32_t mode) {
  // Mode 3 has no entry because SetViewportDisplayTextureChannel reports the channel's own name; 0
  // makes SetViewportDisplayMode print nothing.
  switch (mode) {
    case 1: return 1133;
    case 2: return 1134;
    case 4: return 1135;
    case 5: return 1806;
    default: return 0;
  }
}

}  // namespace

void QTV_RegisterViewportManager() { QTV_Managers::SetFactory(QTV_Managers::eViewport, &CreateViewportManager); }

QTV_ViewportManager* QTV_GetViewportManager() {
  // Null when the slot is empty or holds a manager of another type, so callers test the result.
  return dynamic_cast<QTV_ViewportManager*>(QTV_Managers::Find(QTV_Managers::eViewport));
}

// ---------------------------------------------------------------------------
// Construction

QTV_ViewportManager::QTV_ViewportManager() {
  // The viewports must exist before the layout and the defaults below, which write into them.
  for (QTV_Viewport*& viewport : viewports) viewport = new QTV_Viewport;
  currentIndex = 0;
  // The program starts with viewport 0 both current and maximised.
  maximizedIndex = currentIndex;
  for (int32_t i = 0; i < kViewportCount; ++i) viewports[i]->Maximized = i == maximizedIndex;
  UpdateLayout();
  ResetViewportsToDefaults();
  // Comes last because publishing fills a separate copy of the view, which would otherwise keep
  // the state from before the defaults.
  PublishCurrentView();
}

QTV_ViewportManager::~QTV_ViewportManager() {
  // The global pointers are withdrawn only while they still refer to this manager, so a view
  // published by another one stays in place. This has to happen before the viewports are deleted.
  if (QTV_GetCurrentViewportView() == &currentView_) QTV_SetCurrentViewportView(nullptr);
  if (CurrentViewportMatrix == viewports[currentIndex]->ViewProjectionMatrix) CurrentViewportMatrix = nullptr;
  for (QTV_Viewport*& viewport : viewports) {
    delete viewport->r4s;
    delete viewport;
    viewport = nullptr;
  }
}

// currentView_ is a filled copy, while CurrentViewportMatrix points at the live matrix. The copy
// goes stale when the camera changes, which is why RebuildCamera publishes again.
void QTV_ViewportManager::PublishCurrentView() {
  QTV_Viewport* current = viewports[currentIndex];
  current->GetViewportView(currentView_);
  CurrentViewportMatrix = current->ViewProjectionMatrix;
  QTV_SetCurrentViewportView(&currentView_);
}

// The matrices depend on the scene's bounds, so these are fetched anew each time; the frustum
// planes follow once the matrices are up to date.
void QTV_ViewportManager::RebuildCamera(QTV_Viewport* viewport) {
  float minimum[3], maximum[3];
  GetSceneBounds(minimum, maximum);
  viewport->UpdateMatrices(minimum, maximum);
  viewport->UpdateFrustumPlanes();
  if (viewport == viewports[currentIndex]) PublishCurrentView();
}

// ---------------------------------------------------------------------------
// Access and geometry

int32_t QTV_ViewportManager::IndexOf(const QTV_Viewport* viewport) const {
  for (int32_t i = 0; i < kViewportCount; ++i)
    if (viewport && viewports[i] == viewport) return i;
  return -1;
}

QTV_Viewport* QTV_ViewportManager::GetCurrentViewport() { return viewports[currentIndex]; }

QTV_Viewport* QTV_ViewportManager::GetViewport(int32_t n) {
  // Any number out of range gives null, which lets -1 stand for "none" in the index fields.
  return n >= 0 && n < kViewportCount ? viewports[n] : nullptr;
}

QTV_Viewport* QTV_ViewportManager::GetViewportUnderMouse() { return GetViewport(hoverIndex); }

QTV_Viewport* QTV_ViewportManager::GetPressedViewport() { return GetViewport(pressedIndex); }

// The rectangles include their left and top edge and exclude the right and bottom one: a viewport
// at x = 0 with width 496 ends at pixel 495, and pixel 496 belongs to its neighbour. If two shown
// viewports overlapped, the one with the higher index would win.
QTV_Viewport* QTV_ViewportManager::GetViewportAtPoint(int32_t x, int32_t y) {
  QTV_Viewport* found = nullptr;
  for (QTV_Viewport* v : viewports)
    if (v->Shown && v->ScreenX <= x && x < v->ScreenX + v->ScreenWidth && v->ScreenY <= y &&
        y < v->ScreenY + v->ScreenHeight)
      found = v;
  return found;
}

void QTV_ViewportManager::SetCanvasSize(int32_t width, int32_t height) {
  // Only stores the size; the viewports keep their rectangles until UpdateLayout runs.
  canvasWidth = width;
  canvasHeight = height;
  // The OpenGL path places the viewports from the canvas's bottom edge; the
  // software path's background captures read only what lies on the canvas.
  QTV_Renderer4::SetCanvasClientSize(width, height);
}

void QTV_ViewportManager::UpdateLayout() {
  // All are hidden first, so that only those placed below count as shown.
  for (QTV_Viewport* v : viewports) v->Shown = false;
  const int32_t W = canvasWidth, H = canvasHeight;
  // Widths are rounded down to multiples of 8. A canvas of 1003 by 601 gives W8 = 1000, HW8 = 496
  // and HH = 300, so a few pixels at the edges may stay uncovered.
  const int32_t W8 = (W / 8) * 8, HW8 = (W / 16) * 8, HH = H / 2;
  const auto place = [this](int32_t n, int32_t x, int32_t y, int32_t w, int32_t h) {
    viewports[n]->Shown = true;
    viewports[n]->SetScreenRect(x, y, w, h);
  };
  switch (ValidLayout(viewportConfiguration)) {
    case 0:
      place(0, 0, 0, W8, H);
      break;
    case 1:
      place(0, HW8, 0, HW8, H);
      place(1, 0, 0, HW8, H);
      break;
    case 2:
      place(0, 0, HH, W8, HH);
      place(1, 0, 0, W8, HH);
      break;
    case 3:
      // Uses 2 * HH instead of H so that the large viewport ends level with the two stacked ones:
      // 600 rows on a canvas of 601.
      place(0, HW8, 0, HW8, 2 * HH);
      place(1, 0, 0, HW8, HH);
      place(2, 0, HH, HW8, HH);
      break;
    case 4:
      place(0, HW8, HH, HW8, HH);
      place(1, 0, HH, HW8, HH);
      place(2, HW8, 0, HW8, HH);
      place(3, 0, 0, HW8, HH);
      break;
    case 5: {
      // The side column takes the larger of a quarter of the width and a third of the height. For
      // 1000 by 601 that is 250, rounded down to 248, with T = 200; the main viewport gets 752
      // columns and the last small one the remaining 201 rows.
      const int32_t S = (std::max(W / 4, H / 3) / 8) * 8, T = H / 3;
      place(0, S, 0, ((W - S) / 8) * 8, H);
      place(1, 0, 0, S, T);
      place(2, 0, T, S, T);
      place(3, 0, 2 * T, S, H - 2 * T);
      break;
    }
    default:
      break;
  }
  for (int32_t i = 0; i < kViewportCount; ++i) viewports[i]->Maximized = i == maximizedIndex;
  // A maximised viewport overrides the layout above. The others keep the rectangles just assigned
  // but are hidden; with -1 the layout stands.
  if (GetViewport(maximizedIndex)) {
    for (QTV_Viewport* v : viewports) v->Shown = false;
    place(maximizedIndex, 0, 0, W8, H);
  }
}

void QTV_ViewportManager::SetMousePosition(QTV_Viewport* viewport, int32_t x, int32_t y) {
  // Without a viewport the previous normalised mouse position is kept.
  if (viewport) viewport->ScreenToNormalized(x, y, mouseX, mouseY);
}

void QTV_ViewportManager::GetLastPickedPoint(float out[3]) const {
  // The size is taken from the member, because the parameter is only a pointer; out must have room
  // for three floats.
  std::memcpy(out, lastPickedPoint_, sizeof(lastPickedPoint_));
}

void QTV_ViewportManager::GetLastPickedNormal(float out[3]) const {
  std::memcpy(out, lastPickedNormal_, sizeof(lastPickedNormal_));
}

std::string QTV_ViewportManager::GetOrientationName(const QTV_Viewport* v) const {
  if (!v) return std::string();
  std::string name;
  // A viewport that copies another valid one has no orientation of its own to name.
  if (v->AutoView && v->CopyViewportIndex >= 0 && v->CopyViewportIndex < kViewportCount) {
    name = Text(1455);
  } else {
    static const struct {
      QTV_EventViewport::Orientation orientation;
      int text;
    } kNames[] = {{QTV_EventViewport::eFront, 874}, {QTV_EventViewport::eBack, 875}, {QTV_EventViewport::eLeft, 877},
                  {QTV_EventViewport::eRight, 878}, {QTV_EventViewport::eTop, 879},  {QTV_EventViewport::eBottom, 880}};
    // The rotation of an automatic viewport is rewritten by UpdateLinkedViewports, so its fixed
    // default orientation is compared instead.
    const float* compared = v->AutoView ? v->DefaultRotationMatrix : v->RotationMatrix;
    // Stays as the name when none of the six orientations matches within the tolerance.
    name = Text(873);
    for (const auto& entry : kNames) {
      float m[16];
      QTV_GetOrientationMatrix(entry.orientation, m);
      if (MatricesEqual(compared, m, kTolerance)) {
        name = Text(entry.text);
        break;
      }
    }
  }
  if (v->AutoView) name += Text(1007);
  return name;
}

// ---------------------------------------------------------------------------
// Current viewport

void QTV_ViewportManager::SetCurrentViewport(QTV_Viewport* viewport) {
  // A null or foreign viewport selects viewport 0.
  const int32_t n = std::max(IndexOf(viewport), 0);
  if (n == currentIndex) return;
  SetCurrentViewportIndex(n);
}

void QTV_ViewportManager::SetCurrentViewportIndex(int32_t n) {
  // The cached pictures are dropped even when n turns out to be invalid.
  OnBackgroundChanged();
  QTV_Viewport* old = viewports[currentIndex];
  QTV_Viewport* now = GetViewport(n);
  if (now) {
    // The index has to change first, since publishing and refreshing both read it to find the
    // current viewport.
    currentIndex = n;
    PublishCurrentView();
    RefreshCurrentViewport(false);
    QTV_PostEvent(eEventAllViewportsChanged);
  }
  // Called for an invalid index as well; the current viewport then stays and now is null.
  QTV_ToolManagerInterface::Get().OnCurrentViewportChanged(old, now);
  if (now && old != now) QTV_MapManagerInterface::Get().OnMapBindingsChanged();
}

// ---------------------------------------------------------------------------
// Layout and maximised state

void QTV_ViewportManager::SetViewportConfiguration(int32_t layout) {
  // Only records the layout. Unlike SetViewportSetup it neither places the viewports nor redraws
  // them.
  viewportConfiguration = ValidLayout(layout);
  configurationLoaded = true;
}

void QTV_ViewportManager::SetViewportSetup(int32_t layout) {
  // Cleared before UpdateLayout, which would otherwise fill the canvas with the maximised viewport
  // and hide the chosen layout.
  maximizedIndex = -1;
  viewportConfiguration = ValidLayout(layout);
  for (QTV_Viewport* v : viewports) v->Maximized = false;
  UpdateLayout();
  // Has to follow UpdateLayout, because it visits only the viewports marked as shown.
  OnAllViewportsChanged();
  if (viewportConfiguration == 5) {
    viewports[0]->SetAutoView(false);
    viewports[1]->SetTopView(true);
    viewports[2]->SetLeftView(true);
    viewports[3]->SetBackView(true);
  }
  // Runs after the views are set, so that linked viewports and culling start from the new
  // orientations.
  RefreshCurrentViewport(false);
  QTV_PostEvent(eEventRefreshCurrentViewport);
}

// An index out of range leaves the ordinary layout in place. With refresh false the viewports are
// placed but not redrawn, and the caller has to see to that.
void QTV_ViewportManager::MaximizeViewport(int32_t n, bool refresh) {
  maximizedIndex = n;
  for (int32_t i = 0; i < kViewportCount; ++i) viewports[i]->Maximized = i == maximizedIndex;
  UpdateLayout();
  if (refresh) OnAllViewportsChanged();
}

void QTV_ViewportManager::MaximizeCurrentViewport(bool refresh) { MaximizeViewport(currentIndex, refresh); }

void QTV_ViewportManager::RestoreViewportLayout(bool refresh) {
  maximizedIndex = -1;
  for (QTV_Viewport* v : viewports) v->Maximized = false;
  UpdateLayout();
  if (refresh) OnAllViewportsChanged();
}

void QTV_ViewportManager::ToggleMaximizeViewport(bool refresh) {
  if (maximizedIndex == -1)
    MaximizeCurrentViewport(refresh);
  else
    RestoreViewportLayout(refresh);
}

// ---------------------------------------------------------------------------
// Display modes

int32_t QTV_ViewportManager::GetEffectiveSpecialDisplayMode() {
  // The conditional binds more loosely than the two tests: a temporary display or a running
  // selection gives 1, and otherwise the stored mode counts.
  return temporaryHotSelection || QTV_ToolManagerInterface::Get().IsSelecting() ? 1 : specialDisplayMode;
}

void QTV_ViewportManager::RefreshAfterSpecialModeChange() {
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnFullSurfaceChanged();
  OnAllViewportsChanged();
  QTV_PostEvent(eEventUpdateViewportLayout);
}

void QTV_ViewportManager::SetSpecialDisplayMode(int32_t mode) {
  if (mode != specialDisplayMode) RefreshAfterSpecialModeChange();
  specialDisplayMode = mode;
}

// Asking for the mode already stored switches it off: 1 over 1 gives 0, 2 over 1 gives 2, and 0
// over 0 does nothing.
void QTV_ViewportManager::ToggleSpecialDisplayMode(int32_t mode) {
  if (mode != specialDisplayMode) {
    SetSpecialDisplayMode(mode);
  } else if (specialDisplayMode != 0) {
    RefreshAfterSpecialModeChange();
    specialDisplayMode = 0;
  }
}

void QTV_ViewportManager::SetViewportDisplayMode(QTV_Viewport* viewport, int32_t mode) {
  if (!viewport || mode < 0 || mode > 11) return;
  // An ordinary display mode ends a stored special one. If the effective mode is 1 only because of
  // a running selection, the stored mode is already 0 and this call changes nothing.
  if (GetEffectiveSpecialDisplayMode() != 0) SetSpecialDisplayMode(0);
  if (mode != viewport->DisplayMode)
    if (const int text = DisplayModeText(mode)) QTV_OS::PrintMessageNoRepeat(Text(1497), Text(text));
  viewport->SetDisplayMode(mode);
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnFullSurfaceChanged();
  OnViewportChanged(viewport);
}

void QTV_ViewportManager::SetViewportDisplayTextureChannel(QTV_Viewport* viewport, const char* name) {
  if (!viewport) return;
  // A copy, so that the end of the method can tell whether the channel really changed and the map
  // bindings need an update.
  const QTV_String before = viewport->MaterialChannelName;
  if (GetEffectiveSpecialDisplayMode() != 0) SetSpecialDisplayMode(0);
  // The comparison ignores case and the table's spelling is stored. A null or unknown name leaves
  // channel and display mode alone, yet the viewport is still refreshed.
  for (const char* channel : QTV_Material::kChannelNames) {
    if (name && StrCmpNoCase(channel, name) == 0) {
      viewport->MaterialChannelName = channel;
      viewport->SetDisplayMode(3);
      QTV_OS::PrintMessageNoRepeat(Text(1497), channel);
      break;
    }
  }
  if (GetEffectiveSpecialDisplayMode() == 1) ToggleSpecialDisplayMode(1);
  if (viewport->MaterialChannelName != before) QTV_MapManagerInterface::Get().OnMapBindingsChanged();
  OnViewportChanged(viewport);
}

// Not needed while the stored mode is 1, because the effective mode is then 1 anyway.
void QTV_ViewportManager::ShowSelectionTemporarily() { temporaryHotSelection = specialDisplayMode != 1; }

void QTV_ViewportManager::EndTemporaryHotSelection() {
  if (temporaryHotSelection) RequestRedraw();
  temporaryHotSelection = false;
}

void QTV_ViewportManager::EndTemporaryHotSelectionAndRerender() {
  if (temporaryHotSelection) {
    RequestRedraw();
    temporaryHotSelection = false;
  }
  // Set whether or not a temporary display was on; the next AfterCanvasPaint consumes it.
  displayGroupFlash = true;
}

// Works once per flag: the paint that showed the temporary state starts the timer, asks for
// another paint and clears the flag, so the following paint does not start it again. OnIdle
// refreshes the shown viewports when the timer passes half a second.
void QTV_ViewportManager::AfterCanvasPaint() {
  if (displayGroupFlash) {
    refreshTimer.Start();
    RequestRedraw();
    displayGroupFlash = false;
  }
  if (temporaryHotSelection) {
    refreshTimer.Start();
    RequestRedraw();
    temporaryHotSelection = false;
  }
}

// ---------------------------------------------------------------------------
// Refresh

void QTV_ViewportManager::InvalidateAllViewports(int32_t level) {
  // Hidden viewports are raised too, so they are drawn afresh once they are shown again.
  for (QTV_Viewport* v : viewports) v->RaiseRedrawLevel(level);
}

void QTV_ViewportManager::OnViewportChanged(QTV_Viewport* viewport) {
  if (!viewport) return;
  // This is the whole difference from OnViewportCameraChanged: the display lists are given up as
  // well, so call the other method when only the camera moved.
  QTV_InvalidateDisplayLists();
  OnViewportCameraChanged(viewport);
}

void QTV_ViewportManager::OnViewportCameraChanged(QTV_Viewport* viewport) {
  if (!viewport) return;
  viewport->RaiseRedrawLevel(2);
  // The cached picture and the brush tiles were made for the old camera and must not be shown with
  // the new one.
  viewport->ImageCache.Invalidate();
  QTV_BrushTileManagerInterface::Get().Invalidate();
  RebuildCamera(viewport);
  RequestRedraw();
}

void QTV_ViewportManager::OnAllViewportsChanged() {
  QTV_TRACE("QTV_ViewportManager::OnAllViewportsChanged", 1);
  for (QTV_Viewport* v : viewports)
    if (v->Shown) OnViewportChanged(v);
}

void QTV_ViewportManager::RefreshCurrentViewport(bool focusDepth) {
  QTV_Viewport* v = GetCurrentViewport();
  // Stopped before the camera is touched, because this work depends on the view about to change.
  if (QTV_Managers* registry = QTV_Managers::GetCurrent()) registry->StopViewDependentWork();
  RebuildCamera(v);
  // Needs the matrices rebuilt just above, and runs before the linked viewports so that they copy
  // the moved look-at point.
  if (focusDepth) FocusOnSelectionDepth();
  UpdateLinkedViewports();
  QTV_CullingManager::Get().Reset();
  // The reset discards the culling of the old view; the flag asks for a new start after rendering.
  RestartCullingAfterRender = true;
  QTV_PostEvent(eEventUpdateViewportLayout);
}

// Brings the shown automatic viewports in line with their source. Viewport 0 is left out because
// it is the main view that the others follow.
void QTV_ViewportManager::UpdateLinkedViewports() {
  QTV_Viewport* main = viewports[0];
  for (int32_t i = 1; i < kViewportCount; ++i) {
    QTV_Viewport* v = viewports[i];
    if (!v->Shown || v == main || !v->AutoView) continue;
    // The old camera is kept for comparison, so that a viewport which did not really move is not
    // redrawn.
    float rotation[16], look[3];
    std::memcpy(rotation, v->RotationMatrix, sizeof(rotation));
    v->CopyLookAt(look);
    const float zoom = v->GetZoom();
    // A valid copy index takes over rotation, look-at point and zoom unchanged.
    if (QTV_Viewport* source = GetViewport(v->CopyViewportIndex)) {
      v->SetRotationMatrix(source->RotationMatrix);
      v->MoveLookAt(source->LookAt);
      v->SetZoom(source->GetZoom());
    } else {
      // The main viewport's rotation at this viewport's own relative orientation.
      float global[16], globalT[16], relative[16], r[16];
      // Without an engine the scene counts as unrotated.
      SetIdentityMatrix(global);
      if (QTV_Engine* engine = QTV_Engine::GetInstance()) std::memcpy(global, engine->sceneOrientation, sizeof(global));
      // For a pure rotation the transpose is the inverse. It cancels the scene's orientation, so
      // when the main viewport's rotation equals that orientation, the result is exactly this
      // viewport's default rotation.
      TransposeMatrix(globalT, global);
      MultiplyMatrices(globalT, v->DefaultRotationMatrix, relative);
      MultiplyMatrices(main->RotationMatrix, relative, r);
      v->SetRotationMatrix(r);
      v->MoveLookAt(main->LookAt);
      v->SetZoom(main->GetZoom());
    }
    const bool same = MatricesEqual(rotation, v->RotationMatrix, kTolerance) &&
                      std::fabs(look[0] - v->LookAt[0]) < kTolerance &&
                      std::fabs(look[1] - v->LookAt[1]) < kTolerance &&
                      std::fabs(look[2] - v->LookAt[2]) < kTolerance && std::fabs(zoom - v->GetZoom()) <= kTolerance;
    // Only the camera changed, so the display lists are kept.
    if (!same) OnViewportCameraChanged(v);
  }
}

void QTV_ViewportManager::OnBackgroundChanged() {
  QTV_TRACE("QTV_ViewportManager::OnBackgroundChanged", 1);
  // The render data's background and the checker belong to the renderer;
  // the pictures of the viewports are stale.
  for (QTV_Viewport* v : viewports) v->ImageCache.Invalidate();
}

// Moves the look-at point to the weighted mean depth of the selected vertices while keeping its
// place on the screen. The matrices must be up to date on entry, since they are used in both
// directions.
void QTV_ViewportManager::FocusOnSelectionDepth() {
  QTV_Viewport* v = GetCurrentViewport();
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!v || !objects) return;
  double depthSum = 0.0, weightSum = 0.0;
  for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(1); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();
    const int32_t count = selection.GetSelectedVertexCount();
    const QTV_VertexMap3D& positions = mesh->GetDisplayedPositions();
    for (int32_t i = 0; i < count; ++i) {
      const int32_t vertex = mesh->GetSymmetryContainer().GetPartnerVertex(selection.GetSelectedVertex(i));
      // The partner number may lie outside the mesh, so it is checked before it indexes selection
      // and positions.
      if (vertex < 0 || vertex >= mesh->GetVertexCount()) continue;
      const float w = selection.GetVertexSelection(vertex);
      // Phrased so that a weight that is not a number is skipped too.
      if (!(w > kTolerance)) continue;
      const float* p = positions[vertex];
      const float* m = v->ViewProjectionMatrix;
      const float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
      const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
      const float z = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
      const double d = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
      // Vertices near the centre of the screen dominate: at distance 0 the factor is 1, at
      // distance 1 it is (1/2)^4 = 1/16. A full-weight vertex at depth 0.2 in the centre and one
      // at 0.6 at distance 1 average to about 0.22.
      const double k = w * std::pow(1.0 / (d + 1.0), 4.0);
      depthSum += z * k;
      weightSum += k;
    }
  }
  // With nothing selected there is no depth to focus on, and the division below would be by zero;
  // the look-at point stays.
  if (!(weightSum > kTolerance)) return;
  const float depth = static_cast<float>(depthSum / weightSum);
  const float* m = v->ViewProjectionMatrix;
  const float* l = v->LookAt;
  // The look-at point keeps its projected x and y and takes only the averaged depth, so the view
  // does not shift sideways.
  const float screen[3] = {l[0] * m[0] + l[1] * m[4] + l[2] * m[8] + m[12],
                           l[0] * m[1] + l[1] * m[5] + l[2] * m[9] + m[13], depth};
  const float* inv = v->InverseViewProjectionMatrix;
  float world[3];
  for (int k = 0; k < 3; ++k)
    world[k] = screen[0] * inv[k] + screen[1] * inv[4 + k] + screen[2] * inv[8 + k] + inv[12 + k];
  v->MoveLookAt(world);
}

void QTV_ViewportManager::FocusOnSelectionDepthIf(bool flag) {
  if (flag) FocusOnSelectionDepth();
}

void QTV_ViewportManager::OnIdle() {
  // A camera motion that has settled (no button held, the engine's view
  // change timer past half a second): the shown viewports are drawn afresh
  // in their own kind (the software path and the picture cache come back),
  // with the display lists kept, since only cameras changed.
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (navigating && !QTV_OS::IsMouseButtonDown() && (!engine || engine->viewChangeTimer.GetSeconds() > 0.5f)) {
    // Cleared first, so the settled motion is handled once and not on every idle pass.
    navigating = false;
    for (QTV_Viewport* v : viewports)
      if (v->Shown) OnViewportCameraChanged(v);
  }
  for (QTV_Viewport* v : viewports)
    if (v->Shown && v->RedrawLevel != 0) RequestRedraw();
  // The pick trees of meshes built or changed since the last idle pass, on
  // the workers in the background, so that the next pick finds them in
  // place; not between the motions of a stroke, which changes them again.
  // A pass still running is left to end: the next idle pass takes what
  // changed meanwhile.
  QTV_PickTreesAhead& ahead = QTV_PickTreesAhead::Get();
  if (!ahead.IsBusy() && !QTV_OS::IsMouseButtonDown() && !QTV_ToolManagerInterface::Get().IsEditInProgress())
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
      std::vector<QTV_OctreeMeshContainer*> octrees;
      for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
        QTV_Object* object = queue;
        if (QTV_Mesh* mesh = object->GetMesh()) octrees.push_back(&mesh->GetOctreeContainer());
      }
      // The list holds pointers into the meshes, so a mesh must not go away during the pass. The
      // hover manager's StopBackgroundWork ends this work as well.
      ahead.Start(octrees);
    }
  if (refreshTimer.IsRunning() && refreshTimer.GetSeconds() > 0.5f) {
    // Stopped before the refresh so that it happens once. Unlike the settled motion above, this
    // refresh also drops the display lists, because the colouring and not just the camera may have
    // changed.
    refreshTimer.Stop();
    QTV_TRACE("QTV_ViewportManager::OnAllViewportsChanged", 1);
    for (QTV_Viewport* v : viewports)
      if (v->Shown) OnViewportChanged(v);
  }
}

// ---------------------------------------------------------------------------
// Defaults

void QTV_ViewportManager::ResetViewportsToDefaults() {
  for (int32_t i = 0; i < kViewportCount; ++i) {
    QTV_Viewport* v = viewports[i];
    v->ResetShadingFlags();
    if (i == 0)
      v->SetName("%s", Text(120));
    else
      v->SetName("%s %d", Text(121), i);
    v->ViewportIndex = i;
    v->SetShadingFlags(QTV_Viewport::kUseViewportDefault);
  }
  viewports[0]->SetShadingFlags(QTV_Viewport::kUseViewportDefault);
  // Only recorded here; the rectangles change with the next UpdateLayout.
  viewportConfiguration = 5;
  viewports[0]->SetFrontView(false);
  viewports[1]->SetTopView(true);
  viewports[2]->SetLeftView(true);
  viewports[3]->SetBackView(true);
  // The main viewport is left out and stays free to rotate.
  for (int32_t i = 1; i < kViewportCount; ++i) viewports[i]->SetViewLocked();
}

// Leaves the current and the maximised index as they are and does not lay the viewports out again.
void QTV_ViewportManager::ResetToDefaults() {
  if (specialDisplayMode != 0) RefreshAfterSpecialModeChange();
  specialDisplayMode = 0;
  std::fill(std::begin(wireframeColor), std::end(wireframeColor), 0.0f);
  for (QTV_Viewport* v : viewports) v->LoadedFromFile = false;
  ResetViewportsToDefaults();
}

// ---------------------------------------------------------------------------
// Interface operations

QTV_EventViewport* QTV_ViewportManager::GetHoverEventViewport() { return GetPressedViewport(); }
QTV_EventViewport* QTV_ViewportManager::GetCurrentEventViewport() { return GetCurrentViewport(); }
QTV_EventViewport* QTV_ViewportManager::GetEventViewport(int32_t index) { return GetViewport(index); }

void QTV_ViewportManager::SetCurrentViewport(QTV_EventViewport* viewport) {
  // A viewport of another type becomes null here and therefore selects viewport 0.
  SetCurrentViewport(dynamic_cast<QTV_Viewport*>(viewport));
}

void QTV_ViewportManager::OnViewportChanged(QTV_EventViewport* viewport) {
  // In contrast, a viewport of another type is ignored here.
  OnViewportChanged(dynamic_cast<QTV_Viewport*>(viewport));
}

bool QTV_ViewportManager::GetViewportInfo(const QTV_Viewport* viewport, QTV_ViewportInfo& info) {
  // Reads the stored values without rebuilding the camera, whereas GetViewportFrame and
  // GetViewportCamera rebuild it first. When false is returned, info is untouched.
  if (IndexOf(viewport) < 0) return false;
  info.width = viewport->ScreenWidth;
  info.height = viewport->ScreenHeight;
  info.aspect = viewport->Aspect;
  info.zoomScale = viewport->GetZoomScale();
  return true;
}

bool QTV_ViewportManager::GetViewportFrame(QTV_Viewport* viewport, QTV_ViewportFrame& frame) {
  if (IndexOf(viewport) < 0) return false;
  // Ensures the matrices match the present scene bounds; for the current viewport this also
  // publishes its view again.
  RebuildCamera(viewport);
  frame.width = viewport->ScreenWidth;
  frame.height = viewport->ScreenHeight;
  frame.nearClip = viewport->GetNearClip();
  std::memcpy(frame.toScene, viewport->InverseViewProjectionMatrix, sizeof(frame.toScene));
  std::memcpy(frame.rotation, viewport->RotationMatrix, sizeof(frame.rotation));
  return true;
}

bool QTV_ViewportManager::GetViewportCamera(QTV_Viewport* viewport, QTV_ViewportCamera& camera) {
  if (IndexOf(viewport) < 0) return false;
  RebuildCamera(viewport);
  // The viewport's storage (row vectors, translation in m12..m14) is the
  // camera's column-by-column storage for M·p.
  std::memcpy(camera.view, viewport->ModelViewMatrix, sizeof(camera.view));
  std::memcpy(camera.projection, viewport->ProjectionMatrix, sizeof(camera.projection));
  std::memcpy(camera.rotation, viewport->RotationMatrix, sizeof(camera.rotation));
  camera.farClip = viewport->GetFarClip();
  return true;
}

bool QTV_ViewportManager::GetBrushTileView(QTV_Viewport* viewport, float viewProjection[16],
                                           float cameraRotation[16]) {
  // The camera is not rebuilt here, so the caller gets the matrices of the last rebuild.
  if (IndexOf(viewport) < 0) return false;
  // OpenGL storage is column by column for M·p.
  std::memcpy(viewProjection, viewport->ViewProjectionMatrix, sizeof(viewport->ViewProjectionMatrix));
  std::memcpy(cameraRotation, viewport->RotationMatrix, sizeof(viewport->RotationMatrix));
  return true;
}

void QTV_ViewportManager::SetViewportsHoldStill(bool hold) {
  for (QTV_Viewport* v : viewports) hold ? v->HoldCamera() : v->ReleaseCamera();
}

const char* QTV_ViewportManager::GetViewportChannelName(QTV_Viewport* viewport) {
  // The pointer leads into the viewport's own string, so it should not be kept across a change of
  // channel.
  return IndexOf(viewport) >= 0 ? viewport->MaterialChannelName.c_str() : nullptr;
}

int32_t QTV_ViewportManager::GetViewportDisplayMode(QTV_Viewport* viewport) {
  // Cannot be mistaken for a mode, since SetViewportDisplayMode accepts 0 to 11.
  return IndexOf(viewport) >= 0 ? viewport->DisplayMode : -1;
}

QTV_Viewport* QTV_ViewportManager::GetShownViewport(int32_t index, int32_t rect[4]) {
  QTV_Viewport* v = GetViewport(index);
  // A hidden viewport is treated like a missing one, and rect is then left unwritten.
  if (!v || !v->Shown) return nullptr;
  rect[0] = v->ScreenX;
  rect[1] = v->ScreenY;
  rect[2] = v->ScreenWidth;
  rect[3] = v->ScreenHeight;
  return v;
}

bool QTV_ViewportManager::ScreenToNormalized(QTV_Viewport* viewport, int32_t x, int32_t y, float* nx, float* ny) {
  if (IndexOf(viewport) < 0) return false;
  float a, b;
  viewport->ScreenToNormalized(x, y, a, b);
  // Either output may be null when the caller needs just one coordinate.
  if (nx) *nx = a;
  if (ny) *ny = b;
  return true;
}

bool QTV_ViewportManager::GetReferencePlacement(QTV_Viewport* viewport, int32_t x, int32_t y, float* scale,
                                                float position[3], float rotation[16]) {
  // A viewport without area is refused before its pixels are converted to normalised coordinates.
  if (IndexOf(viewport) < 0 || !viewport->HasArea()) return false;
  RebuildCamera(viewport);
  float nx, ny;
  viewport->ScreenToNormalized(x, y, nx, ny);
  const float* inv = viewport->InverseViewProjectionMatrix;
  // Carries the pixel back into the scene at normalised depth 0, which is why the inverse matrix's
  // third row is missing from the sum.
  for (int k = 0; k < 3; ++k) position[k] = nx * inv[k] + ny * inv[4 + k] + inv[12 + k];
  *scale = viewport->GetZoomScale();
  std::memcpy(rotation, viewport->InverseRotationMatrix, sizeof(viewport->InverseRotationMatrix));
  return true;
}

void QTV_ViewportManager::ResetViewportDisplay() {
  // Changes the settings of hidden viewports too, but neither redraws nor reports new map
  // bindings; that is left to the caller.
  for (QTV_Viewport* v : viewports) {
    v->MaterialChannelName = "Color";
    v->SetDisplayMode(3);
  }
}

void QTV_ViewportManager::ResetViewportMarks() {
  // Takes the automatic view and the lock from every viewport, including the locks set by
  // ResetViewportsToDefaults, so UpdateLinkedViewports then passes over them.
  for (QTV_Viewport* v : viewports) {
    v->SetAutoView(false);
    v->ClearViewLocked();
  }
}
