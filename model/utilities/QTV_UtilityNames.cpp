// The utility manager's unique names: the makers of polygon-group and
// display-group names, the copy name, and the name checks of the rename
// dialogue for every kind of named item. All of them gather the names of
// their kind and hand them to the one numbering rule and the checks of
// objects/QTV_UniqueNames.
//
// Every name is compared as SetName will store it: "a:b" is taken when an
// item "a_b" exists.
#include <memory>
#include <string>
#include <vector>

#include "base/String_Functions.h"
#include "managers/QTV_LayerManagerInterface.h"
#include "managers/QTV_PresetManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphManager.h"
#include "morphs/QTV_MorphUnion.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_UniqueNames.h"
#include "utilities/QTV_UtilityDetail.h"
#include "utilities/QTV_UtilityManager.h"

using qtv_utility::LiveGroups;
using qtv_utility::Objects;

namespace {

// The preset trees' kinds on the preset manager.
constexpr int32_t kBrushTilePresets = 0;
constexpr int32_t kViewportPresets = 1;
constexpr int32_t kToolPresets = 2;

// The name as SetName stores it.
std::string Stored(const char* name) { return QTV_BaseClassA::StoredName(name); }

// Display groups reach this code as id and name records, not as objects, which is why their maker
// and their check do not go through NoOtherHasName.
std::vector<QTV_DisplayGroupName> DisplayGroupNames() {
  std::vector<QTV_DisplayGroupName> names;
  QTV_LayerManagerInterface::Get().GetDisplayGroupNames(names);
  return names;
}

// True when no item of the list other than `item` has the name (without case).
template <class T>
bool NoOtherHasName(const std::string& name, const QTV_BaseClass* item, const std::vector<T*>& items) {
  // The shared check takes a list of base pointers, and a vector of derived pointers does not
  // convert to one, so each entry is converted singly.
  QTV_List<QTV_BaseClass*> list;
  for (T* entry : items) list.push_back(entry);
  return QTV_UniqueNames::IsNameAvailable(name.c_str(), item, list);
}

// Shared by the three preset checks, which differ only in the tree that the kind selects. A null
// name is refused before it reaches Stored.
bool IsPresetNameAvailable(int32_t kind, const char* name) {
  if (!name) return false;
  QTV_TopTreeGroup* tree = QTV_PresetManagerInterface::Get().GetPresetTree(kind);
  return QTV_UniqueNames::IsNodeNameAvailable(tree, Stored(name).c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// Makers

QTV_String QTV_UtilityManager::MakeUniqueGroupName(const char* name) {
  // The rule starts from the stored form of the name, so the names it is given below are compared
  // with what SetName would really keep.
  QTV_UniqueNameRule rule(Stored(name).c_str());
  for (QTV_Object* object : Objects(0)) {
    QTV_Mesh* mesh = object->GetMesh();
    // Only meshes with selected polygons contribute names. A group name used solely in an object
    // without such a selection does not count as taken, so the same name can occur in two objects.
    if (!mesh || mesh->GetHotSelectionContainer().GetSelectedPolygonCount() <= 0) continue;
    for (QTV_Group2* group : LiveGroups(mesh)) rule.Consider(group->GetName().c_str());
  }
  return rule.Result();
}

QTV_String QTV_UtilityManager::MakeUniqueDisplayGroupName(const char* name) {
  QTV_UniqueNameRule rule(Stored(name).c_str());
  for (const QTV_DisplayGroupName& group : DisplayGroupNames()) rule.Consider(group.name.c_str());
  return rule.Result();
}

QTV_String QTV_UtilityManager::MakeUniqueMaterialName(const char* name) {
  // The material manager does its own gathering and numbering; only the conversion to the stored
  // form is added here.
  return QTV_String(QTV_MaterialManager::MakeUniqueMaterialName(Stored(name).c_str()).c_str());
}

QTV_String QTV_UtilityManager::MakeUniqueSelectionName(const char* name) {
  QTV_UniqueNameRule rule(Stored(name).c_str());
  for (QTV_Object* object : Objects(0)) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    // The queue yields stored selections, which carry no name of their own here; the cast reaches
    // the named base class, and a selection without that base is passed over.
    for (auto queue = mesh->GetHotSelectionContainer().GetSelectionQueue(); !queue.empty(); queue.pop_front())
      if (auto* selection = dynamic_cast<QTV_BaseClass*>(static_cast<QTV_StoredSelection*>(queue)))
        rule.Consider(selection->GetName().c_str());
  }
  return rule.Result();
}

QTV_String QTV_UtilityManager::MakeCopyName(const char* name, QTV_NameMaker maker) {
  // MakeCopyName forms the text of the copy and calls back here to have it made unique among names
  // of the right kind. The maker is chosen on each call, so one lambda covers them all.
  auto make = [this, maker](const char* copy) -> QTV_String {
    switch (maker) {
      case QTV_NameMaker::eGroup:
        return MakeUniqueGroupName(copy);
      case QTV_NameMaker::eDisplayGroup:
        return MakeUniqueDisplayGroupName(copy);
      case QTV_NameMaker::eMaterial:
        return MakeUniqueMaterialName(copy);
      case QTV_NameMaker::eMorph:
        // Without a morph manager there are no morph names to compare with, so the proposed copy
        // name is returned unchanged.
        if (QTV_MorphManager* morphs = QTV_GetMorphManager()) return morphs->MakeUniqueMorphName(copy);
        return QTV_String(copy);
      case QTV_NameMaker::eSelection:
        return MakeUniqueSelectionName(copy);
      // Leaves the switch for the plain return below: the copy name is used as proposed, with no
      // check for duplicates.
      case QTV_NameMaker::eNone:
        break;
    }
    return QTV_String(copy);
  };
  return QTV_UniqueNames::MakeCopyName(name, make);
}

// ---------------------------------------------------------------------------
// Checks

bool QTV_UtilityManager::IsObjectNameAvailable(const char* name, QTV_BaseClass* item) {
  if (!name) return false;
  // The item being renamed is left out of the comparison, so an object may keep its own name or
  // change only its case.
  return NoOtherHasName(Stored(name), item, Objects(0));
}

bool QTV_UtilityManager::IsMorphNameAvailable(const char* name, QTV_BaseClass* item) {
  if (!name) return false;
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  // No manager means no morphs that could hold the name, so it is free. The null test comes first,
  // so a null name is refused even then.
  if (!morphs) return true;
  QTV_List<QTV_MorphUnion*> unions;
  QTV_CollectMorphUnions(morphs->GetUnionTree(), false, unions);
  return NoOtherHasName(Stored(name), item, std::vector<QTV_MorphUnion*>(unions.begin(), unions.end()));
}

bool QTV_UtilityManager::IsSelectionNameAvailable(const char* name, QTV_BaseClass* item) {
  if (!name) return false;
  // Gathered over the listed objects before the single check, so a selection name must be unique
  // across meshes, unlike the material and group names below, which are checked object by object.
  std::vector<QTV_BaseClass*> selections;
  for (QTV_Object* object : Objects(0)) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    for (auto queue = mesh->GetHotSelectionContainer().GetSelectionQueue(); !queue.empty(); queue.pop_front())
      if (auto* selection = dynamic_cast<QTV_BaseClass*>(static_cast<QTV_StoredSelection*>(queue)))
        selections.push_back(selection);
  }
  return NoOtherHasName(Stored(name), item, selections);
}

bool QTV_UtilityManager::IsMaterialNameAvailable(const char* name, QTV_BaseClass* item) {
  if (!name) return false;
  const std::string stored = Stored(name);
  for (QTV_Object* object : Objects(0)) {
    const std::vector<QTV_Material*> materials = QTV_MaterialManager::GetMeshMaterials(object->GetMesh());
    bool highlighted = false;
    for (QTV_Material* material : materials) highlighted = highlighted || material->IsHighlighted();
    // Only objects with a highlighted material are checked, since those are where the rename
    // applies. If "Skin" exists in an object with nothing highlighted, it is still available; if
    // it exists beside a highlighted material, under another item, it is refused.
    if (highlighted && !NoOtherHasName(stored, item, materials)) return false;
  }
  return true;
}

// Follows the same scope as the material check: a clash matters only inside an object that has a
// highlighted group, and one clash is enough to refuse the name.
bool QTV_UtilityManager::IsGroupNameAvailable(const char* name, QTV_BaseClass* item) {
  if (!name) return false;
  const std::string stored = Stored(name);
  for (QTV_Object* object : Objects(0)) {
    const std::vector<QTV_Group2*> groups = LiveGroups(object->GetMesh());
    bool highlighted = false;
    for (QTV_Group2* group : groups) highlighted = highlighted || group->IsHighlighted();
    if (highlighted && !NoOtherHasName(stored, item, groups)) return false;
  }
  return true;
}

bool QTV_UtilityManager::IsMapLayerNameAvailable(const char* name, QTV_BaseClass* item) {
  if (!name) return false;
  QTV_MapManager* maps = QTV_GetMapManager();
  // A missing map manager and a missing layer group both end as null here, and either way there is
  // no layer whose name could clash.
  QTV_LayerGroup* layers = maps ? maps->GetImageLayerGroup() : nullptr;
  if (!layers) return true;
  // The collected list belongs to this function, and the unique_ptr frees it on each way out.
  std::unique_ptr<QTV_List<QTV_BaseClass*>> members(QTV_TreeGroup::CollectNodes(layers, false, true, false));
  if (!members) return true;
  return QTV_UniqueNames::IsNameAvailable(Stored(name).c_str(), item, *members);
}

bool QTV_UtilityManager::IsDisplayGroupNameAvailable(const char* name, QTV_BaseClass* item) {
  if (!name) return false;
  const std::string stored = Stored(name);
  // Id 0 stands for no item, and then each display group is compared. With an item, its own entry
  // is skipped by id: renaming group 7 from "Left" to "left" is allowed unless another group has
  // that name.
  const uint32_t itemID = item ? item->GetID() : 0;
  for (const QTV_DisplayGroupName& group : DisplayGroupNames())
    if ((itemID == 0 || group.id != itemID) && StrCmpNoCase(group.name.c_str(), stored.c_str()) == 0) return false;
  return true;
}

bool QTV_UtilityManager::IsMapNameAvailable(const char* fileName, QTV_BaseClass* item, QTV_String* message) {
  if (!fileName) return false;
  QTV_MapManager* maps = QTV_GetMapManager();
  QTV_List<QTV_BaseClass*> list;
  // Without a manager or a source list the check still runs, on an empty list. It must not return
  // early, because the final call also receives the caller's message and applies its own rules to
  // the file name.
  if (maps) {
    std::unique_ptr<QTV_List<QTV_SafePtr<QTV_MaterialMapSource>>> sources(maps->GetMapListFromObjects());
    if (sources)
      for (QTV_MaterialMapSource* source : *sources) list.push_back(source);
  }
  return QTV_UniqueNames::IsMapNameAvailable(Stored(fileName).c_str(), list, item, message);
}

bool QTV_UtilityManager::IsBrushTilePresetNameAvailable(const char* name) {
  return IsPresetNameAvailable(kBrushTilePresets, name);
}

bool QTV_UtilityManager::IsViewportPresetNameAvailable(const char* name) {
  return IsPresetNameAvailable(kViewportPresets, name);
}

bool QTV_UtilityManager::IsToolPresetNameAvailable(const char* name) {
  return IsPresetNameAvailable(kToolPresets, name);
}
