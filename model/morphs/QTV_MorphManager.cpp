/*
 * Keeps the tree of morph unions in step with the morphs stored on the meshes. A union refers to
 * its morphs by id, and ids are resolved again at each use, so a deleted morph shows up as null
 * rather than as a dangling pointer. Activation runs from a union down to the mesh containers,
 * setting marks and strengths. Rebuilding runs the other way: morphs are gathered from the meshes
 * and filed into unions by name. Refiling then copies the folder layout of the union tree onto
 * each mesh's own tree, again matching by name, so a morph's name is what ties the two sides
 * together.
 */
#include "morphs/QTV_MorphManager.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/QTV_Engine.h"
#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "base/QTV_ByteRecord.h"
#include "base/QTV_Errors.h"
#include "managers/QTV_Managers.h"
#include "mesh/QTV_Mesh.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"
#include "objects/QTV_UniqueNames.h"
#include "base/String_Functions.h"

namespace {

constexpr int kMorphsText = 266;
constexpr int kMorphsHintText = 267;

// Creates the manager into the registry's morphManager slot, the same slot QTV_GetMorphManager
// reads.
QTV_Manager* CreateMorphManager(QTV_Managers& registry) {
  return QTV_Managers::Create<QTV_MorphManager, &QTV_Managers::morphManager>(registry);
}

// Morphs keep this id in owningMeshID as a signed number, which is why comparisons with it cast
// one side.
uint32_t MeshID(QTV_Mesh* mesh) { return static_cast<QTV_MeshRoot*>(mesh)->GetID(); }

// A name with case folded as StrCmpNoCase compares it.
std::string FoldedName(const std::string& name) {
  std::string folded(name.c_str());  // the comparison ends at the first NUL
  // Folding lets a hash set replace pairwise comparisons: "Smile" and "SMILE" both become "smile"
  // and meet under one key.
  for (char& c : folded) c = static_cast<char>(ToLowerChar(c));
  return folded;
}

}  // namespace

void QTV_RegisterMorphManager() { QTV_Managers::SetFactory(QTV_Managers::eMorph, &CreateMorphManager); }

// The result is also null while the engine has no registry or the slot is still empty, so callers
// test it before use.
QTV_MorphManager* QTV_GetMorphManager() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->managers ? engine->managers->morphManager : nullptr;
}

bool QTV_PrepareCurrentMorphOrAsk() {
  QTV_MorphManager* morphs = QTV_GetMorphManager();
  if (morphs) morphs->PrepareMorphForDeforming();
  // Preparing may have found no union or been refused one, so success is judged by the id
  // afterwards. The getter zeroes a stale id, so a nonzero answer names a union that resolves.
  if (morphs && morphs->GetCurrentMorphUnionID() != 0) return true;
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) {
    engine->AskForCurrentMorph(true);
  } else {
    // Without an engine: the same message and the morph page's event.
    QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(1019));
    QTVEvent* event = new QTVEvent(eEventShowManagerPage);
    event->A[0] = 1;
    QTV_PostEventObject(event);
  }
  return false;
}

// Takes the signed id as morphs store it in owningMeshID. The dynamic_cast turns an id that
// belongs to something other than a mesh into null.
QTV_Mesh* QTV_MeshFromID(int32_t id) {
  if (id == 0) return nullptr;
  return dynamic_cast<QTV_Mesh*>(QTV_BaseClassA::GetByID(static_cast<uint32_t>(id)));
}

// ---------------------------------------------------------------------------
// Construction

QTV_MorphManager::QTV_MorphManager() {
  QTV_TRACE("QTV_MorphManager::QTV_MorphManager", 1);
  unionTree_.SetOwner(this);
  // The text goes through "%s" so that a percent sign in it is not read as a format directive.
  unionTree_.SetName("%s", QTV_UITextTable::GetText(kMorphsText));
  unionTree_.SetHint("%s", QTV_UITextTable::GetText(kMorphsHintText));
  unionTree_.SetCustomPropertyBool("manager/noRename", true);
  unionTree_.blockKeyword = "morphs";
}

QTV_MorphManager::~QTV_MorphManager() = default;

