// Saving the project, and map sources as image files.
#include "manager/QTV_IOManager.h"

bool QTV_IOManager::SaveProject_v2(const char* path, bool rememberPath) { return false; }

void QTV_IOManager::SaveProjectWithDialog(bool confirm) { QTV_IOManagerInterface::SaveProjectWithDialog(confirm); }

void QTV_IOManager::SaveProjectAs() { QTV_IOManagerInterface::SaveProjectAs(); }

bool QTV_IOManager::SaveProjectToFile(const char* path) { return QTV_IOManagerInterface::SaveProjectToFile(path); }

void QTV_IOManager::SaveProjectMaps(bool onlyHighlighted) { QTV_IOManagerInterface::SaveProjectMaps(onlyHighlighted); }

bool QTV_IOManager::SaveMapSourceWithDialog(QTV_MaterialMapSource* source, bool deleteFirst) { return false; }

bool QTV_IOManager::SaveMapSourceToFile(QTV_MaterialMapSource* source, const char* path, bool deleteFirst) {
  return QTV_IOManagerInterface::SaveMapSourceToFile(source, path, deleteFirst);
}
