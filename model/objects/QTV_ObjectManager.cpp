// The object manager: the tree, the walks, the current object, change
// notifications, creating and removing objects.
#include "objects/QTV_ObjectManager.h"

#include <cstring>
#include <vector>

#include "engine/QTV_Engine.h"
#include "graphics/QTV_GL_Draw.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_MaterialManagerInterface.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManagerDetail.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int kObjectsText = 398;             // "Objects"
constexpr int kNoApplicableObjectsText = 1180;

// Null as long as there is no engine; the free functions below test for that and then do nothing
// or return null.
QTV_Managers* Registry() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? engine->managers : nullptr;
}

// The second template argument names the registry slot that QTV_GetObjectManager reads.
QTV_Manager* CreateObjectManager(QTV_Managers& registry) {
  return QTV_Managers::Create<QTV_ObjectManager, &QTV_Managers::objectManager>(registry);
}

// Sets the painted mark on every ancestor of a marked node of the mesh's octree.
void PropagatePaintedMarks(QTV_Mesh* mesh) {
  using Node = QTV_OctreeMeshContainer::Node;
  Node* root = mesh->GetRootNode();
  if (!root) return;
  // Every node of the tree, then each marked node's ancestors.
  std::vector<Node*> nodes{root};
  // Indexed on purpose: the vector grows inside the loop, and push_back may move its storage,
  // which would invalidate iterators. The loop ends once no node adds further children.
  for (size_t i = 0; i < nodes.size(); ++i)
    for (Node* child : nodes[i]->children)
      if (child) nodes.push_back(child);
  // Parents come before their children in the list, so marks set on ancestors here are not walked
  // again. A marked node three levels below the root marks three nodes. Marks are only added,
  // never cleared.
  for (Node* node : nodes) {
    if (!(node->flags & Node::kPainted)) continue;
    for (Node* up = node->parent; up; up = up->parent) up->flags |= Node::kPainted;
  }
}

// The flags add up: an object must pass the test of each one that is set, and flags 0 accepts
// every object.
bool Accepts(QTV_Object* object, int32_t flags) {
  if ((flags & OBJECT_QUEUE_HIGHLIGHTED) && !object->IsHighlighted()) return false;
  if (flags & OBJECT_QUEUE_WITH_SELECTION) {
    // A request for selections leaves out locked objects by itself, even without
    // OBJECT_QUEUE_SKIP_LOCKED.
    if (object->GetCustomPropertyBool("COMPLETELY_LOCKED")) return false;
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh || mesh->GetSelectedVertexCount() <= 0) return false;
  }
  if ((flags & OBJECT_QUEUE_SKIP_LOCKED) && object->GetCustomPropertyBool("COMPLETELY_LOCKED")) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration and the shared walk

void QTV_RegisterObjectManager() {
  QTV_Managers::SetFactory(QTV_Managers::eObject, &CreateObjectManager);
}

QTV_ObjectManager* QTV_GetObjectManager() {
  QTV_Managers* registry = Registry();
  return registry ? registry->objectManager : nullptr;
}

void QTV_StopAllManagersBackgroundWork() {
  if (QTV_Managers* registry = Registry()) registry->StopAllBackgroundWork();
}

void QTV_StopViewDependentManagerWork() {
  if (QTV_Managers* registry = Registry()) registry->StopViewDependentWork();
}

// Needed after objects are deleted, because these groups list items that belong to single objects.
void QTV_EmptyObjectGroupTrees() {
  QTV_MaterialManagerInterface::Get().EmptyGroupTree();
  QTV_UtilityManagerInterface::Get().EmptyGroupTree();
}

void QTV_CollectTreeMembers(QTV_TreeNode* tree, std::vector<QTV_BaseClass*>& out) {
  if (!tree) return;
  // Held for the whole visit because the callback reads the member lists directly, not through a
  // snapshot. It is released on return, so callers loop over their own list and may change the
  // tree meanwhile.
  ThreadLockerGuard guard(&QTV_TreeGroup::GetTreeLock());
  // Members are appended to `out`, which is not cleared first. They are plain pointers: a caller
  // that deletes objects while looping must expect later entries to be gone.
  QTV_TreeGroup::VisitTree(
      tree, 0,
      [](QTV_TreeNode* node, uint32_t, void* user) {
        auto* list = static_cast<std::vector<QTV_BaseClass*>*>(user);
        if (auto* group = dynamic_cast<QTV_TreeGroup*>(node))
          for (QTV_BaseClass* member : group->GetMembers())
            if (member && member->IsIntact()) list->push_back(member);
        return true;
      },
      &out, false);
}

