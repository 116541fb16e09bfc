/*
 * The two update operations forward to the virtual ApplySymmetryMode pair, so overriding that pair
 * serves both names; an override that called back would recurse endlessly.
 */
#include "managers/QTV_SymmetryManagerInterface.h"

void QTV_SymmetryManagerInterface::Initialize() {}
void QTV_SymmetryManagerInterface::StopBackgroundWork() {}
void QTV_SymmetryManagerInterface::UpdateAllMeshSymmetry() { ApplySymmetryModeToAll(); }
bool QTV_SymmetryManagerInterface::IsSymmetryActiveFor(QTV_Mesh*) { return false; }

// ---- Objects and their meshes ----
void QTV_SymmetryManagerInterface::UpdateMeshSymmetry(QTV_Mesh* mesh) { ApplySymmetryMode(mesh); }
