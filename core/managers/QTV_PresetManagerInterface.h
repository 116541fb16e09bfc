// What subsystems below its library ask of the preset manager (tools library): named presets.
// The library's QTV_PresetManager derives from this interface; without it the
// operations do nothing or answer the neutral value.
#pragma once

#include <cstdint>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_TopTreeGroup;

class QTV_PresetManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_PresetManagerInterface& Get() { return QTV_Managers::Get<QTV_PresetManagerInterface>(QTV_Managers::ePreset); }

  // ---- Preset trees ----
  // The tree of a preset kind: 0 brush tile, 1 viewport, 2 tool presets.
  // Neutral: none (every preset name is free).
  virtual QTV_TopTreeGroup* GetPresetTree(int32_t kind) { return nullptr; }

  // ---- Engine ----
  // Empties the preset groups (the scene reset, before the image-map layers).
  virtual void ClearPresetGroups() {}
};
