#include "QTV_ObjectManager.h"

void QTV_ObjectManager::ResetToDefaults() {}
