// What a save or a template leaves out, and the filters of the material
// exports.
#include "manager/QTV_IOManager.h"

#include "object/QTV_BinaryDataBlock.h"

void QTV_IOManager::MarkItemsForSaving() {}

void QTV_IOManager::ClearTemporaryProperties() {}

void QTV_IOManager::ClearSaveFlags() {}

bool QTV_IOManager::IsMapIncludedInExport(QTV_MaterialMapBinding* binding) {
  return QTV_IOManagerInterface::IsMapIncludedInExport(binding);
}

QTV_MaterialChannel* QTV_IOManager::GetChannelIfExported(QTV_MaterialChannel* channel) { return channel; }

bool QTV_IOManager::GetUseBinaryData() { return QTV_GetUseBinaryData(); }

void QTV_IOManager::SetUseBinaryData(bool use) { QTV_SetUseBinaryData(use); }
