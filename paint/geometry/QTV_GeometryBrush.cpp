/*
 * Supplies what the geometry brushes share on top of the touch-up stroke: parameter rows, shape
 * bounds, access to the overlay and the stretching of one brush image over the shape. With tiling
 * off, OnMouse arms the fit at the left press, FinalizePainting arms it again just before the base
 * class completes the stroke, and ApplyPaint builds the mapping from GetShapeBounds before a mesh
 * is painted. The fitArmed flag carries the press's decision to the end of the stroke.
 */
#include "geometry/QTV_GeometryBrush.h"

#include <algorithm>
#include <cstring>

#include "engine/QTV_Engine.h"
#include "framework/QTV_Parameter.h"
#include "managers/QTV_Managers.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "texts/QTV_UITextTable.h"
#include "tiles/QTV_BrushTileManager.h"

namespace {

QTV_BrushTileManager* Tiles() { return QTV_BrushTileManager::GetActive(); }

QTV_BrushShapeManager* Shapes() {
  QTV_Managers* managers = QTV_Engine::GetInstance() ? QTV_Engine::GetInstance()->managers : nullptr;
  return managers ? dynamic_cast<QTV_BrushShapeManager*>(managers->brushShapeManager) : nullptr;
}

}  // namespace

QTV_GeometryBrush::QTV_GeometryBrush() {
  // Screen mirroring does not repeat a shape, and Shift does not lock its drag.
  SetFlag(kScreenMirroring, false);
  thickness = 0.1f;
}

void QTV_GeometryBrush::AddToolParameters() {
  QTV_TouchupBrush::AddToolParameters();
  QTV_Parameter* row = AddSliderParameter(QTV_UITextTable::GetText(421), QTV_UITextTable::GetText(422), &thickness,
                                          0.0f, 1.0f);
  // The tool's first own row.
  QTV_List<QTV_Parameter*>& rows = GetParameters();
  auto it = std::find(rows.begin(), rows.end(), row);
  if (it != rows.end()) {
    rows.erase(it);
    // Clamped against the list without the row: with 5 rows left, an index of 9 becomes 5, which
    // appends.
    const int32_t at = std::clamp(rowInsertionIndex, 0, static_cast<int32_t>(rows.size()));
    rows.insert(rows.begin() + at, row);
  }
  RemoveParameterByCallback(&QTV_TouchupBrush::OnBlendModeListEvent);
  RemoveParameterByValue(DensityValue());
  RemoveParameterByValue(SpacingValue());
  RemoveParameterByValue(SizeValue());
  RemoveParameterByValue(AngleValue());
}

// Matches on the address of the edited variable, not on its contents, and removes the first such
// row. A null address is refused, as it would match a row that is bound to no variable.
void QTV_GeometryBrush::RemoveParameterByValue(const void* value) {
  if (!value) return;
  QTV_List<QTV_Parameter*>& rows = GetParameters();
  for (auto it = rows.begin(); it != rows.end(); ++it) {
    if (*it && (*it)->value == value) {
      QTV_Parameter* row = *it;
      rows.erase(it);
      delete row;
      return;
    }
  }
}

void QTV_GeometryBrush::OnViewportChanged(QTV_Viewport* oldViewport, QTV_Viewport* newViewport) {
  if (oldViewport == newViewport) return;
  // The list holds owning pointers, so the points are deleted before it is cleared.
  for (QTV_Brush_Point* point : GetStrokePoints()) delete point;
  GetStrokePoints().clear();
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  if (tools && tools->IsStrokeInProgress()) tools->SetStrokeInProgress(false);
}

bool QTV_GeometryBrush::OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) {
  // A press that the touch-up brush refuses must not arm the fit.
  if (!QTV_TouchupBrush::OnMouse(viewport, button, phase, x, y)) return false;
  if (!IsBrushImageTiled() && button == 0 && phase == 0) {
    if (QTV_BrushTileManager* tiles = Tiles()) tiles->ArmBrushImageFit(true);
    fitArmed = true;
  }
  return true;
}

