// The material manager: materials and material sets.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_MaterialManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_MaterialManager& Get() { return QTV_Managers::Get<QTV_MaterialManager>(QTV_Managers::eMaterial); }

  QTV_MaterialManager() = default;
  ~QTV_MaterialManager() override = default;

  // ---- Engine ----
  // A new material for the engine's material clipboard, which the engine names
  // "__QTV_EMPTY__" and owns; null: no clipboard.
  virtual QTV_BaseClass* CreateMaterialClipboard() { return nullptr; }
  // Empties the material group tree recursively (its groups list per-object
  // items: the scene reset and every object's deletion call it).
  virtual void EmptyGroupTree() {}
};
