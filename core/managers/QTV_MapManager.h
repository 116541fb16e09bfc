// The map manager: image maps and their map sources.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_MapManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_MapManager& Get() { return QTV_Managers::Get<QTV_MapManager>(QTV_Managers::eMap); }

  QTV_MapManager() = default;
  ~QTV_MapManager() override = default;

  void Initialize() override;
  void StopBackgroundWork() override;

  // ---- Engine ----
  // Removes every map source (the scene reset, after the image-map layers).
  virtual void ClearMapSources() {}
  // Pages out the pixels of every map source whose touched mark is clear. Runs
  // on whatever thread the engine's memory release runs on.
  virtual void PageOutUntouchedMaps() {}
};
