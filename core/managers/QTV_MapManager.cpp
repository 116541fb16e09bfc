/*
 * Answers for a map manager that holds no maps: there is no tree, names count as free and events
 * are ignored. The one operation with logic is the overdraw wait, which is handed to the render
 * manager.
 */
#include "managers/QTV_MapManager.h"

#include "base/QTV_Thread.h"
#include "managers/QTV_RenderManager.h"

void QTV_MapManager::Initialize() {}
void QTV_MapManager::StopBackgroundWork() {}

// ---- Objects and their meshes ----
void QTV_MapManager::OnMapBindingsChanged() {}
void QTV_MapManager::CleanUpAllMapBindings() {}
QTV_TreeGroup* QTV_MapManager::GetMapTree() { return nullptr; }
bool QTV_MapManager::IsMapNameAvailable(const char*) { return true; }
void QTV_MapManager::AssignMapToMaterialChannel(QTV_Mesh*, QTV_MaterialMapSource*, QTV_Material*, const char*) {}
bool QTV_MapManager::OnMapChanged(QTV_MaterialMapSource*) { return false; }

// ---- The mesh's text block ----
bool QTV_MapManager::ReadMapBlock(QTV_Mesh*, FILE*, const char*) { return false; }

// ---- Binding the maps of an imported object ----
bool QTV_MapManager::IsImportTexturesOn() { return false; }
bool QTV_MapManager::IsTagImportedMapsOn() { return false; }
std::string QTV_MapManager::MakeUniqueMapFileName(const char* name, QTV_MaterialMapSource*) {
  return name ? name : "";
}

// ---- Overdraw buffers ----
void QTV_MapManager::WaitForOverdrawBuffer(QTV_ImageMap* buffer) {
  QTV_RenderManager& render = QTV_RenderManager::Get();
  const uint32_t worker = render.GetOverdrawWorkerThreadId();
  // On the worker's own thread the wait could never end, since the worker would be waiting for
  // itself. An id of 0 is never matched against the caller, so the wait goes ahead.
  if (worker != 0 && worker == QTV_CurrentThreadId()) return;
  render.WaitUntilOverdrawProcessed(buffer);
}
