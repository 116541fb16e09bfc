// The utility manager's group operations: the per-object folders of the
// material tree and of the groups tree, new folders in the manager trees,
// and creating, assigning and deleting polygon groups.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/QTV_ByteRecord.h"
#include "events/QTV_Events.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialManager.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_UniqueNames.h"
#include "platform/QTV_OS.h"
#include "utilities/QTV_UtilityDetail.h"
#include "utilities/QTV_UtilityManager.h"

using qtv_utility::LiveGroups;
using qtv_utility::Objects;
using qtv_utility::Text;

namespace {

// The property that ties a folder to its object by id. The rebuild treats the value 0 as a folder
// of no object and removes it.
constexpr const char* kObjectID = "GROUP_OBJECT_ID";
constexpr const char* kNoRename = "manager/noRename";
constexpr const char* kNewGroupName = "New Group";
// A polygon joins a group when its weight (or its corners' smallest) lies above this.
constexpr float kGroupWeight = 0.299f;

constexpr int32_t kSelectPolygonsText = 171;
constexpr int32_t kHighlightOneGroupText = 172;
constexpr int32_t kDeletedGroupsText = 297;
constexpr int32_t kDeleteGroupsText = 298;
constexpr int32_t kDefaultText = 1122;
constexpr int32_t kNewFolderText = 1325;
constexpr int32_t kCreateGroupText = 1359;
constexpr int32_t kHighlightGroupsText = 1365;
constexpr int32_t kDefaultCreatedText = 1366;
constexpr int32_t kAssignText = 1369;
constexpr int32_t kSelectPolygonText = 1539;

// Kind 1015 also reports a changed fixed asset through RecordGroupUndo; kind 1016 just adds the
// step. Creating and deleting groups record both kinds, assigning records 1015 alone.
constexpr int32_t kUndoPolygonGroups = 1015;
constexpr int32_t kUndoGroupState = 1016;

constexpr int32_t kEventAllViewportsChanged = 1013;
constexpr int32_t kEventShowManagerPage = 3002;
constexpr int32_t kEventRefreshInterface = 3010;

// The root's direct children standing for objects, by object id (the first
// of two folders of one object wins).
std::unordered_map<uint32_t, QTV_TreeGroup*> FoldersByObject(QTV_TreeGroup* root) {
  static const std::string objectID(kObjectID);
  std::unordered_map<uint32_t, QTV_TreeGroup*> folders;
  for (QTV_TreeNode* node = root->GetFirstChild(); node; node = node->GetNextSibling())
    if (auto* folder = dynamic_cast<QTV_TreeGroup*>(node))
      folders.emplace(static_cast<uint32_t>(folder->GetCustomPropertyInt(objectID)), folder);
  return folders;
}

// Appends every object's items (in list order) to its folder while there are
// several objects, else to the root.
template <class Item>
void FillTree(QTV_TreeGroup* root, std::vector<Item*> (*itemsOf)(QTV_Mesh* mesh)) {
  if (!root) return;
  const std::vector<QTV_Object*> objects = Objects(0);
  std::unordered_map<uint32_t, QTV_TreeGroup*> folders;
  // With one object the map stays empty, so the lookup below fails and the items go straight into
  // the root. An object without a folder of its own ends up there too.
  if (objects.size() > 1) folders = FoldersByObject(root);
  for (QTV_Object* object : objects) {
    const auto found = folders.find(object->GetID());
    QTV_TreeGroup* target = found == folders.end() ? root : found->second;
    for (Item* item : itemsOf(object->GetMesh())) target->AddMember(item);
  }
}

}  // namespace

// An undo step of the kind for the object; a step of the polygon groups
// (1015) reports the object as a changed fixed asset (a second report of the
// same edit changes nothing).
void QTV_UtilityManager::RecordGroupUndo(QTV_Object* object, int32_t kind, const char* message) {
  QTV_UndoManagerInterface::Get().AddUndoStep(object, kind, message);
  if (kind == kUndoPolygonGroups) OnFixedAssetModified(object);
}

namespace {

void ClearAllHighlights() {
  // A null exception spares no item. Without a registry nothing is cleared.
  if (QTV_Managers* registry = QTV_Managers::GetCurrent()) registry->ClearHighlightsExcept(nullptr);
}

}  // namespace

std::vector<QTV_Group2*> qtv_utility::LiveGroups(QTV_Mesh* mesh) {
  std::vector<QTV_Group2*> groups;
  // Callers pass object->GetMesh() unchecked, so an object without a mesh simply yields no groups.
  if (!mesh) return groups;
  for (auto queue = mesh->GetGroupList().GetMembers().GetParsingQueue<QTV_Group2>(); !queue.empty(); queue.pop_front())
    groups.push_back(queue);
  return groups;
}