void QTV_MorphManager::ClearMorphs() {
  unionTree_.DeleteChildren();  // every folder with its contents, then the top-level unions
  // Both ids may name nodes that were just deleted, so they are zeroed together with the tree; 0
  // stands for none.
  unionTree_.lastHighlightedID = 0;
  currentUnionID_ = 0;
}

// ---------------------------------------------------------------------------
// The current union

QTV_SafePtr<QTV_MorphUnion> QTV_MorphManager::GetCurrentMorphUnion() {
  return QTV_Union<QTV_MorphUnion>::Resolve(currentUnionID_);
}

uint32_t QTV_MorphManager::GetCurrentMorphUnionID() {
  if (!QTV_Union<QTV_MorphUnion>::Resolve(currentUnionID_)) currentUnionID_ = 0;
  return currentUnionID_;
}

// Clears the marks of the given group, its members and, by recursion, its subfolders. A null node
// or one that is not a group is left alone, so a mesh without a morph tree needs no test by the
// caller.
void QTV_MorphManager::ClearCurrentFlagsInTree(QTV_TreeNode* folder) {
  auto* group = dynamic_cast<QTV_TreeGroup*>(folder);
  if (!group) return;
  group->Current = false;
  for (QTV_BaseClass* member : group->GetMemberSnapshot())
    if (member && member->IsIntact()) member->Current = false;
  for (QTV_TreeNode* child = group->GetFirstChild(); child; child = child->GetNextSibling())
    ClearCurrentFlagsInTree(child);
}

void QTV_MorphManager::ActivateMorphUnion(QTV_MorphUnion* morphUnion) {
  QTV_TRACE("QTV_MorphManager::ActivateMorphUnion", 1);
  if (morphUnion) {
    // Dead ids go first so that the read-only test looks at live morphs. This cleanup happens even
    // when the union is then refused.
    morphUnion->RemoveDeadMembers();
    if (morphUnion->QTV_Union<QTV_Morph>::IsReadOnly()) return;
  }
  QTV_List<QTV_MorphUnion*> unions;
  // Passing false collects unions whether highlighted or not. Marks are cleared on the whole tree,
  // not just on the previous current union, so no stray mark survives.
  QTV_CollectMorphUnions(&unionTree_, false, unions);
  for (QTV_MorphUnion* u : unions) u->Current = false;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (QTV_RootClassQueue<QTV_Mesh*> meshes = objects->GetMeshQueue(0); !meshes.empty(); meshes.pop_front())
      ClearCurrentFlagsInTree(static_cast<QTV_Mesh*>(meshes)->GetMorphContainer().GetMorphGroup());
  // With no union to activate, the cleared marks are the result and just the stored id remains to
  // be reset.
  if (!morphUnion) {
    currentUnionID_ = 0;
    return;
  }
  currentUnionID_ = morphUnion->GetID();
  morphUnion->Current = true;
  // The loop runs over a copy of the id list, so a change to the members during the calls below
  // cannot disturb the iteration.
  for (uint32_t id : QTV_List<uint32_t>(morphUnion->members)) {
    QTV_Morph* morph = QTV_Union<QTV_Morph>::Resolve(id);
    QTV_Mesh* mesh = morph ? QTV_MeshFromID(morph->owningMeshID) : nullptr;
    // A morph whose owning mesh no longer exists has no container to make it current in.
    if (!mesh) continue;
    mesh->GetMorphContainer().SetCurrentMorph(morph);
    // The container leaves a morph that already was current alone; its mark
    // was cleared above and must come back, or the morph would count as not
    // in use and be paged out under the next stroke.
    if (mesh->GetMorphContainer().GetCurrentMorphID() == morph->GetID()) morph->Current = true;
  }
  morphUnion->ApplyStrengthToMorphs();
}

