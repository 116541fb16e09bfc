#include "QTV_RenderManager.h"

void QTV_RenderManager::ResetToDefaults() {}
