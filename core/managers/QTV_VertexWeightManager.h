// The vertex weight manager: per-vertex weights computed on a background worker.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_VertexWeightManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_VertexWeightManager& Get() { return QTV_Managers::Get<QTV_VertexWeightManager>(QTV_Managers::eVertexWeight); }

  QTV_VertexWeightManager() = default;
  ~QTV_VertexWeightManager() override = default;

  void StopBackgroundWork() override;
  bool IsViewDependent() override;  // true

  // ---- Culling ----
  // Invalidates every weight record (the culling method changed).
  virtual void InvalidateAllWeights() {}
};