// ---------------------------------------------------------------------------
// The per-object folders

namespace {

using qtv_bytes::AppendBytes;
using qtv_bytes::AppendText;

// A list's entries: each pointer with its id while it lives.
void AppendEntries(std::string& out, const QTV_List<QTV_BaseClass*>& entries) {
  // The count goes first, so that the end of one list cannot be mistaken for the start of the
  // next. The id beside the pointer tells a new item from a deleted one whose address it reuses;
  // an entry that is null or no longer intact is written with id 0.
  AppendBytes(out, entries.size());
  for (QTV_BaseClass* entry : entries) {
    AppendBytes(out, entry);
    AppendBytes(out, entry && entry->IsIntact() ? entry->GetID() : 0u);
  }
}

// Every member list of the nodes below, depth first, with the shape of the tree.
void AppendMemberLists(std::string& out, QTV_TreeNode* node) {
  // Siblings are walked in the loop and children by recursion, and each chain ends with 'E', so
  // different shapes give different records. Leaving out the member lists, A with child B gives N
  // A N B E E E, while the siblings A and B give N A E N B E E.
  for (; node; node = node->GetNextSibling()) {
    out.push_back('N');
    AppendBytes(out, node);
    if (auto* group = dynamic_cast<QTV_TreeGroup*>(node)) {
      out.push_back('G');
      AppendEntries(out, group->GetMembers());
    } else {
      out.push_back('n');
    }
    AppendMemberLists(out, node->GetFirstChild());
  }
  out.push_back('E');
}

// A per-object tree: the root's members, and for each of its children the
// object id it stands for, its name, whether that object is one of `listed`
// (sorted) or else still an object, and the lists below it.
void AppendObjectTree(std::string& out, QTV_TreeGroup* root, const std::vector<uint32_t>& listed) {
  static const std::string objectID(kObjectID);
  out.push_back('T');
  AppendBytes(out, root);
  if (!root) return;
  AppendEntries(out, root->GetMembers());
  for (QTV_TreeNode* node = root->GetFirstChild(); node; node = node->GetNextSibling()) {
    out.push_back('N');
    AppendBytes(out, node);
    auto* folder = dynamic_cast<QTV_TreeGroup*>(node);
    out.push_back(folder ? 'G' : 'n');
    if (folder) {
      const auto id = static_cast<uint32_t>(folder->GetCustomPropertyInt(objectID));
      AppendBytes(out, id);
      AppendText(out, folder->GetName());
      const bool isListed = std::binary_search(listed.begin(), listed.end(), id);
      // The three letters follow the cases of RebuildObjectFolders: 'L' is a listed object, 'O'
      // one that is not listed but still exists, so its folder stays, and 'D' one whose folder
      // goes. An object that dies without having been listed thus still changes the record.
      out.push_back(isListed ? 'L' : dynamic_cast<QTV_Object*>(QTV_BaseClassA::GetByID(id)) ? 'O' : 'D');
      AppendEntries(out, folder->GetMembers());
    }
    AppendMemberLists(out, node->GetFirstChild());
  }
  out.push_back('E');
}

}  // namespace

// Writes down what the rebuild reads: objects with ids and names, their material and group lists,
// and both trees. An input the rebuild comes to depend on must be added here too, or a change to
// it alone would be taken for no change and the rebuild skipped.
void QTV_UtilityManager::ObjectGroupInputs(std::string& out) {
  out.clear();
  out.reserve(unchangedGroupInputs_.size());
  std::vector<uint32_t> listed;
  for (QTV_Object* object : Objects(0)) {
    out.push_back('N');
    AppendBytes(out, object);
    AppendBytes(out, object->GetID());
    AppendText(out, object->GetName());
    listed.push_back(object->GetID());
    QTV_Mesh* mesh = object->GetMesh();
    AppendBytes(out, mesh);
    // The null mesh pointer has been written by now, so an object that gains or loses its mesh
    // still changes the record.
    if (!mesh) continue;
    AppendEntries(out, mesh->GetMaterialContainer().GetMaterialList().GetMembers());
    AppendEntries(out, mesh->GetGroupList().GetMembers());
  }
  out.push_back('E');
  // AppendObjectTree searches this list by bisection and needs it sorted. The object order itself
  // is already in the record, so a mere reordering is noticed as well.
  std::sort(listed.begin(), listed.end());
  QTV_MaterialManager* materials = QTV_GetMaterialManager();
  AppendObjectTree(out, materials ? &materials->GetMaterialsGroup() : nullptr, listed);
  AppendObjectTree(out, &groupsTree, listed);
}

