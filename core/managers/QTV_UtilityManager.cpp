/*
 * Does nothing when idle and hands out the weld threshold by address, so callers can change it in
 * place.
 */
#include "managers/QTV_UtilityManager.h"

void QTV_UtilityManager::OnIdle() {}
float* QTV_UtilityManager::GetWeldThreshold() { return &weldThreshold_; }
