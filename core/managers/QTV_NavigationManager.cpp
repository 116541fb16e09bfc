/*
 * Both operations have empty bodies, so a call changes nothing.
 */
#include "managers/QTV_NavigationManager.h"

void QTV_NavigationManager::ResetToDefaults() {}
void QTV_NavigationManager::ClearCameraMotion() {}
