#include "QTV_ToolsLibrary.h"

#include <vector>

#include "QTV_GeneralOperationEvents.h"
#include "QTV_Managers.h"
#include "QTV_Mesh.h"
#include "QTV_Object.h"
#include "QTV_ObjectManager.h"
#include "QTV_PresetManager.h"
#include "QTV_ToolManager.h"
#include "QTV_WeldTool.h"

namespace {

// The meshes of the chosen objects: not completely locked, with selected vertices.
std::vector<QTV_Mesh*> ChosenMeshes() {
  std::vector<QTV_Mesh*> meshes;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(1); !queue.empty(); queue.pop_front()) {
      QTV_Object* object = queue;
      if (object->mesh) meshes.push_back(object->mesh);
    }
  return meshes;
}

}  // namespace

void QTV_RegisterToolsLibrary() {
  QTV_Managers::SetFactory(QTV_Managers::ePreset,
                           &QTV_Managers::Create<QTV_PresetManager, &QTV_Managers::presetManager>);
  QTV_RegisterToolManagers();
  // The weld tool's buttons (events 1022-1024) run over the chosen meshes.
  QTV_GeneralOperationServices& services = QTV_GetGeneralOperationServices();
  services.weldVertices = [](bool permanent) { QTV_WeldChosenMeshes(ChosenMeshes(), permanent); };
  services.unweldVertices = [] { QTV_UnweldChosenMeshes(ChosenMeshes()); };
}
