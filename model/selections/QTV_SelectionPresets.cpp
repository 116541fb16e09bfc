// The selection manager's presets: create, replace, delete and apply, and
// the reconciliation of presets with the meshes' stored selections by name.
#include <map>
#include <string>

#include "base/String_Functions.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphManager.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "selections/QTV_SelectionManager.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Keeps named presets in step with the selections stored in each mesh. A preset holds only the IDs
// of its member selections, while the weights sit in the meshes' own selection trees, and the
// shared name ties the two together. Creating or replacing a preset copies live weights into new
// stored selections through MakeMemberSelection; applying one sends them back through
// ApplySelectionToMesh. ReconcileUnions rebuilds presets from what the meshes hold, and
// MirrorPresetFoldersInMeshes works the other way, arranging the mesh trees after the preset
// folders. Both file by folder path, so UpdateGroupPaths has to run before a path is looked up.
constexpr int kChooseSelectionText = 256;
constexpr int kReplaceQuestionText = 257;
constexpr int kDeleteOneQuestionText = 304;
constexpr int kApplySelectionsText = 940;
constexpr int kDeleteManyQuestionText = 1062;
constexpr int32_t kEventShowManagerPage = 3002;
constexpr int32_t kEventUpdateInterfaceNow = 3010;

// Null when the mesh's root group is of another type; MirrorPresetFoldersInMeshes then leaves that
// mesh alone.
QTV_SelectionTreeGroup* SelectionTreeOf(QTV_Mesh* mesh) {
  return dynamic_cast<QTV_SelectionTreeGroup*>(mesh->GetHotSelectionContainer().GetSelectionGroup());
}

// The mesh a selection's MeshID names, or null.
QTV_Mesh* OwningMesh(QTV_Selection* selection) { return selection ? QTV_MeshFromID(selection->MeshID) : nullptr; }

int32_t SelectionMode() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? engine->selectionMode : 0;
}

// Goes through the engine's managers object instead of clearing presetTree_ directly, and does
// nothing before the engine or its managers exist.
void ClearAllManagerHighlights() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->managers) engine->managers->ClearHighlightsExcept(nullptr);
}

void ClearHighlightsBut(QTV_TreeNode* node, QTV_BaseClassA* item) {
  for (; node; node = node->GetNextSibling()) {
    auto* group = dynamic_cast<QTV_TreeGroup*>(node);
    // A node that is not a group is skipped together with anything below it.
    if (!group) continue;
    // Only the item itself is spared: if it is a folder, its members and subfolders still lose
    // their highlight.
    if (group != item) group->SetHighlighted(false);
    for (QTV_BaseClass* member : group->GetMemberSnapshot())
      if (member && member->IsIntact() && member != item) member->SetHighlighted(false);
    ClearHighlightsBut(group->GetFirstChild(), item);
  }
}

}  // namespace

void QTV_SelectionManager::ClearHighlightsExcept(QTV_BaseClassA* item) {
  ClearHighlightsBut(&presetTree_, item);
  // With an item to keep, the remembered ID stays, because CreateSelectionPreset uses it to choose
  // the folder for a new preset.
  if (!item) presetTree_.lastHighlightedID = 0;
}

// ---------------------------------------------------------------------------
// Member selections

