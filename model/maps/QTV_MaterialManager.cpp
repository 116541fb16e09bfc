// The material manager: construction, registration and the material commands.
// The channel edits are in QTV_MaterialChannelEditing.cpp.
#include "maps/QTV_MaterialManager.h"

#include <cstring>
#include <vector>

#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"
#include "base/QTV_Memory.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"

namespace {

// Interface texts.
constexpr int kTextDefaultMaterialCreated = 150;
constexpr int kTextHighlightOneMaterial = 162;
constexpr int kTextSelectPolygonsForNewMaterial = 170;
constexpr int kTextCreateNewMaterial = 220;
constexpr int kTextDeletedMaterials = 296;
constexpr int kTextDeleteMaterials = 299;
constexpr int kTextCopiedMaterial = 323;
constexpr int kTextPastedMaterial = 324;
constexpr int kTextHighlightAMaterial = 325;
constexpr int kTextClipboardEmpty = 326;
constexpr int kTextMaterials = 346;
constexpr int kTextDefault = 1122;
constexpr int kTextHighlightMaterials = 1060;
constexpr int kTextAssignSelectedPolygons = 1367;
constexpr int kTextSelectPolygons = 1539;
constexpr int kTextChooseCurrentObject = 1943;

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// A weight counts as selected only above this.
constexpr float kSelectionThreshold = 0.299f;
// PasteMaterial takes a clipboard material of this name, compared without case, as holding
// nothing.
constexpr const char* kEmptyClipboardName = "__QTV_EMPTY__";
constexpr const char* kDefaultNewMaterialName = "New Material";
// The map a clipboard channel showed when it was copied, so that a paste
// finds it even after the binding it went through is gone.
constexpr const char* kClipboardMapProperty = "clipboard/mapSourceID";

// The manager is entered in the registry's slot as well as returned; QTV_GetMaterialManager later
// reads that slot. When memory ran out, both are null.
QTV_Manager* CreateMaterialManager(QTV_Managers& registry) {
  QTV_MaterialManager* manager = new QTV_MaterialManager;  // the managed-object allocation: null when memory ran out
  registry.materialManager = manager;
  return manager;
}

// Copies the queue into a vector, so that a command can go over the same objects in several
// passes. Without an object manager the vector is empty and the callers' loops do nothing.
std::vector<QTV_Object*> Objects(int32_t flags) {
  std::vector<QTV_Object*> objects;
  QTV_ObjectManager* manager = QTV_GetObjectManager();
  if (!manager) return objects;
  for (auto queue = manager->GetObjectQueue(flags); !queue.empty(); queue.pop_front()) objects.push_back(queue);
  return objects;
}

QTV_Material* Clipboard() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? dynamic_cast<QTV_Material*>(engine->materialClipboard) : nullptr;
}

void OnBindingsChanged() { QTV_MapManagerInterface::Get().OnMapBindingsChanged(); }

}  // namespace

// ---------------------------------------------------------------------------
// Construction

QTV_MaterialManager::QTV_MaterialManager() {
  materialsGroup_.SetName("%s", Text(kTextMaterials));
  materialsGroup_.SetCustomPropertyBool("manager/noRename", true);
}

QTV_MaterialManager::~QTV_MaterialManager() {
  // The group only shows the materials: they must not go with it.
  EmptyGroupTree();
}

void QTV_RegisterMaterialManager() { QTV_Managers::SetFactory(QTV_Managers::eMaterial, &CreateMaterialManager); }

QTV_MaterialManager* QTV_GetMaterialManager() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine || !engine->managers) return nullptr;
  // An empty slot gives null just like a missing engine or registry, so callers need a single
  // test.
  return dynamic_cast<QTV_MaterialManager*>(engine->managers->materialManager);
}

std::vector<QTV_Material*> QTV_MaterialManager::GetMeshMaterials(QTV_Mesh* mesh) {
  std::vector<QTV_Material*> materials;
  // A null mesh gives an empty list. Callers rely on this: they pass object->GetMesh() untested,
  // and once a material has been found they may use the mesh.
  if (!mesh) return materials;
  QTV_MaterialList& list = mesh->GetMaterialContainer().GetMaterialList();
  for (auto queue = list.GetMembers().GetParsingQueue<QTV_Material>(); !queue.empty(); queue.pop_front())
    materials.push_back(queue);
  return materials;
}

