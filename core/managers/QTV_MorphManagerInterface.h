// What subsystems below its library ask of the morph manager (model library): morph targets and unions.
// The library's QTV_MorphManager derives from this interface; without it the
// operations do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_MorphManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_MorphManagerInterface& Get() { return QTV_Managers::Get<QTV_MorphManagerInterface>(QTV_Managers::eMorph); }

  // ---- Engine ----
  // Clears the morphs (the scene reset, before the soft selections).
  virtual void ClearMorphs() {}
};
