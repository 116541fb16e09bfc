// The layer manager's operations on display groups that change the list:
// deletion.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/QTV_Random.h"
#include "base/String_Functions.h"
#include "events/QTV_Events.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"

#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "layers/QTV_LayerManager.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int kDeleteDisplayGroupsText = 1334;
constexpr int kCannotDeleteText = 1338;

// Copies the object manager's queue 0 into plain pointers, so that callers can walk the same
// objects more than once, first for undo steps and then for flag changes. The pointers are
// borrowed. Without an object manager the list is empty.
std::vector<QTV_Object*> SceneObjects() {
  std::vector<QTV_Object*> objects;
  if (QTV_ObjectManager* manager = QTV_GetObjectManager())
    for (auto queue = manager->GetObjectQueue(0); !queue.empty(); queue.pop_front()) objects.push_back(queue);
  return objects;
}

// The selected objects (the object manager's queue 1).
std::vector<QTV_Object*> SelectedObjects() {
  std::vector<QTV_Object*> objects;
  if (QTV_ObjectManager* manager = QTV_GetObjectManager())
    for (auto queue = manager->GetObjectQueue(1); !queue.empty(); queue.pop_front()) objects.push_back(queue);
  return objects;
}

// Sets or clears the polygon's flag of `group` and of each of its companions.
void SetGroupFlags(QTV_DisplayGroupFlagContainer& flags, int32_t polygon, const QTV_DisplayGroup* group,
                   const std::vector<QTV_DisplayGroup*>& companions, bool on) {
  // A highlighted `group` is in `companions` as well, since HighlightedCompanions does not leave
  // it out. Its bit is then written twice with the same value, which changes nothing.
  flags.SetFlag(polygon, group->Number, on);
  for (const QTV_DisplayGroup* other : companions) flags.SetFlag(polygon, other->Number, on);
}

}  // namespace

// Deletes the highlighted user groups together with the current one. The order matters: undo steps
// while everything is still intact, then the flag columns, which are found by the groups' numbers,
// then the group objects, and last the rebuilt lists and the refresh.
void QTV_LayerManager::DeleteDisplayGroups(bool recordUndo) {
  QTV_DisplayGroup* current = GetCurrentDisplayGroup();
  if (!current) return;
  if (current == GetDisplayGroupByIndex(0) || current == GetHiddenGroup() || current == GetLockedGroup()) {
    QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(kCannotDeleteText));
    return;
  }
  const std::vector<QTV_Object*> objects = SceneObjects();
  // A 1011 step belongs to one object, the single 1012 step to none. Both kinds are added before
  // the first column is removed, as the steps have to precede the change they undo.
  if (recordUndo) {
    QTV_UndoManagerInterface& undo = QTV_UndoManagerInterface::Get();
    for (QTV_Object* object : objects)
      undo.AddUndoStep(object, 1011, QTV_UITextTable::GetText(kDeleteDisplayGroupsText));
    undo.AddUndoStep(nullptr, 1012, nullptr);
  }

  // Highest number first, so that every doomed group's number still names
  // its own column when its turn comes.
  std::vector<QTV_DisplayGroup*> doomed;
  std::vector<QTV_DisplayGroup*> users;
  GetUserDisplayGroups(users);
  // Inserting at the front reverses the ascending list: groups 3, 5 and 7 end up as 7, 5, 3.
  // Taking column 7 out first leaves 3 and 5 in place. Starting with column 3 would move the later
  // ones down, and the number 5 would then name what had been column 6.
  for (QTV_DisplayGroup* group : users)
    if (group->IsHighlighted() || group == current) doomed.insert(doomed.begin(), group);
  for (QTV_DisplayGroup* group : doomed)
    for (QTV_Object* object : objects)
      if (QTV_Mesh* mesh = object->GetMesh()) mesh->GetDisplayGroupFlags().RemoveGroup(group->Number);
  QTV_List<QTV_BaseClass*>& members = GetDisplayGroupGroup().GetMembers();
  for (QTV_DisplayGroup* group : doomed) {
    for (auto it = members.begin(); it != members.end(); ++it)
      if (*it == group) {
        // The entry leaves the member list before its object is deleted, so the list does not hold
        // a dead pointer. Erasing also invalidates `it`, which is why the loop must break here and
        // not step on.
        members.erase(it);
        delete group;
        break;
      }
  }
  // The stored ID can belong to a group that was just deleted. It is cleared before the lists are
  // rebuilt, and the last call of this function makes the group at index 0 current.
  GetDisplayGroupGroup().CurrentLayerID = 0;
  RebuildLayerLists();
  QTV_ViewportManagerInterface::Get().EndTemporaryHotSelection();
  if (QTV_ObjectManager* manager = QTV_GetObjectManager()) {
    manager->UpdateDisplayGroupFlags();
    manager->CalculateBounds();
    manager->OnShapeChanged(true, true, true);
  }
  SetCurrentDisplayGroup(GetDisplayGroupByIndex(0), true);
}

