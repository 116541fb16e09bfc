/*
 * Turns a drag or a point path into a filled shape in the one-byte overlay and previews the
 * dragged shapes with OpenGL while the press lasts. The press and current positions go through
 * GetDragCorners or GetEllipseCentreAndEdge, and the fill and the preview both use these, so the
 * outline matches what is painted. Polygons take the stroke points instead. Shapes stay in
 * normalised coordinates until ToPixels scales them, to the overlay size for a fill and to the
 * viewport size for a preview. The brush shape and centre options live in one settings object
 * shared by the whole process.
 */
#include "geometry/QTV_ShapeBrush.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolManager.h"
#include "geometry/QTV_GeometryFills.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "renderer/QTV_ViewportLineClipping.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "texts/QTV_UITextTable.h"
#include "tiles/QTV_BrushTileManager.h"

namespace {

// Null when the engine, its managers or the shape manager is absent, or when the manager is of
// another type, so callers test the result.
QTV_BrushShapeManager* Shapes() {
  QTV_Managers* managers = QTV_Engine::GetInstance() ? QTV_Engine::GetInstance()->managers : nullptr;
  return managers ? dynamic_cast<QTV_BrushShapeManager*>(managers->brushShapeManager) : nullptr;
}

// The brush shape as the fills stretch it, or null when it is off or missing.
const QTV_GreyPicture* BrushShapePicture(QTV_GreyPicture& picture) {
  // Null makes the fills write solid 255 instead of a stretched picture.
  if (!QTV_GetShapeBrushSettings().useBrushShape) return nullptr;
  QTV_BrushShapeManager* shapes = Shapes();
  if (!shapes) return nullptr;
  QTV_ImageMap& image = shapes->BrushShapeImage;
  // The fills read one byte a pixel, so an image with any other pixel size is turned down here and
  // the shape is filled solid.
  if (!image.GetPixels() || image.GetBytesPerPixel() != 1 || image.GetWidth() <= 0 || image.GetHeight() <= 0)
    return nullptr;
  // The picture only borrows the image's pixels, and the returned pointer is the caller's own
  // struct. Both have to outlive the fill that uses them.
  picture.pixels = image.GetPixels();
  picture.width = image.GetWidth();
  picture.height = image.GetHeight();
  return &picture;
}

// With W = 800, x = -1 gives 0, x = 0 gives 400 and x = 1 gives 800, one past the last column.
void ToPixels(const float p[2], int32_t W, int32_t H, float out[2]) {
  out[0] = (p[0] + 1.0f) * 0.5f * static_cast<float>(W);
  out[1] = (p[1] + 1.0f) * 0.5f * static_cast<float>(H);
}

// Text numbers indexed by shapeType, so their order follows the enum. A new type also needs the
// range checks and the count of 3 in OnShapeTypeListEvent raised.
const int32_t kTypeLabels[3] = {416, 419, 906};
const int32_t kTypeDescriptions[3] = {417, 420, 907};

}  // namespace

QTV_ShapeBrushSettings& QTV_GetShapeBrushSettings() {
  // Created on the first call and kept until the process ends. The check boxes hold pointers to
  // its fields, so the object must not move or be rebuilt.
  static QTV_ShapeBrushSettings settings;
  return settings;
}

QTV_CombinedGeometryBrush::QTV_CombinedGeometryBrush() {
  SetName("%s", QTV_UITextTable::GetText(406));
  SetHint("%s", QTV_UITextTable::GetText(407));
  geometricStroke = true;
  iconTexture = QTV_GL_FindTexture("PaintGeometry");
}

