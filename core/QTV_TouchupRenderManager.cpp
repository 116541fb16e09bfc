#include "QTV_TouchupRenderManager.h"

void QTV_TouchupRenderManager::Initialize() {}
void QTV_TouchupRenderManager::StopBackgroundWork() {}
bool QTV_TouchupRenderManager::IsViewDependent() { return true; }