// The type and flag tests run after the tree lock has been released. The result keeps the order of
// the walk, and members that are not objects drop out.
std::vector<QTV_Object*> QTV_CollectTreeObjects(QTV_TreeNode* tree, int32_t flags) {
  std::vector<QTV_BaseClass*> members;
  QTV_CollectTreeMembers(tree, members);
  std::vector<QTV_Object*> objects;
  objects.reserve(members.size());
  for (QTV_BaseClass* member : members) {
    auto* object = dynamic_cast<QTV_Object*>(member);
    if (object && Accepts(object, flags)) objects.push_back(object);
  }
  return objects;
}

// ---------------------------------------------------------------------------
// The engine's operations (the scene reset calls RemoveAllObjects)

QTV_Mesh* QTV_ObjectManager::CreateMesh(QTV_Object* object) {
  // The mesh knows its object, but the object does not hold it yet: the caller passes it to
  // QTV_Object::SetMesh, as ReadMeshBlock does. A mesh made directly with new gets no symmetry
  // calculator from this step.
  QTV_Mesh* mesh = new QTV_Mesh(object);
  if (mesh) QTV_SymmetryManagerInterface::Get().CreateCalculator(mesh);
  return mesh;
}

void QTV_ObjectManager::CompactPolygonCornerPools() { QTV_Mesh::CompactCornerPools(); }

// ---------------------------------------------------------------------------
// Construction

QTV_ObjectManager::QTV_ObjectManager() {
  QTV_TRACE("QTV_ObjectManager::QTV_ObjectManager", 1);
  objectTree = new QTV_ObjectTreeGroup();
  if (!objectTree) QTV_ThrowError("Not enough memory for the object tree");
  objectTree->SetOwner(this);
  objectTree->SetName("%s", QTV_UITextTable::GetText(kObjectsText));
  objectTree->SetCustomPropertyBool("manager/noRename", true);
  // The keyword is fixed, while the name set above comes from the text table.
  objectTree->blockKeyword = "objects";
  objectTree->SetCollapsed(false);
}

QTV_ObjectManager::~QTV_ObjectManager() {
  QTV_ObjectTreeGroup* tree = objectTree;
  // Cleared before the delete, so that code reached from the destructors finds no tree;
  // QTV_CollectTreeMembers returns nothing for null.
  objectTree = nullptr;
  if (tree && tree->IsIntact()) delete tree;
}

void QTV_ObjectManager::ResetToDefaults() {
  // A box of edge length 2 around the origin, so that an empty scene still has an extent.
  for (int k = 0; k < 3; ++k) {
    sceneMinimum[k] = -1.0f;
    sceneMaximum[k] = 1.0f;
    sceneCentre[k] = 0.0f;
  }
  // Not the half diagonal of that box (1.7320508): the cameras' start distance.
  sceneRadius = 2.0f;
  largestMeshRadius = 1.0f;
}

// ---------------------------------------------------------------------------
// Walks

QTV_RootClassQueue<QTV_Object*> QTV_ObjectManager::GetObjectQueue(int32_t flags) {
  QTV_RootClassQueue<QTV_Object*> queue;
  for (QTV_Object* object : QTV_CollectTreeObjects(objectTree, flags)) queue.push_back(object);
  return queue;
}

QTV_RootClassQueue<QTV_Mesh*> QTV_ObjectManager::GetMeshQueue(int32_t flags) {
  QTV_RootClassQueue<QTV_Mesh*> queue;
  // Objects without a mesh are passed over, so this queue can be shorter than GetObjectQueue's for
  // the same flags.
  for (QTV_Object* object : QTV_CollectTreeObjects(objectTree, flags))
    if (QTV_Mesh* mesh = object->GetMesh()) queue.push_back(mesh);
  return queue;
}