// Finds the union's morph by comparing owners, and the first match wins. A missing one is created
// in the root of the mesh's morph tree, which is how a union without members gains them mesh by
// mesh.
QTV_SafePtr<QTV_Morph> QTV_MorphManager::GetUnionMorphOnMesh(QTV_Mesh* mesh, QTV_MorphUnion* morphUnion,
                                                              bool create) {
  if (!morphUnion || !mesh) return nullptr;
  morphUnion->RemoveDeadMembers();
  const uint32_t meshID = MeshID(mesh);
  for (uint32_t id : morphUnion->members) {
    QTV_Morph* morph = QTV_Union<QTV_Morph>::Resolve(id);
    if (morph && static_cast<uint32_t>(morph->owningMeshID) == meshID) return morph;
  }
  if (!create) return nullptr;
  QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
  QTV_Morph* morph = container.CreateMorph(container.GetMorphGroup());
  // The morph must carry the union's name: PruneUnionMembersByName drops a member named otherwise
  // at the next rebuild.
  morph->SetName("%s", morphUnion->GetName().c_str());
  morphUnion->AddMember(morph);
  morphUnion->ApplyStrengthToMorph(morph);
  morphUnion->ApplyStrengthToMorphs();
  return morph;
}

void QTV_MorphManager::SelectCurrentMorphOnMesh(QTV_Mesh* mesh) {
  if (!mesh) return;
  QTV_MorphUnion* current = QTV_Union<QTV_MorphUnion>::Resolve(currentUnionID_);
  // Passing true creates the morph when this mesh has none for the current union. With no current
  // union the result is null and the mesh stays as it was.
  QTV_Morph* morph = GetUnionMorphOnMesh(mesh, current, true);
  if (!morph) return;
  mesh->GetMorphContainer().SetCurrentMorph(morph);
  // The mark follows what the container reports, so a morph that did not become current there is
  // not marked.
  if (mesh->GetMorphContainer().GetCurrentMorphID() == morph->GetID()) morph->Current = true;
}

void QTV_MorphManager::PrepareMorphForDeforming() {
  // A stored id that no longer resolves counts as no current union, so the search below goes on.
  if (currentUnionID_ != 0 && QTV_Union<QTV_MorphUnion>::Resolve(currentUnionID_)) return;
  // Looks at the first member directly under the root. Unions inside folders are not considered,
  // and if the first member is no usable union nothing is activated.
  const QTV_List<QTV_BaseClass*> members = unionTree_.GetMemberSnapshot();
  if (members.empty() || !members.front() || !members.front()->IsIntact()) return;
  auto* first = dynamic_cast<QTV_MorphUnion*>(members.front());
  if (!first) return;
  ActivateMorphUnion(first);
  QTV_OS::PrintWarning("Deforming the morph '%s'", first->GetName().c_str());
}

void QTV_MorphManager::RefileMeshMorphTrees() {
  QTV_TRACE("QTV_MorphManager::RefileMeshMorphTrees", 1);
  // Paths are brought up to date before the loop reads a union's owned text as the folder to file
  // under.
  QTV_TreeGroup::UpdateGroupPaths(&unionTree_);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (!objects) return;
  for (QTV_RootClassQueue<QTV_Mesh*> meshes = objects->GetMeshQueue(0); !meshes.empty(); meshes.pop_front()) {
    QTV_MeshMorphContainer& container = static_cast<QTV_Mesh*>(meshes)->GetMorphContainer();
    QTV_MorphTreeGroup* root = container.GetMorphGroup();
    if (!root) continue;
    QTV_TreeGroup::UpdateGroupPaths(root);
    // The morphs are held aside here because the tree that files them is about to be emptied.
    std::vector<QTV_Morph*> morphs;
    for (QTV_RootClassQueue<QTV_Morph*> queue = container.GetMorphQueue(); !queue.empty(); queue.pop_front())
      morphs.push_back(queue);
    // Members must leave the folders before the folders are deleted, since DeleteChildren takes a
    // folder's contents with it and would destroy the morphs.
    QTV_TreeGroup::ClearMembersRecursive(root);
    root->DeleteChildren();  // only folders go: every member list is empty now
    for (QTV_Morph* morph : morphs) {
      // The root is the fallback for a morph without a union of exactly its name. If the union
      // "Smile" lies in the folder "Face", each mesh's "Smile" goes to its own "Face" folder,
      // created when missing.
      QTV_TreeGroup* folder = root;
      QTV_MorphUnion* u = QTV_MorphUnionGroup::FindMorphUnionByExactName(&unionTree_, morph->GetName().c_str());
      if (u) {
        if (QTV_MorphTreeGroup* found = QTV_MorphTreeGroup::FindOrCreateFolder(root, u->GetOwnedText(), true))
          folder = found;
      }
      folder->AddMember(morph);
    }
    // Folders may have been created since the first update, so the paths are refreshed once more.
    QTV_TreeGroup::UpdateGroupPaths(root);
  }
}

