// The undo manager's recorders and the capture of each kind's data.
#include <algorithm>
#include <cstring>

#include "base/QTV_Memory.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "manager/QTV_UndoManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "mesh/QTV_MeshParallel.h"
#include "morphs/QTV_Morph.h"
#include "morphs/QTV_MorphManager.h"
#include "nodes/QTV_UndoData.h"
#include "objects/QTV_Object.h"
#include "selections/QTV_Selection.h"

namespace {

// Passed to PageOut as the caller's name for the selection and morph captures below.
constexpr const char* kPagingCaller = "Undo-Redo";

// Lists the kinds whose case in CaptureData reads the mesh without a null test of its own. A new
// kind that uses the mesh there must be added here too, or capturing an object without a mesh
// would dereference null.
bool NeedsMesh(int32_t kind) {
  switch (kind) {
    case kUndoHotSelection:
    case kUndoMorph:
    case kUndoTransform:
    case kUndoDisplayGroupFlags:
    case kUndoPolygonMaterials:
    case kUndoMaterialState:
    case kUndoPolygonGroups:
    case kUndoGroupState:
    case kUndoMeshSizes:
      return true;
    default:
      return false;
  }
}

// Stores one value per polygon, in polygon order: groups when the flag is true, else materials.
// Replay matches the values by index, so they only fit a mesh with the same polygon count. The
// signed value survives the cast: -1 is stored as 0xFFFFFFFF and becomes -1 again when replay
// casts it back to int32_t.
QTV_BaseClass* CapturePolygonValues(QTV_Mesh* mesh, bool groups) {
  const int32_t count = mesh->GetPolygonCount();
  QTV_UintArrayNode* data = new QTV_UintArrayNode(count);
  uint32_t* values = data->GetValues();
  // If the node has no array the loop does not run, and the node is still returned. Replay tests
  // GetValues before it reads.
  for (int32_t i = 0; values && i < data->GetCount(); ++i)
    values[i] = uint32_t(groups ? mesh->GetPolygonGroup(i) : mesh->GetPolygonMaterial(i));
  return data;
}

}  // namespace

// Makes the two morphs hold equal deltas, resizing the target first when the vertex counts differ.
// Capture calls it to fill the undo copy, and replay calls it the other way round to write that
// copy into the live morph when the two could not trade.
void QTV_UndoManager::CopyDeltas(QTV_Morph* to, QTV_Morph* from) {
  // One plain copy of the contiguous deltas: capture and replay run at memory speed.
  if (to->GetVertexCount() != from->GetVertexCount()) to->SetVertexCount(from->GetVertexCount());
  // Both morphs may be paged out, so they are paged in before their array pointers are fetched.
  to->PageIn("Undo-Redo");
  from->PageIn("Undo-Redo");
  float* target = to->GetPointerToExpandedArray();
  const float* source = from->GetPointerToExpandedArray();
  // On the workers: a fresh copy's pages are first touched, and zeroed by
  // the system, in parallel too.
  if (target && source)
    QTV_MeshParallelFor(from->GetVertexCount(), "CopyMorphDeltas", [&](int32_t first, int32_t end) {
      // Each vertex has three floats, 12 bytes. A worker given vertices 100 to 200 starts at float
      // 300 and copies 1200 bytes, so workers never write into each other's range.
      std::memcpy(target + 3 * size_t(first), source + 3 * size_t(first), size_t(end - first) * 12);
    });
  to->SetRelatedID(int32_t(from->GetID()));
}

// The id alone is not enough: the mesh may have changed its vertex count since the copy was made,
// and a paged-out copy would have to be read back first, which defeats making it ahead.
bool QTV_UndoManager::HasMorphCopyFor(const QTV_Mesh* mesh) const {
  return mesh && spareMorphCopy_ && spareMorphMeshID_ == mesh->GetID() &&
         spareMorphCopy_->GetVertexCount() == mesh->GetVertexCount() && !spareMorphCopy_->IsPagedOut();
}

