// The layer manager's state changes: the state menu and button of a layer
// row, the icon of a manager-tree item, and releasing the hidden or locked
// surface.
#include <vector>

#include "events/QTV_EventIds.h"
#include "events/QTV_Events.h"
#include "layers/QTV_LayerManager.h"
#include "managers/QTV_MapManagerInterface.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "managers/QTV_UndoManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Moves layers and display groups between visible, locked and hidden, and tells the map, viewport,
// selection and object managers. A state is either set outright or stepped to the next one;
// display groups take a branch of their own that records undo first and ends in
// OnDisplayGroupStateChanged. ShowAll and UnlockAll both run Release, which clears a flag per
// polygon and touches the groups' own states only after the user agrees.
constexpr int kStateUndoText = 1322;
constexpr const char* kNoUndoMessage = "NO_UNDO_MESSAGE";

void RefreshLayers() {
  QTV_MapManagerInterface::Get().OnImageLayersChanged();
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
}

// The live layers of the layer's group that are highlighted, in list order.
std::vector<QTV_LayerDefinition*> HighlightedOfGroup(QTV_LayerDefinition* layer) {
  // A layer without a group gives an empty list, so callers then change nothing.
  std::vector<QTV_LayerDefinition*> layers;
  QTV_LayerGroup* group = layer->GetLayerGroup();
  if (!group) return layers;
  for (auto queue = group->GetMembers().GetParsingQueue<QTV_LayerDefinition>(); !queue.empty(); queue.pop_front())
    if (queue->IsHighlighted()) layers.push_back(queue);
  return layers;
}

// Steps visible to locked, locked to hidden, hidden to visible. The two flags describe the clicked
// layer, not this one: click a visible layer and each highlighted one is sent Lock(), whatever its
// own state.
void StepState(QTV_LayerDefinition* layer, bool wasLocked, bool wasHidden) {
  if (!wasLocked && !wasHidden) {
    layer->Lock();
  } else if (wasLocked) {
    layer->Hide();
  } else {
    layer->Unhide();
    layer->Unlock();
  }
  layer->OnLayerChanged();
}

void RecordStateUndo(const char* text) {
  QTV_SelectionManagerInterface::Get().RecordSelectionUndo(kNoUndoMessage);
  QTV_UndoManagerInterface::Get().AddUndoStep(nullptr, 1012, text);
}

std::vector<QTV_Object*> SceneObjects() {
  std::vector<QTV_Object*> objects;
  if (QTV_ObjectManager* manager = QTV_GetObjectManager())
    for (auto queue = manager->GetObjectQueue(0); !queue.empty(); queue.pop_front()) objects.push_back(queue);
  return objects;
}

}  // namespace

void QTV_LayerManager::SetLayerState(QTV_LayerDefinition* layer, int32_t state) {
  if (!layer) return;
  // The given layer must be highlighted before the list is built, or the loop below would pass it
  // over.
  if (!layer->IsHighlighted()) HighlightLayer(layer);
  for (QTV_LayerDefinition* each : HighlightedOfGroup(layer)) {
    each->SetState(state);
    each->OnLayerChanged();
  }
  RefreshLayers();
  QTV_PostEvent(eEventRebuildLayerRows);
}

void QTV_LayerManager::SetDisplayGroupState(QTV_DisplayGroup* group, int32_t state) {
  if (!group) return;
  // Undo has to be recorded while the old states still stand.
  RecordStateUndo(QTV_UITextTable::GetText(kStateUndoText));
  SetLayerState(group, state);
  OnDisplayGroupStateChanged(group);
}

void QTV_LayerManager::CycleDisplayGroupState(QTV_DisplayGroup* group, bool applyToHighlighted) {
  if (!group) return;
  RecordStateUndo(QTV_UITextTable::GetText(kStateUndoText));
  // The next state comes from this group alone and is then handed to the others, so they are all
  // set alike.
  const int32_t next = group->IsLocked() ? eLayerState_Hidden : group->IsHidden() ? eLayerState_Visible : eLayerState_Locked;
  group->SetState(next);
  std::vector<QTV_DisplayGroup*> users;
  GetUserDisplayGroups(users);
  // Group number 0 carries every user group along, highlighted or not; for other numbers the
  // highlighted ones follow only on request.
  if (group->Number == 0) {
    for (QTV_DisplayGroup* user : users) user->SetState(next);
  } else if (applyToHighlighted) {
    for (QTV_DisplayGroup* user : users)
      if (user != group && user->IsHighlighted()) user->SetState(next);
  }
  OnDisplayGroupStateChanged(group);
}

