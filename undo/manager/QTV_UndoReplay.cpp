// Undo and Redo: the newest step of a list is taken back node by node, newest
// first; each node first records its inverse into the other list, then
// restores what it holds.
#include <cstring>
#include <utility>

#include "engine/QTV_Engine.h"
#include "engine/QTV_SceneChanges.h"
#include "events/QTV_Events.h"
#include "files/QTV_VirtualMemory.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "manager/QTV_UndoManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphUnion.h"
#include "nodes/QTV_UndoData.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "selections/QTV_Selection.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Interface texts: the first of a pair while undoing, the second while redoing.
struct ReplayTexts {
  // The two tables below are filled by position, so a reordered field would silently show the
  // wrong text. Both must keep the same order.
  int empty, labelled, selection, deformation, paint, mapEdit, assignments;
};
constexpr ReplayTexts kUndoTexts = {295, 812, 824, 826, 823, 822, 821};
constexpr ReplayTexts kRedoTexts = {379, 980, 977, 979, 976, 975, 974};
// Shown in place of the "empty" text when the memory limit is zero.
constexpr int kTextUndoDisabled = 1028;

void Announce(int text, const char* message) {
  // The table text is the format and must take one string. The result is printed through "%s", so
  // a percent sign in a step's message, such as "50% grey", is not read as a format again.
  QTV_String shown = QTV_String::Format(QTV_UITextTable::GetText(text), message);
  QTV_OS::PrintMessageNoRepeat("%s", shown.c_str());
}

void AnnounceText(int text) { QTV_OS::PrintMessageNoRepeat("%s", QTV_UITextTable::GetText(text)); }

void ShapesChanged(bool redraw) {
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnShapeChanged(redraw, true, true);
}

template <class T>
T* Find(int32_t id) {
  // Nodes hold ids instead of pointers, so an object deleted since the step was recorded is not
  // reached through a stale pointer. Ids of zero or below mean "none", and an id that belongs to
  // another type gives null through the cast. Callers must handle null.
  return id > 0 ? dynamic_cast<T*>(QTV_BaseClass::GetByID(uint32_t(id))) : nullptr;
}

}  // namespace

void QTV_UndoManager::Undo() { Replay(eUndoList); }
void QTV_UndoManager::Redo() { Replay(eRedoList); }

// Takes back one whole step: all nodes at the end of the list that share the newest step number.
// The lock is held throughout, and the recorders called from here take it again on the same
// thread.
void QTV_UndoManager::Replay(List list) {
  const ReplayTexts& texts = list == eUndoList ? kUndoTexts : kRedoTexts;
  // Background work is stopped before undoLock_ is taken, so this thread does not hold the lock
  // during that call.
  if (QTV_Managers* registry = QTV_Managers::GetCurrent()) registry->StopAllBackgroundWork();
  ThreadLockerGuard guard(&undoLock_);
  QTV_VirtualMemory_Suspend(false);
  QTV_OS::StartBusy();

  QTV_Undo_Node* last = QTV_Undo_Node::GetLastInChain(firstNode_[list]);
  if (!last) {
    if (GetLimitBytes() == 0) QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(kTextUndoDisabled));
    else QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(texts.empty));
    // Suspend and Resume must stay paired, so this early exit needs its own Resume.
    QTV_VirtualMemory_Resume();
    return;
  }
  // Copied now, because the node it comes from is deleted in the loop below.
  const int32_t step = last->step;
  QTV_SceneChanges::Note();

  // The step's label: a kind-1000 node among the step's nodes, the newest
  // first. A label of an older step never names this one.
  bool labelled = false;
  for (QTV_Undo_Node* node = last; node; node = node->previous) {
    ThreadLockerGuard nodeGuard(node);
    // Nodes of one step sit next to each other, so the first foreign number ends the search.
    if (node->step != step) break;
    if (node->kind == kUndoStepLabel) {
      if (node->message.Length() > 0) {
        Announce(texts.labelled, node->message.c_str());
        labelled = true;
      }
      // The search ends at the newest label even if its message is empty. In that case labelled
      // stays false and the nodes announce themselves.
      break;
    }
  }

  for (;;) {
    // The tail is looked up afresh each turn, as the previous one has been unlinked and deleted.
    // With steps 4, 5, 5 in the list, two nodes are replayed and the loop stops at 4. Inverses go
    // to the other list, so they cannot prolong this loop.
    QTV_Undo_Node* node = QTV_Undo_Node::GetLastInChain(firstNode_[list]);
    if (!node || node->step != step) break;
    QTV_OS::UpdateBusy();
    // Unlinked before it is replayed, so nothing that walks or trims the list while the inverse is
    // recorded can reach the node. From here on this loop owns it.
    Unlink(list, node);
    if (!labelled && !node->IsSilent()) {
      if (node->message.Length() > 0) {
        Announce(texts.labelled, node->message.c_str());
      } else {
        switch (node->kind) {
          case kUndoStepLabel: Announce(texts.labelled, ""); break;
          case kUndoHotSelection: AnnounceText(texts.selection); break;
          case kUndoMorph: AnnounceText(texts.deformation); break;
          case kUndoPaint: AnnounceText(texts.paint); break;
          case kUndoMapSource: AnnounceText(texts.mapEdit); break;
          case kUndoMapAssignments:
          case kUndoTiling: AnnounceText(texts.assignments); break;
          default: break;
        }
      }
    }
    ReplayNode(list, node);
    delete node;
  }
  QTV_VirtualMemory_Resume();
}