// ---------------------------------------------------------------------------
// Creation

namespace {

constexpr int kCreateDisplayGroupText = 1332;
constexpr int kCreatedDisplayGroupText = 1337;
constexpr int kAddingToGroupText = 1103;
constexpr int kAddingToGroupsText = 1339;
constexpr int kAddedToGroupText = 1183;
constexpr int kAddedToGroupsText = 1343;
constexpr int kNoPolygonsSelectedText = 1184;
constexpr int kChooseGroupText = 1086;
constexpr uint32_t kPolygonSelectedMark = 64;

float Distance(const float* a, const float* b) {
  const float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  return std::sqrt(dr * dr + dg * dg + db * db);
}

}  // namespace

// Compares 1000 random colours and keeps the one whose nearest colour in use is farthest away.
// With only the three fixed entries in the list, pure green scores 1 (its distance to yellow) and
// pure blue scores 1.41 (its distance to white and to red), so blue would win.
void QTV_LayerManager::PickNewDisplayGroupColor(float color[3]) {
  float best[3] = {0.5f, 0.5f, 0.5f};
  float bestDistance = 0.0f;
  std::vector<std::array<float, 3>> used;
  std::vector<QTV_DisplayGroup*> shown;
  GetShownDisplayGroups(shown);
  for (QTV_DisplayGroup* group : shown) used.push_back({group->Color[0], group->Color[1], group->Color[2]});
  // White and the two marking colours (yellow and red).
  used.push_back({1.0f, 1.0f, 1.0f});
  used.push_back({1.0f, 1.0f, 0.0f});
  used.push_back({1.0f, 0.0f, 0.0f});
  for (int tries = 0; tries < 1000;) {
    float candidate[3];
    for (float& c : candidate) c = static_cast<float>(QTV_RandomInt(256) / 255.0);
    // A colour of length 0.6 or less is too dark. It is drawn again without counting as a try, so
    // 1000 bright enough candidates are compared. For example (0.3, 0.3, 0.3) has length 0.52 and
    // is dropped, while (0.4, 0.4, 0.4) has 0.69 and is kept.
    if (std::sqrt(candidate[0] * candidate[0] + candidate[1] * candidate[1] + candidate[2] * candidate[2]) <= 0.6f)
      continue;
    float d = 100.0f;
    for (const auto& other : used) d = std::min(d, Distance(candidate, other.data()));
    // The comparison is strict, so a candidate equal to a colour in use (distance 0) cannot win.
    // The mid grey set at the top stays only if no candidate scores above 0.
    if (d > bestDistance) {
      bestDistance = d;
      std::copy(candidate, candidate + 3, best);
    }
    ++tries;
  }
  std::copy(best, best + 3, color);
}

// A null `name` is replaced by a unique one from the utility manager, while a given name is used
// as it is, without a check for duplicates. The undo steps come before the group is added, and the
// new group ends up as the current one.
QTV_BaseClass* QTV_LayerManager::CreateNewDisplayGroup(const char* name, bool moveSelection, bool report) {
  const std::string groupName =
      name ? std::string(name)
           : std::string(QTV_UtilityManagerInterface::Get().MakeUniqueDisplayGroupName("New Display Group").c_str());
  const std::vector<QTV_Object*> objects = SceneObjects();
  QTV_UndoManagerInterface& undo = QTV_UndoManagerInterface::Get();
  for (QTV_Object* object : objects) undo.AddUndoStep(object, 1011, QTV_UITextTable::GetText(kCreateDisplayGroupText));
  undo.AddUndoStep(nullptr, 1012, nullptr);

  std::vector<QTV_DisplayGroup*> shown;
  GetShownDisplayGroups(shown);
  for (QTV_DisplayGroup* group : shown) group->SetHighlighted(false);
  QTV_DisplayGroup* group = AddNewDisplayGroup();
  SetCurrentDisplayGroup(group, true);
  // SetName takes a format string, so the name is passed as an argument. A percent sign in it
  // would otherwise be read as a conversion.
  group->SetName("%s", groupName.c_str());
  group->SetState(eLayerState_Visible);
  PickNewDisplayGroupColor(group->Color);
  if (report) QTV_OS::PrintMessage(QTV_UITextTable::GetText(kCreatedDisplayGroupText), group->GetName().c_str());
  RebuildLayerLists();
  // Must run before the selection is added, because AddSelectionToDisplayGroup writes bits into
  // the new group's column.
  ResizeDisplayGroupFlags();
  if (moveSelection) AddSelectionToDisplayGroup(group, true, false, nullptr);
  QTV_PostEvent(eEventRebuildLayerRows);
  return group;
}