void QTV_SelectionManager::MakeMemberSelection(QTV_SelectionUnion* preset, QTV_Object* object, const char* name) {
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  if (!preset || !mesh) return;
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  QTV_TopTreeGroup* tree = hot.GetSelectionGroup();
  QTV_TreeGroup* folder = tree;
  // The copy goes into the folder last highlighted in this mesh's tree. When nothing was
  // highlighted, or the last item is not a group, the root of the tree takes it.
  if (const uint32_t last = tree->GetLastHighlighted())
    if (auto* group = dynamic_cast<QTV_TreeGroup*>(QTV_BaseClassA::GetByID(last))) folder = group;

  // The mesh's ID is stored in the selection; OwningMesh later finds the mesh again through it
  // when the preset is applied or deleted.
  auto* selection = new QTV_Selection(mesh->GetVertexCount(), static_cast<int32_t>(static_cast<QTV_MeshRoot*>(mesh)->GetID()));
  folder->AddMember(selection);
  selection->SetSelectionType(SelectionMode());
  // All access to VSelect stays between this call and EndUsingSelection, and Expand comes before
  // the first write.
  hot.BeginUsingSelection(selection);
  selection->Expand();
  if (selection->SelectionType == 0) {
    const int32_t n = mesh->GetVertexCount();
    selection->SetVCount(n);
    for (int32_t i = 0; i < n; ++i) selection->VSelect[i] = hot.GetVertexSelection(i);
  } else if (selection->SelectionType == 1) {
    const int32_t n = mesh->GetPolygonCount();
    // The selection was constructed with the vertex count, so it must be resized before polygon
    // weights are written. A closed cube of 8 vertices and 12 triangles needs 12 entries; without
    // this the loop would run past 8.
    selection->SetVCount(n);
    for (int32_t i = 0; i < n; ++i) selection->VSelect[i] = hot.GetPolygonSelection(i);
  }
  hot.EndUsingSelection(selection);
  // The name must equal the preset's apart from case. Otherwise the next ReconcileUnions prunes
  // this member and files it under a preset of its own name.
  selection->SetName("%s", name);
  preset->AddMember(selection);
}

void QTV_SelectionManager::DeleteMemberSelections(QTV_SelectionUnion* preset) {
  preset->RemoveDeadMembers();
  // Walks a copy of the ID list, so the loop does not depend on the preset's list staying
  // unchanged while its selections are deleted. The preset itself remains. An ID whose selection
  // or mesh cannot be found is skipped.
  for (uint32_t id : QTV_List<uint32_t>(preset->members)) {
    QTV_Selection* selection = QTV_Selection::FindByID(id);
    QTV_Mesh* mesh = OwningMesh(selection);
    if (!mesh) continue;
    QTV_TreeGroup::RemoveAndDeleteMember(mesh->GetHotSelectionContainer().GetSelectionGroup(), selection);
  }
}

// ---------------------------------------------------------------------------
// Commands

void QTV_SelectionManager::CreateSelectionPreset(const char* name) {
  // Stores the live selection of each selected object under one new preset. The live weights are
  // only read, so neither an undo step nor OnSelectionsChanged is needed here.
  QTV_TRACE("QTV_SelectionManager::CreateSelectionPreset", 1);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects || objects->CheckApplicableObjects(true) == 0) return;
  QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(OBJECT_QUEUE_WITH_SELECTION);
  if (queue.empty()) {
    QTV_OS::PrintWarning("%s", "There is no selection to store as a preset");
    return;
  }
  // A name passed in is used as it stands; only the default name is made unique.
  const QTV_String presetName = name ? QTV_String(name) : QTV_UtilityManagerInterface::Get().MakeUniqueSelectionName("New Selection");

  QTV_TreeGroup* folder = &presetTree_;
  // The remembered highlight has to be read here, before the highlights are cleared further down.
  if (const uint32_t last = presetTree_.GetLastHighlighted())
    if (QTV_TreeGroup* holder = QTV_TreeGroup::FindGroupByID(&presetTree_, last)) folder = holder;

  auto* preset = new QTV_SelectionUnion();
  preset->SetName("%s", presetName.c_str());
  folder->AddMember(preset);
  int32_t made = 0;
  for (; !queue.empty(); queue.pop_front()) {
    // The members take the name read back from the preset, not presetName, so both sides match
    // whatever SetName stored.
    MakeMemberSelection(preset, queue, preset->GetName().c_str());
    ++made;
  }
  const QTV_String message = QTV_String::Format("Created the selection \"%s\"", preset->GetName().c_str());
  QTV_UtilityManagerInterface::Get().PrintMessageForObjects(message.c_str(), false, false, true);
  if (made > 0) presetTree_.SetCollapsed(false);
  // Clearing comes before SelectItem; in the opposite order the new preset would lose its
  // highlight at once.
  ClearAllManagerHighlights();
  presetTree_.SelectItem(preset->GetID(), false, false);
  QTV_PostEvent(kEventShowManagerPage);
  QTV_PostEvent(kEventUpdateInterfaceNow);
}