// Records the inverse of a node into the other list.
QTV_Undo_Node* QTV_UndoManager::RecordInverse(List list, QTV_Object* object, QTV_Undo_Node* node) {
  // An empty message is passed on as null, so the recorder treats it as not given.
  const char* message = node->message.Length() > 0 ? node->message.c_str() : nullptr;
  if (list == eUndoList) return AddRedoStep(object, node->kind, message);
  // keepRedo must be true: the default path would delete the rest of the redo list that is being
  // replayed.
  return AddUndoStep(object, node->kind, message, true);
}

// Restores one node. Where a case records an inverse it does so before writing anything, because
// the inverse captures the live state; in the other order it would capture the restored values.
// The node and its data still belong to Replay, except for a morph copy that was traded away.
void QTV_UndoManager::ReplayNode(List list, QTV_Undo_Node* node) {
  QTV_Object* object = Find<QTV_Object>(node->objectId);
  if (object) {
    QTV_ObjectManager* objects = QTV_GetObjectManager();
    // The step's object becomes the current one, unless it already is.
    if (objects && objects->GetCurrentObject().Raw() != object) objects->SetCurrentObject(object);
  }
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  QTV_BaseClass* data = node->GetData();

  switch (node->kind) {
    case kUndoStepLabel:
      // The label goes into the other list as well, so the step keeps its name when it is replayed
      // in the opposite direction.
      RecordInverse(list, nullptr, node);
      break;

    case kUndoHotSelection: {
      QTV_Selection* selection = dynamic_cast<QTV_Selection*>(data);
      if (selection && mesh) {
        RecordInverse(list, object, node);
        selection->PageIn("Undo-Redo");
        QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
        // The mesh may have gained or lost vertices since the capture, so only the indices both
        // sides have are written.
        const int32_t count = std::min(mesh->GetVertexCount(), selection->GetVCount());
        for (int32_t i = 0; i < count; ++i) hot.SetVertexSelection(i, selection->GetVSelect(i));
        hot.InvalidateSelectionArrays();
      }
      QTV_SelectionManagerInterface::Get().OnSelectionsChanged(false, true);
      break;
    }

    case kUndoMorph: {
      QTV_Morph* copy = dynamic_cast<QTV_Morph*>(data);
      QTV_Morph* target = copy ? Find<QTV_Morph>(copy->GetRelatedID()) : nullptr;
      if (copy && target && mesh) {
        QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
        // The inverse captures the current morph: make the target current first.
        morphs.SetCurrentMorph(target);
        // The inverse capture takes the copy over when it can (the deltas
        // trade places); otherwise the copy is written into the target.
        morphToTrade_ = copy;
        RecordInverse(list, object, node);
        // The capture leaves the member null if it took the copy, and puts it back if it did not.
        const bool traded = morphToTrade_ == nullptr;
        // Cleared in both cases, so that a later capture cannot pick up a copy that is deleted
        // with this node.
        morphToTrade_ = nullptr;
        // After a trade the copy belongs to the inverse node in the other list. This node has to
        // let go of it, or deleting the node would delete the other step's data.
        if (traded) node->ReleaseData();
        morphs.BeginUsingMorph(target);
        if (!traded) CopyDeltas(target, copy);
        // Needed on both paths: a trade and a copy write straight into the array, which by itself
        // tells the morph nothing.
        target->MarkDeltasChanged();
        morphs.EndUsingMorph(target);
        morphs.SetCurrentMorph(target);
        morphs.InvalidateResolvedMorphs();
      }
      // Only deltas changed: the follow-up works around the moved vertices.
      if (mesh)
        if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnDeltasChanged(object != nullptr);
      break;
    }

    case kUndoPaint: {
      if (!data) break;
      // The inverse node is made first and its data passed along with the old data. If no inverse
      // was recorded, ReplayPaintData gets null for it.
      QTV_Undo_Node* inverse = RecordInverse(list, nullptr, node);
      ReplayPaintData(data, inverse ? inverse->GetData() : nullptr);
      QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
      break;
    }

    case kUndoTransform: {
      if (!mesh) break;
      QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
      std::memcpy(transform.translation, node->translation, sizeof node->translation);
      std::memcpy(transform.scale, node->scale, sizeof node->scale);
      std::memcpy(transform.rotation, node->rotation, sizeof node->rotation);
      // The three arrays were overwritten directly, so the matrices made from them have to be
      // computed again.
      transform.UpdateMatrices();
      ShapesChanged(true);
      break;
    }

    case kUndoMapSource: {
      QTV_MapSourceUndoCopy* copy = dynamic_cast<QTV_MapSourceUndoCopy*>(data);
      QTV_MaterialMapSource* live = copy ? Find<QTV_MaterialMapSource>(int32_t(copy->GetSourceID())) : nullptr;
      // Tested before anything is recorded: if the live source is gone, the other list gets no
      // step either.
      if (!copy || !live) break;
      QTV_MapManagerInterface& maps = QTV_MapManagerInterface::Get();
      maps.InvalidateMapBuffer(live);
      maps.InvalidateMapBuffer(&live->GetMask());
      if (list == eUndoList) AddMapSourceRedo(live);
      else AddMapSourceUndo(live, true);
      // The recorder paged out the copy and its mask separately, so both must be back in memory
      // before they are copied into the live source.
      copy->PageIn();
      copy->GetMask().PageIn();
      live->CopyFrom(*copy);
      live->GetMask().Copy(copy->GetMask());
      maps.OnMapChanged(live);
      maps.OnMapBindingsChanged();
      QTV_OS::UpdateBusy();
      QTV_PostEvent(1013);
      QTV_PostEvent(3006);
      break;
    }

    case kUndoMorphStrengths: {
      RecordInverse(list, nullptr, node);
      QTV_MorphStrengthUndoNodeList* strengths = dynamic_cast<QTV_MorphStrengthUndoNodeList*>(data);
      if (!strengths) break;
      for (const QTV_MorphStrengthUndoNode& entry : strengths->strengths) {
        // Unions deleted since the capture are skipped and the others still get their strength.
        if (QTV_MorphUnion* morphUnion = Find<QTV_MorphUnion>(entry.unionId)) {
          morphUnion->Strength = entry.strength;
          morphUnion->ApplyStrengthToMorphs();
        }
      }
      ShapesChanged(true);
      break;
    }

    case kUndoDisplayGroupFlags: {
      RecordInverse(list, object, node);
      QTV_DisplayGroupAssignment_UndoNode* flags = dynamic_cast<QTV_DisplayGroupAssignment_UndoNode*>(data);
      if (!flags || !mesh) break;
      // The flags are copied only if they could be paged in. Otherwise the mesh keeps the ones it
      // has.
      if (flags->PageIn()) mesh->GetDisplayGroupFlags().CopyFrom(flags->flags);
      ShapesChanged(true);
      break;
    }

    case kUndoPolygonMaterials:
    case kUndoPolygonGroups: {
      RecordInverse(list, object, node);
      QTV_UintArrayNode* values = dynamic_cast<QTV_UintArrayNode*>(data);
      if (!values || !mesh) break;
      const uint32_t* stored = values->GetValues();
      // Values are stored by polygon index, so with another polygon count they would land on the
      // wrong polygons and nothing is written. A missing array is accepted only when there are no
      // polygons.
      if (values->GetCount() == mesh->GetPolygonCount() && (stored || values->GetCount() == 0)) {
        for (int32_t i = 0; i < values->GetCount(); ++i) {
          if (node->kind == kUndoPolygonMaterials) mesh->SetPolygonMaterial(i, int32_t(stored[i]));
          else mesh->SetPolygonGroup(i, int32_t(stored[i]));
        }
      }
      QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
      break;
    }

    case kUndoMaterialState: {
      if (!object || !mesh) break;
      RecordInverse(list, object, node);
      QTV_MaterialStateUndoNode* state = dynamic_cast<QTV_MaterialStateUndoNode*>(data);
      if (!state) break;
      std::vector<QTV_Material*> restored;
      for (QTV_Material* stored : state->materials) {
        // The mesh gets fresh copies, since the stored materials belong to the node and go when it
        // is deleted.
        QTV_Material* material = new QTV_Material;
        material->CopyFrom(*stored);
        restored.push_back(material);
      }
      // Deletes the mesh's present materials, so the inverse above has to be recorded before this
      // call.
      ReplaceMeshMaterials(mesh, restored);
      QTV_PostEvent(3010);
      QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
      break;
    }

    case kUndoMeshSizes: {
      QTV_MeshArraySizes_UndoInfo* sizes = dynamic_cast<QTV_MeshArraySizes_UndoInfo*>(data);
      // Sizes are restored only on undo, in line with AddRedoStep, which refuses this kind.
      if (list != eUndoList || !sizes || !mesh) break;
      mesh->SetPolygonCount(sizes->polygonCount);
      mesh->SetVertexCount(sizes->vertexCount);
      mesh->SetTextureVertexCount(sizes->textureVertexCount);
      mesh->ClearFixedAssetMark();
      if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnShapeChanged(object, true, true, true);
      QTV_PostEvent(3006);
      break;
    }

    default:
      // Kinds 1007, 1008, 1012 and 1016 replay what their recorders captured;
      // numbers without a kind restore nothing.
      ReplayOtherKind(list, node, object, mesh);
      break;
  }
}