// Puts the selected polygons into `group` and, for a user group, into the highlighted user groups
// too. A caller's text replaces the standard undo text and also silences the closing message as
// long as some object is selected.
void QTV_LayerManager::AddSelectionToDisplayGroup(QTV_DisplayGroup* group, bool recordUndo, bool announce,
                                                  const char* undoText) {
  if (!group) return;
  if (recordUndo) QTV_SelectionManagerInterface::Get().RecordSelectionUndo("");
  const std::vector<QTV_DisplayGroup*> companions = HighlightedCompanions(group);
  const int k = static_cast<int>(companions.size());
  const std::vector<QTV_Object*> selected = SelectedObjects();
  const bool callerText = undoText && *undoText;
  const QTV_String text = callerText ? QTV_String(undoText)
                          : k <= 1   ? QTV_String::Format(QTV_UITextTable::GetText(kAddingToGroupText), group->GetName().c_str())
                                     : QTV_String::Format(QTV_UITextTable::GetText(kAddingToGroupsText), k);
  int added = 0;
  for (QTV_Object* object : selected) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    hot.GetSelectedVertexCount();
    // The step is added before the first flag of this object changes; later it would already
    // contain the new membership.
    if (recordUndo) QTV_UndoManagerInterface::Get().AddUndoStep(object, 1011, text.c_str());
    hot.InvalidateSelectionArrays();
    const int32_t count = hot.GetSelectedPolygonCount();
    QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
    for (int32_t i = 0; i < count; ++i) {
      const int32_t p = hot.GetSelectedPolygon(i);
      // Being listed by the container is not enough, the polygon must also carry the mark on the
      // mesh. `added` counts polygons and not bits: one polygon put into three groups adds 1.
      if (!mesh->IsPolygonFlagSet(p, kPolygonSelectedMark)) continue;
      SetGroupFlags(flags, p, group, companions, true);
      ++added;
    }
  }
  // With a caller's text this branch is reached only when no object is selected. `added` is then
  // 0, so the warning is the one message that can still appear.
  if (announce && (!callerText || selected.empty())) {
    if (added == 0)
      QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(kNoPolygonsSelectedText));
    else if (k <= 1)
      QTV_OS::PrintMessage(QTV_UITextTable::GetText(kAddedToGroupText), group->GetName().c_str());
    else
      QTV_OS::PrintMessage(QTV_UITextTable::GetText(kAddedToGroupsText), k);
  }
  // The membership refresh.
  if (QTV_ObjectManager* manager = QTV_GetObjectManager()) {
    manager->UpdateDisplayGroupFlags();
    manager->OnFullSurfaceChanged();
  }
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
}

void QTV_LayerManager::AddSelectionToCurrentDisplayGroup() {
  QTV_DisplayGroup* current = GetCurrentDisplayGroup();
  // Fixed groups have to be turned away here, since AddSelectionToDisplayGroup does not test for
  // them.
  if (!current || current->IsFixed) {
    QTV_OS::PrintMessage("%s", QTV_UITextTable::GetText(kChooseGroupText));
    return;
  }
  AddSelectionToDisplayGroup(current, true, true, nullptr);
}

// ---------------------------------------------------------------------------
// Hiding, locking, whole objects and colours

namespace {

constexpr int kHidingText = 1013;
constexpr int kLockingText = 1004;
constexpr int kAddedObjectsText = 1348;
constexpr int kRemovedObjectsText = 1349;
constexpr int kColorUndoText = 658;
constexpr int kDarkColorText = 1330;
constexpr float kSurfaceWeight = 0.299f;

// The current and highlighted objects.
std::vector<QTV_Object*> ChosenObjects() {
  std::vector<QTV_Object*> objects;
  QTV_ObjectManager* manager = QTV_GetObjectManager();
  if (!manager) return objects;
  const uint32_t current = manager->GetCurrentObjectID();
  for (auto queue = manager->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    // One pass with an either-or test, so an object that is both current and highlighted is listed
    // once.
    if (object->GetID() == current || object->IsHighlighted()) objects.push_back(object);
  }
  return objects;
}

// The common ending of AddObjectsToLayer and RemoveObjectsFromLayer, called once after the last
// flag is written and not per object. The viewports are told even when there is no object manager.
void MembershipRefresh() {
  if (QTV_ObjectManager* manager = QTV_GetObjectManager()) {
    manager->UpdateDisplayGroupFlags();
    manager->OnFullSurfaceChanged();
  }
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
}

}  // namespace