void QTV_SelectionManager::ReplaceSelectionPreset() {
  QTV_TRACE("QTV_SelectionManager::ReplaceSelectionPreset", 1);
  QTV_List<QTV_SelectionUnion*> highlighted;
  QTV_SelectionUnionGroup::CollectUnions(&presetTree_, highlighted, true);
  if (highlighted.empty()) {
    QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(kChooseSelectionText));
    QTV_PostEvent(kEventShowManagerPage);
    return;
  }
  const QTV_String which(highlighted.size() == 1 ? highlighted.front()->GetName().c_str() : "(multiple)");
  // The question text serves as the format string and receives the name, unlike the plain
  // messages, which are passed through "%s".
  if (!QTV_OS::Confirm(QTV_UITextTable::GetText(kReplaceQuestionText), which.c_str())) return;
  for (QTV_SelectionUnion* preset : highlighted) DeleteMemberSelections(preset);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  // Each highlighted preset receives its own copy of the same live selection: two presets and
  // three selected objects make six stored selections. The queue is fetched anew for each preset
  // because popping uses it up.
  for (QTV_SelectionUnion* preset : highlighted) {
    if (objects)
      for (auto queue = objects->GetObjectQueue(OBJECT_QUEUE_WITH_SELECTION); !queue.empty(); queue.pop_front())
        MakeMemberSelection(preset, queue, preset->GetName().c_str());
    const QTV_String message = QTV_String::Format("Replaced the selection \"%s\"", preset->GetName().c_str());
    QTV_UtilityManagerInterface::Get().PrintMessageForObjects(message.c_str(), false, false, true);
  }
  QTV_PostEvent(kEventShowManagerPage);
  QTV_PostEvent(kEventUpdateInterfaceNow);
}

bool QTV_SelectionManager::DeleteSelectionPreset() {
  QTV_TRACE("QTV_SelectionManager::DeleteSelectionPreset", 1);
  // Counted before the contents of highlighted folders are marked as well, so the question is put
  // before any highlight changes.
  const uint32_t count = QTV_TreeGroup::CountNodes(&presetTree_, true, true);
  if (count == 0) return false;
  const bool yes = count == 1 ? QTV_OS::Confirm("%s", QTV_UITextTable::GetText(kDeleteOneQuestionText))
                              : QTV_OS::Confirm(QTV_UITextTable::GetText(kDeleteManyQuestionText), static_cast<int32_t>(count));
  if (!yes) return false;
  // A highlighted folder takes everything below it along.
  QTV_List<QTV_BaseClass*>* folders = QTV_TreeGroup::CollectNodes(&presetTree_, true, false, true);
  for (QTV_BaseClass* item : *folders) {
    auto* folder = dynamic_cast<QTV_TreeGroup*>(item);
    if (!folder) continue;
    for (QTV_BaseClass* member : folder->GetMemberSnapshot())
      if (member && member->IsIntact()) member->SetHighlighted(true);
    // Starts at the first child because QTV_SetTreeHighlighted also runs through later siblings;
    // starting at the folder would mark its neighbours for deletion.
    QTV_SetTreeHighlighted(folder->GetFirstChild(), true);
  }
  delete folders;
  // Collected only now, so that presets inside highlighted folders are included. If their member
  // selections survived in the meshes, ReconcileUnions would create the presets again from them.
  QTV_List<QTV_BaseClass*>* presets = QTV_TreeGroup::CollectNodes(&presetTree_, false, true, true);
  for (QTV_BaseClass* item : *presets)
    if (auto* preset = dynamic_cast<QTV_SelectionUnion*>(item)) DeleteMemberSelections(preset);
  delete presets;
  // Comes after the member selections are gone, because the presets hold the only list of IDs by
  // which DeleteMemberSelections finds them.
  presetTree_.DeleteHighlighted();
  OnSelectionsChanged(true);
  QTV_PostEvent(kEventUpdateInterfaceNow);
  return true;
}

void QTV_SelectionManager::ApplySelectionPresets() {
  const char* text = QTV_UITextTable::GetText(kApplySelectionsText);
  QTV_OS::PrintMessageNoRepeat("%s", text);
  // ApplyHighlightedPresets changes live weights without recording anything, so a caller that
  // wants undo has to record the step first, as here.
  RecordSelectionUndo(text);
  ApplyHighlightedPresets();
  QTV_ViewportManagerInterface::Get().ShowSelectionTemporarily();
}

