/*
 * No symmetry is kept here: the query answers false for every mesh, and the other operations do
 * nothing.
 */
#include "managers/QTV_SymmetryManager.h"

void QTV_SymmetryManager::Initialize() {}
void QTV_SymmetryManager::StopBackgroundWork() {}
void QTV_SymmetryManager::UpdateAllMeshSymmetry() {}
bool QTV_SymmetryManager::IsSymmetryActiveFor(QTV_Mesh*) { return false; }

// ---- Objects and their meshes ----
void QTV_SymmetryManager::UpdateMeshSymmetry(QTV_Mesh*) {}
