#include "QTV_LayerManager.h"

void QTV_LayerManager::ResetToDefaults() {}
