/*
 * Supplies the neutral answers of a map manager without maps. They agree with one another: there
 * is no map tree, so a name is free and stays as it is. Only the overdraw wait does work, through
 * the render manager's interface.
 */
#include "managers/QTV_MapManagerInterface.h"

#include "base/QTV_Thread.h"
#include "managers/QTV_RenderManagerInterface.h"

void QTV_MapManagerInterface::Initialize() {}
void QTV_MapManagerInterface::StopBackgroundWork() {}

// ---- Objects and their meshes ----
void QTV_MapManagerInterface::OnMapBindingsChanged() {}
void QTV_MapManagerInterface::CleanUpAllMapBindings() {}
QTV_TreeGroup* QTV_MapManagerInterface::GetMapTree() { return nullptr; }
bool QTV_MapManagerInterface::IsMapNameAvailable(const char*) { return true; }
void QTV_MapManagerInterface::AssignMapToMaterialChannel(QTV_Mesh*, QTV_MaterialMapSource*, QTV_Material*, const char*) {}
bool QTV_MapManagerInterface::OnMapChanged(QTV_MaterialMapSource*) { return false; }

// ---- The mesh's text block ----
bool QTV_MapManagerInterface::ReadMapBlock(QTV_Mesh*, FILE*, const char*) { return false; }

// ---- Binding the maps of an imported object ----
bool QTV_MapManagerInterface::IsImportTexturesOn() { return false; }
bool QTV_MapManagerInterface::IsTagImportedMapsOn() { return false; }
std::string QTV_MapManagerInterface::MakeUniqueMapFileName(const char* name, QTV_MaterialMapSource*) {
  // A null name becomes an empty string, because std::string must not be built from a null
  // pointer.
  return name ? name : "";
}

// ---- Overdraw buffers ----
void QTV_MapManagerInterface::WaitForOverdrawBuffer(QTV_ImageMap* buffer) {
  QTV_RenderManagerInterface& render = QTV_RenderManagerInterface::Get();
  const uint32_t worker = render.GetOverdrawWorkerThreadId();
  // Returning here keeps the overdraw worker from blocking on its own result; with id 0 the thread
  // comparison is skipped and the wait is requested.
  if (worker != 0 && worker == QTV_CurrentThreadId()) return;
  render.WaitUntilOverdrawProcessed(buffer);
}
