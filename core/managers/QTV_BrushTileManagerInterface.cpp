/*
 * Neutral bodies for a subclass to override; none stores its argument, so calls may come in any
 * order.
 */
#include "managers/QTV_BrushTileManagerInterface.h"

void QTV_BrushTileManagerInterface::ResetToDefaults() {}
bool QTV_BrushTileManagerInterface::IsBrushImageLoaded() { return false; }
void QTV_BrushTileManagerInterface::SetBrushTiling(bool) {}
void QTV_BrushTileManagerInterface::PrepareBrushImage() {}
void QTV_BrushTileManagerInterface::SetupForViewport(QTV_Viewport*) {}