// ---------------------------------------------------------------------------
// Rebuilding the unions

QTV_List<QTV_Morph*>* QTV_MorphManager::FindNamesakeMorphs(QTV_Morph* morph) {
  auto* list = new QTV_List<QTV_Morph*>();
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  // A null morph or an absent object manager gives an empty list, not null, so the caller can
  // iterate and delete it either way.
  if (!morph || !objects) return list;
  for (QTV_RootClassQueue<QTV_Mesh*> meshes = objects->GetMeshQueue(0); !meshes.empty(); meshes.pop_front())
    for (auto queue = static_cast<QTV_Mesh*>(meshes)->GetMorphContainer().GetMorphQueue(); !queue.empty();
         queue.pop_front()) {
      QTV_Morph* other = queue;
      // The morph itself is left out; the comparison ignores case, unlike the exact lookup used
      // when rebuilding the unions.
      if (other != morph && StrCmpNoCase(other->GetName().c_str(), morph->GetName().c_str()) == 0)
        list->push_back(other);
    }
  return list;
}

QTV_List<QTV_Morph*>* QTV_MorphManager::CollectMorphs(bool onlyHighlighted, bool withNamesakes) {
  std::vector<QTV_Morph*> all;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (QTV_RootClassQueue<QTV_Mesh*> meshes = objects->GetMeshQueue(0); !meshes.empty(); meshes.pop_front())
      for (auto queue = static_cast<QTV_Mesh*>(meshes)->GetMorphContainer().GetMorphQueue(); !queue.empty();
           queue.pop_front())
        all.push_back(queue);
  // Sorting by id gives the promised order and also brings equal ids together, which std::unique
  // needs to drop repeats.
  std::sort(all.begin(), all.end(), [](QTV_Morph* a, QTV_Morph* b) { return a->GetID() < b->GetID(); });
  all.erase(std::unique(all.begin(), all.end(),
                        [](QTV_Morph* a, QTV_Morph* b) { return a->GetID() == b->GetID(); }),
            all.end());
  auto* list = new QTV_List<QTV_Morph*>();
  if (!onlyHighlighted) {
    // Every morph is in already; its namesakes are among them.
    for (QTV_Morph* morph : all) list->push_back(morph);
    return list;
  }
  if (!withNamesakes) {
    for (QTV_Morph* morph : all)
      if (morph->IsHighlighted()) list->push_back(morph);
    return list;
  }
  // The highlighted morphs' names with case folded as the namesake search
  // compares them; a morph goes in when its folded name is among them.
  std::unordered_set<std::string> names;
  // The names are gathered in a pass of their own because a namesake may have a lower id than the
  // highlighted morph. With "Smile" (id 7) highlighted and "SMILE" (id 3) not, both go in, id 3
  // first.
  for (QTV_Morph* morph : all)
    if (morph->IsHighlighted()) names.insert(FoldedName(morph->GetName()));
  if (names.empty()) return list;
  for (QTV_Morph* morph : all)
    if (names.count(FoldedName(morph->GetName()))) list->push_back(morph);
  return list;
}

void QTV_MorphManager::PruneUnionMembersByName(QTV_MorphUnion* morphUnion) {
  if (!morphUnion) return;
  morphUnion->RemoveDeadMembers();
  QTV_List<uint32_t> kept;
  for (uint32_t id : morphUnion->members) {
    QTV_Morph* morph = QTV_Union<QTV_Morph>::Resolve(id);
    // Case is ignored here, so a member "smile" stays in the union "Smile". Member order is kept.
    if (morph && StrCmpNoCase(morph->GetName().c_str(), morphUnion->GetName().c_str()) == 0) kept.push_back(id);
  }
  if (kept.size() != morphUnion->members.size()) morphUnion->members = kept;
}

