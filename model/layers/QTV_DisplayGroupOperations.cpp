// The layer manager's operations on display groups that change the list:
// deletion.
#include <vector>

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

std::vector<QTV_Object*> SceneObjects() {
  std::vector<QTV_Object*> objects;
  if (QTV_ObjectManager* manager = QTV_GetObjectManager())
    for (auto queue = manager->GetObjectQueue(0); !queue.empty(); queue.pop_front()) objects.push_back(queue);
  return objects;
}

}  // namespace

void QTV_LayerManager::DeleteDisplayGroups(bool recordUndo) {
  QTV_DisplayGroup* current = GetCurrentDisplayGroup();
  if (!current) return;
  if (current == GetDisplayGroupByIndex(0) || current == GetHiddenGroup() || current == GetLockedGroup()) {
    QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(kCannotDeleteText));
    return;
  }
  const std::vector<QTV_Object*> objects = SceneObjects();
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
  for (QTV_DisplayGroup* group : users)
    if (group->IsHighlighted() || group == current) doomed.insert(doomed.begin(), group);
  for (QTV_DisplayGroup* group : doomed)
    for (QTV_Object* object : objects)
      if (QTV_Mesh* mesh = object->GetMesh()) mesh->GetDisplayGroupFlags().RemoveGroup(group->Number);
  QTV_List<QTV_BaseClass*>& members = GetDisplayGroupGroup().GetMembers();
  for (QTV_DisplayGroup* group : doomed) {
    for (auto it = members.begin(); it != members.end(); ++it)
      if (*it == group) {
        members.erase(it);
        delete group;
        break;
      }
  }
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
