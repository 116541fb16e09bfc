/*
 * Both operations return at once and leave mesh and object untouched.
 */
#include "managers/QTV_SubDManager.h"

void QTV_SubDManager::StartSubdivision(QTV_Mesh*, bool) {}
void QTV_SubDManager::SubdivideMesh(QTV_Object*, bool) {}