// The enabled flags are worked out from shapeType at the moment the rows are added. Creating from
// the centre matters to the two dragged shapes, freehand to the polygon alone.
void QTV_CombinedGeometryBrush::AddToolParameters() {
  QTV_GeometryBrush::AddToolParameters();
  AddChoiceParameter(QTV_UITextTable::GetText(665), QTV_UITextTable::GetText(666), &OnShapeTypeListEvent, true);
  QTV_ShapeBrushSettings& settings = QTV_GetShapeBrushSettings();
  AddCheckBoxParameter(QTV_UITextTable::GetText(1626), QTV_UITextTable::GetText(1627), &settings.useBrushShape);
  if (QTV_Parameter* row = AddCheckBoxParameter(QTV_UITextTable::GetText(1628), QTV_UITextTable::GetText(1629),
                                                &settings.createFromCenter))
    row->enabled = shapeType == kRectangle || shapeType == kEllipse;
  if (QTV_Parameter* row =
          AddCheckBoxParameter(QTV_UITextTable::GetText(1468), QTV_UITextTable::GetText(1470), &freehand))
    row->enabled = shapeType == kPolygon;
}

// A static callback has no brush of its own: it finds the parameter row by the event's object id
// and takes the brush from the row's owner. An id of 0, a row that is gone or an owner of another
// class answers false.
bool QTV_CombinedGeometryBrush::OnShapeTypeListEvent(QTVEvent& event) {
  if (event.objectId == 0) return false;
  auto* row = dynamic_cast<QTV_Parameter*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(event.objectId)));
  auto* brush = row ? dynamic_cast<QTV_CombinedGeometryBrush*>(row->owner) : nullptr;
  if (!brush) return false;
  const int32_t n = event.GetIntValue();
  switch (event.GetID()) {
    case 0:
      // The range check keeps n inside the three-entry tables.
      event.AddStringParameter(n >= 0 && n < 3 ? QTV_UITextTable::GetText(kTypeLabels[n]) : "", 0);
      return true;
    case 1:
      event.AddStringParameter(n >= 0 && n < 3 ? QTV_UITextTable::GetText(kTypeDescriptions[n]) : "", 0);
      return true;
    case 2:
      event.SetIntValue(brush->shapeType);
      return true;
    case 3:
      brush->shapeType = n;
      if (QTV_BrushShapeManager* shapes = Shapes()) shapes->InvalidateOverlay();
      QTV_PostEvent(3005);
      return true;
    case 4:
      event.SetIntValue(3);
      return true;
    default:
      return false;
  }
}

// From the centre, the press is the middle and a is the current point mirrored through it. A press
// at (0.1, 0.2) dragged to (0.3, 0.5) gives a = (-0.1, -0.1) and b = (0.3, 0.5); otherwise a is
// the press itself.
void QTV_CombinedGeometryBrush::GetDragCorners(float a[2], float b[2]) {
  const float x0 = pressX, y0 = pressY, x1 = currentX, y1 = currentY;
  if (QTV_GetShapeBrushSettings().createFromCenter) {
    const float dx = x1 - x0, dy = y1 - y0;
    a[0] = x0 - dx, a[1] = y0 - dy;
    b[0] = x0 + dx, b[1] = y0 + dy;
  } else {
    a[0] = x0, a[1] = y0;
    b[0] = x1, b[1] = y1;
  }
}

// Both modes end with e on the current point; what differs is the centre. A drag from (0, 0) to
// (0.4, 0.2) has radii 0.4 and 0.2 when created from the centre. Otherwise the centre is (0.2,
// 0.1) and the radii are 0.2 and 0.1, which fits the ellipse into the dragged box.
void QTV_CombinedGeometryBrush::GetEllipseCentreAndEdge(float c[2], float e[2]) {
  const float x0 = pressX, y0 = pressY, x1 = currentX, y1 = currentY;
  if (QTV_GetShapeBrushSettings().createFromCenter) {
    c[0] = x0, c[1] = y0;
    e[0] = x1, e[1] = y1;
  } else {
    c[0] = (x0 + x1) * 0.5f, c[1] = (y0 + y1) * 0.5f;
    e[0] = c[0] + (x1 - x0) * 0.5f, e[1] = c[1] + (y1 - y0) * 0.5f;
  }
}

