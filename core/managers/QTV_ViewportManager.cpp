/*
 * Answers viewport calls with fixed results: commands return at once, and queries give false, null
 * or 0 without looking at their arguments. No state is kept, so calls may come in any order and
 * none affects a later one.
 */
#include "managers/QTV_ViewportManager.h"

void QTV_ViewportManager::OnIdle() {}
void QTV_ViewportManager::ResetToDefaults() {}

// The frame or info passed in keeps its earlier contents, so a caller tests the result before
// reading it.
bool QTV_ViewportManager::GetViewportInfo(const QTV_Viewport*, QTV_ViewportInfo&) { return false; }
bool QTV_ViewportManager::GetViewportFrame(QTV_Viewport*, QTV_ViewportFrame&) { return false; }
void QTV_ViewportManager::SetViewportsHoldStill(bool) {}
QTV_Viewport* QTV_ViewportManager::GetPressedViewport() { return nullptr; }
QTV_Viewport* QTV_ViewportManager::GetHoveredViewport() { return nullptr; }
QTV_Viewport* QTV_ViewportManager::GetCurrentViewport() { return nullptr; }
void QTV_ViewportManager::RedrawShownViewports() {}
// ---- Objects and their meshes ----
void QTV_ViewportManager::OnAllViewportsChanged() {}
void QTV_ViewportManager::InvalidateAllViewports(int32_t) {}
int32_t QTV_ViewportManager::GetEffectiveSpecialDisplayMode() { return 0; }
void QTV_ViewportManager::SetSpecialDisplayMode(int32_t) {}
// On this false, `*mesh` and `*polygon` are not written; a caller that reads them anyway must set
// them beforehand.
bool QTV_ViewportManager::PickSurfacePoint(QTV_Viewport*, float, float, QTV_Mesh**, int32_t*) { return false; }
const char* QTV_ViewportManager::GetViewportChannelName(QTV_Viewport*) { return nullptr; }
QTV_Viewport* QTV_ViewportManager::GetShownViewport(int32_t, int32_t*) { return nullptr; }
bool QTV_ViewportManager::ScreenToNormalized(QTV_Viewport*, int32_t, int32_t, float*, float*) { return false; }
bool QTV_ViewportManager::GetReferencePlacement(QTV_Viewport*, int32_t, int32_t, float*, float*, float*) {
  return false;
}
