/*
 * Neither default subdivides anything; IsSubdivisionAvailable answering false tells callers so
 * beforehand.
 */
#include "managers/QTV_SubDManagerInterface.h"

void QTV_SubDManagerInterface::StartSubdivision(QTV_Mesh*, bool) {}
void QTV_SubDManagerInterface::SubdivideMesh(QTV_Object*, bool) {}