// Does the slow part of a morph capture ahead of time. CaptureData later takes the copy when mesh
// id and vertex count still match, and makes a fresh one otherwise, so calling this is optional
// and a failure here only costs speed. At most one copy is kept, and a call for another mesh
// replaces it.
void QTV_UndoManager::PrepareMorphCopy(QTV_Mesh* mesh) {
  if (!mesh || HasMorphCopyFor(mesh)) return;
  QTV_Morph* current = mesh->GetMorphContainer().GetCurrentMorph();
  if (!current) return;
  const int32_t count = mesh->GetVertexCount();
  if (count <= 0) return;
  // The step reads every delta of the current morph, whose untouched pages
  // fault at their first read too: read one value of each page here.
  constexpr int32_t kFloatsPerPage = 1024;
  if (!current->IsPagedOut() && current->GetVertexCount() == count) {
    // The values read are thrown away, so volatile is what keeps the compiler from dropping the
    // reads.
    const volatile float* deltas = current->GetPointerToExpandedArray();
    if (deltas)
      QTV_MeshParallelFor(count, "ReadMorphPages", [&](int32_t first, int32_t end) {
        const size_t stop = size_t(end) * 3;
        // With 4-byte floats the stride is 4096 bytes. For a range of 1000 vertices, 3000 floats,
        // the reads fall on floats 0, 1024 and 2048 of that range.
        for (size_t at = size_t(first) * 3; at < stop; at += kFloatsPerPage) (void)deltas[at];
      });
  }
  // The old copy is dropped and the pointer cleared before the new one is made, so the early
  // return below leaves no pointer to a deleted morph.
  delete spareMorphCopy_;
  spareMorphCopy_ = nullptr;
  QTV_Morph* copy = mesh->GetMorphContainer().CreateMorph(nullptr);
  float* target = copy ? copy->GetPointerToExpandedArray() : nullptr;
  // A copy without an array, or with another size than the mesh, is of no use to the step.
  // Deleting it is fine when CreateMorph gave null.
  if (!target || copy->GetVertexCount() != count) {
    delete copy;
    return;
  }
  // Its pages taken into use on the workers; the step overwrites every value.
  QTV_TouchPages(target, static_cast<size_t>(count) * 3 * sizeof(float));
  spareMorphCopy_ = copy;
  spareMorphMeshID_ = mesh->GetID();
}

// Exchanges the deltas of two morphs in place. If a holds the new shape and b the old one, a ends
// with the old and b with the new. A false return means neither array was changed, so the caller
// can still fall back to CopyDeltas. Related ids and change marks are left to the caller.
bool QTV_UndoManager::TradeDeltas(QTV_Morph* a, QTV_Morph* b) {
  // A morph cannot trade with itself, since memcpy must not be given overlapping memory. Unequal
  // sizes are refused because the arrays are swapped without resizing.
  if (a == b || a->GetVertexCount() != b->GetVertexCount()) return false;
  a->PageIn("Undo-Redo");
  b->PageIn("Undo-Redo");
  float* x = a->GetPointerToExpandedArray();
  float* y = b->GetPointerToExpandedArray();
  if (!x || !y) return false;
  // Swapped in blocks that stay in the cache: two reads and two writes per
  // value, like the two copies the capture and the restore would make; the
  // workers take ranges of vertices.
  QTV_MeshParallelFor(a->GetVertexCount(), "TradeMorphDeltas", [&](int32_t first, int32_t end) {
    constexpr size_t kBlock = 4096;
    // Each worker call has its own buffer on its stack, 16 KB with 4-byte floats, so the ranges
    // share no scratch memory.
    float buffer[kBlock];
    const size_t stop = size_t(end) * 3;
    for (size_t at = size_t(first) * 3; at < stop; at += kBlock) {
      // The last block may be short: 3000 vertices are 9000 floats, swapped as 4096, 4096 and 808.
      const size_t n = std::min(kBlock, stop - at);
      std::memcpy(buffer, x + at, n * sizeof(float));
      std::memcpy(x + at, y + at, n * sizeof(float));
      std::memcpy(y + at, buffer, n * sizeof(float));
    }
  });
  return true;
}

