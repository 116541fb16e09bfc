/*
 * Neutral bodies for the touch-up operations: creation answers null, so callers must test the
 * result before use; destroying, aborting and resetting do nothing.
 */
#include "managers/QTV_RenderManagerInterface.h"

void QTV_RenderManagerInterface::ResetToDefaults() {}
QTV_Renderer4* QTV_RenderManagerInterface::CreateTouchupRenderer() { return nullptr; }
QTV_ViewportRenderData* QTV_RenderManagerInterface::CreateTouchupRenderData() { return nullptr; }
void QTV_RenderManagerInterface::DestroyTouchupRenderer(QTV_Renderer4*) {}
void QTV_RenderManagerInterface::DestroyTouchupRenderData(QTV_ViewportRenderData*) {}
void QTV_RenderManagerInterface::AbortRender(QTV_Renderer4*) {}
