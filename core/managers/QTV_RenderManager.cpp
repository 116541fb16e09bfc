#include "managers/QTV_RenderManager.h"

void QTV_RenderManager::ResetToDefaults() {}