// Handles the kinds that restore through a manager or by name. Map assignments and tiling have
// recorders of their own, which are given the opposite list directly; the other two use
// RecordInverse. An unknown kind does nothing.
void QTV_UndoManager::ReplayOtherKind(List list, QTV_Undo_Node* node, QTV_Object* object, QTV_Mesh* mesh) {
  const List other = list == eUndoList ? eRedoList : eUndoList;
  const char* message = node->message.Length() > 0 ? node->message.c_str() : nullptr;
  switch (node->kind) {
    case kUndoMapAssignments: {
      RecordMapAssignments(object, other, message);
      QTV_MapAssignments* data = dynamic_cast<QTV_MapAssignments*>(node->GetData());
      if (!data || !mesh) break;
      for (const QTV_MapAssignmentNode& assignment : data->assignments) {
        QTV_OS::UpdateBusy();
        // Both names are needed to find the channel again. An entry whose material or channel no
        // longer exists is skipped without stopping the rest.
        if (assignment.materialName.Length() == 0 || assignment.channelName.Length() == 0) continue;
        QTV_Material* material = mesh->FindMaterial(assignment.materialName.c_str());
        QTV_MaterialChannel* channel = material ? material->FindChannelByName(assignment.channelName.c_str()) : nullptr;
        if (!channel) continue;
        QTV_MaterialMapSource* source = Find<QTV_MaterialMapSource>(assignment.mapSourceId);
        QTV_MaterialMapBinding* binding = source ? mesh->GetMaterialContainer().FindMapBinding(source, true) : nullptr;
        // A stored id of 0 makes Find return null, so binding is null and the channel ends up
        // without a map. The same happens if the source has been deleted since.
        channel->bindingID = binding ? int32_t(binding->GetID()) : 0;
      }
      QTV_MapManagerInterface::Get().OnMapBindingsChanged();
      QTV_PostEvent(1013);
      QTV_PostEvent(3006);
      break;
    }
    case kUndoTiling:
      RecordTilingState(other, message);
      // Without a stored state the tiling is left as it is, but the two events below are still
      // posted.
      if (auto* tiling = dynamic_cast<QTV_Tiling_UndoNode*>(node->GetData()))
        QTV_BrushTileManagerInterface::Get().SetTilingState(tiling->state);
      QTV_PostEvent(1013);
      QTV_PostEvent(3006);
      break;
    case kUndoLayerState: {
      RecordInverse(list, nullptr, node);
      QTV_LayerStateUndoNode* state = dynamic_cast<QTV_LayerStateUndoNode*>(node->GetData());
      if (!state) break;
      // The groups are moved out of the node, not copied. That works because each node is replayed
      // once and then deleted.
      QTV_LayerManagerInterface::Get().TakeDisplayGroups(std::move(state->groups));
      QTV_PostEvent(3009);
      ShapesChanged(true);
      break;
    }
    case kUndoGroupState: {
      if (!object || !mesh) break;
      // Must come before the groups are deleted, because it captures their names.
      RecordInverse(list, object, node);
      QTV_GroupStateUndoNode* state = dynamic_cast<QTV_GroupStateUndoNode*>(node->GetData());
      if (!state) break;
      QTV_Group2List& groups = mesh->GetGroupList();
      // Works on a copy of the member list, since removing a member while walking the list itself
      // would upset the iteration.
      std::vector<QTV_BaseClass*> old(groups.GetMembers().begin(), groups.GetMembers().end());
      for (QTV_BaseClass* group : old) QTV_TreeGroup::RemoveAndDeleteMember(&groups, group);
      for (const QTV_String& name : state->names) {
        auto* group = new QTV_Group2();
        // The name goes through "%s" because SetName takes a format, and a percent sign in a
        // stored name must stay as it is.
        group->SetName("%s", name.c_str());
        groups.AddMember(group);
      }
      // The group objects are new although their names are old, so the vertex maps are resolved
      // once the whole list stands.
      mesh->ResolveGroupVertexMaps();
      QTV_PostEvent(3010);
      QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
      break;
    }
    default:
      break;
  }
  (void)mesh;
}

// Gives the mesh a new set of materials and deletes the old one. The given pointers pass to the
// mesh, so the caller must not delete them or pass any that the mesh already has.
void QTV_UndoManager::ReplaceMeshMaterials(QTV_Mesh* mesh, const std::vector<QTV_Material*>& materials) {
  std::vector<QTV_Material*> old;
  // The old pointers are collected first, because after the exchange the mesh only lists the new
  // ones. They are deleted last, so the mesh does not list a deleted material in between. Null
  // entries do no harm to delete.
  for (int32_t i = 0; i < mesh->GetMaterialListCount(); ++i) old.push_back(mesh->GetMaterialAt(i));
  mesh->ReplaceMaterials(materials);
  for (QTV_Material* material : old) delete material;
}
