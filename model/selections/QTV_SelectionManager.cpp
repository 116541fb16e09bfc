// The selection manager: construction, registration and the change protocol.
#include "selections/QTV_SelectionManager.h"

#include "engine/QTV_Engine.h"
#include "base/QTV_Trace.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_SymmetryManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_VertexWeightManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "texts/QTV_UITextTable.h"

namespace {

constexpr int kPresetsText = 264;
constexpr int kPresetsHintText = 265;
constexpr int kClearAllText = 19;

// The new manager is entered in the registry as well as returned, because QTV_GetSelectionManager
// reads it from that registry field.
QTV_Manager* CreateSelectionManager(QTV_Managers& registry) {
  QTV_SelectionManager* manager = new QTV_SelectionManager;  // the managed-object allocation: null when memory ran out
  registry.selectionManager = manager;
  return manager;
}

// Every object of the scene in object-tree order (none without an object manager).
QTV_RootClassQueue<QTV_Object*> AllObjects() {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  return objects ? objects->GetObjectQueue(0) : QTV_RootClassQueue<QTV_Object*>();
}

}  // namespace

void QTV_RegisterSelectionManager() { QTV_Managers::SetFactory(QTV_Managers::eSelection, &CreateSelectionManager); }

QTV_SelectionManager* QTV_GetSelectionManager() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine || !engine->managers) return nullptr;
  // A dynamic_cast of a null pointer or of another class gives null, so callers must expect null
  // here as well as when there is no engine.
  return dynamic_cast<QTV_SelectionManager*>(engine->managers->selectionManager);
}

QTV_SelectionManager::QTV_SelectionManager() {
  QTV_TRACE("QTV_SelectionManager::QTV_SelectionManager", 1);
  presetTree_.SetOwner(this);
  // The text is passed as an argument to "%s", so a percent sign in it is not read as a format.
  presetTree_.SetName("%s", QTV_UITextTable::GetText(kPresetsText));
  presetTree_.SetHint("%s", QTV_UITextTable::GetText(kPresetsHintText));
  presetTree_.SetCustomPropertyBool("manager/noRename", true);
  presetTree_.blockKeyword = "selections";
}

QTV_SelectionManager::~QTV_SelectionManager() = default;

// ---------------------------------------------------------------------------
// The change protocol

void QTV_SelectionManager::OnSelectionsChanged(bool showSelection) { OnSelectionsChanged(true, showSelection); }

// Works in two passes over the scene: the meshes are told of the change first, then the vertex
// total is summed anew. With rebuildHotSelections false only the first pass is left out; the
// recount and the invalidation of vertex weights still happen.
void QTV_SelectionManager::OnSelectionsChanged(bool rebuildHotSelections, bool showSelection) {
  QTV_TRACE("QTV_SelectionManager::OnSelectionsChanged", 1);
  if (rebuildHotSelections)
    for (auto queue = AllObjects(); !queue.empty(); queue.pop_front())
      if (QTV_Mesh* mesh = static_cast<QTV_Object*>(queue)->GetMesh()) mesh->GetHotSelectionContainer().OnSelectionChanged();
  // Counted only once every mesh has derived its weights.
  selectedVertexCount_ = 0;
  for (auto queue = AllObjects(); !queue.empty(); queue.pop_front())
    if (QTV_Mesh* mesh = static_cast<QTV_Object*>(queue)->GetMesh())
      selectedVertexCount_ += mesh->GetHotSelectionContainer().GetSelectedVertexCount();
  QTV_VertexWeightManagerInterface::Get().InvalidateAllWeights();
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnFullSurfaceChanged();
  if (showSelection) QTV_ViewportManagerInterface::Get().ShowSelectionTemporarily();
}

// The lighter counterpart of OnSelectionsChanged: it neither calls the containers'
// OnSelectionChanged nor reports a surface change, and ends by updating the linked viewports.
void QTV_SelectionManager::RecountSelectedVertices() {
  selectedVertexCount_ = 0;
  for (auto queue = AllObjects(); !queue.empty(); queue.pop_front()) {
    QTV_Mesh* mesh = static_cast<QTV_Object*>(queue)->GetMesh();
    if (!mesh) continue;
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    // Must come before the count below, so that the total does not rest on arrays from before the
    // change.
    hot.InvalidateSelectionArrays();
    selectedVertexCount_ += hot.GetSelectedVertexCount();
  }
  QTV_VertexWeightManagerInterface::Get().InvalidateAllWeights();
  QTV_ViewportManagerInterface::Get().UpdateLinkedViewports();
}

// Call this before the weights are changed, as ClearAllHotSelections does. Each object gets its
// own undo step with the same message, also an object without a mesh.
void QTV_SelectionManager::RecordSelectionUndo(const char* message) {
  QTV_TRACE("QTV_SelectionManager::RecordSelectionUndo", 1);
  QTV_ViewportManagerInterface::Get().ClearViewChangePending();
  for (auto queue = AllObjects(); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    QTV_Mesh* mesh = object->GetMesh();
    QTV_SymmetryManagerInterface& symmetry = QTV_SymmetryManagerInterface::Get();
    // Symmetry is brought up to date before the object's undo step is added.
    if (mesh && symmetry.IsSymmetryActiveFor(mesh)) symmetry.EnsureSymmetryCalculated(mesh);
    QTV_UndoManagerInterface::Get().AddUndoStep(object, kUndoSelection, message);
  }
}

