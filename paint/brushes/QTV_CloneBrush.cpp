/*
 * Paints with a shifted copy of the view's own last unlit render. An Alt-press stores a reference
 * point in the program-wide clone state, the next ordinary press turns it into an offset, and
 * later presses keep that offset until another reference is chosen. The image step reads the
 * offset to build the shifted picture, and the cursor reads it to place a cross at the spot being
 * copied.
 */
#include "brushes/QTV_CloneBrush.h"

#include <GL/gl.h>

#include <cstring>

#include "engine/QTV_DepthBuffer.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolCatalogue.h"
#include "graphics/QTV_GL_Textures.h"
#include "platform/QTV_OS.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "texts/QTV_UITextTable.h"
#include "touchup/QTV_TouchupSourceImages.h"
#include "viewports/QTV_Viewport.h"

QTV_CloneState& QTV_GetCloneState() {
  static QTV_CloneState state;
  return state;
}

namespace {
// Drives only the hint and the cursor; the press in OnMouse asks IsAltPressed instead and ignores
// Shift and Control.
bool AltAlone() { return QTV_OS::IsAltKeyDown() && !QTV_OS::IsShiftKeyDown() && !QTV_OS::IsControlKeyDown(); }
}  // namespace

// Normalised coordinates span 2 across the view, so half the offset is a fraction of the size.
// With size 800, 0.5 gives 200, and -0.5 gives 0.75 and so 600, which after wrap-around is 200 the
// other way.
int32_t QTV_CloneShift(float offset, int32_t size) {
  float f = offset * 0.5f;
  if (f < 0.0f) f += 1.0f;
  const float shift = static_cast<float>(size) * f;
  // Capped before the cast because converting a float beyond the int range is undefined; a NaN
  // fails the comparison and gives 0.
  int32_t d = shift > 0.0f ? static_cast<int32_t>(shift < 1073741824.0f ? shift : 1073741824.0f) : 0;
  // A tiny negative offset plus 1 can round to exactly 1.0, which would give the full size; a size
  // of 0 ends at 0.
  if (d > size - 1) d = size - 1;
  return d < 0 ? 0 : d;
}

QTV_CloneBrush::QTV_CloneBrush() {
  SetName("%s", QTV_UITextTable::GetText(411));
  SetHint("%s", QTV_UITextTable::GetText(412));
  SetBlendMode(44);
  iconTexture = QTV_GL_FindTexture("Clone");
}

void QTV_CloneBrush::AddToolParameters() {
  QTV_TouchupBrush::AddToolParameters();
  RemoveParameterByCallback(&QTV_TouchupBrush::OnBlendModeListEvent);
  AddSliderParameter(QTV_UITextTable::GetText(1651), QTV_UITextTable::GetText(1652), &QTV_TouchupResolutionSetting(),
                     1.0f, 10.0f);
}

// With the reference at (0.5, 0.2) and a first press at (0.1, 0.0) the offset is (0.4, 0.2); a
// later press at (-0.3, 0.1) then copies from (0.1, 0.3).
bool QTV_CloneBrush::OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) {
  QTV_CloneState& clone = QTV_GetCloneState();
  if (phase == 0) {
    clone.referencePress = false;
    if (QTV_OS::IsAltPressed()) {
      clone.reference[0] = x;
      clone.reference[1] = y;
      clone.referenceSet = true;
      clone.offsetFixed = false;
      clone.referencePress = true;
      return false;
    }
    if (!clone.referenceSet) {
      QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(410));
      return false;
    }
    if (!clone.offsetFixed) {
      offset[0] = clone.reference[0] - x;
      offset[1] = clone.reference[1] - y;
      clone.offsetFixed = true;
    }
    SourceOffset[0] = offset[0];
    SourceOffset[1] = offset[1];
  } else if (phase == 1 && clone.referencePress) {
    // The base never saw the press of an Alt-click, so its release is kept from it too.
    return false;
  }
  return QTV_TouchupBrush::OnMouse(viewport, button, phase, x, y);
}

