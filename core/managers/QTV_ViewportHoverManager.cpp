/*
 * Stopping background work is a no-op here, and the manager counts as view dependent.
 */
#include "managers/QTV_ViewportHoverManager.h"

void QTV_ViewportHoverManager::StopBackgroundWork() {}
bool QTV_ViewportHoverManager::IsViewDependent() { return true; }
