// Reading a project file into the scene.
#include "manager/QTV_IOManager.h"

bool QTV_IOManager::LoadFromStream_Text_ConsiderCommand(FILE* file, const QTV_String& key, const QTV_String& value) {
  return QTV_IOManagerInterface::LoadFromStream_Text_ConsiderCommand(file, key, value);
}

bool QTV_IOManager::LoadProject_v2(const char* path) { return false; }

bool QTV_IOManager::LoadProjectFromFile(const char* path) { return false; }