QTV_BaseClass* QTV_MaterialManager::CreateMaterialClipboard() { return new QTV_Material(); }

void QTV_MaterialManager::EmptyGroupTree() {
  // The members are taken out before the child groups are deleted, so that deleting the groups
  // cannot take along materials that belong to the meshes.
  QTV_TreeGroup::ClearMembersRecursive(&materialsGroup_);
  materialsGroup_.DeleteChildren();
}

void QTV_MaterialManager::ClearHighlightsExcept(QTV_BaseClassA* item) {
  // The item is compared by address, so null spares nothing and clears the group, the materials
  // and their channels alike.
  if (&materialsGroup_ != item) materialsGroup_.SetHighlighted(false);
  for (QTV_Object* object : Objects(0)) {
    for (QTV_Material* material : GetMeshMaterials(object->GetMesh())) {
      if (material != item) material->SetHighlighted(false);
      for (const QTV_SafePtr<QTV_MaterialChannel>& channel : material->GetChannels())
        if (QTV_IsLive(channel.Raw()) && channel.Raw() != item) channel.Raw()->SetHighlighted(false);
    }
  }
}

std::string QTV_MaterialManager::MakeUniqueMaterialName(const char* base) {
  if (!base) base = "";
  // The names are gathered once from all objects, so the loop below can try many candidates
  // without walking the meshes again.
  std::vector<std::string> names;
  for (QTV_Object* object : Objects(0))
    for (QTV_Material* material : GetMeshMaterials(object->GetMesh())) names.push_back(material->GetName());
  auto taken = [&](const std::string& name) {
    for (const std::string& n : names)
      if (StrCmpNoCase(n.c_str(), name.c_str()) == 0) return true;
    return false;
  };
  if (!taken(base)) return base;
  // The first free number wins. With "New Material" and "new material (1)" in use, the base "New
  // Material" gives "New Material (2)", since the comparison ignores case.
  for (int n = 1;; ++n) {
    char candidate[1200];
    std::snprintf(candidate, sizeof(candidate), "%s (%d)", base, n);
    if (!taken(candidate)) return candidate;
  }
}

// ---------------------------------------------------------------------------
// Assign

void QTV_MaterialManager::AssignMaterialToSelection() {
  QTV_TRACE("QTV_MaterialManager::AssignMaterialToSelection", 1);
  const std::vector<QTV_Object*> objects = Objects(0);
  int32_t highlighted = 0;
  for (QTV_Object* object : objects)
    for (QTV_Material* material : GetMeshMaterials(object->GetMesh()))
      if (material->IsHighlighted()) ++highlighted;
  // The highlight has to name one target over all objects together: none, or one in each of two
  // objects, ends here with nothing changed.
  if (highlighted != 1) {
    QTV_OS::PrintWarningNoRepeat("%s", Text(kTextHighlightOneMaterial));
    QTV_PostEvent(eEventShowManagerPage);
    return;
  }

  bool assigned = false;
  for (QTV_Object* object : objects) {
    QTV_Mesh* mesh = object->GetMesh();
    const std::vector<QTV_Material*> materials = GetMeshMaterials(mesh);
    // The place in the mesh's material list is the number a polygon stores for its material, so
    // the search keeps the index and not the pointer.
    int32_t position = -1;
    for (size_t m = 0; m < materials.size(); ++m)
      if (materials[m]->IsHighlighted()) {
        position = static_cast<int32_t>(m);
        break;
      }
    // Only the object that owns the highlighted material gets past this line; selected polygons of
    // other objects keep their material. An object without a mesh has an empty list and stops here
    // too, so mesh is not null below.
    if (position < 0) continue;
    // Recorded before the first polygon changes, so that the undo step holds the old assignment.
    QTV_UndoManagerInterface::Get().AddPolygonMaterialUndo(object, Text(kTextAssignSelectedPolygons));
    QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();
    const int32_t polygons = mesh->GetPolygonCount();
    for (int32_t p = 0; p < polygons; ++p) {
      // Strictly above the threshold: a weight of 0.3 counts, 0.299 does not.
      if (selection.GetPolygonSelection(p) > kSelectionThreshold) {
        mesh->SetPolygonMaterial(p, position);
        assigned = true;
      }
    }
  }

  if (assigned) {
    OnBindingsChanged();
    QTV_OS::PrintMessageNoRepeat("%s", Text(kTextAssignSelectedPolygons));
  } else {
    QTV_OS::PrintWarningNoRepeat("%s", Text(kTextSelectPolygons));
  }
  QTV_PostEvent(eEventAllViewportsChanged);
}

