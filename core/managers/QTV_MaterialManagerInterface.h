// What subsystems below its library ask of the material manager (model library): materials and material sets.
// The library's manager derives from this interface; without it the
// operations do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_MaterialManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_MaterialManagerInterface& Get() { return QTV_Managers::Get<QTV_MaterialManagerInterface>(QTV_Managers::eMaterial); }

  QTV_MaterialManagerInterface() = default;
  ~QTV_MaterialManagerInterface() override = default;

  // ---- Engine ----
  // A new material for the engine's material clipboard, which the engine names
  // "__QTV_EMPTY__" and owns; null: no clipboard.
  virtual QTV_BaseClass* CreateMaterialClipboard() { return nullptr; }
  // Empties the material group tree recursively (its groups list per-object
  // items: the scene reset and every object's deletion call it).
  virtual void EmptyGroupTree() {}
};
