// The zoom tool: click zoom (in, or out with Alt), box zoom at the release,
// or continuous zoom while dragging up and down; and the canvas's wheel zoom.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "framework/QTV_ToolCatalogue.h"
#include "navigation/QTV_NavigationShared.h"
#include "navigation/QTV_NavigationTools.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

using namespace QTV_Navigation;

namespace {
constexpr float kEpsilon = 1.1920929e-7f;
// Both sides of a drag must exceed this: 9 by 9 pixels can be a box, 8 by 40 stays a click.
constexpr int32_t kBoxPixels = 8;
constexpr float kBoxSeconds = 0.3f;
}  // namespace

QTV_ZoomView::QTV_ZoomView() {
  QTV_InitCatalogueTool(this, 863, "ZoomButton");
  QTV_SetCatalogueToolCursor(this, "ZoomButtonPlus", "ZoomButtonMinus");
  if (cursorTexture) {
    cursorHotSpotX = 8;
    cursorHotSpotY = 8;
  }
}

bool QTV_ZoomView::IsContinuousZoom() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->continuousZoom != 0;
}

float QTV_ZoomView::MaximumZoom(const QTV_Viewport* viewport) {
  if (!viewport || !(viewport->Aspect > kEpsilon)) return 1.0f;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  const float radius = objects ? objects->sceneRadius : 1.0f;
  // With a scene radius of 3 and an aspect of 1.5 the limit is 2 * 3 / 1.5 = 4. A smaller zoom
  // value shows less of the scene, so this bounds zooming out only.
  return 2.0f * radius / viewport->Aspect;
}

bool QTV_ZoomView::OnMouse(QTV_Viewport* viewport, int32_t buttonCode, int32_t newPhase, float x, float y) {
  if (!QTV_Navigator::OnMouse(viewport, buttonCode, newPhase, x, y)) return false;
  if (buttonCode != 0 || !viewport) return true;
  UnlinkAndStopAutoView(viewport);
  // OnMotion multiplies this stored value, not the current zoom, so that the steps of one drag do
  // not compound.
  zoomAtPress = viewport->GetZoom();
  const int32_t dx = std::abs(static_cast<int32_t>(viewport->NormalizedToScreenX(x)) -
                              static_cast<int32_t>(viewport->NormalizedToScreenX(pressX)));
  const int32_t dy = std::abs(static_cast<int32_t>(viewport->NormalizedToScreenY(y)) -
                              static_cast<int32_t>(viewport->NormalizedToScreenY(pressY)));
  const bool box = !altAtPress && dx > kBoxPixels && dy > kBoxPixels && EngineSeconds() - pressTime > kBoxSeconds;
  // The single-step zoom below happens at phase 1 only; in continuous mode OnMotion changes the
  // zoom instead.
  if (newPhase != 1 || IsContinuousZoom()) return true;

  float factor, centreX, centreY;
  if (box) {
    pressX = std::clamp(pressX, -1.0f, 1.0f);
    pressY = std::clamp(pressY, -1.0f, 1.0f);
    const float cx = std::clamp(x, -1.0f, 1.0f), cy = std::clamp(y, -1.0f, 1.0f);
    // Each term is the box's share of the view, whose coordinates span 2. The larger one wins so
    // that the whole box fits: x from -0.5 to 0.5 and y from 0 to 0.4 give max(0.5, 0.2) = 0.5,
    // centred on (0, 0.2).
    factor = std::max(std::fabs(cx - pressX) / 2.0f, std::fabs(cy - pressY) / 2.0f);
    centreX = (cx + pressX) / 2.0f;
    centreY = (cy + pressY) / 2.0f;
  } else {
    factor = altAtPress ? 2.0f : 0.5f;
    centreX = x;
    centreY = y;
  }
  const float zoom = std::min(viewport->GetZoom() * factor, MaximumZoom(viewport));
  // The point is given in coordinates of the present view, so the camera must be aimed before
  // SetZoom changes what those coordinates mean.
  LookAtScreenPoint(viewport, centreX, centreY);
  viewport->SetZoom(zoom);
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->OnViewportCameraChanged(viewport);
  return true;
}

bool QTV_ZoomView::OnMotion(QTV_Viewport* viewport, float x, float y) {
  if (!QTV_Navigator::OnMotion(viewport, x, y)) return false;
  UnlinkAndStopAutoView(viewport);
  if (button != 0 || !IsContinuousZoom()) return true;
  // The exponential makes equal drags give equal ratios: if ApplyFineControl gives 0.5, the factor
  // is about 0.61 and the view closes in; -0.5 gives about 1.65. The clamp limits one drag to a
  // tenfold change either way.
  const float factor = std::clamp(std::exp(-ApplyFineControl(y - pressY)), 0.1f, 10.0f);
  viewport->SetZoom(std::min(factor * zoomAtPress, MaximumZoom(viewport)));
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) {
    viewports->OnViewportCameraChanged(viewport);
    viewports->UpdateLinkedViewports();
  }
  return true;
}

void QTV_ZoomView::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Tool::OnDraw(viewport, x, y);
  if (IsContinuousZoom() || phase != 0 || button != 0 || altAtPress) return;
  glLineWidth(1.0f);
  glEnable(GL_LINE_STIPPLE);
  const GLushort patterns[2] = {0xAAAA, 0x5555};
  // The two stipple patterns are complements, so the black and the white pass fill each other's
  // gaps and the outline shows on dark and light scenes alike.
  for (int pass = 0; pass < 2; ++pass) {
    glLineStipple(1, patterns[pass]);
    const float shade = pass == 0 ? 0.0f : 1.0f;
    glColor3f(shade, shade, shade);
    glBegin(GL_LINE_LOOP);
    glVertex2f(pressX, pressY);
    glVertex2f(x, pressY);
    glVertex2f(x, y);
    glVertex2f(pressX, y);
    glEnd();
  }
  glDisable(GL_LINE_STIPPLE);
}

void QTV_ZoomView::AddToolParameters() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return;
  AddCheckBoxParameter(QTV_UITextTable::GetText(1136), QTV_UITextTable::GetText(1137),
                       reinterpret_cast<bool*>(&engine->continuousZoom));
}

bool QTV_ZoomView::IsAlternateCursorActive() {
  if (IsContinuousZoom() && phase == 0 && alternateCursorTexture && currentY - pressY < 0.0f) return true;
  return QTV_Tool::IsAlternateCursorActive();
}

void ZoomViewportWithWheel(QTV_ZoomView* /*tool*/, QTV_Viewport* viewport, float factor, float x, float y) {
  if (!viewport) return;
  const float zoom = viewport->GetZoom() * factor;
  // Keeps the point under the pointer in place: with factor 0.5 and x = 0.8 the centre moves to
  // 0.4, leaving the point 0.4 away, which the halved zoom shows at 0.8 again.
  LookAtScreenPoint(viewport, (1.0f - factor) * x, (1.0f - factor) * y);
  viewport->SetZoom(zoom);
  if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->OnViewportCameraChanged(viewport);
  QTV_PostEvent(eEventRefreshCurrentViewport);
}
