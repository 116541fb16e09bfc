// Objects made by the importers: where they came from, whether they stay tied
// to their file, and how they are fitted into the scene.
#include "manager/QTV_IOManager.h"

QTV_Object* QTV_IOManager::CreateImportedObject(const QTV_ImportSource& source) { return nullptr; }

void QTV_IOManager::SetFixedAssetPath(QTV_Object* object, const char* path, int32_t kind) {}

bool QTV_IOManager::RegisterImportedObject(QTV_Object* object) { return false; }

void QTV_IOManager::FinishGeometryImport(const char* fileName) {}