namespace {

using qtv_bytes::AppendBytes;
using qtv_bytes::AppendText;

// The folders and members of the union tree, depth first; for each union its
// name and its member ids with what each resolves to (the morph or null; a
// morph that no mesh lists with its name too). Every list is counted or
// closed, so that two different trees never give the same bytes.
void AppendUnionTree(std::string& out, QTV_TreeNode* node,
                     const std::vector<std::pair<uint32_t, QTV_Morph*>>& meshMorphs) {
  // Walks a node and its later siblings, descending into groups. The order of folders and members
  // is part of the bytes, so moving something counts as a change.
  for (; node; node = node->GetNextSibling()) {
    out.push_back('N');
    AppendBytes(out, node);
    auto* group = dynamic_cast<QTV_TreeGroup*>(node);
    out.push_back(group ? 'G' : 'n');
    if (!group) continue;
    const QTV_List<QTV_BaseClass*>& members = group->GetMembers();
    AppendBytes(out, members.size());
    for (QTV_BaseClass* member : members) {
      AppendBytes(out, member);
      auto* u = member && member->IsIntact() ? dynamic_cast<QTV_MorphUnion*>(member) : nullptr;
      out.push_back(u ? 'U' : 'x');
      if (!u) continue;
      AppendText(out, u->GetName());
      AppendBytes(out, u->members.size());
      for (uint32_t id : u->members) {
        AppendBytes(out, id);
        // This binary search relies on meshMorphs being sorted by id, which UnionInputs does
        // before the call.
        const auto found = std::lower_bound(meshMorphs.begin(), meshMorphs.end(), id,
                                            [](const std::pair<uint32_t, QTV_Morph*>& entry, uint32_t key) {
                                              return entry.first < key;
                                            });
        if (found != meshMorphs.end() && found->first == id) {
          out.push_back('M');  // its name is among the mesh morphs'
          AppendBytes(out, found->second);
          continue;
        }
        QTV_Morph* morph = QTV_Union<QTV_Morph>::Resolve(id);
        out.push_back('R');
        AppendBytes(out, morph);
        if (morph) AppendText(out, morph->GetName());
      }
    }
    AppendUnionTree(out, group->GetFirstChild(), meshMorphs);
  }
  // The mark closes one level of siblings. Two empty folders A and B side by side give "A E B E E"
  // (headers shortened), while B inside A gives "A B E E E"; without the marks both would read "A
  // B".
  out.push_back('E');
}

}  // namespace

// Whatever the rebuild reads to decide on a change has to be written here, or a needed rebuild
// would be skipped. A morph's owned text and strength may stay out: they are read just when a
// union is created, and a rebuild that creates one is not a rebuild that changed nothing.
void QTV_MorphManager::UnionInputs(std::string& out) {
  out.clear();
  // The previous size is a good guess for the new one and spares repeated growth.
  out.reserve(unchangedInputs_.size());
  std::vector<std::pair<uint32_t, QTV_Morph*>> meshMorphs;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (QTV_RootClassQueue<QTV_Mesh*> meshes = objects->GetMeshQueue(0); !meshes.empty(); meshes.pop_front()) {
      QTV_Mesh* mesh = meshes;
      const uint32_t meshID = MeshID(mesh);
      out.push_back('N');
      AppendBytes(out, meshID);
      for (auto queue = mesh->GetMorphContainer().GetMorphQueue(); !queue.empty(); queue.pop_front()) {
        QTV_Morph* morph = queue;
        out.push_back('N');
        AppendBytes(out, morph);
        AppendBytes(out, morph->GetID());
        AppendText(out, morph->GetName());
        AppendBytes(out, morph->owningMeshID);
        // A morph in this mesh's list that names this mesh as its owner has a live owner.
        const bool ownerLives = static_cast<uint32_t>(morph->owningMeshID) == meshID ||
                                QTV_MeshFromID(morph->owningMeshID) != nullptr;
        // The rebuild passes over morphs whose owner is gone, so the owner's state is an input of
        // its own.
        out.push_back(ownerLives ? 'L' : 'D');
        meshMorphs.emplace_back(morph->GetID(), morph);
      }
      out.push_back('E');
    }
  out.push_back('E');
  // Pairs sort by id first, as the binary search in AppendUnionTree requires.
  std::sort(meshMorphs.begin(), meshMorphs.end());
  AppendUnionTree(out, &unionTree_, meshMorphs);
}