void QTV_SelectionManager::ClearAllHotSelections(bool recordUndo) {
  if (recordUndo) RecordSelectionUndo(QTV_UITextTable::GetText(kClearAllText));
  for (auto queue = AllObjects(); !queue.empty(); queue.pop_front())
    if (QTV_Mesh* mesh = static_cast<QTV_Object*>(queue)->GetMesh()) mesh->GetHotSelectionContainer().ClearSelection();
  // The single argument is showSelection; this overload always rebuilds the hot selections too.
  OnSelectionsChanged(true);
}

// Copies or adds stored weights to the mesh's live ones, entry by entry. It records no undo step
// and does not run the change protocol, so both are left to the caller.
void QTV_SelectionManager::ApplySelectionToMesh(QTV_Mesh* mesh, QTV_Selection* selection, bool additive) {
  QTV_TRACE("QTV_SelectionManager::ApplySelectionToMesh", 1);
  if (!mesh || !selection) return;
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  hot.BeginUsingSelection(selection);
  // Pages the weights in and turns pairs into the full array, so the GetVSelect calls in the loops
  // read plain floats.
  selection->Expand();
  const int32_t type = selection->SelectionType;
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->SetSelectionMode(type);
  // Adding clamps the sum to 0..1: 0.75 + 0.5 gives 1, -0.5 + 0.25 gives 0. The negated test also
  // turns NaN into 0. Replacing returns the stored weight unclamped.
  auto combine = [additive](float current, float stored) {
    if (!additive) return stored;
    float sum = current + stored;
    if (!(sum > 0.0f)) sum = 0.0f;
    return sum > 1.0f ? 1.0f : sum;
  };
  if (type == 0 || type == 1) {
    const int32_t n = type == 0 ? mesh->GetVertexCount() : mesh->GetPolygonCount();
    // This resizes the stored selection itself. With 100 weights and a mesh of 80 vertices the
    // last 20 are lost; with 120 vertices, 20 zeros are appended.
    if (selection->GetVCount() != n) selection->SetVCount(n);
    if (selection->GetVCount() == n) {
      if (type == 0) {
        const int32_t flagged = flags.GetVertexFlagCount();
        for (int32_t i = 0; i < n; ++i) {
          // Hidden or locked vertices keep their live weight, even when replacing. A vertex beyond
          // the end of the flag array counts as unflagged.
          if (i < flagged && flags.IsVertexFlagSet(i, kFlag_HiddenOrLocked)) continue;
          hot.SetVertexSelection(i, combine(hot.GetVertexSelection(i), selection->GetVSelect(i)));
        }
      } else {
        const int32_t flagged = flags.GetPolygonFlagCount();
        for (int32_t i = 0; i < n; ++i) {
          if (i < flagged && flags.IsPolygonFlagSet(i, kFlag_HiddenOrLocked)) continue;
          hot.SetPolygonSelection(i, combine(hot.GetPolygonSelection(i), selection->GetVSelect(i)));
        }
      }
    }
  }
  // Pairs with BeginUsingSelection above; a return added between the two would skip it.
  hot.EndUsingSelection(selection);
}

// Stamps the mesh's current ID on its stored selections; entries that are not a QTV_Selection are
// passed over.
void QTV_SelectionManager::UpdateSelectionOwnerIDs(QTV_Mesh* mesh) {
  if (!mesh) return;
  const int32_t id = static_cast<int32_t>(static_cast<QTV_MeshRoot*>(mesh)->GetID());
  for (auto queue = mesh->GetHotSelectionContainer().GetSelectionQueue(); !queue.empty(); queue.pop_front())
    if (auto* selection = dynamic_cast<QTV_Selection*>(static_cast<QTV_StoredSelection*>(queue))) selection->MeshID = id;
}

void QTV_SelectionManager::ClearSoftSelections() {
  presetTree_.DeleteChildren();  // every folder with its contents, then the top-level presets
  // The presets are gone, so the remembered ID must not keep pointing at one of them.
  presetTree_.lastHighlightedID = 0;
}

// Appends to the list without emptying it and keeps duplicates, in object order and then in each
// mesh's queue order.
void QTV_SelectionManager::CollectStoredSelectionNames(QTV_List<QTV_String>& names) {
  for (auto queue = AllObjects(); !queue.empty(); queue.pop_front()) {
    QTV_Mesh* mesh = static_cast<QTV_Object*>(queue)->GetMesh();
    if (!mesh) continue;
    for (auto selections = mesh->GetHotSelectionContainer().GetSelectionQueue(); !selections.empty();
         selections.pop_front())
      if (auto* selection = dynamic_cast<QTV_Selection*>(static_cast<QTV_StoredSelection*>(selections)))
        names.push_back(QTV_String(selection->GetName().c_str()));
  }
}
