// The selection manager's whole-selection commands: each announces itself,
// records one selection undo step, changes the live weights of every object
// in the current selection mode and ends with the change notification.
// Hidden and locked elements keep their weights.
#include <cmath>

#include "base/String_Functions.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "selections/QTV_SelectionManager.h"
#include "texts/QTV_UITextTable.h"

namespace {

// Rewrites the live weights of the scene's meshes in bulk, working on vertices when the selection
// mode is 0 and on polygons when it is 1. Commands collect their meshes through Meshes() and
// either call the mesh's hot-selection container or loop over the weights themselves, with
// VertexFree and PolygonFree deciding which elements may change. Rewrite is the shared loop for
// rules that depend only on an element's own old weight. The undo step has to be recorded before
// the first weight is written, and the notification has to follow the last one. Two free functions
// at the end serve the preset tree: one prunes a union's member list, the other sets highlights
// recursively.
enum : int {
  kVertexModeUndoText = 7,
  kPolygonModeUndoText = 8,
  kSelectAllText = 17,
  kClearAllText = 19,
  kInvertText = 21,
  kSoftenUndoText = 31,
  kHardenUndoText = 33,
  kClearingText = 577,
  kSofteningText = 578,
  kInvertingText = 579,
  kNormalizeUndoText = 771,
  kHardeningText = 1008,
  kNormalizingText = 1009,
  kGrowingText = 1172,
  kShrinkingText = 1173,
  kGrowUndoText = 1174,
  kShrinkUndoText = 1176,
  kVertexModeText = 1494,
  kPolygonModeText = 1495,
};

// NormalizeSelection divides by the largest weight only when that weight exceeds this bound.
constexpr float kEpsilon = 1.1920929e-7f;

const char* Text(int number) { return QTV_UITextTable::GetText(number); }

// Without an engine this falls back to 0, the vertex mode.
int32_t SelectionMode() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? engine->selectionMode : 0;
}

// The meshes of the objects of the walk (0 every object, 1 those with a selection).
std::vector<QTV_Mesh*> Meshes(int32_t filter) {
  // The queue is emptied into a vector, so a command can walk the same meshes more than once, as
  // NormalizeSelection and SwitchSelectionMode do. Without an object manager the vector is empty
  // and the command's mesh loops do nothing.
  std::vector<QTV_Mesh*> meshes;
  if (QTV_ObjectManager* objects = QTV_GetObjectManager())
    for (auto queue = objects->GetMeshQueue(filter); !queue.empty(); queue.pop_front()) meshes.push_back(queue);
  return meshes;
}

// A vertex beyond the end of the flag array counts as free, so a mesh with no vertex flags is
// fully editable. The range test must stay first because it keeps the flag read inside the array.
bool VertexFree(const QTV_Mesh* mesh, int32_t v) {
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  return v >= flags.GetVertexFlagCount() || !flags.IsVertexFlagSet(v, kFlag_HiddenOrLocked);
}

bool PolygonFree(const QTV_Mesh* mesh, int32_t p) {
  const QTV_MeshFlagsContainer& flags = mesh->GetFlagsContainer();
  return p >= flags.GetPolygonFlagCount() || !flags.IsPolygonFlagSet(p, kFlag_HiddenOrLocked);
}

