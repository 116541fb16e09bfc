/*
 * Gives neutral bodies that keep no state: overlay requests are ignored, validation succeeds at
 * once and the queries answer empty.
 */
#include "managers/QTV_BrushShapeManagerInterface.h"

void QTV_BrushShapeManagerInterface::InvalidateBrushOverlay() {}
bool QTV_BrushShapeManagerInterface::ValidateBrushOverlay() { return true; }
void QTV_BrushShapeManagerInterface::SetupOverlayAndBrushShape(QTV_Viewport*, QTV_Tool*) {}

const int32_t* QTV_BrushShapeManagerInterface::GetOutlinePoints(int32_t& pairCount) {
  // Zeroed so that a caller looping over the pairs never touches the null pointer.
  pairCount = 0;
  return nullptr;
}

bool QTV_BrushShapeManagerInterface::GetCursorPreview(QTV_CursorPreview&) { return false; }
