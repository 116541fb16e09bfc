#include "QTV_PresetManager.h"

void QTV_PresetManager::ResetToDefaults() {}