void QTV_CombinedGeometryBrush::GetShapeBounds(float& minX, float& minY, float& maxX, float& maxY, float x,
                                               float y) {
  if (shapeType == kPolygon) {
    GetPathBounds(minX, minY, maxX, maxY, x, y);
    return;
  }
  // The x and y passed in are not used here, and min may exceed max: a drag from x = 0.5 to x =
  // -0.5 gives minX = 0.5 and maxX = -0.5. Callers must not take the values as sorted.
  float a[2], b[2];
  GetDragCorners(a, b);
  // In drag order: the drag's direction decides which way the image faces.
  minX = a[0], minY = b[1], maxX = b[0], maxY = a[1];
}

void QTV_CombinedGeometryBrush::ProcessOverlayGeometric(QTV_Viewport*) {
  int32_t W = 0, H = 0;
  uint8_t* overlay = ClearedOverlay(W, H);
  // affectedRect keeps its former values when there is no overlay.
  if (!overlay) return;
  QTV_GreyPicture storage;
  const QTV_GreyPicture* picture = BrushShapePicture(storage);
  switch (shapeType) {
    case kRectangle: {
      float a[2], b[2];
      GetDragCorners(a, b);
      // The box is centred on corner a and reaches 1.1 times the full side both ways, so it covers
      // b whichever way the drag went. With a at x = 0 and b at x = -0.5 it spans -0.55 to 0.55.
      const float hx = 1.1f * std::fabs(a[0] - b[0]), hy = 1.1f * std::fabs(a[1] - b[1]);
      affectedRect[0] = a[0] - hx, affectedRect[2] = a[0] + hx;
      affectedRect[1] = a[1] - hy, affectedRect[3] = a[1] + hy;
      float pa[2], pb[2];
      ToPixels(a, W, H, pa);
      ToPixels(b, W, H, pb);
      QTV_FillRectangleOverlay(overlay, W, H, pa, pb, picture);
      break;
    }
    case kEllipse: {
      float c[2], e[2];
      GetEllipseCentreAndEdge(c, e);
      // Here the differences are the radii, so the box is the ellipse with a tenth to spare: a
      // radius of 0.5 reaches 0.55 from the centre.
      const float hx = 1.1f * std::fabs(c[0] - e[0]), hy = 1.1f * std::fabs(c[1] - e[1]);
      affectedRect[0] = c[0] - hx, affectedRect[2] = c[0] + hx;
      affectedRect[1] = c[1] - hy, affectedRect[3] = c[1] + hy;
      float pc[2], pe[2];
      ToPixels(c, W, H, pc);
      ToPixels(e, W, H, pe);
      QTV_FillEllipseOverlay(overlay, W, H, pc, pe, picture);
      break;
    }
    case kPolygon: {
      // An inside-out box that the first point turns the right way round. It stays inverted for a
      // stroke without points.
      affectedRect[0] = affectedRect[1] = 1.0f;
      affectedRect[2] = affectedRect[3] = -1.0f;
      std::vector<float> points;
      for (const QTV_Brush_Point* p : GetStrokePoints()) {
        points.push_back(p->x);
        points.push_back(p->y);
        affectedRect[0] = std::min(affectedRect[0], p->x), affectedRect[2] = std::max(affectedRect[2], p->x);
        affectedRect[1] = std::min(affectedRect[1], p->y), affectedRect[3] = std::max(affectedRect[3], p->y);
      }
      // The vector holds x, y pairs, hence half its size as the count. Under three points the fill
      // writes nothing and the overlay stays cleared.
      QTV_FillPolygonOverlay(overlay, W, H, points.data(), static_cast<int32_t>(points.size() / 2), picture);
      break;
    }
    default:
      break;
  }
}

// ---- Previews ----

