// The viewport hover manager: hover information from a background thread.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_ViewportHoverManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_ViewportHoverManagerInterface& Get() { return QTV_Managers::Get<QTV_ViewportHoverManagerInterface>(QTV_Managers::eViewportHover); }

  QTV_ViewportHoverManagerInterface() = default;
  ~QTV_ViewportHoverManagerInterface() override = default;

  void StopBackgroundWork() override;
  bool IsViewDependent() override;  // true
};
