// The undo manager: the undo and redo lists.
// So far it holds only the manager operations its work will override.
#pragma once

#include "managers/QTV_Manager.h"

class QTV_UndoManager : public QTV_Manager {
 public:
  QTV_UndoManager() = default;
  ~QTV_UndoManager() override = default;
};
