#include "managers/QTV_BrushTileManager.h"

void QTV_BrushTileManager::ResetToDefaults() {}
