#include "managers/QTV_LayerManager.h"

void QTV_LayerManager::ResetToDefaults() {}