// Fills a new node with the present state of whatever its kind covers, so it must run before that
// state is changed. It returns false only when a morph step finds no current morph. Every other
// path returns true, even if the node ends up without data, and replay therefore tests the data
// before using it.
bool QTV_UndoManager::CaptureData(QTV_Undo_Node* node, QTV_Object* object) {
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  const int32_t kind = node->kind;
  if (NeedsMesh(kind) && !mesh) return true;
  switch (kind) {
    case kUndoStepLabel:
      // A label has nothing to restore. Its message alone matters, and replay looks it up by kind.
      node->SetData(new QTV_BaseClass);
      break;
    case kUndoHotSelection: {
      const int32_t count = mesh->GetVertexCount();
      QTV_Selection* selection = new QTV_Selection(count, int32_t(mesh->GetID()));
      const QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
      // The weights are copied only if there is one for every vertex. Reading a shorter array for
      // count vertices would run past its end.
      if (selection->VSelect && hot.GetVertexWeights().GetCount() >= count)
        std::memcpy(selection->VSelect, hot.GetVertexWeights().GetData(), size_t(count) * sizeof(float));
      selection->PageOut(kPagingCaller);
      node->SetData(selection);
      break;
    }
    case kUndoMorph: {
      QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
      QTV_Morph* current = morphs.GetCurrentMorph();
      // Nothing has been taken or allocated yet, so morphToTrade_ keeps its value and replay sees
      // that its copy was not taken.
      if (!current) return false;
      // Replay hands over the copy it restores from: the two trade deltas,
      // which restores the current morph and captures its old deltas at once.
      QTV_Morph* copy = morphToTrade_;
      // Clearing the member is the signal that the copy was taken: ReplayNode reads null as
      // "traded". It is set again below if the trade is refused. Outside replay it is null from
      // the start.
      morphToTrade_ = nullptr;
      morphs.BeginUsingMorph(current);
      if (!copy || !TradeDeltas(current, copy)) {
        if (copy) morphToTrade_ = copy;  // not taken: replay copies instead
        // The copy made ahead for this mesh and size, else a fresh one.
        if (spareMorphCopy_ && spareMorphMeshID_ == mesh->GetID() &&
            spareMorphCopy_->GetVertexCount() == current->GetVertexCount()) {
          // Ownership moves from the manager to the node, so the member is cleared. Otherwise the
          // next PrepareMorphCopy would delete a morph that the undo list still holds.
          copy = spareMorphCopy_;
          spareMorphCopy_ = nullptr;
        } else {
          copy = morphs.CreateMorph(nullptr);
        }
        CopyDeltas(copy, current);
      }
      // Replay finds the morph to restore through this id instead of a pointer. It is set here for
      // both paths, because a trade does not go through CopyDeltas.
      copy->SetRelatedID(int32_t(current->GetID()));
      morphs.EndUsingMorph(current);
      copy->PageOut(kPagingCaller);
      node->SetData(copy);
      break;
    }
    case kUndoPaint:
      node->SetData(CreatePaintData());
      break;
    case kUndoTransform: {
      const QTV_TransformMeshContainer& transform = mesh->GetTransformContainer();
      // The transform is small and lives in the node's own arrays, so this kind sets no data
      // object.
      std::memcpy(node->translation, transform.translation, sizeof node->translation);
      std::memcpy(node->scale, transform.scale, sizeof node->scale);
      std::memcpy(node->rotation, transform.rotation, sizeof node->rotation);
      break;
    }
    case kUndoMorphStrengths:
      node->SetData(CaptureMorphStrengths());
      break;
    case kUndoDisplayGroupFlags:
      node->SetData(CaptureDisplayGroupFlags(mesh));
      break;
    case kUndoLayerState: {
      QTV_LayerStateUndoNode* data = new QTV_LayerStateUndoNode;
      data->groups = QTV_LayerManagerInterface::Get().CopyDisplayGroups();
      node->SetData(data);
      break;
    }
    case kUndoPolygonMaterials:
      node->SetData(CapturePolygonValues(mesh, false));
      break;
    case kUndoPolygonGroups:
      node->SetData(CapturePolygonValues(mesh, true));
      break;
    case kUndoMaterialState: {
      const int32_t count = mesh->GetMaterialListCount();
      QTV_MaterialStateUndoNode* data = new QTV_MaterialStateUndoNode(count);
      // Materials are copied by value into slots with the same index as the mesh's list. A null
      // entry in the mesh leaves its slot as constructed, which keeps the later indices aligned.
      for (int32_t i = 0; i < count; ++i)
        if (QTV_Material* material = mesh->GetMaterialAt(i)) data->materials[size_t(i)]->CopyFrom(*material);
      node->SetData(data);
      break;
    }
    case kUndoGroupState:
      node->SetData(CaptureGroupNames(mesh));
      break;
    case kUndoMeshSizes: {
      // Only the three counts are kept, not the contents of the arrays.
      QTV_MeshArraySizes_UndoInfo* data = new QTV_MeshArraySizes_UndoInfo;
      data->polygonCount = mesh->GetPolygonCount();
      data->vertexCount = mesh->GetVertexCount();
      data->textureVertexCount = mesh->GetTextureVertexCount();
      node->SetData(data);
      break;
    }
    default:  // 1005, 1007, 1008 are built by their recorders; 1006, 1009 and above 1017 hold nothing
      break;
  }
  return true;
}

