// The layer manager: display groups and image-map layers.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_LayerManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_LayerManager& Get() { return QTV_Managers::Get<QTV_LayerManager>(QTV_Managers::eLayer); }

  QTV_LayerManager() = default;
  ~QTV_LayerManager() override = default;

  void ResetToDefaults() override;

  // ---- Engine ----
  // Empties the "Image Map Layers" (the scene reset, after the preset groups).
  virtual void ClearImageMapLayers() {}
  // Creates the default display groups again (the last clearing step of the scene reset).
  virtual void RecreateDefaultDisplayGroups() {}
};
