/*
 * Has no background work to stop and reports itself as view dependent.
 */
#include "managers/QTV_VertexWeightManager.h"

void QTV_VertexWeightManager::StopBackgroundWork() {}
bool QTV_VertexWeightManager::IsViewDependent() { return true; }