// Counts the intact members as they are listed, without the cast to QTV_Object that the queues
// apply.
int32_t QTV_ObjectManager::GetObjectCount() {
  std::vector<QTV_BaseClass*> members;
  QTV_CollectTreeMembers(objectTree, members);
  return static_cast<int32_t>(members.size());
}

// Locked and unhighlighted objects count too, since only a mesh is asked for. The message is for
// the case where no object has one, which includes an empty scene.
int32_t QTV_ObjectManager::CheckApplicableObjects(bool showMessage) {
  int32_t count = 0;
  for (QTV_Object* object : QTV_CollectTreeObjects(objectTree, 0))
    if (object->GetMesh()) ++count;
  if (count == 0 && showMessage) {
    QTV_String text(QTV_UITextTable::GetText(kNoApplicableObjectsText));
    QTV_OS::PrintWarningNoRepeat("%s", text);
  }
  return count;
}

// The conditions are combined. `name` is overwritten at each hit, so it ends as the last counted
// object's name and is left alone when the count is 0: with A and C highlighted out of A, B and C,
// the result is 2 and "C".
int32_t QTV_ObjectManager::CountObjects(bool onlyHighlighted, bool onlyCurrent, bool onlyWithSelection,
                                        QTV_String* name) {
  int32_t count = 0;
  for (QTV_Object* object : QTV_CollectTreeObjects(objectTree, onlyHighlighted ? OBJECT_QUEUE_HIGHLIGHTED : 0)) {
    if (onlyCurrent && object->GetID() != currentObjectID) continue;
    if (onlyWithSelection) {
      // This reads the hot selection container, not the mesh's own selected vertex count that
      // Accepts uses, and locked objects are not left out here.
      QTV_Mesh* mesh = object->GetMesh();
      if (!mesh || mesh->GetHotSelectionContainer().GetSelectedVertexCount() <= 0) continue;
    }
    ++count;
    if (name) *name = object->GetName().c_str();
  }
  return count;
}

// ---------------------------------------------------------------------------
// The current object

QTV_SafePtr<QTV_Object> QTV_ObjectManager::GetCurrentObject() {
  // The current object is kept as an id, 0 meaning none, so deleting it needs no notice to the
  // manager. An id that no longer resolves to an object is reset to 0 on the next call.
  if (currentObjectID == 0) return nullptr;
  auto* object = dynamic_cast<QTV_Object*>(QTV_BaseClassA::GetByID(currentObjectID));
  if (!object) {
    currentObjectID = 0;
    return nullptr;
  }
  return object;
}

QTV_Mesh* QTV_ObjectManager::GetCurrentMesh() {
  QTV_Object* object = GetCurrentObject();
  return object ? object->GetMesh() : nullptr;
}

void QTV_ObjectManager::SetCurrentObject(QTV_Object* object) {
  QTV_TRACE("QTV_ObjectManager::SetCurrentObject", 1);
  // Read before the id is replaced, since the comparison below needs the previous object. Passing
  // null clears the current object but does not count as a change, so no notification follows.
  QTV_Object* old = GetCurrentObject();
  const bool changed = object && object != old;
  // Done even when the object stays the same, so at most one object in the tree is left with
  // Current set.
  for (QTV_Object* each : QTV_CollectTreeObjects(objectTree, 0)) each->Current = false;
  if (object) {
    currentObjectID = object->GetID();
    object->Current = true;
  } else {
    currentObjectID = 0;
  }
  if (!changed) return;
  // Sent after the id and the flag are in place, so that whatever it triggers already sees the new
  // current object. It refreshes every object with a mesh, not just this one, and the symmetry
  // update below then works on the refreshed shape.
  OnShapeChanged(true, true, true);
  if (object->GetMesh()) QTV_SymmetryManagerInterface::Get().UpdateMeshSymmetry(object->GetMesh());
}

