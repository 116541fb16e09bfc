// The undo manager: the undo and redo lists.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include <cstdint>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_Object;

class QTV_UndoManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_UndoManager& Get() { return QTV_Managers::Get<QTV_UndoManager>(QTV_Managers::eUndo); }

  QTV_UndoManager() = default;
  ~QTV_UndoManager() override = default;

  // ---- stroke preparation ----
  // Records an undo step of `kind` for the object (message: the step's text,
  // may be null) and clears the redo list.
  virtual void AddUndoStep(QTV_Object* object, int32_t kind, const char* message);
  // Pauses the background worker (true) or lets it run again (false).
  virtual void PauseUndoWorker(bool pause);
};