void QTV_UtilityManager::RebuildObjectGroups() {
  // Passes over the same inputs as passes that changed nothing change nothing.
  qtv_bytes::RebuildUnlessUnchanged(
      unchangedGroupInputs_, [this](std::string& out) { ObjectGroupInputs(out); },
      [this] {
        if (QTV_MaterialManager* materials = QTV_GetMaterialManager()) {
          // Folders come before filling: the rebuild empties the member lists, and FillTree looks
          // up the folders it leaves behind. The same order holds for the groups tree below.
          RebuildObjectFolders(&materials->GetMaterialsGroup());
          FillMaterialTree(&materials->GetMaterialsGroup());
        }
        RebuildObjectFolders(&groupsTree);
        FillPolygonGroupTree(&groupsTree);
      });
}

void QTV_UtilityManager::RebuildObjectFolders(QTV_TreeGroup* root) {
  if (!root) return;
  // The trees only list what the meshes own: the lists go before any folder does.
  QTV_TreeGroup::ClearMembersRecursive(root);
  const std::vector<QTV_Object*> objects = Objects(0);
  // With at most one object the tree needs no folders, and every child of the root goes, including
  // folders the user made. FillTree then lists the items directly in the root.
  if (objects.size() <= 1) {
    root->DeleteChildren();
    return;
  }
  static const std::string objectID(kObjectID);
  std::unordered_map<uint32_t, QTV_TreeGroup*> folders = FoldersByObject(root);
  std::unordered_set<uint32_t> listed;  // the ids of live objects
  for (QTV_Object* object : objects) {
    listed.insert(object->GetID());
    // The lookup inserts a null entry for an id without a folder. As this is a reference into the
    // map, assigning the new folder below also records it there.
    QTV_TreeGroup*& folder = folders[object->GetID()];
    if (!folder) {
      folder = new QTV_TreeGroup();
      folder->SetCustomPropertyBool(kNoRename, true);
      root->AddChild(folder);
      folder->SetCustomPropertyInt(objectID, static_cast<int32_t>(object->GetID()));
    }
    // The name is set only when it differs, and it is passed as an argument of "%s" so that a
    // percent sign in an object's name is not read as a format.
    if (folder->GetName() != object->GetName()) folder->SetName("%s", object->GetName().c_str());
  }
  // Folders of no object (the user's own, those of deleted objects) go.
  for (QTV_TreeNode* node = root->GetFirstChild(); node;) {
    // The sibling is fetched first, because the node may be deleted before the loop moves on.
    QTV_TreeNode* next = node->GetNextSibling();
    auto* folder = dynamic_cast<QTV_TreeGroup*>(node);
    const uint32_t id = folder ? static_cast<uint32_t>(folder->GetCustomPropertyInt(objectID)) : 0;
    // A folder survives if its object is listed, or if its id still belongs to an existing object
    // that the queue left out. A node that is no folder has id 0 here and is removed.
    if (id == 0 || (!listed.count(id) && !dynamic_cast<QTV_Object*>(QTV_BaseClassA::GetByID(id)))) {
      if (folder)
        folder->Detach();
      else
        node->Detach();
      delete node;
    }
    node = next;
  }
}

void QTV_UtilityManager::FillPolygonGroupTree(QTV_TreeGroup* root) { FillTree(root, &LiveGroups); }

void QTV_UtilityManager::FillMaterialTree(QTV_TreeGroup* root) { FillTree(root, &QTV_MaterialManager::GetMeshMaterials); }

void QTV_UtilityManager::EmptyGroupTree() {
  // The lists are emptied before the folders are deleted, as in RebuildObjectFolders, because the
  // groups belong to their meshes and not to this tree.
  QTV_TreeGroup::ClearMembersRecursive(&groupsTree);
  groupsTree.DeleteChildren();
}

void QTV_UtilityManager::ClearHighlightsExcept(QTV_BaseClassA* item) {
  // The visit below starts at the first child, so the root has to be handled on its own.
  if (&groupsTree != item) groupsTree.SetHighlighted(false);
  QTV_TreeGroup::VisitTree(
      groupsTree.GetFirstChild(), 0,
      [](QTV_TreeNode* node, uint32_t, void* except) {
        // The exception arrives as an untyped pointer made from a QTV_BaseClassA pointer. The
        // folder is cast to that same base before comparing, since another base of the same object
        // may have a different address.
        if (auto* folder = dynamic_cast<QTV_TreeGroup*>(node))
          if (static_cast<QTV_BaseClassA*>(folder) != except) folder->SetHighlighted(false);
        return true;
      },
      item, false);
  for (QTV_Object* object : Objects(0))
    for (QTV_Group2* group : LiveGroups(object->GetMesh()))
      if (group != item) group->SetHighlighted(false);
}

