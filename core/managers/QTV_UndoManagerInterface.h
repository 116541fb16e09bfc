// The undo manager's interface: the undo and redo lists.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include <cstdint>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_Morph;
class QTV_MaterialMapSource;
class QTV_Object;

class QTV_UndoManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_UndoManagerInterface& Get() { return QTV_Managers::Get<QTV_UndoManagerInterface>(QTV_Managers::eUndo); }

  QTV_UndoManagerInterface() = default;
  ~QTV_UndoManagerInterface() override = default;

  // ---- Morph manager and map events ----
  // Empty the undo list, the redo list. Nothing by default.
  virtual void ClearUndoList() {}
  virtual void ClearRedoList() {}
  // A step holding the Strength of every morph union. Nothing by default.
  virtual void AddMorphStrengthUndo(const char* message) {}
  // A step holding the morph's deltas on the object. Nothing by default.
  virtual void AddMorphUndo(QTV_Object* object, QTV_Morph* morph, const char* message) {}
  // Records the map assignments of the object's materials as one step; the
  // redo list is kept when asked. Nothing by default.
  virtual void AddMapAssignmentsUndo(QTV_Object* object, const char* description, bool keepRedo) {}

  // ---- Maps and materials ----
  // A step (kind 1005) holding a copy of the map source's pixels and mask;
  // the redo list is kept when asked. Nothing by default.
  virtual void AddMapSourceUndo(QTV_MaterialMapSource* source, bool keepRedo) {}
  // A step (kind 1014) holding a copy of every material of the object's mesh,
  // with the label as its text (may be null). Nothing by default.
  virtual void AddMaterialStateUndo(QTV_Object* object, const char* label) {}
  // A step (kind 1013) holding the material position of every polygon of the
  // object's mesh, with the label as its text (may be null). Nothing by default.
  virtual void AddPolygonMaterialUndo(QTV_Object* object, const char* label) {}

  // ---- stroke preparation ----
  // Records an undo step of `kind` for the object (message: the step's text,
  // may be null) and clears the redo list.
  virtual void AddUndoStep(QTV_Object* object, int32_t kind, const char* message);
  // Pauses the background worker (true) or lets it run again (false).
  virtual void PauseUndoWorker(bool pause);

  // ---- Engine ----
  // Stops the worker that optimises the undo steps in the background and
  // waits for it (the exit sequence).
  virtual void StopOptimizeWorker() {}
};