// Unlike AddSelectionToDisplayGroup, this takes polygons by their selection weight and not by a
// mark, leaves highlighted companions alone and records undo without being asked. `allowFixed` is
// what lets HideSelection and LockSelection write into fixed groups.
void QTV_LayerManager::AddSelectedSurfaceToDisplayGroup(QTV_DisplayGroup* group, bool allowFixed,
                                                        const char* undoText, bool announce) {
  if (!group) return;
  if (group->IsFixed && !allowFixed) {
    if (announce) QTV_OS::PrintMessage("%s", QTV_UITextTable::GetText(kChooseGroupText));
    return;
  }
  const std::vector<QTV_Object*> selected = SelectedObjects();
  // The caller's text counts only together with `announce`. A silent call gets the standard undo
  // text even if it passes its own.
  const bool callerText = undoText && announce && *undoText;
  const QTV_String text = callerText ? QTV_String(undoText)
                                     : QTV_String::Format(QTV_UITextTable::GetText(kAddingToGroupText),
                                                          group->GetName().c_str());
  int added = 0;
  bool first = true;
  for (QTV_Object* object : selected) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    // The selection undo is recorded once for the whole call, just before the first object that
    // has a mesh. If no selected object has one, nothing is recorded.
    if (first) QTV_SelectionManagerInterface::Get().RecordSelectionUndo("");
    first = false;
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    hot.GetSelectedVertexCount();
    QTV_UndoManagerInterface::Get().AddUndoStep(object, 1011, text.c_str());
    hot.InvalidateSelectionArrays();
    const int32_t count = hot.GetSelectedPolygonCount();
    QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
    for (int32_t i = 0; i < count; ++i) {
      const int32_t p = hot.GetSelectedPolygon(i);
      // The weight must be above 0.299, so a partly selected polygon can be enough: one at 0.25 is
      // skipped and one at 0.3 is taken.
      if (hot.GetPolygonSelection(p) <= kSurfaceWeight) continue;
      flags.SetFlag(p, group->Number, true);
      ++added;
    }
  }
  if (announce && (!callerText || selected.empty())) {
    if (added > 0)
      QTV_OS::PrintMessage(QTV_UITextTable::GetText(kAddedToGroupText), group->GetName().c_str());
    else
      QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(kNoPolygonsSelectedText));
  }
  if (QTV_ObjectManager* manager = QTV_GetObjectManager()) {
    manager->UpdateDisplayGroupFlags();
    // The target can be the hidden group, and hiding polygons affects the scene bounds. They are
    // therefore recalculated here, after the objects' display-group flags have been brought up to
    // date.
    manager->CalculateBounds();
    manager->OnShapeChanged(true, true, true);
  }
  QTV_MapManagerInterface::Get().OnMapBindingsChanged();
}

void QTV_LayerManager::HideSelection() {
  AddSelectedSurfaceToDisplayGroup(GetHiddenGroup(), true, QTV_UITextTable::GetText(kHidingText), true);
  // The selection may be cleared only now, because the call above reads it to find the polygons to
  // hide. LockSelection keeps the same order.
  QTV_SelectionManagerInterface::Get().ClearAllHotSelections(true);
  QTV_ViewportManagerInterface::Get().EndTemporaryHotSelection();
}

void QTV_LayerManager::LockSelection() {
  AddSelectedSurfaceToDisplayGroup(GetLockedGroup(), true, QTV_UITextTable::GetText(kLockingText), true);
  QTV_SelectionManagerInterface::Get().ClearAllHotSelections(true);
  QTV_ViewportManagerInterface::Get().EndTemporaryHotSelection();
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
}

// The highlighted user groups that share a user group's change (none for the
// fixed groups).
std::vector<QTV_DisplayGroup*> QTV_LayerManager::HighlightedCompanions(const QTV_DisplayGroup* current) {
  std::vector<QTV_DisplayGroup*> companions;
  // Numbers 0 to 2 are the fixed groups, so a change to one of them does not spread. For a user
  // group the result can contain `current` itself: with 4 and 6 highlighted and 4 current it is
  // {4, 6}, and the size that callers print is 2.
  if (!current || current->Number < 3) return companions;
  std::vector<QTV_DisplayGroup*> users;
  GetUserDisplayGroups(users);
  for (QTV_DisplayGroup* user : users)
    if (user->IsHighlighted()) companions.push_back(user);
  return companions;
}

