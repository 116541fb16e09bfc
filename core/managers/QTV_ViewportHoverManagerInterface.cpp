#include "managers/QTV_ViewportHoverManagerInterface.h"

void QTV_ViewportHoverManagerInterface::StopBackgroundWork() {}
bool QTV_ViewportHoverManagerInterface::IsViewDependent() { return true; }
