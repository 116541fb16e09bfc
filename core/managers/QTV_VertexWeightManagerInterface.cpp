/*
 * Default with no worker to stop; it still reports itself as view dependent.
 */
#include "managers/QTV_VertexWeightManagerInterface.h"

void QTV_VertexWeightManagerInterface::StopBackgroundWork() {}
bool QTV_VertexWeightManagerInterface::IsViewDependent() { return true; }
