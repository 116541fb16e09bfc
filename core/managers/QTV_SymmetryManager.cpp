#include "managers/QTV_SymmetryManager.h"

void QTV_SymmetryManager::Initialize() {}
void QTV_SymmetryManager::StopBackgroundWork() {}