QTV_String QTV_GeometryBrush::GetCursorName() { return QTV_String("DEFAULT_ARROW"); }

bool QTV_GeometryBrush::IsActiveViewport(QTV_Viewport* viewport) {
  return viewport && viewport == QTV_ViewportManagerInterface::Get().GetCurrentViewport();
}

bool QTV_GeometryBrush::IsBrushImageTiled() {
  QTV_BrushTileManager* tiles = Tiles();
  return tiles && tiles->TileBrushTexture;
}

bool QTV_GeometryBrush::NeedsRedrawOnMouseMove() {
  // With ClickedPointsMode 1, redraws go on for as long as the stroke has points; otherwise the
  // stored button and phase must be those of a left press.
  if (ClickedPointsMode == 1) return !GetStrokePoints().empty();
  return button == 0 && phase == 0;
}

// Taking min and max lets the drag run in any direction: a press at (0.5, -0.2) and a cursor at
// (-0.1, 0.3) give x from -0.1 to 0.5 and y from -0.2 to 0.3.
void QTV_GeometryBrush::GetShapeBounds(float& minX, float& minY, float& maxX, float& maxY, float x, float y) {
  minX = std::min(pressX, x);
  maxX = std::max(pressX, x);
  minY = std::min(pressY, y);
  maxY = std::max(pressY, y);
}

void QTV_GeometryBrush::GetPathBounds(float& minX, float& minY, float& maxX, float& maxY, float x, float y) {
  minX = std::min(pressX, x), maxX = std::max(pressX, x);
  minY = std::min(pressY, y), maxY = std::max(pressY, y);
  for (const QTV_Brush_Point* p : GetStrokePoints()) {
    minX = std::min(minX, p->x), maxX = std::max(maxX, p->x);
    minY = std::min(minY, p->y), maxY = std::max(maxY, p->y);
  }
}

uint8_t* QTV_GeometryBrush::ClearedOverlay(int32_t& width, int32_t& height) {
  width = height = 0;
  QTV_BrushShapeManager* shapes = Shapes();
  if (!shapes) return nullptr;
  QTV_ImageMap& overlay = shapes->StrokeOverlay;
  uint8_t* pixels = overlay.GetPixels();
  // The overlay must have one byte per pixel, since the clearing below counts pixels as bytes. On
  // failure both sizes stay 0.
  if (!pixels || overlay.GetBytesPerPixel() != 1 || overlay.GetWidth() <= 0 || overlay.GetHeight() <= 0) return nullptr;
  width = overlay.GetWidth();
  height = overlay.GetHeight();
  std::memset(pixels, 0, static_cast<size_t>(width) * static_cast<size_t>(height));
  return pixels;
}

void QTV_GeometryBrush::FinalizePainting(QTV_Viewport* viewport) {
  // The stroke's completion sets the tiling up for the viewport again, which
  // ends any direct mapping; the fit armed at this stroke's press stays.
  if (fitArmed && !IsBrushImageTiled())
    if (QTV_BrushTileManager* tiles = Tiles()) tiles->ArmBrushImageFit(true);
  // Cleared here so that the next stroke arms the fit again only after a press of its own.
  fitArmed = false;
  QTV_TouchupBrush::FinalizePainting(viewport);
}

void QTV_GeometryBrush::ApplyPaint(QTV_Mesh* mesh, QTV_Viewport* viewport) {
  QTV_BrushTileManager* tiles = Tiles();
  if (tiles && !IsBrushImageTiled() && tiles->IsBrushImageFittedToShape()) {
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    // This call is virtual: the flood fill answers with the box of its marked pixels, the base
    // version with the box from press to cursor.
    GetShapeBounds(minX, minY, maxX, maxY, currentX, currentY);
    // Bounds without extent fit nothing; the image then maps as unfitted.
    tiles->FitBrushImageToShape(viewport, minX, minY, maxX, maxY);
  }
  QTV_TouchupBrush::ApplyPaint(mesh, viewport);
}
