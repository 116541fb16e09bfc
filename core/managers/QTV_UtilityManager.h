// The utility manager: operations across objects.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include <cstdint>
#include <vector>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_UtilityManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_UtilityManager& Get() { return QTV_Managers::Get<QTV_UtilityManager>(QTV_Managers::eUtility); }

  QTV_UtilityManager() = default;
  ~QTV_UtilityManager() override = default;

  void OnIdle() override;

  // ---- weld tool ----
  // The weld threshold, saved with the manager's settings as "WeldThreshold":
  // the weld tool's Precision row is bound to it and its buttons weld with
  // it. 8 at start.
  virtual float* GetWeldThreshold();

  // ---- Manager tree panel ----
  // The object ids of the items selected in the manager tree panel, in
  // order. Neutral: none.
  virtual std::vector<uint32_t> GetSelectedItemIDs() { return {}; }

  // ---- Engine ----
  // Empties the utility group tree recursively (its groups list per-object
  // items: the scene reset and every object's deletion call it).
  virtual void EmptyGroupTree() {}

 protected:
  float weldThreshold_ = 8.0f;
};
