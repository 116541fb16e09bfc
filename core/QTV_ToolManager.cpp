#include "QTV_ToolManager.h"

void QTV_ToolManager::Initialize() {}
void QTV_ToolManager::OnIdle() {}
void QTV_ToolManager::ResetToDefaults() {}