// ---------------------------------------------------------------------------
// Create

void QTV_MaterialManager::CreateNewMaterial(const char* name) {
  QTV_TRACE("QTV_MaterialManager::CreateNewMaterial", 1);
  // Made once, before the loop, so the new materials of all selected objects share one name. A
  // name given by the caller is used as it is, even if another material already has it.
  const std::string materialName = name ? std::string(name) : MakeUniqueMaterialName(kDefaultNewMaterialName);
  const std::vector<QTV_Object*> objects = Objects(OBJECT_QUEUE_WITH_SELECTION);
  if (objects.empty()) {
    QTV_OS::PrintWarningNoRepeat("%s", Text(kTextSelectPolygonsForNewMaterial));
    return;
  }
  if (QTV_Engine* engine = QTV_Engine::GetInstance())
    if (engine->managers) engine->managers->ClearHighlightsExcept(nullptr);

  for (QTV_Object* object : objects) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    QTV_UndoManagerInterface& undo = QTV_UndoManagerInterface::Get();
    // Both records are taken before anything changes: the first for the materials, the second for
    // the polygons' material numbers, which the loop below rewrites.
    undo.AddMaterialStateUndo(object, Text(kTextCreateNewMaterial));
    undo.AddPolygonMaterialUndo(object, nullptr);
    QTV_MeshMaterialContainer& container = mesh->GetMaterialContainer();
    object->SetCollapsed(false);
    container.GetMaterialList().SetCollapsed(false);

    auto* material = new QTV_Material();
    if (!material) continue;
    material->SetName("%s", materialName.c_str());
    material->SetHighlighted(true);
    // The position of the appended material is the number its polygons get below.
    const int32_t position = container.AppendMaterial(material);

    const QTV_MeshHotSelectionContainer& selection = mesh->GetHotSelectionContainer();
    const int32_t polygons = mesh->GetPolygonCount();
    // Stricter than the assign command, which reads one weight for the polygon: here every corner
    // must be above the threshold, so a polygon at the edge of the selection with one unselected
    // corner keeps its old material.
    for (int32_t p = 0; p < polygons; ++p)
      if (selection.AreAllCornersSelectedAbove(p, kSelectionThreshold)) mesh->SetPolygonMaterial(p, position);
  }
  QTV_PostEvent(eEventAllViewportsChanged);
  QTV_PostEvent(eEventShowManagerPage);
  QTV_PostEvent(eEventUpdateInterfaceNow);
}

// ---------------------------------------------------------------------------
// Delete