// ---------------------------------------------------------------------------
// New folders

QTV_TreeGroup* QTV_UtilityManager::CreateNewFolder(QTV_TopTreeGroup* tree) {
  if (!tree) return nullptr;
  QTV_TreeGroup* parent = tree;
  // The new folder goes into the inspected item only if exactly one item is inspected, it still
  // exists and it is a group of this tree; otherwise it goes to the top of the tree.
  if (inspectedItemIDs.size() == 1 && QTV_BaseClassA::GetByID(inspectedItemIDs.front()))
    if (QTV_TreeGroup* holder = QTV_TreeGroup::FindGroupByID(tree, inspectedItemIDs.front())) parent = holder;
  ClearAllHighlights();
  auto* folder = new QTV_TreeGroup();
  folder->SetName("%s", Text(kNewFolderText));
  parent->AddChild(folder);
  folder->SetHighlighted(true);
  // Opens the parent and everything above it, so that the new folder does not stay hidden in a
  // collapsed branch.
  for (QTV_TreeNode* node = parent; node; node = node->GetParent())
    if (auto* group = dynamic_cast<QTV_TreeGroup*>(node)) group->SetCollapsed(false);
  return folder;
}

// ---------------------------------------------------------------------------
// Polygon groups

void QTV_UtilityManager::CreateNewGroup(const char* name) {
  const std::vector<QTV_Object*> chosen = Objects(qtv_utility::kChosenObjects);
  QTV_String groupName(name ? name : kNewGroupName);
  // A given name is used as it is, even if a group already has it. Without one, a single name is
  // worked out against the groups of all chosen meshes with selected polygons, and every chosen
  // mesh gets a group of that name.
  if (!name) {
    QTV_UniqueNameRule rule(kNewGroupName);
    for (QTV_Object* object : chosen) {
      QTV_Mesh* mesh = object->GetMesh();
      if (mesh && mesh->GetHotSelectionContainer().GetSelectedPolygonCount() > 0)
        for (QTV_Group2* group : LiveGroups(mesh)) rule.Consider(group->GetName().c_str());
    }
    groupName = rule.Result();
  }
  if (chosen.empty()) {
    QTV_OS::PrintWarningNoRepeat("%s", Text(kSelectPolygonsText));
    return;
  }
  ClearAllHighlights();
  for (QTV_Object* object : chosen) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    // Both steps are recorded before the mesh is touched, so that they hold the state before the
    // edit: one for the groups, one for the polygons' assignment.
    RecordGroupUndo(object, kUndoGroupState, Text(kCreateGroupText));
    RecordGroupUndo(object, kUndoPolygonGroups, nullptr);
    object->SetCollapsed(false);
    mesh->GetGroupList().SetCollapsed(false);
    auto* group = new QTV_Group2();
    group->SetName("%s", groupName.c_str());
    group->SetHighlighted(true);
    mesh->GetGroupList().AddMember(group);
    // The new group is the last of the list, so its index is the count less one: a mesh that had 3
    // groups now has 4, and the new index is 3. The group stays even if no polygon passes the test
    // below.
    const int32_t index = mesh->GetGroupCount() - 1;
    const QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p)
      if (hot.AreAllCornersSelectedAbove(p, kGroupWeight)) mesh->SetPolygonGroup(p, index);
    mesh->ResolveGroupVertexMaps();
  }
  QTV_PostEvent(kEventShowManagerPage);
  QTV_PostEvent(kEventRefreshInterface);
}