namespace {

// Whether every vertex and polygon of the mesh is visible and its displayed
// positions are its base positions, bit for bit.
bool ShowsBasePositionsWhole(QTV_Mesh* mesh) {
  const int32_t vertices = mesh->GetVertexCount();
  const QTV_VertexMap3D& base = mesh->GetBasePositions();
  const QTV_VertexMap3D& displayed = mesh->GetDisplayedPositions();
  // Equal counts are required first: the comparison at the end reads `vertices` positions from
  // both arrays.
  if (base.GetCount() != vertices || displayed.GetCount() != vertices) return false;
  QTV_MeshLookupsContainer& lookups = mesh->GetLookupsContainer();
  if (lookups.GetVisibleVertexCount() != vertices || lookups.GetVisiblePolygonCount() != mesh->GetPolygonCount())
    return false;
  // Answered before the data pointers are tested, so an empty mesh counts as showing its base
  // positions even if its maps hold no data.
  if (vertices == 0) return true;
  if (!base.GetData() || !displayed.GetData()) return false;
  // Compares bits, not values: 0.0 and -0.0 count as different. For 1000 vertices it covers 12000
  // bytes.
  return std::memcmp(base.GetData(), displayed.GetData(), 3 * sizeof(float) * static_cast<size_t>(vertices)) == 0;
}

}  // namespace

void QTV_ObjectManager::SetCurrentObjectAfterRebuild(QTV_Object* object) {
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  // `slot` is bound to rebuiltMesh_ itself, because the assignment in the initialiser yields the
  // member. The mark is therefore set before SetCurrentObject runs and is cleared on leaving, also
  // by an exception. Left set, it could make a later OnShapeChanged keep normals that no longer
  // apply.
  struct Rebuilt {
    QTV_Mesh*& slot;
    ~Rebuilt() { slot = nullptr; }
  } rebuilt{rebuiltMesh_ = mesh && ShowsBasePositionsWhole(mesh) ? mesh : nullptr};
  // The mark has an effect only if the object really changes, since SetCurrentObject otherwise
  // returns before OnShapeChanged is reached.
  SetCurrentObject(object);
}

// ---------------------------------------------------------------------------
// Change notifications

void QTV_ObjectManager::OnShapeChanged(QTV_Object* object, bool redraw, bool resolve, bool normals) {
  // Without a mesh nothing happens at all, not even the redraw that was asked for.
  if (!object || !object->GetMesh()) return;
  QTV_Mesh* mesh = object->GetMesh();
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  QTV_InvalidateDisplayLists();
  // Must come before the normals and the octree step, which depend on the displayed positions.
  // Without `resolve` the positions last resolved are used.
  if (resolve) object->UpdateShape(true);
  // The quick render shows the old shape: leave it.
  if (viewports.GetEffectiveSpecialDisplayMode() == 3) viewports.SetSpecialDisplayMode(0);
  mesh->GetConcaveContainer().SetEnabled(false);
  if (normals) {
    // The normals a rebuild just worked out from the base positions are
    // kept when the shape resolved above shows those positions still.
    // Normals noted by a pass while fit notes are made (an import's rebuild)
    // whose fingerprint (the displayed positions just resolved, the normals,
    // the hides and the smoothing angle) still matches are those a pass
    // would make: kept too. Anything that moved a position since, or wrote
    // a normal, changes the fingerprint, and the pass runs (a note left
    // from before no longer matches the normals it makes, unless they are
    // the noted ones). Outside the notes' scope a note is let go, so that
    // later changes check nothing.
    const bool rebuilt = mesh == rebuiltMesh_ && ShowsBasePositionsWhole(mesh);
    // The pass is skipped for either of two reasons: the mesh is the one marked by
    // SetCurrentObjectAfterRebuild and still shows its base positions, or its normals are reported
    // as current.
    if (!rebuilt && !mesh->AreNormalsCurrent()) mesh->CalculateNormals(false);
    if (!QTV_Mesh::AreFitNotesMade()) mesh->NoteNormalsWorkedOut(false);
  }
  mesh->OctreeBoundsChanged();
  if (redraw) viewports.OnAllViewportsChanged();
}

