#include "QTV_ToolsLibrary.h"

#include <vector>

#include "events/QTV_GeneralOperationEvents.h"
#include "managers/QTV_Managers.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "presets/QTV_PresetManager.h"
#include "framework/QTV_ToolManager.h"
#include "utility/QTV_WeldTool.h"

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
