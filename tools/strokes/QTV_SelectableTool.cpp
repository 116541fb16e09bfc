/*
 * Forwards vertex weights to the shared selection function and keeps a screen box whose inverted
 * bounds stand for empty.
 */
#include "strokes/QTV_SelectableTool.h"

#include <algorithm>

#include "selections/QTV_SelectionVertexFunctions.h"

void QTV_SelectableTool::SetVertexWeight(QTV_Mesh* mesh, int32_t vertex, float weight) {
  QTV_SetVertexSelectionAndPolygons(mesh, vertex, weight, GetSelectionMode() == kSubtract);
}

void QTV_SelectableTool::ResetBox() {
  BoxMinX = BoxMinY = 1.0f;
  BoxMaxX = BoxMaxY = -1.0f;
}

void QTV_SelectableTool::GrowBox(float x, float y) {
  // A first point outside -1 to 1 needs this case: min and max alone would turn x = 1.5 into the
  // range 1 to 1.5.
  if (BoxMinX > BoxMaxX || BoxMinY > BoxMaxY) {
    BoxMinX = BoxMaxX = x;
    BoxMinY = BoxMaxY = y;
    return;
  }
  BoxMinX = std::min(BoxMinX, x);
  BoxMaxX = std::max(BoxMaxX, x);
  BoxMinY = std::min(BoxMinY, y);
  BoxMaxY = std::max(BoxMaxY, y);
}
