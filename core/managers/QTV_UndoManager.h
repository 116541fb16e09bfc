// The undo manager: the undo and redo lists.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_UndoManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_UndoManager& Get() { return QTV_Managers::Get<QTV_UndoManager>(QTV_Managers::eUndo); }

  QTV_UndoManager() = default;
  ~QTV_UndoManager() override = default;

  // ---- Engine ----
  // Empties the undo list; the scene reset calls it, then ClearRedoList.
  virtual void ClearUndoList() {}
  virtual void ClearRedoList() {}
  // Stops the worker that optimises the undo steps in the background and
  // waits for it (the exit sequence).
  virtual void StopOptimizeWorker() {}
};