// Takes whole objects, so the polygon selection plays no part. Fixed groups are accepted here,
// unlike in AddSelectionToCurrentDisplayGroup. Their companion list is empty, which makes the
// second number of the message 0.
void QTV_LayerManager::AddObjectsToLayer() {
  QTV_DisplayGroup* current = GetCurrentDisplayGroup();
  if (!current) {
    QTV_OS::PrintMessage("%s", QTV_UITextTable::GetText(kChooseGroupText));
    return;
  }
  const std::vector<QTV_DisplayGroup*> companions = HighlightedCompanions(current);
  int taken = 0;
  for (QTV_Object* object : ChosenObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    QTV_UndoManagerInterface::Get().AddUndoStep(object, 1011, nullptr);
    QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
      SetGroupFlags(flags, p, current, companions, true);
    }
    ++taken;
  }
  QTV_OS::PrintMessageNoRepeat(QTV_UITextTable::GetText(kAddedObjectsText), taken, static_cast<int>(companions.size()));
  MembershipRefresh();
}

// The counterpart of AddObjectsToLayer, except that it returns without a message when there is no
// current group. It also refuses the all-polygons group, so no polygon loses that membership here.
void QTV_LayerManager::RemoveObjectsFromLayer() {
  QTV_DisplayGroup* current = GetCurrentDisplayGroup();
  if (!current || current == GetAllPolygonsGroup()) return;
  const std::vector<QTV_DisplayGroup*> companions = HighlightedCompanions(current);
  int taken = 0;
  for (QTV_Object* object : ChosenObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    QTV_UndoManagerInterface::Get().AddUndoStep(object, 1011, nullptr);
    mesh->GetHotSelectionContainer().InvalidateSelectionArrays();
    QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
    for (int32_t p = 0; p < mesh->GetPolygonCount(); ++p) {
      SetGroupFlags(flags, p, current, companions, false);
    }
    ++taken;
  }
  QTV_OS::PrintMessageNoRepeat(QTV_UITextTable::GetText(kRemovedObjectsText), taken,
                               static_cast<int>(companions.size()));
  MembershipRefresh();
}

void QTV_LayerManager::OnDisplayGroupColorChanged() {
  QTV_DisplayGroup* current = GetCurrentDisplayGroup();
  if (!current) return;
  float chosen[3];
  if (QTV_OS::ChooseColour(chosen, current->Color)) {
    // Added after a colour has been chosen but before it is written, so a cancelled dialog leaves
    // no undo step. The refresh at the end runs in both cases.
    QTV_UndoManagerInterface::Get().AddUndoStep(nullptr, 1012, QTV_UITextTable::GetText(kColorUndoText));
    std::copy(chosen, chosen + 3, current->Color);
    // A dark colour only draws a warning and is kept, whereas PickNewDisplayGroupColor rejects it.
    // (0, 0, 0.5) has length 0.5 and warns; (0, 0.6, 0.6) has 0.85 and does not.
    if (std::sqrt(chosen[0] * chosen[0] + chosen[1] * chosen[1] + chosen[2] * chosen[2]) < 0.6f)
      QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(kDarkColorText));
    std::vector<QTV_DisplayGroup*> shown;
    GetShownDisplayGroups(shown);
    // The current group already has the colour, highlighted or not. This loop passes it on to the
    // highlighted ones among the shown groups.
    for (QTV_DisplayGroup* group : shown)
      if (group->IsHighlighted()) std::copy(chosen, chosen + 3, group->Color);
  }
  QTV_ViewportManagerInterface::Get().EndTemporaryHotSelection();
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  if (QTV_ObjectManager* manager = QTV_GetObjectManager()) manager->OnFullSurfaceChanged();
}