bool QTV_SelectionManager::ApplyHighlightedPresets() {
  QTV_TRACE("QTV_SelectionManager::ApplyHighlightedPresets", 1);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  // Having no applicable objects also returns true; false means solely that no highlighted preset
  // was found.
  if (!objects || objects->CheckApplicableObjects(true) == 0) return true;
  QTV_List<QTV_BaseClass*>* list = QTV_TreeGroup::CollectNodes(&presetTree_, false, true, true);
  objects->UpdateOwnerIDs();
  bool any = false;
  for (QTV_BaseClass* item : *list) {
    auto* preset = dynamic_cast<QTV_SelectionUnion*>(item);
    if (!preset) continue;
    any = true;
    preset->RemoveDeadMembers();
    for (uint32_t id : QTV_List<uint32_t>(preset->members)) {
      QTV_Selection* selection = QTV_Selection::FindByID(id);
      // Adds to the live weights, so several presets combine: 0.7 already live plus a stored 0.6
      // ends at 1. Each call also sets the selection mode to the type of its selection, so with
      // mixed types the last one applied decides the mode.
      if (QTV_Mesh* mesh = OwningMesh(selection)) ApplySelectionToMesh(mesh, selection, true);
    }
  }
  delete list;
  if (!any) return false;
  // One notification covers all meshes, since ApplySelectionToMesh sends none itself.
  OnSelectionsChanged(true);
  return true;
}

// ---------------------------------------------------------------------------
// Reconciliation

QTV_List<QTV_Selection*>* QTV_SelectionManager::GetSelectionsWithSameName(QTV_Selection* selection) {
  // The result is never null: without a selection or an object manager the caller gets an empty
  // list, which it still has to delete. The selection itself is left out, and names are compared
  // without regard to case.
  auto* list = new QTV_List<QTV_Selection*>();
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!selection || !objects) return list;
  for (auto meshes = objects->GetMeshQueue(0); !meshes.empty(); meshes.pop_front())
    for (auto queue = static_cast<QTV_Mesh*>(meshes)->GetHotSelectionContainer().GetSelectionQueue(); !queue.empty();
         queue.pop_front()) {
      auto* other = dynamic_cast<QTV_Selection*>(static_cast<QTV_StoredSelection*>(queue));
      if (other && other != selection && StrCmpNoCase(other->GetName().c_str(), selection->GetName().c_str()) == 0)
        list->push_back(other);
    }
  return list;
}

QTV_List<QTV_Selection*>* QTV_SelectionManager::GetAllSelections(bool onlyHighlighted, bool withSameNamed) {
  // Keyed by ID, so a selection reached both directly and as a namesake is listed once, and the
  // result comes out in ascending ID order.
  std::map<uint32_t, QTV_Selection*> byID;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (auto meshes = objects->GetMeshQueue(0); !meshes.empty(); meshes.pop_front())
      for (auto queue = static_cast<QTV_Mesh*>(meshes)->GetHotSelectionContainer().GetSelectionQueue(); !queue.empty();
           queue.pop_front()) {
        auto* selection = dynamic_cast<QTV_Selection*>(static_cast<QTV_StoredSelection*>(queue));
        if (!selection || (onlyHighlighted && !selection->IsHighlighted())) continue;
        byID[selection->GetID()] = selection;
        // Every selection is listed anyway unless only the highlighted ones
        // are: their namesakes are then already among them.
        if (withSameNamed && onlyHighlighted) {
          // This searches all meshes again for each highlighted selection, so the cost grows with
          // highlighted times stored selections.
          QTV_List<QTV_Selection*>* namesakes = GetSelectionsWithSameName(selection);
          for (QTV_Selection* other : *namesakes) byID[other->GetID()] = other;
          delete namesakes;
        }
      }
  auto* list = new QTV_List<QTV_Selection*>();
  for (auto& entry : byID) list->push_back(entry.second);
  return list;
}

