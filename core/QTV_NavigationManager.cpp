#include "QTV_NavigationManager.h"

void QTV_NavigationManager::ResetToDefaults() {}