void QTV_UtilityManager::AssignGroupToSelection() {
  const std::vector<QTV_Object*> objects = Objects(0);
  int32_t highlighted = 0;
  for (QTV_Object* object : objects)
    for (QTV_Group2* group : LiveGroups(object->GetMesh()))
      if (group->IsHighlighted()) ++highlighted;
  // Exactly one group must be highlighted over all objects together, as the target would otherwise
  // be ambiguous. Since that group belongs to one mesh, selected polygons of other meshes keep
  // their groups.
  if (highlighted != 1) {
    QTV_OS::PrintWarning("%s", Text(kHighlightOneGroupText));
    QTV_PostEvent(kEventShowManagerPage);
    return;
  }
  bool assigned = false;
  for (QTV_Object* object : objects) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    const std::vector<QTV_Group2*> groups = LiveGroups(mesh);
    for (size_t index = 0; index < groups.size(); ++index) {
      if (!groups[index]->IsHighlighted()) continue;
      // Recorded before the polygons are tested, so the step exists even when none of them lies
      // above the threshold and the warning follows.
      RecordGroupUndo(object, kUndoPolygonGroups, Text(kAssignText));
      QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
      for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p)
        if (hot.GetPolygonSelection(p) > kGroupWeight) {
          mesh->SetPolygonGroup(p, static_cast<int32_t>(index));
          assigned = true;
        }
    }
    mesh->ResolveGroupVertexMaps();
  }
  if (assigned)
    QTV_OS::PrintMessageNoRepeat("%s", Text(kAssignText));
  else
    QTV_OS::PrintWarning("%s", Text(kSelectPolygonText));
  QTV_PostEvent(kEventAllViewportsChanged);
}

void QTV_UtilityManager::DeleteGroups() {
  const std::vector<QTV_Object*> objects = Objects(0);
  // The first pass counts and records undo steps, and groups are deleted only in the second. With
  // nothing highlighted the method can therefore leave without having changed or recorded
  // anything.
  int32_t total = 0;
  for (QTV_Object* object : objects) {
    int32_t count = 0;
    for (QTV_Group2* group : LiveGroups(object->GetMesh()))
      if (group->IsHighlighted()) ++count;
    if (count == 0) continue;
    RecordGroupUndo(object, kUndoGroupState, Text(kDeleteGroupsText));
    RecordGroupUndo(object, kUndoPolygonGroups, nullptr);
    total += count;
  }
  if (total == 0) {
    QTV_OS::PrintWarning("%s", Text(kHighlightGroupsText));
    QTV_PostEvent(kEventShowManagerPage);
    return;
  }
  QTV_OS::PrintMessage(Text(kDeletedGroupsText), total);
  for (QTV_Object* object : objects) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    // The new index of every position of the list: dropped groups send their
    // polygons to the first retained group (0).
    QTV_List<QTV_BaseClass*>& members = mesh->GetGroupList().GetMembers();
    // Every entry starts at 0, so positions of dropped groups and of dead members already point to
    // the first retained group. For A, B, C, D, E with B and D highlighted the table is 0, 0, 1,
    // 0, 2: a polygon of E goes from 4 to 2, one of B to 0.
    std::vector<int32_t> newIndex(members.size(), 0);
    std::vector<QTV_Group2*> retained, dropped;
    for (size_t i = 0; i < members.size(); ++i) {
      QTV_BaseClass* member = members[i];
      auto* group = member && member->IsIntact() ? dynamic_cast<QTV_Group2*>(member) : nullptr;
      if (!group) continue;
      if (group->IsHighlighted()) {
        dropped.push_back(group);
      } else {
        newIndex[i] = static_cast<int32_t>(retained.size());
        retained.push_back(group);
      }
    }
    // This is the mesh's own list, not a copy, so it may be cleared only after the loop above has
    // sorted its members into retained and dropped. Adding the retained ones in order gives them
    // the indices noted in newIndex.
    members.clear();
    for (QTV_Group2* group : retained) mesh->GetGroupList().AddMember(group);
    // Polygons are about to be sent to index 0, so a group must exist there. This also gives a
    // default group to a mesh whose list held no live group before.
    if (retained.empty()) {
      auto* group = new QTV_Group2();
      group->SetName("%s", Text(kDefaultText));
      mesh->GetGroupList().AddMember(group);
      QTV_OS::PrintWarning("%s", Text(kDefaultCreatedText));
    }
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
      const int32_t old = mesh->GetPolygonGroup(p);
      // An index outside the old list, negative ones included, becomes 0 as well, so every polygon
      // ends up with a group that exists.
      mesh->SetPolygonGroup(p, old >= 0 && old < static_cast<int32_t>(newIndex.size()) ? newIndex[old] : 0);
    }
    // The undo step keeps the names; the dropped groups leave every tree that lists them.
    for (QTV_Group2* group : dropped) {
      // The mesh's list let go of the group when it was rebuilt; the tree must do so before the
      // delete, or it would keep a pointer to freed memory.
      groupsTree.RemoveMember(group);
      delete group;
    }
    // Runs last for the mesh, when the group list and the polygon indices agree again.
    mesh->ResolveGroupVertexMaps();
  }
  QTV_PostEvent(kEventAllViewportsChanged);
  QTV_PostEvent(kEventRefreshInterface);
}