void QTV_MaterialManager::DeleteMaterials() {
  QTV_TRACE("QTV_MaterialManager::DeleteMaterials", 1);
  const std::vector<QTV_Object*> objects = Objects(0);
  int32_t count = 0;
  // A first pass counts and records the undo steps without changing anything, so that with nothing
  // highlighted the command can still end with only a warning.
  for (QTV_Object* object : objects) {
    int32_t inObject = 0;
    for (QTV_Material* material : GetMeshMaterials(object->GetMesh()))
      if (material->IsHighlighted()) ++inObject;
    if (inObject == 0) continue;
    count += inObject;
    QTV_UndoManagerInterface& undo = QTV_UndoManagerInterface::Get();
    undo.AddMaterialStateUndo(object, Text(kTextDeleteMaterials));
    undo.AddPolygonMaterialUndo(object, nullptr);
  }
  if (count == 0) {
    QTV_OS::PrintWarningNoRepeat("%s", Text(kTextHighlightMaterials));
    QTV_PostEvent(eEventShowManagerPage);
    return;
  }
  QTV_OS::PrintMessage(Text(kTextDeletedMaterials), count);

  for (QTV_Object* object : objects) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    QTV_MeshMaterialContainer& container = mesh->GetMaterialContainer();
    QTV_List<QTV_BaseClass*>& entries = container.GetMaterialList().GetMembers();
    // Taken now because entries refers to the container's own list, which ReplaceMaterials changes
    // below; the table keeps the old size.
    const size_t entryCount = entries.size();
    // The new position of every old one: a removed material's polygons go to
    // position 0, a kept material's follow it.
    uint32_t* table = entryCount ? static_cast<uint32_t*>(QTV_Malloc(entryCount * sizeof(uint32_t))) : nullptr;
    if (entryCount && !table) continue;  // no memory: this mesh is left as it was
    std::vector<QTV_Material*> kept;
    std::vector<QTV_Material*> removed;
    // With A, B, C and D in the list and B and D highlighted, the table becomes 0, 0, 1, 0:
    // polygons of C go from 2 to 1, those of B and D to 0, which is A.
    for (size_t e = 0; e < entryCount; ++e) {
      QTV_BaseClass* entry = entries[e];
      QTV_Material* material = QTV_IsLive(entry) ? dynamic_cast<QTV_Material*>(entry) : nullptr;
      if (material && !material->IsHighlighted()) {
        table[e] = static_cast<uint32_t>(kept.size());
        kept.push_back(material);
      } else {
        // An entry that is dead or not a material also maps to 0, but it does not join the removed
        // ones and so is not deleted below.
        table[e] = 0;
        if (material) removed.push_back(material);
      }
    }
    container.ReplaceMaterials(kept);
    // With nothing kept, every entry of the table is 0, and the default material appended to the
    // empty list is to take that position, so the remapped polygons find it there.
    if (kept.empty()) {
      if (auto* fallback = new QTV_Material()) {
        fallback->SetName("%s", Text(kTextDefault));
        container.AppendMaterial(fallback);
      }
      QTV_OS::PrintWarningNoRepeat("%s", Text(kTextDefaultMaterialCreated));
    }
    const int32_t polygons = mesh->GetPolygonCount();
    for (int32_t p = 0; p < polygons; ++p) {
      // Each polygon is read and rewritten once, so a number already translated is not put through
      // the table again.
      const int32_t old = mesh->GetPolygonMaterial(p);
      // A position outside the old list has no entry in the table: left as it is.
      if (old >= 0 && static_cast<size_t>(old) < entryCount) mesh->SetPolygonMaterial(p, static_cast<int32_t>(table[old]));
    }
    QTV_Free(table);
    // Deleted last, after the mesh has its new list and its polygons their new numbers. Each
    // material leaves the display group while its pointer is still valid.
    for (QTV_Material* material : removed) {
      materialsGroup_.RemoveMember(material);
      delete material;
    }
  }
  OnBindingsChanged();
  QTV_PostEvent(eEventAllViewportsChanged);
  QTV_PostEvent(eEventUpdateInterfaceNow);
}

// ---------------------------------------------------------------------------
// Copy and paste

void QTV_MaterialManager::CopyMaterial() {
  QTV_TRACE("QTV_MaterialManager::CopyMaterial", 1);
  for (QTV_Object* object : Objects(0)) {
    for (QTV_Material* material : GetMeshMaterials(object->GetMesh())) {
      // Only the first highlighted material, in object and list order, is copied; the return below
      // ends the search.
      if (!material->IsHighlighted()) continue;
      if (QTV_Material* clipboard = Clipboard()) {
        clipboard->CopyFrom(*material);
        // Each channel remembers the map it showed (0 for none).
        for (const QTV_SafePtr<QTV_MaterialChannel>& channel : clipboard->GetChannels()) {
          if (!QTV_IsLive(channel.Raw())) continue;
          // CopyFrom brought along the binding id of the mesh the material came from. The source
          // is looked up through it now, while the binding is there, and its own id is kept, which
          // does not depend on that mesh.
          QTV_MaterialMapSource* source = channel.Raw()->GetBoundMapSource();
          channel.Raw()->SetCustomPropertyInt(kClipboardMapProperty, source ? static_cast<int32_t>(source->GetID()) : 0);
        }
      }
      QTV_OS::PrintMessageNoRepeat(Text(kTextCopiedMaterial), material->GetName().c_str());
      return;
    }
  }
  QTV_OS::PrintWarning("%s", Text(kTextHighlightAMaterial));
  // The group is opened and the manager's page asked for, so that the user can see the materials
  // to choose from.
  materialsGroup_.SetCollapsed(false);
  QTV_PostEvent(eEventShowManagerPage);
}

