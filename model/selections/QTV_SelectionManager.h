// The selection manager: the shared protocol of every selection change, the
// preset tree "Selection Presets" and the whole-selection commands.
//
// Selection data lives elsewhere: each mesh's hot-selection container holds
// its live weights and its tree of stored selections; the manager owns only
// the presets (unions of equally named stored selections across meshes) and
// the selected-vertex total of the last notification.
//
// Protocol: RecordSelectionUndo (one kind-1001 step per object) before the
// live weights change, OnSelectionsChanged after them (RecountSelectedVertices
// after a brush stroke whose meshes were brought up to date one by one).
// ApplySelectionToMesh does not notify.
//
// Interface thread only; no lock of its own. Presets: QTV_SelectionPresets.cpp;
// commands: QTV_SelectionOperations.cpp.
#pragma once

#include <cstdint>

#include "base/QTV_Lists.h"
#include "managers/QTV_SelectionManagerInterface.h"
#include "selections/QTV_SelectionUnion.h"

class QTV_Mesh;
class QTV_Object;

class QTV_SelectionManager : public QTV_SelectionManagerInterface {
 public:
  // The undo kind of a selection step.
  static constexpr int32_t kUndoSelection = 1001;

  // The preset tree: "Selection Presets" with its hint, "manager/noRename",
  // block name "selections".
  QTV_SelectionManager();
  ~QTV_SelectionManager() override;

  QTV_SelectionUnionGroup* GetPresetTree() { return &presetTree_; }
  int32_t GetSelectedVertexCount() override { return selectedVertexCount_; }

  // ---- The change protocol ----
  // Derives the other element kind on every mesh, recounts the selected
  // vertices, invalidates the vertex weights, announces a full surface change
  // and, with showSelection, shows the selection for a moment.
  void OnSelectionsChanged(bool showSelection);
  // The interface's form: rebuild false skips the derivation step.
  void OnSelectionsChanged(bool rebuildHotSelections, bool showSelection) override;
  void RecountSelectedVertices() override;
  // One kind-1001 step per object, with or without a selection.
  void RecordSelectionUndo(const char* message) override;
  void ClearAllHotSelections(bool recordUndo) override;
  // Copies a stored selection into the mesh's hot selection (replacing, or
  // adding clamped to 0..1); hidden and locked elements keep their weights.
  // Sets the engine's selection mode to the selection's type.
  void ApplySelectionToMesh(QTV_Mesh* mesh, QTV_Selection* selection, bool additive) override;
  void UpdateSelectionOwnerIDs(QTV_Mesh* mesh) override;
  // The scene reset: every preset and folder deleted.
  void ClearSoftSelections() override;
  void CollectStoredSelectionNames(QTV_List<QTV_String>& names) override;
  // Clears the preset tree's highlights except on the item (null: all).
  void ClearHighlightsExcept(QTV_BaseClassA* item) override;

  // ---- Presets (QTV_SelectionPresets.cpp) ----
  // Null name: "New Selection" made unique among the stored selections.
  void CreateSelectionPreset(const char* name);
  void ReplaceSelectionPreset();
  bool DeleteSelectionPreset();
  void ApplySelectionPresets();
  bool ApplyHighlightedPresets();
  void ReconcileUnions() override;
  void MirrorPresetFoldersInMeshes() override;
  // New lists owned by the caller.
  QTV_List<QTV_Selection*>* GetAllSelections(bool onlyHighlighted, bool withSameNamed);
  QTV_List<QTV_Selection*>* GetSelectionsWithSameName(QTV_Selection* selection);

  // ---- Whole-selection commands (QTV_SelectionOperations.cpp) ----
  void SelectAll() override;
  void ClearSelection() override;
  void GrowSelection();
  void ShrinkSelection();
  void SoftenSelection();
  void HardenSelection();
  void InvertSelection();
  void InvertSelectionViaPolygons();
  void NormalizeSelection();
  void SetSelectionModeToPolygon();
  void SetSelectionModeToVertex();

 private:
  // A stored copy of the object's live selection named `name`, filed in its
  // mesh's tree and listed by the preset.
  void MakeMemberSelection(QTV_SelectionUnion* preset, QTV_Object* object, const char* name);
  // Removes and deletes every live member selection of the preset.
  void DeleteMemberSelections(QTV_SelectionUnion* preset);
  void SwitchSelectionMode(int32_t mode, int32_t undoText, int32_t messageText);

  int32_t selectedVertexCount_ = 0;
  QTV_SelectionUnionGroup presetTree_;
};

// Drops dead member ids, then members whose name differs from the union's
// (case ignored); the list is rewritten only when something went.
void QTV_PruneSelectionUnionMembers(QTV_SelectionUnion* selectionUnion);
// Sets or clears the highlight of the node, its later siblings, all their
// descendants and every member of their member lists.
void QTV_SetTreeHighlighted(QTV_TreeNode* node, bool highlighted);

// Registers the manager's factory in the selection slot of the registry.
void QTV_RegisterSelectionManager();
// The engine's selection manager, or null before the engine exists or when
// the slot holds another manager.
QTV_SelectionManager* QTV_GetSelectionManager();
