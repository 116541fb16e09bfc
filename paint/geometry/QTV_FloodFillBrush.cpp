/*
 * Marks in the stroke overlay the connected patch of similar colour around the cursor, then
 * reports that patch's box so the brush image can be stretched over it. ProcessOverlayGeometric
 * turns the cursor into an overlay pixel, checks the rendered view against the overlay and passes
 * its depth and colours to QTV_FloodFillOverlay. GetShapeBounds reads the same overlay, which
 * belongs to the brush shape manager, so its result depends on the fill having run first.
 */
#include "geometry/QTV_FloodFillBrush.h"

#include <algorithm>

#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolCatalogue.h"
#include "geometry/QTV_GeometryFills.h"
#include "geometry/QTV_LineBrush.h"
#include "geometry/QTV_ShapeBrush.h"
#include "graphics/QTV_GL_Textures.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "platform/QTV_OS.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"

namespace {

QTV_BrushShapeManager* Shapes() {
  QTV_Managers* managers = QTV_Engine::GetInstance() ? QTV_Engine::GetInstance()->managers : nullptr;
  return managers ? dynamic_cast<QTV_BrushShapeManager*>(managers->brushShapeManager) : nullptr;
}

}  // namespace

QTV_FloodFillBrush::QTV_FloodFillBrush() {
  SetName("%s", QTV_UITextTable::GetText(1000));
  SetHint("%s", QTV_UITextTable::GetText(1001));
  ClickedPointsMode = 0;
  geometricStroke = true;
  iconTexture = QTV_GL_FindTexture("PaintFloodFill");
  // Screen mirroring applies again: the canvas repeats the fill mirrored.
  SetFlag(kScreenMirroring, true);
}

void QTV_FloodFillBrush::AddToolParameters() {
  QTV_GeometryBrush::AddToolParameters();
  // The row comes from the base call above and is found by the address of the field it edits.
  RemoveParameterByValue(&thickness);
  RemoveParameterByCallback(&QTV_TouchupBrush::OnBlendModeListEvent);
  AddSliderParameter(QTV_UITextTable::GetText(931), QTV_UITextTable::GetText(932), &tolerance, 0.0f, 1.0f);
}

// Calls QTV_Tool's version directly, so no drawing of the classes in between takes place.
void QTV_FloodFillBrush::OnDraw(QTV_Viewport* viewport, float x, float y) { QTV_Tool::OnDraw(viewport, x, y); }

bool QTV_FloodFillBrush::IsActiveViewport(QTV_Viewport* viewport) { return QTV_Tool::IsActiveViewport(viewport); }

void QTV_FloodFillBrush::ProcessOverlayGeometric(QTV_Viewport* viewport) {
  int32_t W = 0, H = 0;
  uint8_t* overlay = ClearedOverlay(W, H);
  if (!overlay || !viewport) return;
  const int32_t vw = viewport->ScreenWidth, vh = viewport->ScreenHeight;
  const int32_t sx = static_cast<int32_t>(viewport->NormalizedToScreenX(currentX));
  // The row is flipped to match the overlay: with a height of 600, screen row 0 becomes 599 and
  // 599 becomes 0.
  const int32_t sy = static_cast<int32_t>(static_cast<float>(vh - 1) - viewport->NormalizedToScreenY(currentY));
  (void)vw;
  if (sx < 0 || sx >= W || sy < 0 || sy >= H) return;

  // The rendered view is addressed with the overlay's pixel coordinates, so
  // its colours and depth must have the overlay's size.
  QTV_ViewportRenderData* data = viewport->r4s;
  const int32_t L = data ? data->RenderedPixels.GetWidth() : 0;
  const int32_t rows = data ? data->RenderedPixels.GetHeight() : 0;
  QTV_ImageMap* unlit = data ? &data->UnlitRenderedPixels : nullptr;
  const QTV_DepthBuffer* depth = data ? &data->DepthBuffer : nullptr;
  // The data pointer is tested first because unlit and depth are null without it. The fill reads
  // three colour bytes and one float per pixel at the overlay's own index, so another size or
  // format would give wrong pixels or run past the buffers.
  const bool sized = data && L == W && rows == H && unlit->GetWidth() == W && unlit->GetHeight() == H &&
                     unlit->GetBytesPerPixel() == 3 && unlit->GetPixels() && depth->type == QTV_DEPTH_FLOAT &&
                     depth->width == W && depth->height == H && depth->samples;
  if (!sized) {
    QTV_OS::PrintWarningNoRepeat("Flood Fill: the rendered view (%d x %d) does not match the stroke overlay (%d x %d)",
                                 L, rows, W, H);
    return;
  }
  affectedRect[0] = affectedRect[1] = -1.0f;
  affectedRect[2] = affectedRect[3] = 1.0f;
  // The slider's 0 to 1 becomes a largest difference per colour channel: 0.05 gives 12.75, cut to
  // 12, and 0 accepts just the seed's exact colour.
  const int32_t limit = static_cast<int32_t>(tolerance * 255.0f);
  if (QTV_FloodFillOverlay(overlay, W, H, static_cast<const float*>(depth->samples), unlit->GetPixels(), sx, sy,
                           limit) < 0) {
    QTV_OS::PrintWarningNoRepeat("Flood Fill: not enough memory for a region of %d x %d pixels", W, H);
    // The fill marks the seed pixel before it can fail, so the overlay is cleared again to leave
    // nothing marked.
    std::fill(overlay, overlay + static_cast<size_t>(W) * H, uint8_t{0});
    return;
  }
  if (QTV_BrushShapeManager* shapes = Shapes()) {
    shapes->DilateOverlay(1);
    shapes->MirrorOverlay();
  }
}

void QTV_FloodFillBrush::GetShapeBounds(float& minX, float& minY, float& maxX, float& maxY, float, float) {
  minX = minY = maxX = maxY = 0.0f;
  QTV_BrushShapeManager* shapes = Shapes();
  if (!shapes) return;
  QTV_ImageMap& overlay = shapes->StrokeOverlay;
  const uint8_t* p = overlay.GetPixels();
  const int32_t W = overlay.GetWidth(), H = overlay.GetHeight();
  if (!p || W <= 0 || H <= 0 || overlay.GetBytesPerPixel() != 1) return;
  // Starts as an inverted box: the first marked pixel sets all four sides, and x1 still at -1
  // means that none was found.
  int32_t x0 = W, y0 = H, x1 = -1, y1 = -1;
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (p[static_cast<int64_t>(y) * W + x]) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  if (x1 < 0) return;
  // Turns pixel indexes into the -1 to 1 range: with W = 800, column 200 gives -0.5 and column 600
  // gives 0.5.
  minX = static_cast<float>(x0) / static_cast<float>(W) * 2.0f - 1.0f;
  maxX = static_cast<float>(x1) / static_cast<float>(W) * 2.0f - 1.0f;
  minY = static_cast<float>(y0) / static_cast<float>(H) * 2.0f - 1.0f;
  maxY = static_cast<float>(y1) / static_cast<float>(H) * 2.0f - 1.0f;
}

void QTV_RegisterGeometryBrushes() {
  QTV_RegisterToolClass("QTV_CombinedGeometryBrush", []() -> QTV_Tool* { return new QTV_CombinedGeometryBrush(); });
  QTV_RegisterToolClass("QTV_ConnectedLineBrush", []() -> QTV_Tool* { return new QTV_ConnectedLineBrush(); });
  QTV_RegisterToolClass("QTV_FloodFillBrush", []() -> QTV_Tool* { return new QTV_FloodFillBrush(); });
}
