// Bringing the scene back into a consistent state after a load or an import,
// and resetting what is not the project's data after a load or a new project.
#include "manager/QTV_IOManager.h"

void QTV_IOManager::ProcessAfterLoad() {}

void QTV_IOManager::AfterLoadOrNewProject() {}
