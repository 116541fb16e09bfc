// The map manager: image maps and their map sources.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_MaterialMapSource;

class QTV_MapManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_MapManager& Get() { return QTV_Managers::Get<QTV_MapManager>(QTV_Managers::eMap); }

  QTV_MapManager() = default;
  ~QTV_MapManager() override = default;

  void Initialize() override;
  void StopBackgroundWork() override;

  // ---- Map and general-operation events ----
  // Every map source of the manager's tree is told that it changed. Nothing by default.
  virtual void OnAllMapsChanged() {}
  // The source's whole map changed (null: nothing). Nothing by default.
  virtual void OnMapChanged(QTV_MaterialMapSource* source) {}
  // The material-map bindings changed. Nothing by default.
  virtual void OnMapBindingsChanged() {}
};