void QTV_MorphManager::RebuildMorphUnions() {
  QTV_TRACE("QTV_MorphManager::RebuildMorphUnions", 1);
  // A rebuild over the same inputs as one that changed nothing changes nothing.
  qtv_bytes::RebuildUnlessUnchanged(
      unchangedInputs_, [this](std::string& out) { UnionInputs(out); }, [this] { RebuildMorphUnionsNow(); });
}

// Works in two steps: existing unions are pruned and indexed by name, then each mesh morph joins
// the union of its name or founds a new one. Morphs come in ascending id order, so the lowest id
// founds the union.
void QTV_MorphManager::RebuildMorphUnionsNow() {
  QTV_List<QTV_SafePtr<QTV_MorphUnion>> gathered;
  QTV_TreeGroup::VisitTree(&unionTree_, 0, &GetMorphUnionList_OnVisit, &gathered, false);
  std::unordered_map<std::string, QTV_MorphUnion*> byName;  // exact, byte-wise; a later namesake wins
  // Each union's member ids, so that a morph joins a union in constant time.
  // Nothing is deleted below, so the ids left by the pruning stay live.
  std::unordered_map<QTV_MorphUnion*, std::unordered_set<uint32_t>> listed;
  for (const QTV_SafePtr<QTV_MorphUnion>& entry : gathered) {
    QTV_MorphUnion* u = entry.Raw();
    if (!u || !u->IsIntact()) continue;
    PruneUnionMembersByName(u);
    byName[u->GetName()] = u;
    listed[u] = std::unordered_set<uint32_t>(u->members.begin(), u->members.end());
  }
  // Every mesh's morphs already hold every namesake: no search for them.
  std::unique_ptr<QTV_List<QTV_Morph*>> morphs(CollectMorphs(false, false));
  std::unordered_map<int32_t, bool> meshLive;  // each owning mesh resolved once
  for (QTV_Morph* morph : *morphs) {
    // try_emplace reports whether the owner id is new; the mesh is looked up then, and later
    // morphs of the same mesh reuse the answer.
    auto [mesh, fresh] = meshLive.try_emplace(morph->owningMeshID, false);
    if (fresh) mesh->second = QTV_MeshFromID(morph->owningMeshID) != nullptr;
    if (!mesh->second) continue;
    auto found = byName.find(morph->GetName());
    if (found != byName.end()) {
      // The set's insert succeeds just for an id not yet listed, so a morph that survived the
      // pruning is not added twice.
      if (listed[found->second].insert(morph->GetID()).second) found->second->members.push_back(morph->GetID());
      continue;
    }
    auto* u = new QTV_MorphUnion();
    if (!u) QTV_ThrowError("Cannot create a morph union");
    u->members.push_back(morph->GetID());
    u->SetName("%s", morph->GetName().c_str());
    // Indexed at once so that later morphs in this pass find it: with "Smile" on three meshes and
    // no such union, the first morph creates it and the other two join.
    byName[u->GetName()] = u;
    listed[u].insert(morph->GetID());
    // The new union is filed under the folder path its first morph carries, so the mesh side's
    // layout carries over to the union tree.
    QTV_MorphUnionGroup* folder = QTV_MorphUnionGroup::FindOrCreateFolder(&unionTree_, morph->GetOwnedText(), true);
    (folder ? folder : &unionTree_)->AddMember(u);
    // With no earlier union to ask, the founding morph supplies the strengths.
    u->TakeStrengthsFromMorph(morph);
  }
}

// A null name is treated as an empty one. The rule first sees the names of unions in all folders,
// then settles on a free name.
QTV_String QTV_MorphManager::MakeUniqueMorphName(const char* name) {
  QTV_UniqueNameRule rule(name ? name : "");
  QTV_List<QTV_MorphUnion*> unions;
  QTV_CollectMorphUnions(&unionTree_, false, unions);
  for (QTV_MorphUnion* u : unions) rule.Consider(u->GetName().c_str());
  return rule.Result();
}
