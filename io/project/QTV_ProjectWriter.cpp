// The project file's text: header, general settings and every section.
#include "manager/QTV_IOManager.h"

bool QTV_IOManager::WriteProject(FILE* file, bool withBlock) { return true; }

void QTV_IOManager::SetNormalSaveFlags() {}