void QTV_SelectionManager::ReconcileUnions() {
  QTV_TRACE("QTV_SelectionManager::ReconcileUnions", 1);
  // The folder paths a new preset is filed by.
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (auto meshes = objects->GetMeshQueue(0); !meshes.empty(); meshes.pop_front())
      QTV_TreeGroup::UpdateGroupPaths(static_cast<QTV_Mesh*>(meshes)->GetHotSelectionContainer().GetSelectionGroup());
  QTV_List<QTV_SafePtr<QTV_SelectionUnion>> gathered;
  QTV_TreeGroup::VisitTree(&presetTree_, 0, &GetSelectionUnionList_OnVisit, &gathered, false);
  std::map<std::string, QTV_SelectionUnion*> byName;  // exact, byte-wise
  for (const QTV_SafePtr<QTV_SelectionUnion>& entry : gathered) {
    QTV_SelectionUnion* preset = entry.Raw();
    if (!preset || !preset->IsIntact()) continue;
    // Pruning before the matching below lets a renamed selection move: renamed from "Arm" to
    // "Leg", it leaves the preset "Arm" and joins "Leg", which is created if needed. "Arm" stays
    // in the tree even without members.
    QTV_PruneSelectionUnionMembers(preset);
    // When two presets have the same name, the one visited later takes the entry and receives the
    // matching selections.
    byName[preset->GetName()] = preset;
  }
  QTV_List<QTV_Selection*>* selections = GetAllSelections(false, true);
  for (QTV_Selection* selection : *selections) {
    // A selection whose mesh cannot be found through its MeshID neither joins nor creates a
    // preset.
    if (!OwningMesh(selection)) continue;
    auto found = byName.find(selection->GetName());
    if (found != byName.end()) {
      found->second->AddMember(selection);
      continue;
    }
    auto* preset = new QTV_SelectionUnion();
    preset->members.push_back(selection->GetID());
    preset->SetName("%s", selection->GetName().c_str());
    // Registered at once, so namesakes on other meshes join this preset: "Hip" stored on three
    // meshes gives one preset with three members.
    byName[preset->GetName()] = preset;
    // The new preset goes to the folder matching the path of its first selection, or to the root
    // when no folder is returned.
    QTV_SelectionUnionGroup* folder =
        QTV_SelectionUnionGroup::FindGroupByPath(&presetTree_, selection->GetOwnedText(), true);
    (folder ? folder : &presetTree_)->AddMember(preset);
  }
  delete selections;
}

void QTV_SelectionManager::MirrorPresetFoldersInMeshes() {
  QTV_TRACE("QTV_SelectionManager::MirrorPresetFoldersInMeshes", 1);
  // Refreshes the preset folder paths that the loop below reads through GetOwnedText.
  QTV_TreeGroup::UpdateGroupPaths(&presetTree_);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  for (auto meshes = objects->GetMeshQueue(0); !meshes.empty(); meshes.pop_front()) {
    QTV_Mesh* mesh = meshes;
    QTV_SelectionTreeGroup* root = SelectionTreeOf(mesh);
    if (!root) continue;
    // Holds the selections while the tree is torn down. Once the member lists are cleared, this
    // vector is what the refilling loop works from, so it must be complete before that.
    std::vector<QTV_Selection*> selections;
    for (auto queue = mesh->GetHotSelectionContainer().GetSelectionQueue(); !queue.empty(); queue.pop_front())
      if (auto* selection = dynamic_cast<QTV_Selection*>(static_cast<QTV_StoredSelection*>(queue)))
        selections.push_back(selection);
    QTV_TreeGroup::UpdateGroupPaths(root);
    // Must run before DeleteChildren, so that the folders are empty when they are deleted and the
    // selections survive.
    QTV_TreeGroup::ClearMembersRecursive(root);
    root->DeleteChildren();  // only folders go: every member list is empty now
    for (QTV_Selection* selection : selections) {
      QTV_TreeGroup* folder = root;
      auto* preset =
          dynamic_cast<QTV_SelectionUnion*>(QTV_TreeGroup::FindMemberByName(&presetTree_, selection->GetName().c_str()));
      if (preset)
        if (QTV_SelectionTreeGroup* found = QTV_SelectionTreeGroup::FindGroupByPath(root, preset->GetOwnedText(), true))
          folder = found;
      // Reached on every pass, so no selection is lost: one without a matching preset or folder
      // goes to the root.
      folder->AddMember(selection);
    }
    // The selections now sit in new folders, so the paths computed before the rebuild no longer
    // apply.
    QTV_TreeGroup::UpdateGroupPaths(root);
  }
}