void QTV_MaterialManager::PasteMaterial() {
  QTV_TRACE("QTV_MaterialManager::PasteMaterial", 1);
  QTV_Material* clipboard = Clipboard();
  if (!clipboard || StrCmpNoCase(clipboard->GetName().c_str(), kEmptyClipboardName) == 0) {
    QTV_OS::PrintWarning("%s", Text(kTextClipboardEmpty));
    return;
  }
  int32_t count = 0;
  for (QTV_Object* object : Objects(0)) {
    QTV_Mesh* mesh = object->GetMesh();
    for (QTV_Material* material : GetMeshMaterials(mesh)) {
      if (!material->IsHighlighted()) continue;
      // CopyFrom also takes over the clipboard's name and replaces all channels. The name is saved
      // first and put back, so the material keeps its own; its channels must be fetched only after
      // the copy.
      const std::string name = material->GetName();
      material->CopyFrom(*clipboard);
      material->SetName("%s", name.c_str());
      // The copied binding ids belong to the mesh the clipboard came from:
      // each channel shows its map through this mesh's own binding instead.
      const QTV_List<QTV_SafePtr<QTV_MaterialChannel>>& copied = material->GetChannels();
      const QTV_List<QTV_SafePtr<QTV_MaterialChannel>>& original = clipboard->GetChannels();
      // CopyFrom keeps the order of the channels, so with all clipboard channels live the same
      // index stands for the same channel in both lists.
      for (size_t c = 0; c < copied.size() && c < original.size(); ++c) {
        QTV_MaterialChannel* channel = copied[c].Raw();
        QTV_MaterialChannel* from = original[c].Raw();
        if (!QTV_IsLive(channel) || !QTV_IsLive(from)) continue;
        QTV_MaterialMapSource* source = nullptr;
        // Read from the clipboard's channel because CopyFrom does not carry this property over. A
        // stored 0 means the channel showed no map and ends in no binding; only a channel without
        // the property falls back to the binding it still holds.
        if (from->HasCustomProperty(kClipboardMapProperty)) {
          const int32_t id = from->GetCustomPropertyInt(kClipboardMapProperty);
          // A source deleted since the copy gives null here, and the pasted channel then has no
          // map.
          source = id > 0 ? dynamic_cast<QTV_MaterialMapSource*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(id)))
                          : nullptr;
        } else {
          source = from->GetBoundMapSource();
        }
        // Looked up in the mesh being pasted into, so materials in two meshes get two binding ids
        // for the same source.
        QTV_MaterialMapBinding* binding = source ? mesh->GetMaterialContainer().FindMapBinding(source, true) : nullptr;
        channel->bindingID = binding ? static_cast<int32_t>(binding->GetID()) : 0;
      }
      ++count;
    }
  }
  OnBindingsChanged();
  QTV_OS::PrintMessageNoRepeat(Text(kTextPastedMaterial), count);
  QTV_PostEvent(eEventRebuildItemInspector);
  QTV_PostEvent(eEventAllViewportsChanged);
}

// ---------------------------------------------------------------------------
// The current object's node

QTV_TreeGroup* QTV_MaterialManager::GetCurrentObjectMaterialGroup() {
  // With no child groups there is nothing to choose from, so the whole group is returned without
  // asking for a current object.
  if (!materialsGroup_.GetFirstChild()) return &materialsGroup_;
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  QTV_Object* current = objects ? static_cast<QTV_Object*>(objects->GetCurrentObject()) : nullptr;
  if (!current) {
    QTV_OS::PrintWarning("%s", Text(kTextChooseCurrentObject));
    return &materialsGroup_;
  }
  // The child groups are matched to the current object by name, without case, and the first match
  // is taken. Without a match the whole group is returned, so the result is never null.
  for (QTV_TreeNode* node = materialsGroup_.GetFirstChild(); node; node = node->GetNextSibling()) {
    auto* group = dynamic_cast<QTV_TreeGroup*>(node);
    if (group && StrCmpNoCase(group->GetName().c_str(), current->GetName().c_str()) == 0) return group;
  }
  return &materialsGroup_;
}
