#include "managers/QTV_ViewportManager.h"

void QTV_ViewportManager::OnIdle() {}
void QTV_ViewportManager::ResetToDefaults() {}
