// The input/output manager: project files, import and export.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_IOManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_IOManager& Get() { return QTV_Managers::Get<QTV_IOManager>(QTV_Managers::eIO); }

  QTV_IOManager() = default;
  ~QTV_IOManager() override = default;

  // ---- Engine ----
  // Clears the flag that marks binary data written by a project save (the idle pass).
  virtual void ClearBinaryDataFlag() {}
};