namespace {

// Orthographic pixel space of the viewport with identity model-view; both saved.
void PushPixelSpace(int32_t width, int32_t height) {
  // One unit becomes one pixel with the origin at the bottom left. Each call needs a matching
  // PopPixelSpace, or the matrix stacks grow with every redraw.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

// Pops both stacks and leaves the model-view matrix selected, as PushPixelSpace does.
void PopPixelSpace() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Callers wrap this in glBegin(GL_POINTS) and glEnd, so nothing that changes other GL state may be
// added here.
void DottedSegment(float ax, float ay, float bx, float by, int32_t width, int32_t height) {
  float a[3] = {ax, ay, 0.0f}, b[3] = {bx, by, 0.0f};
  ClipLineToViewport(a, b, width, height, 255);
}

// The effects that never apply the brush image: the blurs and smudge, the
// neutralising and highlight removal, the edge and relief filters, and erasing.
bool EffectUsesBrushImage(int32_t mode) {
  // A mode not listed counts as using the image, so a new effect that ignores it has to be added
  // to the list.
  switch (mode) {
    case kBlendBlur:
    case kBlendSmudge:
    case kBlendPixelBlur:
    case kBlendNeutralize:
    case kBlendHighlightRemover:
    case kBlendEdgeEnhance:
    case kBlendEmboss:
    case kBlendNormal:
    case kBlendErase:
      return false;
    default:
      return true;
  }
}

// Binds the brush image's texture for a preview drawn at the brush's
// strength, blended over the view; false (nothing changed) without one.
bool BeginBrushImagePreview(float strength) {
  // The failing returns come before any blend or texture state is set, so EndBrushImagePreview is
  // called only after true.
  QTV_BrushTileManager* tiles = QTV_BrushTileManager::GetActive();
  QTV_ImageMap* image = tiles && tiles->IsBrushImageLoaded() ? tiles->GetBrushImage() : nullptr;
  if (!image) return false;
  image->UpdateGLTexture();
  if (!image->GetTextureName()) return false;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, image->GetTextureName());
  glColor4f(1.0f, 1.0f, 1.0f, strength);
  return true;
}

// Texturing has to be off before the dotted outline follows, or its points would be coloured from
// the image. Blending is switched off outright, not put back to an earlier state.
void EndBrushImagePreview() {
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
}

}  // namespace

bool QTV_CombinedGeometryBrush::ShowsBrushImageInPreview() {
  if (IsBrushImageTiled() || !EffectUsesBrushImage(GetEffectiveBlendMode())) return false;
  QTV_BrushTileManager* tiles = QTV_BrushTileManager::GetActive();
  return tiles && tiles->IsBrushImageLoaded();
}

void QTV_CombinedGeometryBrush::OnDraw(QTV_Viewport* viewport, float x, float y) {
  if (!IsActiveViewport(viewport)) return;
  switch (shapeType) {
    case kRectangle:
      DrawRectanglePreview(viewport);
      break;
    case kEllipse:
      DrawEllipsePreview(viewport);
      break;
    case kPolygon: {
      QTV_Tool::OnDraw(viewport, x, y);
      QTV_ToolManager* tools = QTV_ToolManager::GetActive();
      // The path is drawn closed because the polygon fill joins the last point to the first.
      if (tools && tools->HasToolFocus()) DrawStrokePath(viewport, x, y, 0.0f, true, true, 0);
      break;
    }
    default:
      break;
  }
}

void QTV_CombinedGeometryBrush::DrawRectanglePreview(QTV_Viewport* viewport) {
  // The corners come from the press and current positions, so the outline is drawn only while
  // phase is 0.
  if (phase != 0) return;
  QTV_ViewportInfo info;
  if (!QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info) || info.width <= 0 || info.height <= 0)
    return;
  float a[2], b[2], pa[2], pb[2];
  GetDragCorners(a, b);
  // The brush image stretched over the rectangle as the fill will fit it, in
  // the normalised coordinates the views draw the tools in.
  if (ShowsBrushImageInPreview() && BeginBrushImagePreview(GetStrength())) {
    // These vertices are normalised, so the quad has to come before PushPixelSpace. Texture
    // coordinate (0, 1) sits on corner a and (1, 0) on corner b, so reversing the drag mirrors the
    // image.
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(a[0], a[1]);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(b[0], a[1]);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(b[0], b[1]);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(a[0], b[1]);
    glEnd();
    EndBrushImagePreview();
  }
  ToPixels(a, info.width, info.height, pa);
  ToPixels(b, info.width, info.height, pb);
  PushPixelSpace(info.width, info.height);
  glBegin(GL_POINTS);
  // The four sides run around the rectangle, taking the missing two corners from pa and pb.
  DottedSegment(pa[0], pa[1], pb[0], pa[1], info.width, info.height);
  DottedSegment(pb[0], pa[1], pb[0], pb[1], info.width, info.height);
  DottedSegment(pb[0], pb[1], pa[0], pb[1], info.width, info.height);
  DottedSegment(pa[0], pb[1], pa[0], pa[1], info.width, info.height);
  glEnd();
  PopPixelSpace();
}

