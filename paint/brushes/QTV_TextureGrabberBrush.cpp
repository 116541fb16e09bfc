/*
 * Turns a region dragged over a view into the brush picture, using the pixels kept from that
 * view's last render. A press in OnMouse empties the stroke's point list, OnMotion appends to it
 * and the release hands over to CaptureRegion. OnDraw outlines the same data meanwhile: the press
 * position with the cursor, or the points. CaptureRegion works in a local buffer and passes the
 * result to the brush tile manager only when every check has passed, after which the feather is
 * applied to the manager's own picture.
 */
#include "brushes/QTV_TextureGrabberBrush.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/QTV_Math.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "framework/QTV_ToolCatalogue.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_Managers.h"
#include "platform/QTV_OS.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "texts/QTV_UITextTable.h"
#include "tiles/QTV_BrushTileManager.h"
#include "viewports/QTV_Viewport.h"

namespace {
// Toward zero, held within +-2^30 (NaN 0), so that any float converts.
int32_t TruncPixel(float v) {
  // NaN fails this comparison and both of the next line's, so it ends as 0; an infinity ends at
  // the limit of its sign.
  if (std::fabs(v) < 1073741824.0f) return static_cast<int32_t>(v);
  return v > 0.0f ? 1073741824 : (v < 0.0f ? -1073741824 : 0);
}
}  // namespace

// A span of 30 x 40 has length 50, so a feather of 0.1 gives 5 passes; 3 x 4 gives 0.5, cut to 0.
// The squares are summed in 64 bits because a large span would overflow 32. A negative or NaN
// product gives 0, and the cap keeps the last conversion in range.
int32_t QTV_TexturePickerFeatherPasses(int32_t dx, int32_t dy, float feather) {
  const float length = std::sqrt(static_cast<float>(int64_t{dx} * dx + int64_t{dy} * dy));
  const float passes = static_cast<float>(static_cast<int32_t>(length)) * feather;
  return passes > 0.0f ? static_cast<int32_t>(std::min(passes, 1.0e6f)) : 0;
}

// The bleed must come first: it fills pixels that are still transparent, and the blur then gives
// some of those pixels alpha, which would otherwise show whatever colour lay there.
void QTV_FeatherPickedPicture(QTV_ImageMap& picture, int32_t passes) {
  picture.BleedColorIntoTransparency(passes);
  picture.BlurAlpha(passes);
}

QTV_TextureGrabberBrush::QTV_TextureGrabberBrush() {
  QTV_InitCatalogueTool(this, 898, "GrabTexture");
  SetFlag(kScreenMirroring, false);
  SetFlag(kSymmetry, false);
}

// The rows point straight at the members, so CaptureRegion uses the values as they stand at the
// release, and OnDraw follows Freehand on its next call.
void QTV_TextureGrabberBrush::AddToolParameters() {
  AddSliderParameter(QTV_UITextTable::GetText(1466), QTV_UITextTable::GetText(1467), &Feather, 0.0f, 1.0f);
  AddCheckBoxParameter(QTV_UITextTable::GetText(1468), QTV_UITextTable::GetText(1469), &Freehand);
  AddCheckBoxParameter(QTV_UITextTable::GetText(998), QTV_UITextTable::GetText(999), &PickUnlitColors);
}

bool QTV_TextureGrabberBrush::OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) {
  if (!QTV_Brush::OnMouse(viewport, button, phase, x, y)) return false;
  // Both press and release are refused outside display mode 3, but only the press warns, so one
  // click gives one message.
  if (!viewport || viewport->DisplayMode != 3) {
    if (phase == 0) QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(1075));
    return false;
  }
  if (phase == 0) {
    // The list holds raw pointers made in OnMotion. They are freed here and not at the release,
    // since CaptureRegion still needs them then.
    for (QTV_Brush_Point* point : GetStrokePoints()) delete point;
    GetStrokePoints().clear();
    return true;
  }
  if (phase != 1) return true;
  return CaptureRegion(viewport, x, y);
}

