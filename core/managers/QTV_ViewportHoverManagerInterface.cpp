/*
 * Answers every hover query with "nothing found" and has no thread to stop.
 */
#include "managers/QTV_ViewportHoverManagerInterface.h"

void QTV_ViewportHoverManagerInterface::StopBackgroundWork() {}
bool QTV_ViewportHoverManagerInterface::IsViewDependent() { return true; }

bool QTV_ViewportHoverManagerInterface::GetHoverResult(int32_t& objectId, int32_t& polygon, int32_t& x, int32_t& y,
                                                       QTV_Viewport*& viewport) {
  // All five outputs are set even on failure, so no stale values remain with the caller.
  objectId = 0;
  polygon = -1;
  x = -1;
  y = -1;
  viewport = nullptr;
  return false;
}