void QTV_UndoManager::ReportModified(QTV_BaseClass* asset) { QTV_UtilityManagerInterface::Get().OnFixedAssetModified(asset); }

// Common entry for steps that CaptureData can fill. Call it before the edit, as the node captures
// the state at the time of the call. With keepRedo false the redo list is emptied, since its steps
// no longer follow from the scene once a new edit is made. Replay passes true while it records the
// inverse of a redo.
QTV_Undo_Node* QTV_UndoManager::AddUndoStep(QTV_Object* object, int32_t kind, const char* message, bool keepRedo) {
  ThreadLockerGuard guard(&undoLock_);
  if (!keepRedo) DeleteNodes(eRedoList);
  QTV_Undo_Node* node = RecordNode(eUndoList, object, kind, message);
  if (kind == kUndoMorph) {
    QTV_MorphManager* morphManager = QTV_GetMorphManager();
    if (morphManager) {
      QTV_SafePtr<QTV_MorphUnion> current = morphManager->GetCurrentMorphUnion();
      // A morph step goes with an edit to the deltas, so the current morph union, if there is one,
      // is reported as modified.
      if (current) ReportModified(current.Raw());
    }
  }
  return node;
}

void QTV_UndoManager::AddUndoStep(QTV_Object* object, int32_t kind, const char* message) {
  AddUndoStep(object, kind, message, false);
}

// Used by replay to record the inverse of an undo. It leaves the undo list alone. Mesh sizes have
// no redo step, so callers must expect null.
QTV_Undo_Node* QTV_UndoManager::AddRedoStep(QTV_Object* object, int32_t kind, const char* message) {
  if (kind == kUndoMeshSizes) return nullptr;
  ThreadLockerGuard guard(&undoLock_);
  return RecordNode(eRedoList, object, kind, message);
}

// Shared path of the recorders below. Clearing and recording happen under one lock, so no other
// thread that takes the lock sees the new step beside stale redo steps.
void QTV_UndoManager::RecordClearingRedo(QTV_Object* object, int32_t kind, const char* message) {
  ThreadLockerGuard guard(&undoLock_);
  DeleteNodes(eRedoList);
  RecordNode(eUndoList, object, kind, message);
}

