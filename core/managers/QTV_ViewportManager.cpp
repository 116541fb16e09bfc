#include "managers/QTV_ViewportManager.h"

void QTV_ViewportManager::OnIdle() {}
void QTV_ViewportManager::ResetToDefaults() {}

bool QTV_ViewportManager::GetViewportInfo(const QTV_Viewport*, QTV_ViewportInfo&) { return false; }
bool QTV_ViewportManager::GetViewportFrame(QTV_Viewport*, QTV_ViewportFrame&) { return false; }
void QTV_ViewportManager::SetViewportsHoldStill(bool) {}
QTV_Viewport* QTV_ViewportManager::GetPressedViewport() { return nullptr; }
QTV_Viewport* QTV_ViewportManager::GetHoveredViewport() { return nullptr; }
QTV_Viewport* QTV_ViewportManager::GetCurrentViewport() { return nullptr; }
void QTV_ViewportManager::RedrawShownViewports() {}
