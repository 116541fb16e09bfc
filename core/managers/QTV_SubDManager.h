// The subdivision manager: subdivision levels.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_SubDManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_SubDManager& Get() { return QTV_Managers::Get<QTV_SubDManager>(QTV_Managers::eSubD); }

  QTV_SubDManager() = default;
  ~QTV_SubDManager() override = default;
};
