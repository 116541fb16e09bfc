// What a save or a template leaves out, and the filters of the material
// exports.
//
// A save marks every registered object with the temporary "excludeFromSaving"
// before it writes and removes the marks afterwards. An ordinary save marks
// everything as included, so that marks of an earlier template export never
// leave anything out. A template leaves out what the user unticked, except
// objects whose ticked contents (maps, morphs, selections, display groups)
// pull them back in.
#include "manager/QTV_IOManager.h"

#include <vector>

#include "base/QTV_Locks.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "object/QTV_BaseClass.h"
#include "object/QTV_BinaryDataBlock.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"

namespace {

constexpr const char* kExclude = "excludeFromSaving";
constexpr const char* kTemplateExport = "export/Template/doExport";

// The save flags in the order ClearSaveFlags clears them.
constexpr const char* kSaveFlags[] = {
    "OUTPUTTING_TEMPLATE",     "OUTPUT_OBJECTS",         "OUTPUT_OBJECTS_FORCE_REFERENCE",
    "OUTPUT_OBJECTS_REFERENCE", "OUTPUT_MATERIALS",      "OUTPUT_MAPS",
    "OUTPUT_MAP_LAYERS",       "OUTPUT_MORPHS",          "OUTPUT_SELECTIONS",
    "OUTPUT_GROUPS",           "OUTPUT_DISPLAY_GROUPS",  "OUTPUT_PRESETS_TOOLS",
    "OUTPUT_PRESETS_BRUSH_TILE", "OUTPUT_PRESETS_VIEWPORTS", "OUTPUT_VIEWPORTS",
    "OUTPUT_GENERAL_PROJECT",
};

bool IsExcluded(QTV_BaseClass* item) { return item && item->GetCustomPropertyBool(kExclude); }

bool HasIncludedMap(QTV_Mesh* mesh) {
  for (QTV_MaterialMapBinding* binding : mesh->GetMaterialContainer().GetMapList()) {
    QTV_MaterialMapSource* source = binding ? binding->ResolveMapSource() : nullptr;
    if (source && !IsExcluded(source)) return true;
  }
  return false;
}

bool HasIncludedMorph(QTV_Mesh* mesh) {
  for (auto morphs = mesh->GetMorphQueue(); !morphs.empty(); morphs.pop_front())
    if (!IsExcluded(static_cast<QTV_Morph*>(morphs))) return true;
  return false;
}

bool HasIncludedSelection(QTV_Mesh* mesh) {
  for (auto selections = mesh->GetSelectionQueue(); !selections.empty(); selections.pop_front()) {
    auto* selection = dynamic_cast<QTV_BaseClass*>(static_cast<QTV_StoredSelection*>(selections));
    if (selection && !IsExcluded(selection)) return true;
  }
  return false;
}

}  // namespace

void QTV_IOManager::MarkItemsForSaving() {
  // The registry stays locked throughout: no object comes or goes between
  // the collection and the last mark. Its lock comes before every object's
  // property lock, in this order everywhere (a new property enters the
  // registry with the registry lock taken first).
  ThreadLockerGuard registryLock(&QTV_BaseClassA::GetRegistryLock());
  std::vector<QTV_BaseClass*> all;
  QTV_BaseClassA::CollectAllObjects(all);

  if (!GetCustomPropertyBool("OUTPUTTING_TEMPLATE")) {
    for (QTV_BaseClass* item : all) item->SetCustomPropertyBool(kExclude, false, CustomPropertyFlag_Temporary);
    return;
  }

  // A template: what the user did not tick stays out, and an item that carries
  // no tick of its own (and finds none among the defaults) is left out as well.
  for (QTV_BaseClass* item : all)
    item->SetCustomPropertyBool(kExclude, !item->GetCustomPropertyBool(kTemplateExport), CustomPropertyFlag_Temporary);

  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  const bool maps = GetCustomPropertyBool("OUTPUT_MAPS");
  const bool morphs = GetCustomPropertyBool("OUTPUT_MORPHS");
  const bool selections = GetCustomPropertyBool("OUTPUT_SELECTIONS");
  const bool displayGroups = GetCustomPropertyBool("OUTPUT_DISPLAY_GROUPS");
  for (auto queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    if (IsExcluded(object)) {
      // The first content that is written brings its object along; any display
      // group of the scene that is written counts, whichever polygons it holds.
      const bool pulledBack = (maps && HasIncludedMap(mesh)) || (morphs && HasIncludedMorph(mesh)) ||
                              (selections && HasIncludedSelection(mesh)) ||
                              (displayGroups && QTV_LayerManagerInterface::Get().HasDisplayGroupIncludedInSave());
      if (pulledBack) object->SetCustomPropertyBool(kExclude, false, CustomPropertyFlag_Temporary);
    }
    // An object that is written takes its geometry along: the mesh carries no tick of its own.
    if (!IsExcluded(object)) mesh->SetCustomPropertyBool(kExclude, false, CustomPropertyFlag_Temporary);
  }
}

void QTV_IOManager::ClearTemporaryProperties() {
  ThreadLockerGuard registryLock(&QTV_BaseClassA::GetRegistryLock());
  std::vector<QTV_BaseClass*> all;
  QTV_BaseClassA::CollectAllObjects(all);
  for (QTV_BaseClass* item : all) item->RemoveCustomPropertiesWithFlags(CustomPropertyFlag_Temporary);
}

void QTV_IOManager::ClearSaveFlags() {
  for (const char* flag : kSaveFlags) SetCustomPropertyBool(flag, false, 0);
}

bool QTV_IOManager::IsMapIncludedInExport(QTV_MaterialMapBinding* binding) {
  if (!binding) return false;
  if (!GetCustomPropertyBool("export/VK/exportTaggedMapsOnly")) return true;
  QTV_MaterialMapSource* source = binding->ResolveMapSource();
  return source && source->GetCustomPropertyBool("utility/tagItem");
}

QTV_MaterialChannel* QTV_IOManager::GetChannelIfExported(QTV_MaterialChannel* channel) {
  return channel && channel->GetCustomPropertyBool("export/Mat/doExport") ? channel : nullptr;
}

bool QTV_IOManager::GetUseBinaryData() { return QTV_GetUseBinaryData(); }

void QTV_IOManager::SetUseBinaryData(bool use) { QTV_SetUseBinaryData(use); }
