// The morph manager's menu commands: new morph, bake, delete, duplicate and
// spawn. Each acts on the unions highlighted in the union tree.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/QTV_Engine.h"
#include "base/QTV_Errors.h"
#include "events/QTV_Events.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_MorphManager.h"
#include "platform/QTV_OS.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"
#include "objects/QTV_UniqueNames.h"

namespace {

constexpr int kBakeQuestionText = 950;
constexpr int kBakeClearQuestionText = 1326;
constexpr int kBakedClearedText = 1243;
constexpr int kBakedZeroedText = 1059;
constexpr int kCreatedMorphText = 1329;
constexpr int kDeleteOneText = 304;
constexpr int kDeleteManyText = 1062;
constexpr int kDuplicatedOneText = 1057;
constexpr int kDuplicatedManyText = 1058;
constexpr int kSpawnedMorphNameText = 338;
constexpr int kHighlightMorphText = 1056;
constexpr int kSpawnNothingText = 1237;
constexpr int kSpawnedText = 1238;
// The spawn command takes a largest displacement below this as no deformation at all.
constexpr float kFloatEpsilon = 1.1920929e-7f;
// Custom property set on objects that take part in a bake; BakeMorphs also uses it to notice an
// object it has already met.
const char* const kBakeMark = "BAKE_MORPHS_MESH_UNDO";

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// Clears highlights through the registry, then on the tree directly, so the tree is cleared even
// when no engine exists.
void ClearAllHighlights(QTV_MorphUnionGroup* tree) {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->managers) engine->managers->ClearHighlightsExcept(nullptr);
  tree->ClearHighlight();
}

// A mark left over from an earlier bake would make BakeMorphs take the object as already handled
// and skip the mesh rebuild.
void ResetBakeMarks() {
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (QTV_RootClassQueue<QTV_Object*> queue = objects->GetObjectQueue(0); !queue.empty(); queue.pop_front())
      static_cast<QTV_Object*>(queue)->SetCustomPropertyBool(kBakeMark, false);
}

// Highlights every member and folder below `node` (its later siblings included).
void HighlightSubtree(QTV_TreeNode* node) {
  // Because siblings are included, callers pass a folder's first child; passing the folder itself
  // would highlight its neighbours too.
  for (; node; node = node->GetNextSibling()) {
    if (auto* group = dynamic_cast<QTV_TreeGroup*>(node)) {
      group->SetHighlighted(true);
      for (QTV_BaseClass* member : group->GetMemberSnapshot())
        if (member && member->IsIntact()) member->SetHighlighted(true);
    }
    HighlightSubtree(node->GetFirstChild());
  }
}

// One morph to bake with its owners already resolved. The pointers are plain and own nothing, so
// an entry is good only while none of these objects is deleted.
struct BakedMorph {
  QTV_MorphUnion* morphUnion;
  QTV_Morph* morph;
  QTV_Mesh* mesh;
  QTV_Object* object;
};

}  // namespace

// ---------------------------------------------------------------------------
// New morph

void QTV_MorphManager::CreateNewMorph(const char* name) {
  QTV_TRACE("QTV_MorphManager::CreateNewMorph", 1);
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  // Without applicable objects no union is created.
  if (!objects || objects->CheckApplicableObjects(true) == 0) return;
  // Only the default name is made unique here; a name passed in is used as given.
  const QTV_String unionName = name ? QTV_String(name) : MakeUniqueMorphName("New Morph");
  QTV_TreeGroup* folder = nullptr;
  // The last highlighted item may be a union rather than a folder, or none. The group search then
  // yields nothing and the new union goes to the root.
  if (const uint32_t last = unionTree_.GetLastHighlighted()) folder = QTV_TreeGroup::FindGroupByID(&unionTree_, last);
  if (!folder) folder = &unionTree_;
  auto* u = new QTV_MorphUnion();
  if (!u) QTV_ThrowError("Cannot create a morph union");
  u->SetName("%s", unionName.c_str());
  folder->AddMember(u);
  QTV_OS::PrintMessage(Text(kCreatedMorphText), u->GetName().c_str());
  // The union has no members yet, so activation mainly clears the old marks and stores the new id.
  // Morphs are added per mesh later by GetUnionMorphOnMesh.
  ActivateMorphUnion(u);
  unionTree_.SetCollapsed(false);
  // Old highlights go first so that the new union ends up as the one highlighted item; the other
  // commands act on highlights.
  ClearAllHighlights(&unionTree_);
  unionTree_.SelectItem(u->GetID(), false, false);
  QTV_PostEvent(eEventShowManagerPage);
  QTV_PostEvent(eEventUpdateInterfaceNow);
}

