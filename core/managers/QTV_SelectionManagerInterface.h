// What subsystems below its library ask of the selection manager (model library): soft selections.
// The library's manager derives from this interface; without it the
// operations do nothing or answer the neutral value.
#pragma once

#include <cstdint>

#include "base/QTV_Lists.h"
#include "base/QTV_String.h"
#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_Mesh;
class QTV_Selection;

class QTV_SelectionManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_SelectionManagerInterface& Get() { return QTV_Managers::Get<QTV_SelectionManagerInterface>(QTV_Managers::eSelection); }

  QTV_SelectionManagerInterface() = default;
  ~QTV_SelectionManagerInterface() override = default;

  // ---- General-operation events ----
  // Selects, or clears, the selection of the chosen objects. Nothing by default.
  virtual void SelectAll() {}
  virtual void ClearSelection() {}

  // ---- Objects and their meshes ----
  // The selections changed (objects came or went): the hot selections are
  // rebuilt and the viewports refreshed when asked. Neutral: nothing.
  virtual void OnSelectionsChanged(bool rebuildHotSelections, bool refreshViewports) {}
  // Writes the mesh's id into its stored selections' owner ids. Neutral: nothing.
  virtual void UpdateSelectionOwnerIDs(QTV_Mesh* mesh) {}

  // ---- Engine ----
  // Removes every soft selection (the scene reset, after the morphs).
  virtual void ClearSoftSelections() {}

  // ---- The change protocol (undo replay, transform tools, selection tools) ----
  // The selected-vertex total of the last notification. Neutral: 0.
  virtual int32_t GetSelectedVertexCount() { return 0; }
  // After a selection-brush stroke whose meshes were finished one by one. Neutral: nothing.
  virtual void RecountSelectedVertices() {}
  // One selection undo step per object, before the live weights change. Neutral: nothing.
  virtual void RecordSelectionUndo(const char* message) {}
  // Empties every object's live selection, recording "Clear All" when asked. Neutral: nothing.
  virtual void ClearAllHotSelections(bool recordUndo) {}
  // Copies a stored selection into the mesh's live selection. Neutral: nothing.
  virtual void ApplySelectionToMesh(QTV_Mesh* mesh, QTV_Selection* selection, bool additive) {}

  // ---- Project saving and loading ----
  // Presets and stored selections brought in line by name. Neutral: nothing.
  virtual void ReconcileUnions() {}
  // Every mesh's stored selections filed after the preset folders. Neutral: nothing.
  virtual void MirrorPresetFoldersInMeshes() {}

  // ---- Utilities ----
  // Appends the name of every stored selection of every object's mesh, in
  // object order. Neutral: nothing.
  virtual void CollectStoredSelectionNames(QTV_List<QTV_String>& names) {}
};
