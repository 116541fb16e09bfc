// The selection manager: soft selections.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_Mesh;

class QTV_SelectionManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_SelectionManager& Get() { return QTV_Managers::Get<QTV_SelectionManager>(QTV_Managers::eSelection); }

  QTV_SelectionManager() = default;
  ~QTV_SelectionManager() override = default;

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
};