// Tells whether the name is in the table, by exact, case-sensitive comparison. It does not look at
// the current group or the selection, so true does not mean that the command would change anything
// now. A null name gives false.
bool QTV_LayerManager::IsCommandAvailable(const char* action) {
  static const char* const kCommands[] = {
      "AddObjectsToLayer", "RemoveObjectsFromLayer", "CreateNewDisplayGroup", "DeleteDisplayGroups",
      "DisplayGroupColorChanged", "AddSelectionToCurrentDisplayGroup", "HideSelection", "ShowAll", "LockSelection",
      "UnlockAll", "RigidEdgesChanged", "RemoveSelectionFromCurrentDisplayGroup", "SelectLayer", "UnselectLayer", "CreateDisplayGroupsFromGroups", "CreateDisplayGroupsFromMaterials", "CreateNewImageLayer", "ImageMapLayerBlendTypeSelected",
      "ImageMapLayerStrengthChanged", "DeleteImageMapLayers", "MergeVisibleImageLayers"};
  if (!action) return false;
  for (const char* command : kCommands)
    if (std::strcmp(command, action) == 0) return true;
  return false;
}

// ---------------------------------------------------------------------------
// One display group per polygon group or material

namespace {

constexpr int kSelectObjectText = 1540;
constexpr int kFromGroupsText = 1810;
constexpr int kFromMaterialsText = 1808;

}  // namespace

// Makes one group per material or polygon group of each chosen object and fills it with the
// polygons that use that source. A scene with a single object needs no selection. With two or
// more, only objects with selected vertices take part, and if there are none the user is asked to
// select one.
void QTV_LayerManager::CreateDisplayGroupsFromSources(bool materials) {
  const std::vector<QTV_Object*> objects = SceneObjects();
  const size_t n = objects.size();
  size_t selected = 0;
  for (QTV_Object* object : objects)
    if (QTV_Mesh* mesh = object->GetMesh())
      if (mesh->GetHotSelectionContainer().GetSelectedVertexCount() > 0) ++selected;
  if (n == 0) return;
  if (n >= 2 && selected == 0) {
    QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(kSelectObjectText));
    return;
  }
  const char* text = QTV_UITextTable::GetText(materials ? kFromMaterialsText : kFromGroupsText);
  QTV_UndoManagerInterface::Get().AddUndoStep(nullptr, 1000, text);
  for (QTV_Object* object : objects) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    if (n != 1 && mesh->GetHotSelectionContainer().GetSelectedVertexCount() <= 0) continue;
    const int32_t sources = materials ? mesh->GetMaterialListCount() : mesh->GetGroupCount();
    for (int32_t k = 0; k < sources; ++k) {
      QTV_BaseClass* source = materials ? static_cast<QTV_BaseClass*>(mesh->GetMaterialAt(k))
                                        : static_cast<QTV_BaseClass*>(mesh->GetGroup(k));
      if (!source || !source->IsIntact()) continue;
      // With two or more selected objects the object's name goes in front, so that equal source
      // names stay apart: "Skin" on "Body" and on "Head" gives "Body_Skin" and "Head_Skin". With
      // fewer the name is just "Skin".
      const std::string name =
          selected < 2 ? source->GetName() : object->GetName() + "_" + source->GetName();
      // Has to come before the flags are written, since it resizes them for the new group. It also
      // makes each new group current, so the last one created stays current when the loops end.
      auto* group = dynamic_cast<QTV_DisplayGroup*>(CreateNewDisplayGroup(name.c_str(), false, false));
      if (!group) continue;
      QTV_UndoManagerInterface::Get().AddUndoStep(object, 1011, text);
      QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
      const int32_t polygons = mesh->GetPolygonCount();
      for (int32_t p = 0; p < polygons; ++p) {
        const int32_t index = materials ? mesh->GetPolygonMaterial(p) : mesh->GetPolygonGroup(p);
        // `k` is the source's index in this mesh, so the comparison holds for this object only. A
        // source that no polygon uses still gets its group, which stays empty.
        if (index == k) flags.SetFlag(p, group->Number, true);
      }
    }
  }
  QTV_PostEvent(eEventUpdateInterface);
}

// ---------------------------------------------------------------------------
// Removing the selection, selecting a group's surface

namespace {

constexpr int kRemovedFromGroupText = 1345;
constexpr int kRemovedFromGroupsText = 1346;
constexpr int kNoPolygonsRemovedText = 1185;
constexpr int kSelectGroupsUndoText = 711;
constexpr int kSelectedGroupsText = 1350;
constexpr int kUnselectedGroupsText = 1351;
constexpr uint32_t kPolygonInSelection = 16;

}  // namespace