void QTV_UndoManager::AddMorphStrengthUndo(const char* message) { RecordClearingRedo(nullptr, kUndoMorphStrengths, message); }
void QTV_UndoManager::AddDisplayGroupAssignmentUndo(QTV_Object* object, const char* message) {
  RecordClearingRedo(object, kUndoDisplayGroupFlags, message);
}
void QTV_UndoManager::AddLayerStateUndo(const char* message) { RecordClearingRedo(nullptr, kUndoLayerState, message); }
void QTV_UndoManager::AddMaterialStateUndo(QTV_Object* object, const char* label) {
  RecordClearingRedo(object, kUndoMaterialState, label);
}
void QTV_UndoManager::AddGroupStateUndo(QTV_Object* object, const char* message) {
  RecordClearingRedo(object, kUndoGroupState, message);
}
void QTV_UndoManager::AddPolygonMaterialUndo(QTV_Object* object, const char* label) {
  RecordClearingRedo(object, kUndoPolygonMaterials, label);
  if (object) ReportModified(object);
}
void QTV_UndoManager::AddPolygonGroupUndo(QTV_Object* object, const char* message) {
  RecordClearingRedo(object, kUndoPolygonGroups, message);
  if (object) ReportModified(object);
}

void QTV_UndoManager::AddMorphUndo(QTV_Object* object, QTV_Morph* morph, const char* message) {
  QTV_Mesh* mesh = object ? object->GetMesh() : nullptr;
  if (!mesh || !morph) return;
  QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
  QTV_Morph* previous = morphs.GetCurrentMorph();
  // The capture reads the mesh's current morph, not a parameter, so the given morph is made
  // current for the length of the call. The previous one is put back afterwards, also when it was
  // null.
  morphs.SetCurrentMorph(morph);
  AddUndoStep(object, kUndoMorph, message, false);
  morphs.SetCurrentMorph(previous);
}

// Takes no lock itself: the callers hold undoLock_ and pass a source that is not null. The source
// is held as a paged-out copy plus the id of the live one, so the step does not depend on the live
// source staying alive.
void QTV_UndoManager::RecordMapSource(List list, QTV_MaterialMapSource* source) {
  QTV_Undo_Node* node = CreateUndoNode(nullptr, kUndoMapSource);
  if (!node) return;
  QTV_MapSourceUndoCopy* copy = new QTV_MapSourceUndoCopy(source->GetCustomPropertyBool(kMapSourceIsLayerData));
  copy->CopyFrom(*source);
  copy->SetRelatedID(int32_t(source->GetID()));
  copy->PageOut();
  // The mask is copied and paged out separately from the source. Replay mirrors this by paging in
  // both and copying the mask in its own step.
  copy->GetMask().Copy(source->GetMask());
  copy->GetMask().PageOut();
  node->SetData(copy);
  AddUndoRedoNode(list, node);
}

void QTV_UndoManager::AddMapSourceUndo(QTV_MaterialMapSource* source, bool keepRedo) {
  if (!source) return;
  {
    ThreadLockerGuard guard(&undoLock_);
    if (!keepRedo) DeleteNodes(eRedoList);
    RecordMapSource(eUndoList, source);
  }
  // Replay passes keepRedo as true and tells the map manager about the change itself, so only a
  // fresh edit is reported here.
  if (!keepRedo) ReportModified(source);
}

void QTV_UndoManager::AddMapSourceRedo(QTV_MaterialMapSource* source) {
  if (!source) return;
  ThreadLockerGuard guard(&undoLock_);
  RecordMapSource(eRedoList, source);
}