// Points are recorded in box mode too, where CaptureRegion and OnDraw ignore them.
bool QTV_TextureGrabberBrush::OnMotion(QTV_Viewport* viewport, float x, float y) {
  AddStrokePoint(new QTV_Brush_Point(x, y));
  return true;
}

// Finds the bounds in pixels, copies colour and alpha, clears what lies outside a loop, then hands
// the picture over and feathers it. Each early return comes before the tile manager is asked to
// change anything.
bool QTV_TextureGrabberBrush::CaptureRegion(QTV_Viewport* viewport, float x, float y) {
  QTV_ViewportRenderData* data = viewport ? viewport->r4s : nullptr;
  if (!data) return false;
  const int32_t W = viewport->ScreenWidth, H = viewport->ScreenHeight;
  // Pixel column and row (from the bottom) of a normalised point, truncated.
  auto column = [&](float nx) { return TruncPixel(viewport->NormalizedToScreenX(nx)); };
  // The negated y makes rows count from the bottom, matching how the rendered pictures are indexed
  // below; the loop's polygon must use the same flip.
  auto row = [&](float ny) { return TruncPixel(viewport->NormalizedToScreenY(-ny)); };
  int32_t minX = std::min(column(pressX), column(x)), maxX = std::max(column(pressX), column(x));
  int32_t minY = std::min(row(pressY), row(y)), maxY = std::max(row(pressY), row(y));
  QTV_List<QTV_Brush_Point*>& points = GetStrokePoints();
  // A freehand drag that recorded no points falls back to the box between press and release.
  const bool loop = Freehand && !points.empty();
  if (loop) {
    bool first = true;
    for (const QTV_Brush_Point* p : points) {
      const int32_t px = column(p->x), py = row(p->y);
      // The first point replaces the box bounds, so the press and release positions do not widen a
      // loop.
      if (first) {
        minX = maxX = px;
        minY = maxY = py;
        first = false;
      }
      minX = std::min(minX, px), maxX = std::max(maxX, px);
      minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
  }
  // In a view 800 wide, a drag from -20 to 900 becomes 0 to 799. The inner max keeps clamp's
  // limits in order when a side is 0. A region wholly outside shrinks to one column or row and
  // fails the size test below.
  minX = std::clamp(minX, 0, std::max(0, W - 1)), maxX = std::clamp(maxX, 0, std::max(0, W - 1));
  minY = std::clamp(minY, 0, std::max(0, H - 1)), maxY = std::clamp(maxY, 0, std::max(0, H - 1));
  const int32_t width = maxX - minX + 1, height = maxY - minY + 1;
  if (width < 2 || height < 2) return false;

  // The pictures of the last render, each addressed at its own size: the
  // region must lie inside both (a view drawn by OpenGL leaves none).
  QTV_ImageMap& lit = data->RenderedPixels;
  QTV_ImageMap& colours = PickUnlitColors ? data->UnlitRenderedPixels : lit;
  // Alpha is taken from the lit picture even when the colours are unlit, so the lit one needs 4
  // bytes per pixel while the other may have 3.
  if (lit.GetBytesPerPixel() != 4 || !lit.GetPixels() || colours.GetBytesPerPixel() < 3 || !colours.GetPixels())
    return false;
  if (maxX >= lit.GetWidth() || maxY >= lit.GetHeight() || maxX >= colours.GetWidth() ||
      maxY >= colours.GetHeight())
    return false;
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
  const int32_t cbpp = colours.GetBytesPerPixel();
  for (int32_t py = minY; py <= maxY; ++py)
    for (int32_t px = minX; px <= maxX; ++px) {
      // With minX 5, minY 2 and width 10, pixel (7, 3) goes to byte (1 x 10 + 2) x 4 = 48.
      uint8_t* out = picture.data() + (static_cast<size_t>(py - minY) * width + (px - minX)) * 4;
      const uint8_t* c = colours.GetPixels() + (int64_t{py} * colours.GetWidth() + px) * cbpp;
      out[0] = c[0], out[1] = c[1], out[2] = c[2];
      out[3] = lit.GetPixels()[(int64_t{py} * lit.GetWidth() + px) * 4 + 3];
    }
  if (loop) {
    std::vector<float> polygon;
    polygon.reserve(points.size() * 2);
    for (const QTV_Brush_Point* p : points) {
      // The corners stay untruncated here, unlike the bounds, so the inside test follows the drawn
      // loop more closely.
      polygon.push_back(viewport->NormalizedToScreenX(p->x));
      polygon.push_back(viewport->NormalizedToScreenY(-p->y));
    }
    const int32_t count = static_cast<int32_t>(points.size());
    for (int32_t py = minY; py <= maxY; ++py)
      for (int32_t px = minX; px <= maxX; ++px) {
        uint8_t* out = picture.data() + (static_cast<size_t>(py - minY) * width + (px - minX)) * 4;
        if (out[3] == 0) continue;
        const float at[2] = {static_cast<float>(px), static_cast<float>(py)};
        float distance = 1.0e30f;
        // Only the alpha is cleared, and the colour stays underneath. The distance is an argument
        // the test requires; its value is not used.
        if (!QTV_PointInPolygon(polygon.data(), count, at, distance)) out[3] = 0;
      }
  }
  QTV_Engine* engine = QTV_Engine::GetInstance();
  auto* tiles =
      engine && engine->managers ? dynamic_cast<QTV_BrushTileManager*>(engine->managers->brushTileManager) : nullptr;
  if (!tiles || !tiles->SetBrushImagePixels(picture.data(), width, height, 4)) return false;
  tiles->Invalidate();
  // The spans are pixel steps, one less than width and height: a 31 x 41 region counts as 30 x 40.
  const int32_t passes = QTV_TexturePickerFeatherPasses(maxX - minX, maxY - minY, Feather);
  QTV_FeatherPickedPicture(tiles->GetBrushPicture(), passes);
  // The feather altered the pixels after they were handed over, so the images prepared from them
  // have to follow; with 0 passes nothing changed.
  if (passes != 0) {
    tiles->PrepareBrushImage();
    tiles->MakeCheckerImage();
  }
  QTV_PostEvent(3006);
  QTV_PostEvent(3006);
  return true;
}

void QTV_TextureGrabberBrush::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Tool::OnDraw(viewport, x, y);
  if (phase != 0) return;
  // Identity matrices let the normalised mouse coordinates serve directly as vertices. They are
  // not restored afterwards.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glLineWidth(1.0f);
  glEnable(GL_LINE_STIPPLE);
  const QTV_List<QTV_Brush_Point*>& points = GetStrokePoints();
  // The two stipple patterns are complements: the white pass fills the gaps of the black one, so
  // the line shows on dark and light pictures alike.
  for (int pass = 0; pass < 2; ++pass) {
    glLineStipple(1, pass == 0 ? 0xAAAA : 0x5555);
    const float shade = pass == 0 ? 0.0f : 1.0f;
    glColor3f(shade, shade, shade);
    if (Freehand) {
      // Separate pairs draw n - 1 segments for n points; the closing edge from last to first is
      // not drawn.
      glBegin(GL_LINES);
      const QTV_Brush_Point* previous = nullptr;
      for (const QTV_Brush_Point* p : points) {
        if (previous) {
          glVertex2f(previous->x, previous->y);
          glVertex2f(p->x, p->y);
        }
        previous = p;
      }
      glEnd();
    } else {
      glBegin(GL_LINE_LOOP);
      glVertex2f(pressX, pressY);
      glVertex2f(x, pressY);
      glVertex2f(x, y);
      glVertex2f(pressX, y);
      glEnd();
    }
  }
  glDisable(GL_LINE_STIPPLE);
}

void QTV_RegisterTextureGrabberBrush() {
  QTV_RegisterToolClass("QTV_TextureGrabberBrush", []() -> QTV_Tool* { return new QTV_TextureGrabberBrush(); });
}
