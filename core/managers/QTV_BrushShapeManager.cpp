/*
 * Gives the base manager its neutral answers: the overlay counts as valid, there are no outline
 * points, and a caller's preview stays untouched.
 */
#include "managers/QTV_BrushShapeManager.h"

void QTV_BrushShapeManager::InvalidateBrushOverlay() {}
bool QTV_BrushShapeManager::ValidateBrushOverlay() { return true; }
void QTV_BrushShapeManager::SetupOverlayAndBrushShape(QTV_Viewport*, QTV_Tool*) {}

const int32_t* QTV_BrushShapeManager::GetOutlinePoints(int32_t& pairCount) {
  pairCount = 0;
  return nullptr;
}

bool QTV_BrushShapeManager::GetCursorPreview(QTV_CursorPreview&) { return false; }