void QTV_CombinedGeometryBrush::DrawEllipsePreview(QTV_Viewport* viewport) {
  if (phase != 0) return;
  QTV_ViewportInfo info;
  if (!QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info) || info.width <= 0 || info.height <= 0)
    return;
  float c[2], e[2], pc[2], pe[2];
  GetEllipseCentreAndEdge(c, e);
  ToPixels(c, info.width, info.height, pc);
  ToPixels(e, info.width, info.height, pe);
  const float rx = std::fabs(pc[0] - pe[0]), ry = std::fabs(pc[1] - pe[1]);
  // Matches the fill, which also draws nothing for a radius below one pixel.
  if (rx * rx < 1.0f || ry * ry < 1.0f) return;
  constexpr double kPi = 3.1415926535898;
  // Unlike the rectangle, the image here is built from pixel radii, so pixel space is set up
  // before it.
  PushPixelSpace(info.width, info.height);
  // The brush image cut by the ellipse: a fan of 5-degree steps around the centre.
  if (ShowsBrushImageInPreview() && BeginBrushImagePreview(GetStrength())) {
    glBegin(GL_TRIANGLES);
    for (int32_t degrees = 0; degrees < 360; degrees += 5) {
      // The first step runs from -5 to 0 degrees and the last ends at 355, so the 72 steps close
      // the ellipse without a special case.
      const double t0 = (degrees - 5) * kPi / 180.0, t1 = degrees * kPi / 180.0;
      const float c0 = static_cast<float>(std::cos(t0)), s0 = static_cast<float>(std::sin(t0));
      const float c1 = static_cast<float>(std::cos(t1)), s1 = static_cast<float>(std::sin(t1));
      glTexCoord2f(0.5f, 0.5f);
      glVertex2f(pc[0], pc[1]);
      // The unit circle is mapped into the texture square: angle 0 reads (1, 0.5) and 90 degrees
      // reads (0.5, 1). The image's corners fall outside the ellipse and are not shown.
      glTexCoord2f((c0 + 1.0f) * 0.5f, (s0 + 1.0f) * 0.5f);
      glVertex2f(pc[0] + rx * c0, pc[1] + ry * s0);
      glTexCoord2f((c1 + 1.0f) * 0.5f, (s1 + 1.0f) * 0.5f);
      glVertex2f(pc[0] + rx * c1, pc[1] + ry * s1);
    }
    glEnd();
    EndBrushImagePreview();
  }
  glBegin(GL_POINTS);
  for (int32_t degrees = 0; degrees < 360; degrees += 5) {
    const double t0 = (degrees - 5) * kPi / 180.0, t1 = degrees * kPi / 180.0;
    // Each step is a straight chord. At a radius of 500 pixels it strays from the true curve by
    // about half a pixel.
    DottedSegment(pc[0] + rx * static_cast<float>(std::cos(t0)), pc[1] + ry * static_cast<float>(std::sin(t0)),
                  pc[0] + rx * static_cast<float>(std::cos(t1)), pc[1] + ry * static_cast<float>(std::sin(t1)),
                  info.width, info.height);
  }
  glEnd();
  PopPixelSpace();
}
