/*
 * Answers three image-map requests by printing a fixed warning; the map source and path arguments
 * are unnamed, so nothing is read or written.
 */
#include "managers/QTV_IOManager.h"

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
