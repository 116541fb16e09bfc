#include "managers/QTV_UtilityManager.h"

void QTV_UtilityManager::OnIdle() {}