// ---------------------------------------------------------------------------
// Bake

namespace {

// The baked morphs: for every highlighted union in tree order, its live
// members whose owner mesh is alive, in member order. Dead member ids are
// dropped on the way.
std::vector<BakedMorph> CollectBakedMorphs(QTV_MorphUnionGroup* tree) {
  std::vector<BakedMorph> baked;
  QTV_List<QTV_MorphUnion*> unions;
  // Passing true limits the collection to highlighted unions.
  QTV_CollectMorphUnions(tree, true, unions);
  for (QTV_MorphUnion* u : unions) {
    u->RemoveDeadMembers();
    for (uint32_t id : u->members) {
      QTV_Morph* morph = QTV_Union<QTV_Morph>::Resolve(id);
      QTV_Mesh* mesh = morph ? QTV_MeshFromID(morph->owningMeshID) : nullptr;
      QTV_Object* object = mesh ? mesh->GetObject() : nullptr;
      // The bake mark is kept on the object, so a mesh without one is left out of the bake
      // altogether.
      if (mesh && object) baked.push_back({u, morph, mesh, object});
    }
  }
  return baked;
}

// base[k] += strength * delta[k] for k < count, in single precision; with
// `clear` every delta read is set to 0 in the same pass. `base` and `delta`
// are distinct arrays of at least `count` floats.
void AddWeightedDeltas(float* __restrict base, float* __restrict delta, size_t count, float strength, bool clear) {
  // The choice is made once, outside the loops, instead of per float. With base 2, delta 4 and
  // strength 0.5 the base becomes 4; the delta is zeroed only after it has been read.
  if (clear) {
    for (size_t k = 0; k < count; ++k) {
      base[k] += strength * delta[k];
      delta[k] = 0.0f;
    }
  } else {
    for (size_t k = 0; k < count; ++k) base[k] += strength * delta[k];
  }
}

}  // namespace

// Contributions to one mesh add up: deltas 1 at strength 0.5 and 2 at 0.25 move the base by 1. A
// morph listed in two highlighted unions still counts once, because after the first pass either
// its deltas or its strength are 0.
bool QTV_MorphManager::TransferHighlightedMorphs(bool clear) {
  QTV_TRACE("QTV_MorphManager::TransferHighlightedMorphs", 1);
  bool anything = false;
  ResetBakeMarks();
  for (const BakedMorph& b : CollectBakedMorphs(&unionTree_)) {
    b.object->SetCustomPropertyBool(kBakeMark, true);
    QTV_MeshMorphContainer& container = b.mesh->GetMorphContainer();
    // The morph stays in use until EndUsingMorph below, so that its delta data is present while
    // the raw pointers are read and written.
    container.BeginUsingMorph(b.morph);
    QTV_VertexMap3D& base = static_cast<QTV_MeshRoot*>(b.mesh)->GetBasePositions();
    QTV_VertexMap3D& deltas = b.morph->GetDeltaMap();
    // The morph's own strength, unclamped: a strength beyond its range bakes as it is.
    const float strength = b.morph->Strength;
    // The smallest of the three counts bounds the loop. With 100 vertices in the morph and its
    // deltas but 90 base positions, 90 are baked, which is 270 floats.
    int32_t vertices = std::min(b.morph->GetVertexCount(), deltas.GetCount());
    vertices = std::min(vertices, base.GetCount());
    if (vertices > 0 && deltas.GetData() && base.GetData())
      AddWeightedDeltas(base.GetData(), deltas.GetData(), static_cast<size_t>(vertices) * 3, strength, clear);
    if (clear) {
      // Deltas beyond the base positions (none once the morph fits its mesh).
      if (deltas.GetCount() > vertices) b.morph->Clear();
    } else {
      // The deltas are kept for later use, so the strength has to drop to 0 or they would deform
      // the already baked base again.
      b.morph->Strength = 0.0f;
    }
    // The cached sums do not see deltas change under them.
    container.InvalidateResolvedMorphs();
    anything = true;
    container.EndUsingMorph(b.morph);
  }
  return anything;
}