bool QTV_CloneBrush::OnIdle(QTV_Mesh* mesh, QTV_Viewport* viewport) {
  const bool result = QTV_TouchupBrush::OnIdle(mesh, viewport);
  QTV_CloneState& clone = QTV_GetCloneState();
  const bool picking = AltAlone();
  // Acts only when the key state changes, so an idle view is not redrawn on every pass.
  if (picking != clone.hintShown) {
    if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->RequestRedraw();
    if (picking) QTV_OS::PrintMessageNoRepeat("%s", QTV_UITextTable::GetText(410));
    clone.hintShown = picking;
  }
  return result;
}

void QTV_CloneBrush::PrepareViewportImages(QTV_Viewport* viewport) {
  QTV_TouchupBrush::PrepareViewportImages(viewport);
  GenerateCloneImage(viewport);
}

void QTV_CloneBrush::GenerateCloneImage(QTV_Viewport* viewport) {
  QTV_ViewportRenderData* data = viewport ? viewport->r4s : nullptr;
  if (!data) return;
  // The unlit picture and the depth of the last software render, at their
  // own size: a view drawn by OpenGL has none, and then there is no image.
  QTV_ImageMap& unlit = data->UnlitRenderedPixels;
  const QTV_DepthBuffer& depth = data->DepthBuffer;
  const int32_t W = unlit.GetWidth(), H = unlit.GetHeight();
  if (W <= 0 || H <= 0 || unlit.GetBytesPerPixel() != 3 || !unlit.GetPixels()) return;
  // One index serves both pictures below, so the depth buffer must match the colour size exactly.
  if (depth.type != QTV_DEPTH_FLOAT || depth.width != W || depth.height != H || !depth.samples) return;
  TouchupImage.SetDimensions(W, H, 4);
  uint8_t* out = TouchupImage.GetPixels();
  if (!out) return;
  const uint8_t* colour = unlit.GetPixels();
  const float* z = static_cast<const float*>(depth.samples);
  const int32_t dx = QTV_CloneShift(offset[0], W), dy = QTV_CloneShift(offset[1], H);
  for (int32_t r = 0; r < H; ++r) {
    const int32_t sr = (r + dy) % H;
    for (int32_t c = 0; c < W; ++c) {
      // With W = 800 and dx = 200, column 700 reads column 100.
      const int32_t sc = (c + dx) % W;
      const int64_t source = int64_t{sr} * W + sc, target = int64_t{r} * W + c;
      uint8_t* p = out + target * 4;
      std::memcpy(p, colour + source * 3, 3);
      p[3] = z[target] != 0.0f && z[source] != 0.0f ? 255 : 0;
    }
  }
  TouchupImage.OnWholeMapChanged();
}

bool QTV_CloneBrush::ShowsReferenceMarker() { return QTV_OS::IsAltKeyDown() || QTV_GetCloneState().offsetFixed; }

QTV_ImageMap* QTV_CloneBrush::GetBrushTileImage() { return GetTouchupRenderedPixels(); }

void QTV_CloneBrush::DrawCursor(QTV_Viewport* viewport, float x, float y) {
  const bool picking = AltAlone();
  float cx = 0.0f, cy = 0.0f;
  if (picking) {
    cx = x, cy = y;
  } else if (QTV_GetCloneState().offsetFixed) {
    cx = x + offset[0], cy = y + offset[1];
  }
  if (ShowsReferenceMarker()) {
    // A cross at the clone source in normalised coordinates, half
    // transparent unless the reference is being picked.
    glMatrixMode(GL_PROJECTION);
    // With both matrices at identity the vertices are view coordinates from -1 to 1; an arm of
    // 0.05 is 20 pixels in a view 800 wide.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, picking ? 1.0f : 0.5f);
    glBegin(GL_LINES);
    glVertex2f(cx - 0.05f, cy);
    glVertex2f(cx + 0.05f, cy);
    glVertex2f(cx, cy - 0.05f);
    glVertex2f(cx, cy + 0.05f);
    glEnd();
    glDisable(GL_BLEND);
  }
  if (ShowsBrushStampAtCursor()) DrawBrushStampAtCursor(viewport, x, y);
  if (!picking) DrawBrushCursor(viewport, x, y, nullptr);
}

void QTV_RegisterCloneBrush() {
  QTV_RegisterToolClass("QTV_CloneBrush", []() -> QTV_Tool* { return new QTV_CloneBrush(); });
}