// Every free element of the mode gets rule(old weight): vertices written
// through the weld, polygons clamped.
template <class Rule>
void Rewrite(QTV_Mesh* mesh, int32_t mode, Rule rule) {
  QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
  // A mode other than 0 or 1 leaves the mesh untouched.
  if (mode == 0) {
    const int32_t n = hot.GetVertexWeights().GetCount();
    for (int32_t v = 0; v < n; ++v)
      if (VertexFree(mesh, v)) hot.SetVertexSelectionWelded(v, rule(hot.GetVertexSelection(v)));
  } else if (mode == 1) {
    const int32_t n = hot.GetPolygonWeights().GetCount();
    for (int32_t p = 0; p < n; ++p)
      if (PolygonFree(mesh, p)) hot.SetPolygonSelection(p, rule(hot.GetPolygonSelection(p)));
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Commands

void QTV_SelectionManager::SelectAll() {
  QTV_TRACE("QTV_SelectionManager::SelectAll", 1);
  QTV_OS::PrintMessage("%s", Text(kSelectAllText));
  RecordSelectionUndo(Text(kSelectAllText));
  const int32_t mode = SelectionMode();
  for (QTV_Mesh* mesh : Meshes(0)) {
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    // Only the array of the current mode is written; the other element kind follows from the
    // derivation step inside OnSelectionsChanged.
    if (mode == 0) {
      for (int32_t v = 0; v < hot.GetVertexWeights().GetCount(); ++v)
        if (VertexFree(mesh, v)) hot.SetVertexSelection(v, 1.0f);
    } else if (mode == 1) {
      for (int32_t p = 0; p < hot.GetPolygonWeights().GetCount(); ++p)
        if (PolygonFree(mesh, p)) hot.SetPolygonSelection(p, 1.0f);
    }
  }
  OnSelectionsChanged(true);
}

void QTV_SelectionManager::ClearSelection() {
  QTV_TRACE("QTV_SelectionManager::ClearSelection", 1);
  QTV_OS::PrintMessageNoRepeat("%s", Text(kClearingText));
  RecordSelectionUndo(Text(kClearAllText));
  for (QTV_Mesh* mesh : Meshes(0)) mesh->GetHotSelectionContainer().ClearSelection();
  OnSelectionsChanged(true);
  // Has to come after the notification, whose true argument shows the selection for a moment; this
  // ends that display, where the other commands prolong it with ShowSelectionTemporarily.
  QTV_ViewportManagerInterface::Get().EndTemporaryHotSelection();
}

void QTV_SelectionManager::GrowSelection() {
  QTV_OS::PrintMessageNoRepeat("%s", Text(kGrowingText));
  RecordSelectionUndo(Text(kGrowUndoText));
  for (QTV_Mesh* mesh : Meshes(0)) mesh->GetHotSelectionContainer().GrowSelection();
  OnSelectionsChanged(true);
  QTV_ViewportManagerInterface::Get().ShowSelectionTemporarily();
}

void QTV_SelectionManager::ShrinkSelection() {
  QTV_OS::PrintMessageNoRepeat("%s", Text(kShrinkingText));
  RecordSelectionUndo(Text(kShrinkUndoText));
  for (QTV_Mesh* mesh : Meshes(0)) mesh->GetHotSelectionContainer().ShrinkSelection();
  OnSelectionsChanged(true);
  QTV_ViewportManagerInterface::Get().ShowSelectionTemporarily();
}

void QTV_SelectionManager::SoftenSelection() {
  // Shift wins over Alt.
  const int32_t combine = QTV_OS::IsShiftPressed() ? 1 : QTV_OS::IsAltPressed() ? 2 : 0;
  QTV_OS::PrintMessageNoRepeat("%s", Text(kSofteningText));
  RecordSelectionUndo(Text(kSoftenUndoText));
  // Only objects that have a selection are visited, since there is nothing to soften on the
  // others. The modifier keys are read once at the top, so all meshes are softened with the same
  // combine value.
  for (QTV_Mesh* mesh : Meshes(OBJECT_QUEUE_WITH_SELECTION)) {
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    hot.SoftenSelection(false, combine);
    hot.InvalidateSelectionArrays();
  }
  OnSelectionsChanged(true);
  QTV_ViewportManagerInterface::Get().ShowSelectionTemporarily();
}

void QTV_SelectionManager::HardenSelection() {
  // Alt asks for a gradual hardening that keeps intermediate weights; without it each free element
  // ends at exactly 0 or 1.
  const bool partial = QTV_OS::IsAltPressed();
  QTV_OS::PrintMessageNoRepeat("%s", Text(kHardeningText));
  RecordSelectionUndo(Text(kHardenUndoText));
  const int32_t mode = SelectionMode();
  for (QTV_Mesh* mesh : Meshes(OBJECT_QUEUE_WITH_SELECTION)) {
    if (mode == 0) {
      Rewrite(mesh, mode, [partial](float c) {
        // The vertex threshold. Without Alt, 0.3 becomes 1 and 0.2 becomes 0. With Alt, weights on
        // either side are pushed apart: 0.5 becomes 0.9 * 0.5 + 0.1 = 0.55, while 0.2 becomes
        // 0.18. The end points 0 and 1 stay where they are.
        const bool full = c >= 0.299f;
        if (!partial) return full ? 1.0f : 0.0f;
        return full ? 0.9f * c + 0.1f : 0.9f * c;
      });
    } else {
      Rewrite(mesh, mode, [partial](float c) {
        if (!partial) return c >= 0.0499f ? 1.0f : 0.0f;
        // Stretches the range 0.0499..1 to 0..1 before the power curve lifts the middle: 0.5 gives
        // x of about 0.474 and a result of about 0.55, and 1 stays 1. Weights at or below 0.0499
        // give no positive x and become 0, which also keeps std::pow from receiving a negative
        // base with a fractional exponent, where it would return NaN.
        const float x = (c - 0.0499f) / 0.9501f;
        return x > 0.0f ? std::pow(x, 0.8f) : 0.0f;
      });
    }
    mesh->GetHotSelectionContainer().InvalidateSelectionArrays();
  }
  OnSelectionsChanged(true);
  QTV_ViewportManagerInterface::Get().ShowSelectionTemporarily();
}

void QTV_SelectionManager::InvertSelection() {
  QTV_OS::PrintMessageNoRepeat("%s", Text(kInvertingText));
  RecordSelectionUndo(Text(kInvertText));
  const int32_t mode = SelectionMode();
  for (QTV_Mesh* mesh : Meshes(0)) {
    // Partial weights are mirrored around 0.5, so 0.25 becomes 0.75. All meshes are visited,
    // because an object without any selection becomes fully selected.
    Rewrite(mesh, mode, [](float c) { return 1.0f - c; });
    mesh->GetHotSelectionContainer().InvalidateSelectionArrays();
  }
  OnSelectionsChanged(true);
  QTV_ViewportManagerInterface::Get().ShowSelectionTemporarily();
}

void QTV_SelectionManager::InvertSelectionViaPolygons() {
  QTV_OS::PrintMessageNoRepeat("%s", Text(kInvertingText));
  RecordSelectionUndo(Text(kInvertText));
  const int32_t mode = SelectionMode();
  for (QTV_Mesh* mesh : Meshes(0)) {
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    // In vertex mode the polygon weights are derived first, so that the inversion below starts
    // from the current vertex selection.
    if (mode == 0) hot.CalculatePolygonSelection();
    // The mode is fixed at 1 here: the polygons are inverted whatever the current mode is.
    Rewrite(mesh, 1, [](float c) { return 1.0f - c; });
    // Carries the inverted polygons back to the vertices, which hold the selection in vertex mode.
    // It must happen before the notification.
    if (mode == 0) hot.CalculateVertexSelection();
  }
  OnSelectionsChanged(true);
  QTV_ViewportManagerInterface::Get().ShowSelectionTemporarily();
}

void QTV_SelectionManager::NormalizeSelection() {
  QTV_OS::PrintMessageNoRepeat("%s", Text(kNormalizingText));
  RecordSelectionUndo(Text(kNormalizeUndoText));
  const int32_t mode = SelectionMode();
  const std::vector<QTV_Mesh*> meshes = Meshes(OBJECT_QUEUE_WITH_SELECTION);
  // One maximum is shared by all meshes, so the proportions between objects survive: with 0.2 on
  // one mesh and 0.5 on another, the results are 0.4 and 1. Hidden and locked elements neither
  // count towards the maximum nor get scaled.
  float largest = 0.0f;
  for (QTV_Mesh* mesh : meshes) {
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    if (mode == 0) {
      for (int32_t v = 0; v < hot.GetVertexWeights().GetCount(); ++v)
        if (VertexFree(mesh, v) && hot.GetVertexSelection(v) > largest) largest = hot.GetVertexSelection(v);
    } else if (mode == 1) {
      for (int32_t p = 0; p < hot.GetPolygonWeights().GetCount(); ++p)
        if (PolygonFree(mesh, p) && hot.GetPolygonSelection(p) > largest) largest = hot.GetPolygonSelection(p);
    }
  }
  // Guards the divisions below against a zero or nearly zero divisor.
  if (!(largest > kEpsilon)) return;  // nothing to scale: no notification
  for (QTV_Mesh* mesh : meshes) {
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    if (mode == 0) {
      for (int32_t v = 0; v < hot.GetVertexWeights().GetCount(); ++v)
        if (VertexFree(mesh, v)) hot.SetVertexSelection(v, hot.GetVertexSelection(v) / largest);
    } else if (mode == 1) {
      for (int32_t p = 0; p < hot.GetPolygonWeights().GetCount(); ++p)
        if (PolygonFree(mesh, p)) hot.SetPolygonSelection(p, hot.GetPolygonSelection(p) / largest);
    }
  }
  OnSelectionsChanged(true);
  QTV_ViewportManagerInterface::Get().ShowSelectionTemporarily();
}

void QTV_SelectionManager::SwitchSelectionMode(int32_t mode, int32_t undoText, int32_t messageText) {
  int32_t selected = 0;
  const std::vector<QTV_Mesh*> meshes = Meshes(0);
  for (QTV_Mesh* mesh : meshes) selected += mesh->GetHotSelectionContainer().GetSelectedVertexCount();
  // The step is recorded while the old mode is still set and the weights are unconverted. With
  // nothing selected on any mesh there are no weights to restore, so no step is made.
  if (selected > 0) RecordSelectionUndo(Text(undoText));
  // The mode must change before the arrays are invalidated and rebuilt, because the rebuild works
  // for whichever mode is set at that moment.
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->SetSelectionMode(mode);
  for (QTV_Mesh* mesh : meshes) {
    QTV_MeshHotSelectionContainer& hot = mesh->GetHotSelectionContainer();
    hot.InvalidateSelectionArrays();
    hot.GetSelectedVertexCount();  // the rebuild derives the weights for the new mode
  }
  QTV_OS::PrintMessageNoRepeat("%s", Text(messageText));
  QTV_ViewportManagerInterface::Get().ShowSelectionTemporarily();
  // This command does not call OnSelectionsChanged; it has already rebuilt each mesh above and
  // announces the redraw and the surface change itself.
  QTV_ViewportManagerInterface::Get().OnAllViewportsChanged();
  if (QTV_ObjectManager* objects = QTV_GetObjectManager()) objects->OnFullSurfaceChanged();
}

void QTV_SelectionManager::SetSelectionModeToPolygon() { SwitchSelectionMode(1, kPolygonModeUndoText, kPolygonModeText); }
void QTV_SelectionManager::SetSelectionModeToVertex() { SwitchSelectionMode(0, kVertexModeUndoText, kVertexModeText); }

// ---------------------------------------------------------------------------
// Tree helpers

void QTV_PruneSelectionUnionMembers(QTV_SelectionUnion* selectionUnion) {
  if (!selectionUnion) return;
  selectionUnion->RemoveDeadMembers();
  QTV_List<uint32_t> kept;
  for (uint32_t id : selectionUnion->members) {
    QTV_Selection* selection = QTV_Selection::FindByID(id);
    // Case is ignored, so a member called "hip" stays in a union called "Hip".
    if (selection && StrCmpNoCase(selection->GetName().c_str(), selectionUnion->GetName().c_str()) == 0)
      kept.push_back(id);
  }
  if (kept.size() != selectionUnion->members.size()) selectionUnion->members = kept;
}

void QTV_SetTreeHighlighted(QTV_TreeNode* node, bool highlighted) {
  // The loop covers the later siblings of the node it is given. To mark only the contents of a
  // folder, pass the folder's first child, not the folder itself.
  for (; node; node = node->GetNextSibling()) {
    if (auto* item = dynamic_cast<QTV_BaseClassA*>(node)) item->SetHighlighted(highlighted);
    if (auto* group = dynamic_cast<QTV_TreeGroup*>(node))
      for (QTV_BaseClass* member : group->GetMemberSnapshot())
        if (member && member->IsIntact()) member->SetHighlighted(highlighted);
    QTV_SetTreeHighlighted(node->GetFirstChild(), highlighted);
  }
}