void QTV_MorphManager::BakeMorphs() {
  QTV_TRACE("QTV_MorphManager::BakeMorphs", 1);
  // With nothing highlighted the command ends before any question is shown.
  if (QTV_TreeGroup::CountNodes(&unionTree_, true, false) == 0) return;
  if (!QTV_OS::Confirm("%s", Text(kBakeQuestionText))) return;
  // The first question can still cancel the bake; this one cannot. Yes clears the deltas, no keeps
  // them and sets the strengths to 0.
  const bool clear = QTV_OS::Confirm("%s", Text(kBakeClearQuestionText));

  // A bake cannot be undone, and nothing of it is recorded: a morph or
  // strength step replayed after the base positions moved would apply the
  // deformation a second time, on top of the baked base. The history from
  // before the bake no longer fits the base either.
  QTV_UndoManagerInterface& undo = QTV_UndoManagerInterface::Get();
  undo.ClearUndoList();
  undo.ClearRedoList();

  const bool anything = TransferHighlightedMorphs(clear);

  // Each mesh that received baked deltas is rebuilt once, after all its morphs.
  ResetBakeMarks();
  // The transfer deletes no morph, so collecting again finds the same entries. The marks it set
  // were reset just above and now serve to count objects.
  for (const BakedMorph& b : CollectBakedMorphs(&unionTree_)) {
    // The mark is read before it is set: of two baked morphs on one mesh, the first finds false
    // and triggers the rebuild, the second finds true and does not.
    const bool wasMarked = b.object->GetCustomPropertyBool(kBakeMark);
    b.object->SetCustomPropertyBool(kBakeMark, true);
    // The union's strength must follow its morphs to 0, or the next ApplyStrengthToMorphs would
    // push the old value back onto them.
    if (!clear) b.morphUnion->Strength = 0.0f;
    if (!wasMarked) b.mesh->AfterRawBuild();
  }

  if (anything) QTV_OS::PrintMessageNoRepeat("%s", Text(clear ? kBakedClearedText : kBakedZeroedText));
  QTV_PostEvent(eEventUpdateInterfaceNow);
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnShapeChanged(true, true, true);
}

// ---------------------------------------------------------------------------
// Delete and duplicate

bool QTV_MorphManager::DeleteHighlighted(bool ask) {
  QTV_TRACE("QTV_MorphManager::DeleteHighlighted", 1);
  const uint32_t count = QTV_TreeGroup::CountNodes(&unionTree_, true, true);
  // False means that nothing was deleted, either because nothing was highlighted or because the
  // user declined.
  if (count == 0) return false;
  if (ask) {
    const bool yes = count == 1 ? QTV_OS::Confirm("%s", Text(kDeleteOneText))
                                : QTV_OS::Confirm(Text(kDeleteManyText), static_cast<int32_t>(count));
    if (!yes) return false;
  }
  // A highlighted folder passes its highlight on to its whole content. The member pass below then
  // also reaches unions inside it; otherwise the folder would be deleted while their morphs stayed
  // behind on the meshes.
  if (QTV_List<QTV_BaseClass*>* folders = QTV_TreeGroup::CollectNodes(&unionTree_, true, false, true)) {
    for (QTV_BaseClass* item : *folders) {
      auto* folder = dynamic_cast<QTV_TreeGroup*>(item);
      if (!folder) continue;
      for (QTV_BaseClass* member : folder->GetMemberSnapshot())
        if (member && member->IsIntact()) member->SetHighlighted(true);
      HighlightSubtree(folder->GetFirstChild());
    }
    delete folders;
  }
  // Keyed by object id, so an object that loses several morphs is refreshed once.
  std::map<uint32_t, QTV_Object*> touched;
  if (QTV_List<QTV_BaseClass*>* items = QTV_TreeGroup::CollectNodes(&unionTree_, false, true, true)) {
    for (QTV_BaseClass* item : *items) {
      auto* u = dynamic_cast<QTV_MorphUnion*>(item);
      if (!u) continue;
      u->RemoveDeadMembers();
      // A copy of the ids is walked because the loop deletes the morphs they stand for.
      for (uint32_t id : QTV_List<uint32_t>(u->members)) {
        QTV_Morph* morph = QTV_Union<QTV_Morph>::Resolve(id);
        QTV_Mesh* mesh = morph ? QTV_MeshFromID(morph->owningMeshID) : nullptr;
        if (!mesh) continue;
        QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
        // The morph's share has to be taken out of the combined deltas while the morph still
        // exists to be read.
        container.SubtractMorphFromOptimizedDeltas(morph);
        if (QTV_Object* object = mesh->GetObject()) touched[object->GetID()] = object;
        // This deletes the morph, so its pointer must not be used after this line.
        QTV_TreeGroup::RemoveAndDeleteMember(container.GetMorphGroup(), morph);
        container.InvalidateResolvedMorphs();
      }
    }
    delete items;
  }
  // Shapes are refreshed after the last morph is gone, so no object is updated from a
  // half-finished state.
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (auto& entry : touched) objects->OnShapeChanged(entry.second, true, true, true);
  // The unions go last because their member lists were the way to the morphs on the meshes.
  unionTree_.DeleteHighlighted();
  QTV_PostEvent(eEventUpdateInterfaceNow);
  return true;
}

