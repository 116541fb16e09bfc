/*
 * Empty bodies hold no state, so switching tiling on leaves no trace and no image is reported.
 */
#include "managers/QTV_BrushTileManager.h"

void QTV_BrushTileManager::ResetToDefaults() {}
bool QTV_BrushTileManager::IsBrushImageLoaded() { return false; }
void QTV_BrushTileManager::SetBrushTiling(bool) {}
void QTV_BrushTileManager::PrepareBrushImage() {}
void QTV_BrushTileManager::SetupForViewport(QTV_Viewport*) {}
