// The delete command of the objects tree: widens the highlight to whatever
// lies inside highlighted folders, asks, offers the maps only those objects
// use, deletes, and brings the rest of the program up to date.
#include <vector>

#include "events/QTV_Events.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_ObjectManagerDetail.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"
#include "threads/QTV_Workhorse.h"

namespace {

constexpr int kAskDeleteOneText = 304;
constexpr int kMainFolderText = 305;
constexpr int kHighlightSomethingText = 1061;
constexpr int kAskDeleteManyText = 1062;
constexpr int kAskDeleteMapsText = 1289;

// Every background worker stays paused while objects and maps go, whatever
// way the command ends.
class PauseWorkers {
 public:
  PauseWorkers() { QTV_Workhorse::PauseAll(); }
  ~PauseWorkers() { QTV_Workhorse::ResumeAll(); }
  PauseWorkers(const PauseWorkers&) = delete;
  PauseWorkers& operator=(const PauseWorkers&) = delete;
};

// Highlights the group, its later siblings, their members and all their
// descendants.
void HighlightSubtree(QTV_TreeNode* start) {
  for (QTV_TreeNode* node = start; node; node = node->GetNextSibling()) {
    if (auto* group = dynamic_cast<QTV_TreeGroup*>(node)) {
      group->SetHighlighted(true);
      for (QTV_BaseClass* member : group->GetMemberSnapshot())
        if (member && member->IsIntact()) member->SetHighlighted(true);
    }
    HighlightSubtree(node->GetFirstChild());
  }
}

// Marks (highlights) the map sources used only by highlighted objects. The
// map tree's own highlight is the user's choice for other commands: it is
// cleared first, so that no map bound to nothing (or a highlighted map
// folder) is counted and deleted with the objects.
int32_t MarkMapsOfDeletedObjects(QTV_TreeGroup* objectTree, QTV_TreeGroup* mapTree) {
  if (mapTree) mapTree->ClearHighlight();
  std::vector<QTV_Object*> objects = QTV_CollectTreeObjects(objectTree, 0);
  std::vector<QTV_MaterialMapSource*> sources;
  for (QTV_Object* object : objects) {
    if (!object->IsHighlighted() || !object->GetMesh()) continue;
    sources.clear();
    object->GetMesh()->CollectBoundMapSources(true, sources);
    for (QTV_MaterialMapSource* source : sources) source->SetHighlighted(true);
  }
  // A map that an object which stays uses is unmarked, whatever the order.
  for (QTV_Object* object : objects) {
    if (object->IsHighlighted() || !object->GetMesh()) continue;
    sources.clear();
    object->GetMesh()->CollectBoundMapSources(false, sources);
    for (QTV_MaterialMapSource* source : sources) source->SetHighlighted(false);
  }
  if (!mapTree) return 0;
  QTV_RootClassQueue<QTV_MaterialMapSource*> all;
  QTV_TreeGroup::CollectMapSources(mapTree, all, true);
  return static_cast<int32_t>(all.size());
}

}  // namespace

void QTV_ObjectManager::DeleteHighlighted(bool askUser) {
  QTV_TRACE("QTV_ObjectManager::DeleteHighlighted", 1);
  PauseWorkers paused;
  QTV_MapManagerInterface& mapManager = QTV_MapManagerInterface::Get();

  if (objectTree->IsHighlighted()) {
    if (askUser) QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(kMainFolderText));
    return;
  }

  // Everything inside a highlighted folder goes with it.
  QTV_List<QTV_BaseClass*>* folders = QTV_TreeGroup::CollectNodes(objectTree, true, false, true);
  for (QTV_BaseClass* item : *folders) {
    auto* folder = dynamic_cast<QTV_TreeGroup*>(item);
    if (!folder || !folder->IsIntact()) continue;
    for (QTV_BaseClass* member : folder->GetMemberSnapshot())
      if (member && member->IsIntact()) member->SetHighlighted(true);
    HighlightSubtree(folder->GetFirstChild());
  }
  delete folders;

  const uint32_t count = QTV_TreeGroup::CountNodes(objectTree, true, true);
  if (count == 0) {
    if (askUser) QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(kHighlightSomethingText));
    QTV_PostEvent(eEventShowManagerPage);
    return;
  }
  if (askUser) {
    const bool yes = count == 1 ? QTV_OS::Confirm("%s", QTV_UITextTable::GetText(kAskDeleteOneText))
                                : QTV_OS::Confirm(QTV_UITextTable::GetText(kAskDeleteManyText), static_cast<int>(count));
    if (!yes) return;
  }

  // Maps used only by the objects that go.
  QTV_TreeGroup* mapTree = mapManager.GetMapTree();
  const int32_t maps = MarkMapsOfDeletedObjects(objectTree, mapTree);
  if (maps > 0) {
    const bool deleteMaps = !askUser || QTV_OS::Confirm(QTV_UITextTable::GetText(kAskDeleteMapsText), maps);
    if (deleteMaps) {
      QTV_StopViewDependentManagerWork();
      mapTree->DeleteHighlighted();
      mapManager.CleanUpAllMapBindings();
    }
  }
  if (mapTree) mapTree->ClearHighlight();

  DeleteHighlightedObjects();

  if (!GetCurrentObject()) {
    auto* first = dynamic_cast<QTV_Object*>(QTV_TreeGroup::FindFirstMember(objectTree));
    if (first) SetCurrentObject(first);
  }
  QTV_SelectionManagerInterface::Get().OnSelectionsChanged(true, false);
  mapManager.OnMapBindingsChanged();
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  QTV_PostEvent(eEventUpdateInterface);
}