void QTV_MorphManager::DuplicateHighlighted() {
  QTV_TRACE("QTV_MorphManager::DuplicateHighlighted", 1);
  const uint32_t count = QTV_TreeGroup::CountNodes(&unionTree_, true, false);
  if (count > 0) {
    QTV_List<QTV_MorphUnion*> sources;
    QTV_CollectMorphUnions(&unionTree_, true, sources);
    std::vector<QTV_MorphUnion*> created;
    int32_t copied = 0;
    for (QTV_MorphUnion* source : sources) {
      // Each copy joins the tree before the next source is named, so names given earlier in this
      // run are taken into account.
      const QTV_String newName = QTV_UniqueNames::MakeCopyName(
          source->GetName().c_str(), [this](const char* n) { return MakeUniqueMorphName(n); });
      auto* u = new QTV_MorphUnion();
      if (!u) QTV_ThrowError("Cannot create a morph union");
      u->SetName("%s", newName.c_str());
      unionTree_.AddMember(u);
      // Union and morph copies start at strength 0; at the source's strength the same deformation
      // would be applied twice.
      u->Strength = 0.0f;
      created.push_back(u);
      source->RemoveDeadMembers();
      for (uint32_t id : QTV_List<uint32_t>(source->members)) {
        QTV_Morph* from = QTV_Union<QTV_Morph>::Resolve(id);
        QTV_Mesh* mesh = from ? QTV_MeshFromID(from->owningMeshID) : nullptr;
        if (!mesh) continue;
        QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
        QTV_Morph* copy = container.CreateMorph(container.GetMorphGroup());
        u->AddMember(copy);
        copy->Strength = 0.0f;
        // Source and copy are both held in use while the deltas are copied between them.
        container.BeginUsingMorph(from);
        container.BeginUsingMorph(copy);
        copy->CopyFrom(from);
        // The copy of a read-only morph has to be editable, and a read-only member would make
        // ActivateMorphUnion refuse the new union.
        copy->ReadOnly = false;
        container.EndUsingMorph(from);
        container.EndUsingMorph(copy);
        // The name is set after CopyFrom so that the union's name stands in the end; the rebuild
        // keeps members by that name.
        copy->SetName("%s", u->GetName().c_str());
        ++copied;
      }
      if (count == 1 && copied > 0) QTV_OS::PrintMessage(Text(kDuplicatedOneText), source->GetName().c_str());
    }
    if (count > 1 && copied > 0) QTV_OS::PrintMessage(Text(kDuplicatedManyText), static_cast<int32_t>(count));
    ClearAllHighlights(&unionTree_);
    for (QTV_MorphUnion* u : created) unionTree_.SelectItem(u->GetID(), false, true);
    // With several copies selected, the first one is made the last highlighted item, not the one
    // selected last.
    if (!created.empty()) unionTree_.SetLastHighlighted(created.front()->GetID());
  }
  QTV_PostEvent(eEventShowManagerPage);
  QTV_PostEvent(eEventUpdateInterfaceNow);
}

