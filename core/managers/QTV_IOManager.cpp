#include "managers/QTV_IOManager.h"

#include "managers/QTV_BrushShapeManagerInterface.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

void QTV_IOManager::ExportImageMaps(QTV_MaterialMapSource*) {
  QTV_OS::PrintWarning("%s", "Exporting image maps is not available.");
}
void QTV_IOManager::ExportImageMapLayer(QTV_MaterialMapSource*) {
  QTV_OS::PrintWarning("%s", "Exporting image maps is not available.");
}
void QTV_IOManager::ImportMapIntoLayer(QTV_MaterialMapSource*, const char*) {
  QTV_OS::PrintWarning("%s", "Importing into an image layer is not available.");
}

bool QTV_IOManager::LoadBrushShape(const char* path) {
  if (path && QTV_BrushShapeManagerInterface::Get().ReadShapePicture(path)) return true;
  QTV_OS::ShowError(QTV_UITextTable::GetText(1016), path ? path : "");
  return false;
}
