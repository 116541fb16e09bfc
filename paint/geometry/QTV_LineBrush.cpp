/*
 * Previews a thick line and fills it into the overlay, both from the stroke points, thickness and
 * closePath of the brush. OnDraw asks GetRubberBandEnd for the moving end and draws the path out
 * to it. ProcessOverlayGeometric leaves the moving end out: it turns the stroke points into quads,
 * records their extent in affectedRect and rasterizes two triangles for each quad.
 */
#include "geometry/QTV_LineBrush.h"

#include <algorithm>

#include "framework/QTV_ToolManager.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "rasterizer/QTV_RasterizerTemplateC.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_ViewportManager.h"

QTV_ConnectedLineBrush::QTV_ConnectedLineBrush() {
  SetName("%s", QTV_UITextTable::GetText(414));
  SetHint("%s", QTV_UITextTable::GetText(415));
  ClickedPointsMode = 1;
  geometricStroke = true;
  iconTexture = QTV_GL_FindTexture("PaintLine");
}

void QTV_ConnectedLineBrush::AddToolParameters() {
  QTV_GeometryBrush::AddToolParameters();
  AddCheckBoxParameter(QTV_UITextTable::GetText(1471), QTV_UITextTable::GetText(1472), &closePath);
  AddCheckBoxParameter(QTV_UITextTable::GetText(1468), QTV_UITextTable::GetText(1470), &freehand);
}

void QTV_ConnectedLineBrush::GetShapeBounds(float& minX, float& minY, float& maxX, float& maxY, float x, float y) {
  GetPathBounds(minX, minY, maxX, maxY, x, y);
  minX -= thickness, minY -= thickness;
  maxX += thickness, maxY += thickness;
}

bool QTV_ConnectedLineBrush::GetRubberBandEnd(QTV_Viewport*, float end[2]) {
  // The canvas records the mouse relative to the viewport under it, and the
  // viewport manager converts it with that viewport's own size: the origin is
  // already gone and is not taken off again.
  auto* viewports = dynamic_cast<QTV_ViewportManager*>(&QTV_ViewportManagerInterface::Get());
  if (!viewports) return false;
  end[0] = viewports->mouseX;
  end[1] = viewports->mouseY;
  const QTV_List<QTV_Brush_Point*>& points = GetStrokePoints();
  // A direction that is switched off keeps the last point's coordinate. With the last point at
  // (0.2, 0.3), the mouse at (0.5, 0.7) and horizontal off, the end becomes (0.2, 0.7).
  if (!points.empty() && points.back() && UsesDirectionLocks()) {
    if (!IsHorizontalOn()) end[0] = points.back()->x;
    if (!IsVerticalOn()) end[1] = points.back()->y;
  }
  return true;
}

void QTV_ConnectedLineBrush::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Tool::OnDraw(viewport, x, y);
  if (!IsActiveViewport(viewport)) return;
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  if (!tools || !tools->HasToolFocus()) return;
  // GetRubberBandEnd leaves end untouched when it answers false, so the position passed in stands.
  float end[2] = {x, y};
  GetRubberBandEnd(viewport, end);
  DrawStrokePath(viewport, end[0], end[1], thickness, closePath, true, 0);
}

void QTV_ConnectedLineBrush::ProcessOverlayGeometric(QTV_Viewport* viewport) {
  int32_t W = 0, H = 0;
  uint8_t* overlay = ClearedOverlay(W, H);
  if (!overlay) return;
  QTV_ViewportInfo info;
  // Without a usable aspect from the viewport, the overlay's own height over width serves.
  const float aspect = QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info) && info.aspect > 0.0f
                           ? info.aspect
                           : static_cast<float>(H) / static_cast<float>(W);
  QTV_List<QTV_BrushQuad*> quads;
  BuildSegmentQuads(quads, closePath, thickness * 0.5f, aspect);
  // The box starts inside out, so the first corner sets both sides. With no quads it stays
  // inverted.
  affectedRect[0] = affectedRect[1] = 1.0f;
  affectedRect[2] = affectedRect[3] = -1.0f;
  for (const QTV_BrushQuad* q : quads) {
    const float* corners[4] = {q->c0, q->c1, q->c2, q->c3};
    float p[4][3];
    for (int i = 0; i < 4; ++i) {
      affectedRect[0] = std::min(affectedRect[0], corners[i][0]);
      affectedRect[1] = std::min(affectedRect[1], corners[i][1]);
      affectedRect[2] = std::max(affectedRect[2], corners[i][0]);
      affectedRect[3] = std::max(affectedRect[3], corners[i][1]);
      p[i][0] = (corners[i][0] + 1.0f) * 0.5f * static_cast<float>(W);
      p[i][1] = (corners[i][1] + 1.0f) * 0.5f * static_cast<float>(H);
      p[i][2] = 0.0f;
    }
    // The two triangles share the diagonal from corner 0 to corner 2, which covers the quad as
    // long as its corners run around the outline.
    QTV_RasterizeGreyTriangle(p[0], p[1], p[2], W, W, H, overlay, 1);
    QTV_RasterizeGreyTriangle(p[0], p[2], p[3], W, W, H, overlay, 1);
  }
  // BuildSegmentQuads hands the quads over, so they are deleted here once rasterized.
  for (QTV_BrushQuad* q : quads) delete q;
  quads.clear();
}
