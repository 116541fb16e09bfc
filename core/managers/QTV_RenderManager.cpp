/*
 * Both create operations answer null, and the reset, destroy and abort operations have empty
 * bodies that ignore their arguments.
 */
#include "managers/QTV_RenderManager.h"

void QTV_RenderManager::ResetToDefaults() {}
QTV_Renderer4* QTV_RenderManager::CreateTouchupRenderer() { return nullptr; }
QTV_ViewportRenderData* QTV_RenderManager::CreateTouchupRenderData() { return nullptr; }
void QTV_RenderManager::DestroyTouchupRenderer(QTV_Renderer4*) {}
void QTV_RenderManager::DestroyTouchupRenderData(QTV_ViewportRenderData*) {}
void QTV_RenderManager::AbortRender(QTV_Renderer4*) {}