// Starts a paint step whose data is still growing. The node stays marked incomplete until the
// caller hands it to CompletePaintUndo. Null means that no step was recorded, and
// CompletePaintUndo accepts that null.
QTV_Undo_Node* QTV_UndoManager::AddPaintUndo(const char* message) {
  ThreadLockerGuard guard(&undoLock_);
  DeleteNodes(eRedoList);
  QTV_Undo_Node* node = RecordNode(eUndoList, nullptr, kUndoPaint, message);
  if (!node) return nullptr;
  ThreadLockerGuard nodeGuard(node);
  node->complete = false;
  return node;
}

// Closes a step begun by AddPaintUndo. By then the node may have left the undo list and been
// deleted, so the pointer is only compared with the listed nodes until it is found there.
void QTV_UndoManager::CompletePaintUndo(QTV_Undo_Node* node) {
  if (!node) return;
  ThreadLockerGuard guard(&undoLock_);
  QTV_Undo_Node* listed = firstNode_[eUndoList];
  while (listed && listed != node) listed = listed->next;
  if (!listed) return;
  {
    ThreadLockerGuard nodeGuard(node);
    node->complete = true;
    // The stroke has added data since the node was recorded, so its size is taken again before the
    // undo list is trimmed to its budget.
    node->RefreshSize();
  }
  TrimToBudget(eUndoList);
  WakeOptimizeWorker();
}

void QTV_UndoManager::AddMapAssignmentsUndo(QTV_Object* object, const char* description, bool keepRedo) {
  ThreadLockerGuard guard(&undoLock_);
  if (!keepRedo) DeleteNodes(eRedoList);
  RecordMapAssignments(object, eUndoList, description);
}

// Stores which map source each material channel uses. Replay calls it directly for either list, so
// it takes undoLock_ itself. AddMapAssignmentsUndo already holds that lock, which means it must
// allow the same thread to enter twice.
void QTV_UndoManager::RecordMapAssignments(QTV_Object* object, List list, const char* message) {
  if (!object || !object->GetMesh()) return;
  ThreadLockerGuard guard(&undoLock_);
  QTV_Undo_Node* node = CreateUndoNode(object, kUndoMapAssignments);
  if (!node) return;
  if (message) node->message = message;
  QTV_Mesh* mesh = object->GetMesh();
  QTV_MapAssignments* data = new QTV_MapAssignments;
  for (int32_t m = 0; m < mesh->GetMaterialListCount(); ++m) {
    QTV_Material* material = mesh->GetMaterialAt(m);
    if (!material) continue;
    for (const QTV_SafePtr<QTV_MaterialChannel>& channel : material->GetChannels()) {
      if (!channel) continue;
      QTV_MaterialMapSource* source = channel->GetMapSource();
      // Materials and channels are kept by name, because replaying a material step replaces the
      // material objects. A channel without a map is stored with id 0, so replay clears its
      // binding instead of skipping it.
      data->assignments.push_back({source ? int32_t(source->GetID()) : 0, QTV_String(material->GetName().c_str()),
                                   QTV_String(channel->GetName().c_str())});
    }
  }
  node->SetData(data);
  AddUndoRedoNode(list, node);
}

void QTV_UndoManager::AddTilingUndo(const char* message, bool keepRedo) {
  ThreadLockerGuard guard(&undoLock_);
  if (!keepRedo) DeleteNodes(eRedoList);
  RecordTilingState(eUndoList, message);
}

// Like RecordMapAssignments, this may run with undoLock_ already held by the same thread.
void QTV_UndoManager::RecordTilingState(List list, const char* message) {
  ThreadLockerGuard guard(&undoLock_);
  QTV_Undo_Node* node = CreateUndoNode(nullptr, kUndoTiling);
  if (!node) return;
  if (message) node->message = message;
  QTV_Tiling_UndoNode* data = new QTV_Tiling_UndoNode;
  // Without a tiling state the node is still listed, but holds no data. The spare object is
  // deleted here because no node took it over.
  if (QTV_BrushTileManagerInterface::Get().GetTilingState(data->state)) node->SetData(data);
  else delete data;
  AddUndoRedoNode(list, node);
}
