#include "managers/QTV_SymmetryManager.h"

void QTV_SymmetryManager::Initialize() {}
void QTV_SymmetryManager::StopBackgroundWork() {}

// ---- Objects and their meshes ----
void QTV_SymmetryManager::UpdateMeshSymmetry(QTV_Mesh*) {}
