// The utility manager: construction, registration, the manager panel's
// picked items, fitting morphs and selections to a rebuilt mesh, fixed-asset
// tracking and welding.
#include "utilities/QTV_UtilityManager.h"

#include <cmath>

#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "utilities/QTV_UtilityDetail.h"

using qtv_utility::Objects;
using qtv_utility::Text;

namespace {

constexpr int32_t kGroupsTreeText = 356;
constexpr int32_t kOneObjectText = 1223;
constexpr int32_t kObjectsText = 1222;
constexpr int32_t kNoObjectText = 1224;
constexpr int32_t kOneFixedAssetText = 1949;
constexpr int32_t kFixedAssetsText = 1950;
constexpr int32_t kCannotBeUndoneText = 1708;
constexpr int32_t kSelectObjectText = 1540;
constexpr const char* kNoRename = "manager/noRename";
constexpr const char* kFixedAsset = "isFixedAsset";
constexpr int32_t kSavedPropertyFlag = 2;

QTV_Manager* CreateUtilityManager(QTV_Managers& registry) {
  QTV_UtilityManager* manager = new QTV_UtilityManager;  // the managed-object allocation: null when memory ran out
  registry.utilityManager = manager;
  return manager;
}

}  // namespace

// The groups tree is a member, so its name and its no-rename property are set here, before a
// caller can get the tree through GetGroupsTree.
QTV_UtilityManager::QTV_UtilityManager() : fixedAssetIDs(new QTV_BaseClassByIDMap) {
  groupsTree.SetName("%s", Text(kGroupsTreeText));
  groupsTree.SetCustomPropertyBool(kNoRename, true);
}

QTV_UtilityManager::~QTV_UtilityManager() {
  delete fixedAssetIDs;
  // Null is the state that OnFixedAssetModified and ReportFixedAssetEdits test before they touch
  // the lock inside the map.
  fixedAssetIDs = nullptr;
  // The tree only lists the meshes' groups: they must not go with it.
  EmptyGroupTree();
}

void QTV_UtilityManager::OnIdle() {
  QTV_Manager::OnIdle();
  ReportFixedAssetEdits();
}

// ---------------------------------------------------------------------------
// The manager panel's picked items

void QTV_UtilityManager::AddInspectedItem(uint32_t id) {
  // Ids are kept rather than pointers, so an item deleted after it was picked is simply not found
  // later. Picking the same item twice lists it twice.
  if (id != 0 && QTV_BaseClassA::GetByID(id)) inspectedItemIDs.push_back(id);
}

// Adds to the three counters without clearing them, so the caller must pass them in as zero. An id
// that no longer resolves is passed over: with ids 5, 9, 5 and item 9 deleted, total grows by 2.
// Returns the earliest picked item that still exists, or null.
QTV_BaseClass* QTV_UtilityManager::CountInspectedItems(int32_t& others, int32_t& groups, int32_t& total) {
  QTV_BaseClass* first = nullptr;
  for (uint32_t id : inspectedItemIDs) {
    if (id == 0) continue;
    QTV_BaseClass* item = QTV_BaseClassA::GetByID(id);
    if (!item) continue;
    ++total;
    if (dynamic_cast<QTV_TreeGroup*>(item))
      ++groups;
    else
      ++others;
    if (!first) first = item;
  }
  return first;
}

void QTV_UtilityManager::ReportApplicableObjects(const char* actionText) {
  if (!actionText) actionText = "";
  int32_t count = 0;
  QTV_Object* first = nullptr;
  for (QTV_Object* object : Objects(0)) {
    QTV_Mesh* mesh = object->GetMesh();
    // An object counts only when its mesh has at least one selected vertex. The first such object
    // is kept because the message for a single object gives its name instead of a number.
    if (!mesh || mesh->GetHotSelectionContainer().GetSelectedVertexCount() <= 0) continue;
    if (!first) first = object;
    ++count;
  }
  // The two texts serve as formats that take the action first, then a count or a name, so a
  // translation must keep the arguments in that order and of those types.
  if (count >= 2)
    QTV_OS::PrintMessage(Text(kObjectsText), actionText, count);
  else if (count == 1)
    QTV_OS::PrintMessage(Text(kOneObjectText), actionText, first->GetName().c_str());
  else
    QTV_OS::PrintMessage("%s", Text(kNoObjectText));
}

// ---------------------------------------------------------------------------
// Meshes

