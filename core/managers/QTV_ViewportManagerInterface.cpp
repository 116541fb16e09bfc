/*
 * Gives the bodies a derived manager inherits for the operations it does not override. They touch
 * neither their arguments nor any member, so null pointers are accepted and output parameters keep
 * what the caller put there.
 */
#include "managers/QTV_ViewportManagerInterface.h"

void QTV_ViewportManagerInterface::OnIdle() {}
void QTV_ViewportManagerInterface::ResetToDefaults() {}

bool QTV_ViewportManagerInterface::GetViewportInfo(const QTV_Viewport*, QTV_ViewportInfo&) { return false; }
bool QTV_ViewportManagerInterface::GetViewportFrame(QTV_Viewport*, QTV_ViewportFrame&) { return false; }
void QTV_ViewportManagerInterface::SetViewportsHoldStill(bool) {}
QTV_Viewport* QTV_ViewportManagerInterface::GetPressedViewport() { return nullptr; }
QTV_Viewport* QTV_ViewportManagerInterface::GetHoveredViewport() { return nullptr; }
QTV_Viewport* QTV_ViewportManagerInterface::GetCurrentViewport() { return nullptr; }
void QTV_ViewportManagerInterface::RedrawShownViewports() {}
// ---- Objects and their meshes ----
void QTV_ViewportManagerInterface::OnAllViewportsChanged() {}
void QTV_ViewportManagerInterface::InvalidateAllViewports(int32_t) {}
// Stays 0 even after SetSpecialDisplayMode(3), since that call stores nothing.
int32_t QTV_ViewportManagerInterface::GetEffectiveSpecialDisplayMode() { return 0; }
void QTV_ViewportManagerInterface::SetSpecialDisplayMode(int32_t) {}
// Unlike the longer overload, which sets the mesh to null and the polygon to -1, this one leaves
// both outputs unwritten.
bool QTV_ViewportManagerInterface::PickSurfacePoint(QTV_Viewport*, float, float, QTV_Mesh**, int32_t*) { return false; }
const char* QTV_ViewportManagerInterface::GetViewportChannelName(QTV_Viewport*) { return nullptr; }
// -1 and not 0, so that no viewport mode is mistaken for a mode numbered from 0.
int32_t QTV_ViewportManagerInterface::GetViewportDisplayMode(QTV_Viewport*) { return -1; }
// `rect` is filled only alongside a non-null viewport, so here it stays as passed.
QTV_Viewport* QTV_ViewportManagerInterface::GetShownViewport(int32_t, int32_t*) { return nullptr; }
bool QTV_ViewportManagerInterface::ScreenToNormalized(QTV_Viewport*, int32_t, int32_t, float*, float*) { return false; }
bool QTV_ViewportManagerInterface::GetReferencePlacement(QTV_Viewport*, int32_t, int32_t, float*, float*, float*) {
  return false;
}
