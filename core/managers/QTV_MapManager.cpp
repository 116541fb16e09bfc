#include "managers/QTV_MapManager.h"

void QTV_MapManager::Initialize() {}
void QTV_MapManager::StopBackgroundWork() {}