void QTV_LayerManager::RemoveSelectionFromCurrentDisplayGroup() {
  QTV_DisplayGroup* current = GetCurrentDisplayGroup();
  if (!current || current->IsFixed) {
    QTV_OS::PrintMessage("%s", QTV_UITextTable::GetText(kChooseGroupText));
    return;
  }
  const std::vector<QTV_DisplayGroup*> companions = HighlightedCompanions(current);
  const int k = static_cast<int>(companions.size());
  const std::vector<QTV_Object*> selected = SelectedObjects();
  int removed = 0;
  int64_t vertices = 0;
  for (QTV_Object* object : selected) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    hot.InvalidateSelectionArrays();
    QTV_UndoManagerInterface::Get().AddUndoStep(object, 1011, nullptr);
    // Summed over the objects to tell an empty selection from one in which no polygon passed the
    // test below. The total matters only when nothing was removed and Shift is held, where it
    // picks a different warning.
    vertices += hot.GetSelectedVertexCount();
    const int32_t count = hot.GetSelectedPolygonCount();
    QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
    for (int32_t i = 0; i < count; ++i) {
      const int32_t p = hot.GetSelectedPolygon(i);
      if (!mesh->IsPolygonFlagSet(p, kPolygonInSelection)) continue;
      SetGroupFlags(flags, p, current, companions, false);
      // Counts the polygons that passed the test, whether or not they were members before, so the
      // success message can appear without a bit having changed.
      ++removed;
    }
  }
  if (removed > 0) {
    if (k <= 1)
      QTV_OS::PrintMessage(QTV_UITextTable::GetText(kRemovedFromGroupText), current->GetName().c_str());
    else
      QTV_OS::PrintMessage(QTV_UITextTable::GetText(kRemovedFromGroupsText), k);
  } else if (vertices > 0 && QTV_OS::IsShiftPressed()) {
    QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(kNoPolygonsRemovedText));
  } else {
    QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(kNoPolygonsSelectedText));
  }
  if (QTV_ObjectManager* manager = QTV_GetObjectManager()) {
    manager->UpdateDisplayGroupFlags();
    manager->OnFullSurfaceChanged();
  }
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
}

// `group` is tested first and needs no highlight; the user groups are consulted only with
// `alsoHighlighted`. Their IDs are resolved at each call, so an ID without a live display group is
// skipped.
bool QTV_LayerManager::IsPolygonInDisplayGroups(QTV_Mesh* mesh, uint32_t polygon, QTV_DisplayGroup* group,
                                                bool alsoHighlighted) {
  if (group && group->ContainsPolygon(mesh, polygon)) return true;
  if (!alsoHighlighted) return false;
  for (uint32_t id : userIDs_)
    if (QTV_DisplayGroup* user = QTV_DisplayGroup::FromID(id))
      if (user->IsHighlighted() && user->ContainsPolygon(mesh, polygon)) return true;
  return false;
}

// Writes one weight over the visible polygons of the current group: SelectLayer passes 1 and
// UnselectLayer 0. In selection mode 1 the polygons get it, in mode 0 their corner vertices. In
// other modes no weight changes, though the refresh and the message still follow. Without an
// engine mode 0 applies.
void QTV_LayerManager::SetDisplayGroupSelection(float weight, const char* undoText, const char* messageFormat) {
  QTV_SelectionManagerInterface::Get().RecordSelectionUndo(undoText);
  QTV_DisplayGroup* current = GetCurrentDisplayGroup();
  if (!current) return;
  // Highlighted groups join in only when the current one is a user group. This matches
  // HighlightedCompanions, so the count in the message fits the polygons reached.
  const bool userGroup = current->Number >= 3;
  const int k = static_cast<int>(HighlightedCompanions(current).size());
  QTV_Engine* engine = QTV_Engine::GetInstance();
  const int32_t mode = engine ? engine->selectionMode : 0;
  // Read from the current group alone and then applied to the highlighted groups as well.
  const bool rigid = current->GetCustomPropertyBool("displayGroups/rigidEdges");
  for (QTV_Object* object : SceneObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    const int32_t visible = mesh->GetVisiblePolygonCount();
    for (int32_t i = 0; i < visible; ++i) {
      const int32_t h = mesh->GetVisiblePolygon(i);
      if (!IsPolygonInDisplayGroups(mesh, static_cast<uint32_t>(h), current, userGroup)) continue;
      if (mode == 1) {
        hot.SetPolygonSelection(h, weight);
        continue;
      }
      if (mode != 0) continue;
      const int32_t corners = mesh->GetPolygonCornerCount(h);
      for (int32_t c = 0; c < corners; ++c) {
        const int32_t v = mesh->GetPolygonCornerVertex(h, c);
        bool inside = true;
        // Take two quads that share an edge, with only one of them in the group. With rigid edges
        // all four of its vertices get the weight; without them only the two that are not on the
        // shared edge do.
        if (!rigid) {
          // A border vertex, shared with a polygon outside the groups, keeps its weight.
          const int32_t* row = mesh->GetVertexPolygons().GetRow(v);
          // `row[0]` holds the number of entries and the polygons follow from index 1, so the loop
          // runs up to and including `row[0]`. A vertex without a row counts as inside.
          for (int32_t j = 1; row && j <= row[0]; ++j)
            if (row[j] != h && !IsPolygonInDisplayGroups(mesh, static_cast<uint32_t>(row[j]), current, userGroup)) {
              inside = false;
              break;
            }
        }
        if (inside) hot.SetVertexSelectionWelded(v, weight);
      }
    }
  }
  QTV_SelectionManagerInterface::Get().OnSelectionsChanged(false, true);
  QTV_ViewportManagerInterface::Get().EndTemporaryHotSelection();
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  QTV_OS::PrintMessageNoRepeat(messageFormat, k);
}

