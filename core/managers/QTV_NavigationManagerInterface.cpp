/*
 * Without an override, a reset or a camera-motion clear changes nothing.
 */
#include "managers/QTV_NavigationManagerInterface.h"

void QTV_NavigationManagerInterface::ResetToDefaults() {}
void QTV_NavigationManagerInterface::ClearCameraMotion() {}