void QTV_ObjectManager::OnDeltasChanged(bool redraw) {
  QTV_ViewportManagerInterface& viewports = QTV_ViewportManagerInterface::Get();
  for (QTV_Object* object : QTV_CollectTreeObjects(objectTree, 0)) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    QTV_InvalidateDisplayLists();
    object->UpdateShape(true);
    if (viewports.GetEffectiveSpecialDisplayMode() == 3) viewports.SetSpecialDisplayMode(0);
    mesh->GetConcaveContainer().SetEnabled(false);
    // Tries to refresh just the region that moved; when that returns false, the normals are worked
    // out in full and the octree is told that its bounds changed.
    if (!mesh->RefreshMovedRegion()) {
      mesh->CalculateNormals(false);
      mesh->OctreeBoundsChanged();
    }
  }
  // Once after the loop, whereas OnShapeChanged for all objects passes `redraw` on to each: with
  // three meshes that is one notification here and three there.
  if (redraw) viewports.OnAllViewportsChanged();
}

void QTV_ObjectManager::OnShapeChanged(bool redraw, bool resolve, bool normals) {
  for (QTV_Object* object : QTV_CollectTreeObjects(objectTree, 0)) OnShapeChanged(object, redraw, resolve, normals);
}

void QTV_ObjectManager::OnFullSurfaceChanged() {
  QTV_ViewportManagerInterface::Get().InvalidateAllViewports(2);
  QTV_InvalidateDisplayLists();
}

void QTV_ObjectManager::OnPartialSurfaceChanged() {
  QTV_ViewportManagerInterface::Get().InvalidateAllViewports(1);
  // Painted marks are carried up each octree, so that an unmarked node has no marked node anywhere
  // below it.
  for (QTV_Object* object : QTV_CollectTreeObjects(objectTree, 0))
    if (QTV_Mesh* mesh = object->GetMesh()) PropagatePaintedMarks(mesh);
}

// Morphs without the owner id are passed over when the morph unions are rebuilt, so this has to
// run before that.
void QTV_ObjectManager::UpdateOwnerIDs() {
  for (QTV_Object* object : QTV_CollectTreeObjects(objectTree, 0))
    if (QTV_Mesh* mesh = object->GetMesh()) mesh->UpdateOwnerIDs();
}

// ---------------------------------------------------------------------------
// Creating and removing

QTV_SafePtr<QTV_Object> QTV_ObjectManager::CreateObject() {
  auto* object = new QTV_Object();
  if (!object) QTV_ThrowError("Not enough memory for a new object");
  objectTree->AddMember(object);
  return object;
}

void QTV_ObjectManager::RemoveAllObjects() {
  QTV_TRACE("QTV_ObjectManager::RemoveAllObjects", 1);
  // Comes first, so that background jobs are stopped before the objects they may be using are
  // deleted.
  QTV_StopAllManagersBackgroundWork();
  // Collected before the member lists are cleared, since the tree is the only place the objects
  // are found from here. Emptying the lists before the deletes means that the tree never lists a
  // deleted object. The root folder itself stays for the next scene.
  std::vector<QTV_Object*> objects = QTV_CollectTreeObjects(objectTree, 0);
  QTV_TreeGroup::ClearMembersRecursive(objectTree);
  objectTree->DeleteChildren();
  for (QTV_Object* object : objects)
    if (object->IsIntact()) delete object;
  // Called once more after the loop, which also covers a scene that had no objects and so ran no
  // object destructor.
  QTV_EmptyObjectGroupTrees();
}

void QTV_ObjectManager::DeleteHighlightedObjects() {
  QTV_TRACE("QTV_ObjectManager::DeleteHighlightedObjects", 1);
  QTV_StopAllManagersBackgroundWork();
  QTV_List<QTV_BaseClass*> taken;
  QTV_TreeGroup::ExtractHighlighted(objectTree, taken);
  for (QTV_BaseClass* item : taken) {
    // An item listed twice was deleted at its first entry.
    if (!item || !item->IsIntact()) continue;
    auto* object = dynamic_cast<QTV_Object*>(item);
    if (!object) continue;
    objectTree->RemoveMember(object);
    // This also deletes the mesh. If it was the current object, its id stays behind until
    // GetCurrentObject finds that it no longer resolves.
    delete object;
  }
  QTV_EmptyObjectGroupTrees();
}
