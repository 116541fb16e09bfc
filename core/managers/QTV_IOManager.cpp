#include "managers/QTV_IOManager.h"

#include "managers/QTV_BrushTileManagerInterface.h"
#include "platform/QTV_OS.h"

void QTV_IOManager::ExportImageMaps(QTV_MaterialMapSource*) {
  QTV_OS::PrintWarning("%s", "Exporting image maps is not available.");
}
void QTV_IOManager::ExportImageMapLayer(QTV_MaterialMapSource*) {
  QTV_OS::PrintWarning("%s", "Exporting image maps is not available.");
}
void QTV_IOManager::ImportMapIntoLayer(QTV_MaterialMapSource*, const char*) {
  QTV_OS::PrintWarning("%s", "Importing into an image layer is not available.");
}

bool QTV_IOManager::SetBrushImageFromFile(const char* path) {
  const bool loaded = path && *path && QTV_BrushTileManagerInterface::Get().LoadBrushImageFile(path);
  brushImageName_ = loaded ? path : "";
  return loaded;
}

bool QTV_IOManager::SetBrushImageFromMapSource(QTV_MaterialMapSource* source) {
  std::string name;
  if (!source || !QTV_BrushTileManagerInterface::Get().LoadBrushImageFromMapSource(source, name)) return false;
  brushImageName_ = name;
  return true;
}
