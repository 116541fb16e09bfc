// What subsystems below its library ask of the selection manager (model library): soft selections.
// The library's manager derives from this interface; without it the
// operations do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_Mesh;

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
};