void QTV_LayerManager::CycleLayerState(QTV_LayerDefinition* layer, bool applyToHighlighted) {
  if (!layer) return;
  // Read before the loop, because the clicked layer can be among the highlighted ones and its own
  // step would alter the answers for the rest.
  const bool locked = layer->IsLocked();
  const bool hidden = layer->IsHidden();
  // A display group does its own undo and notifications, so the layer refresh below is skipped.
  if (auto* group = dynamic_cast<QTV_DisplayGroup*>(layer)) {
    CycleDisplayGroupState(group, applyToHighlighted);
    return;
  }
  if (applyToHighlighted) {
    for (QTV_LayerDefinition* each : HighlightedOfGroup(layer)) StepState(each, locked, hidden);
  } else {
    StepState(layer, locked, hidden);
  }
  RefreshLayers();
  QTV_PostEvent(eEventUpdateInterface);
}

// Works without an object manager too: viewports, selection and interface are still told.
void QTV_LayerManager::OnDisplayGroupStateChanged(QTV_DisplayGroup* group) {
  QTV_ObjectManager* objects = QTV_GetObjectManager();
  if (objects) {
    objects->UpdateDisplayGroupFlags();
    objects->CalculateBounds();
  }
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  if (objects) {
    objects->OnShapeChanged(true, true, true);
    objects->OnFullSurfaceChanged();
  }
  QTV_SelectionManagerInterface::Get().OnSelectionsChanged(false, true);
  QTV_PostEvent(eEventUpdateInterface);
  if (group && group->IsLocked()) QTV_ViewportManagerInterface::Get().EndTemporaryHotSelection();
}

namespace {

struct ReleaseRule {
  bool show;  // ShowAll, else UnlockAll
  uint32_t polygonFlag;
  int text;      // undo text and message
  int question;  // about the groups themselves
  int nothing;   // warning when nothing was released
};

}  // namespace

// Clears the fixed group's column on each polygon that carries rule.polygonFlag. Without the fixed
// group it returns with no message.
static void Release(QTV_LayerManager& layers, const ReleaseRule& rule) {
  QTV_DisplayGroup* fixed = rule.show ? layers.GetHiddenGroup() : layers.GetLockedGroup();
  if (!fixed) return;
  const int column = fixed->Number;
  std::vector<QTV_DisplayGroup*> shown;
  layers.GetShownDisplayGroups(shown);
  auto stateSet = [&rule](QTV_DisplayGroup* group) { return rule.show ? group->IsHidden() : group->IsLocked(); };
  const char* text = QTV_UITextTable::GetText(rule.text);
  bool released = false;
  bool askForGroups = false;
  for (QTV_Object* object : SceneObjects()) {
    QTV_Mesh* mesh = object->GetMesh();
    if (!mesh) continue;
    QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
    bool recorded = false;
    const int32_t polygons = mesh->GetPolygonCount();
    for (int32_t p = 0; p < polygons; ++p) {
      // One undo step per object, taken at the first polygon with the column flag set, so before
      // any set flag is cleared. A polygon held only by a hidden or locked user group has that
      // flag off: it adds no step, yet counts as released and raises the question below.
      if (!recorded && flags.GetFlag(p, column)) {
        QTV_UndoManagerInterface::Get().AddUndoStep(object, 1011, text);
        recorded = true;
        released = true;
      }
      if (mesh->IsPolygonFlagSet(p, rule.polygonFlag)) {
        released = true;
        for (QTV_DisplayGroup* group : shown)
          if (stateSet(group) && group->ContainsPolygon(mesh, static_cast<uint32_t>(p))) askForGroups = true;
        flags.SetFlag(p, column, false);
      }
    }
  }
  if (!released) {
    QTV_OS::PrintWarning("%s", QTV_UITextTable::GetText(rule.nothing));
    return;
  }
  if (askForGroups && QTV_OS::Confirm("%s", QTV_UITextTable::GetText(rule.question))) {
    QTV_UndoManagerInterface::Get().AddUndoStep(nullptr, 1012, nullptr);
    for (QTV_DisplayGroup* group : shown) rule.show ? group->Unhide() : group->Unlock();
    if (rule.show) QTV_ViewportManagerInterface::Get().EndTemporaryHotSelection();
  }
  QTV_OS::PrintMessage("%s", text);
  // Unlocking ends the hot selection even when the question was declined; showing ends it only
  // once the groups are unhidden.
  if (!rule.show) QTV_ViewportManagerInterface::Get().EndTemporaryHotSelection();
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) {
    objects->UpdateDisplayGroupFlags();
    objects->CalculateBounds();
    objects->OnShapeChanged(true, true, true);
  }
  QTV_PostEvent(eEventUpdateInterface);
}

// The braces fill ReleaseRule by position, the last three being undo text, question and warning;
// swapping two of those numbers would still compile.
void QTV_LayerManager::ShowAll() { Release(*this, {true, ePolygonFlag_Hidden, 1002, 107, 1006}); }

void QTV_LayerManager::UnlockAll() { Release(*this, {false, ePolygonFlag_Locked, 1005, 106, 1003}); }
