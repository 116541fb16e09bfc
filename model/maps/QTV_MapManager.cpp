// The map manager: construction, registration.
#include "maps/QTV_MapManager.h"

#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"

namespace {

QTV_Manager* CreateMapManager(QTV_Managers& registry) {
  QTV_MapManager* manager = new QTV_MapManager;  // the managed-object allocation: null when memory ran out
  registry.mapManager = manager;
  return manager;
}

}  // namespace

QTV_MapManager::QTV_MapManager() = default;
QTV_MapManager::~QTV_MapManager() = default;

void QTV_RegisterMapManager() { QTV_Managers::SetFactory(QTV_Managers::eMap, &CreateMapManager); }

QTV_MapManager* QTV_GetMapManager() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine || !engine->managers) return nullptr;
  return dynamic_cast<QTV_MapManager*>(engine->managers->mapManager);
}