void QTV_UtilityManager::EnforceMorphAndSelectionSizes(QTV_Mesh* mesh) {
  if (!mesh) return;
  static const char* const kCaller = "QTV_UtilityManager::EnforceMorphAndSelectionSizes";
  const int32_t vertices = mesh->GetVertexCount();
  const int32_t polygons = mesh->GetPolygonCount();
  for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front()) {
    QTV_Morph* morph = queue;
    // Morphs that already fit are left before PageIn, so an unchanged mesh costs only comparisons.
    if (morph->GetVertexCount() == vertices) continue;
    morph->PageIn(kCaller);
    morph->SetVertexCount(vertices);
    morph->PageOut(kCaller);
  }
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  for (auto queue = hot.GetSelectionQueue(); !queue.empty(); queue.pop_front()) {
    QTV_StoredSelection* selection = queue;
    const int32_t type = selection->GetSelectionType();
    // Type 0 holds one value per vertex and type 1 one per polygon. Selections of other types keep
    // their size, as neither count applies to them.
    if (type != 0 && type != 1) continue;
    const int32_t wanted = type == 0 ? vertices : polygons;
    if (selection->GetVCount() == wanted) continue;
    hot.BeginUsingSelection(selection);
    selection->SetVCount(wanted);
    hot.EndUsingSelection(selection);
  }
}

void QTV_UtilityManager::WeldVertices(bool permanent) {
  // Only a permanent weld asks first, and a refusal returns before a mesh is touched.
  if (permanent && !QTV_OS::Confirm("%s", Text(kCannotBeUndoneText))) return;
  // A higher precision means a smaller tolerance: 3 gives 0.001 and the default 8 gives
  // 0.00000001.
  const float tolerance = static_cast<float>(std::pow(10.0, -static_cast<double>(weldPrecision)));
  int32_t count = 0;
  for (QTV_Object* object : Objects(qtv_utility::kChosenObjects)) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    mesh->GetWeldContainer().Weld(tolerance, permanent);
    ++count;
  }
  if (count > 0) {
    // Told once after the loop, so welding many objects causes one round of updates instead of one
    // for each.
    if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnShapeChanged(true, true, true);
    QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
    QTV_OS::PrintMessage("Welded the vertices in (%d) object(s)", count);
  } else {
    QTV_OS::PrintWarningNoRepeat("%s", Text(kSelectObjectText));
  }
}

// ---------------------------------------------------------------------------
// Fixed assets

void QTV_UtilityManager::OnFixedAssetModified(QTV_BaseClass* item) {
  if (!item || !fixedAssetIDs) return;
  // Taken before the property is read, so testing and clearing it form one step when the interface
  // thread and the paint-undo worker report the same item together.
  ThreadLockerGuard guard(&fixedAssetIDs->GetLock());
  if (!item->HasCustomProperty(kFixedAsset) || !item->GetCustomPropertyBool(kFixedAsset)) return;
  // Clearing the mark makes further edits of the item return at the test above, so it is reported
  // once until something marks it again.
  item->SetCustomPropertyBool(kFixedAsset, false, kSavedPropertyFlag);
  const uint32_t id = item->GetID();
  // Key and value are both the id: the map serves as an ordered set, and the report reads only the
  // keys.
  fixedAssetIDs->GetEntries()[id] = id;
}

void QTV_UtilityManager::ReportFixedAssetEdits() {
  if (!fixedAssetIDs) return;
  // Held until the entries are cleared; otherwise an edit recorded by the worker between counting
  // and clearing would be dropped unreported.
  ThreadLockerGuard guard(&fixedAssetIDs->GetLock());
  std::map<uint32_t, uint32_t>& entries = fixedAssetIDs->GetEntries();
  if (entries.empty()) return;
  int32_t count = 0;
  QTV_BaseClass* first = nullptr;
  for (const auto& entry : entries) {
    QTV_BaseClass* item = QTV_BaseClassA::GetByID(entry.first);
    if (!item) continue;
    if (!first) first = item;
    ++count;
  }
  // Items deleted since their edit are not counted. If none is left there is no warning, yet the
  // map is still emptied.
  if (count == 1)
    QTV_OS::PrintWarning(Text(kOneFixedAssetText), first->GetName().c_str());
  else if (count > 1)
    QTV_OS::PrintWarning(Text(kFixedAssetsText), count);
  entries.clear();
}

// ---------------------------------------------------------------------------
// Registration

void QTV_RegisterUtilityManager() { QTV_Managers::SetFactory(QTV_Managers::eUtility, &CreateUtilityManager); }

QTV_UtilityManager* QTV_GetUtilityManager() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine || !engine->managers) return nullptr;
  // The cast also turns a manager that was never created into null, so callers have one case to
  // test.
  return dynamic_cast<QTV_UtilityManager*>(engine->managers->utilityManager);
}