void QTV_LayerManager::SelectLayer() {
  // The all-polygons group is left to the select-all event and skips the polygon loop, with its
  // selection modes and border test. UnselectLayer does the same with the clear event.
  if (GetCurrentDisplayGroup() == GetAllPolygonsGroup()) {
    QTV_PostEvent(eEventSelectAll);
    return;
  }
  SetDisplayGroupSelection(1.0f, QTV_UITextTable::GetText(kSelectGroupsUndoText),
                           QTV_UITextTable::GetText(kSelectedGroupsText));
}

void QTV_LayerManager::UnselectLayer() {
  if (GetCurrentDisplayGroup() == GetAllPolygonsGroup()) {
    QTV_PostEvent(eEventClearSelection);
    return;
  }
  SetDisplayGroupSelection(0.0f, QTV_UITextTable::GetText(kSelectGroupsUndoText),
                           QTV_UITextTable::GetText(kUnselectedGroupsText));
}

// ---- Hair strands ----

QTV_DisplayGroup* QTV_LayerManager::FindManagedDisplayGroupByName(const char* name) {
  if (!name) return nullptr;
  const int32_t count = GetDisplayGroupCount();
  for (int32_t i = 0; i < count; ++i) {
    QTV_DisplayGroup* group = GetDisplayGroupByIndex(i);
    // Hidden groups are passed over before the names are compared, so a name that only such a
    // group carries gives null. Among groups of equal name the one with the lowest index is
    // returned.
    if (!group || group->GetCustomPropertyBool("HIDDEN_FROM_MANAGER")) continue;
    if (StrCmpNoCase(group->GetName().c_str(), name) == 0) return group;
  }
  return nullptr;
}

// The quiet form of group creation: it records no undo, prints nothing and moves no selection, and
// a null name gives null in place of a generated one. As in the longer form, the other groups lose
// their highlight and the new group becomes current.
QTV_DisplayGroup* QTV_LayerManager::CreateNewDisplayGroup(const char* name) {
  if (!name) return nullptr;
  std::vector<QTV_DisplayGroup*> shown;
  GetShownDisplayGroups(shown);
  for (QTV_DisplayGroup* group : shown) group->SetHighlighted(false);
  QTV_DisplayGroup* group = AddNewDisplayGroup();
  if (!group) return nullptr;
  SetCurrentDisplayGroup(group, true);
  group->SetName("%s", name);
  group->SetState(eLayerState_Visible);
  PickNewDisplayGroupColor(group->Color);
  RebuildLayerLists();
  ResizeDisplayGroupFlags();
  QTV_PostEvent(eEventRebuildLayerRows);
  return group;
}

// Accepts the states from visible to hidden, both included, and leaves the group untouched for any
// other value. It only stores the state; no refresh is started here.
bool QTV_LayerManager::StoreDisplayGroupState(QTV_DisplayGroup* group, int32_t state) {
  if (!group || state < eLayerState_Visible || state > eLayerState_Hidden) return false;
  group->SetState(state);
  return true;
}

void QTV_LayerManager::MarkDisplayGroupReadOnly(QTV_DisplayGroup* group) {
  if (!group) return;
  group->SetCustomPropertyBool("utility/readOnly", true, CustomPropertyFlag_Saved);
  group->SetCustomPropertyBool("manager/noRename", true, CustomPropertyFlag_Saved);
  // Turns off the rigid edges that ResetToDefaults gives a new group. SetDisplayGroupSelection
  // then spares the vertices that this group shares with polygons outside it.
  group->SetCustomPropertyBool("displayGroups/rigidEdges", false, CustomPropertyFlag_Saved);
}
