// The selection manager: soft selections.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_SelectionManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_SelectionManager& Get() { return QTV_Managers::Get<QTV_SelectionManager>(QTV_Managers::eSelection); }

  QTV_SelectionManager() = default;
  ~QTV_SelectionManager() override = default;

  // ---- Engine ----
  // Removes every soft selection (the scene reset, after the morphs).
  virtual void ClearSoftSelections() {}
};