// ---------------------------------------------------------------------------
// Spawn

void QTV_MorphManager::SpawnMorph() {
  QTV_TRACE("QTV_MorphManager::SpawnMorph", 1);
  QTV_List<QTV_MorphUnion*> sources;
  QTV_CollectMorphUnions(&unionTree_, true, sources);
  // Returning here, before the new union exists, leaves the tree untouched.
  if (sources.empty()) {
    QTV_OS::PrintWarningNoRepeat("%s", Text(kHighlightMorphText));
    return;
  }
  const QTV_String name = MakeUniqueMorphName(Text(kSpawnedMorphNameText));
  auto* spawned = new QTV_MorphUnion();
  if (!spawned) QTV_ThrowError("Cannot create a morph union");
  spawned->SetName("%s", name.c_str());
  unionTree_.AddMember(spawned);
  // At strength 0 the spawned morph does not change the visible shape, although it holds the sum
  // of the sources.
  spawned->Strength = 0.0f;

  float largest = 0.0f;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
    for (QTV_RootClassQueue<QTV_Mesh*> meshes = objects->GetMeshQueue(0); !meshes.empty(); meshes.pop_front()) {
      QTV_Mesh* mesh = meshes;
      const int32_t meshID = static_cast<int32_t>(static_cast<QTV_MeshRoot*>(mesh)->GetID());
      std::vector<QTV_Morph*> members;
      // Gathers this mesh's morphs from all highlighted unions together, so each mesh gets a
      // single spawned morph however many sources it has.
      for (QTV_MorphUnion* u : sources) {
        u->RemoveDeadMembers();
        for (uint32_t id : u->members)
          if (QTV_Morph* m = QTV_Union<QTV_Morph>::Resolve(id); m && m->owningMeshID == meshID) members.push_back(m);
      }
      // A mesh without a source morph gets no spawned morph.
      if (members.empty()) continue;
      QTV_MeshMorphContainer& container = mesh->GetMorphContainer();
      QTV_Morph* morph = container.CreateMorph(container.GetMorphGroup());
      // The target stays in use across all its sources, while each source is held just for its own
      // turn.
      container.BeginUsingMorph(morph);
      morph->Strength = 0.0f;
      morph->SetName("%s", spawned->GetName().c_str());
      spawned->AddMember(morph);
      for (QTV_Morph* member : members) {
        container.BeginUsingMorph(member);
        // The smaller vertex count keeps the index within both arrays, which hold three floats per
        // vertex.
        const int32_t n = std::min(member->GetVertexCount(), morph->GetVertexCount());
        const float* from = member->GetPointerToExpandedArray();
        float* to = morph->GetPointerToExpandedArray();
        const float s = member->Strength;
        for (int32_t v = 0; from && to && v < n; ++v) {
          // Sources are weighted by their own strength and added up: x offsets of 2 at strength
          // 0.5 and 4 at 0.25 give 1 + 1 = 2.
          const float w[3] = {from[3 * v] * s, from[3 * v + 1] * s, from[3 * v + 2] * s};
          for (int k = 0; k < 3; ++k) to[3 * v + k] += w[k];
          // The length is that of a single source's contribution, not of the sum, so two sources
          // that cancel each other still count as deformation.
          const float length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
          if (length > largest) largest = length;
        }
        container.EndUsingMorph(member);
      }
      container.EndUsingMorph(morph);
    }
  }
  unionTree_.SetCollapsed(false);
  ClearAllHighlights(&unionTree_);
  unionTree_.SelectItem(spawned->GetID(), false, false);
  // This happens, for instance, when the sources all have strength 0 or no mesh holds any of their
  // morphs. The spawned union stays in the tree.
  if (largest < kFloatEpsilon) QTV_OS::PrintWarningNoRepeat("%s", Text(kSpawnNothingText));
  QTV_OS::PrintMessage("%s", Text(kSpawnedText));
  QTV_PostEvent(eEventShowManagerPage);
  QTV_PostEvent(eEventUpdateInterfaceNow);
}
