// The viewport hover manager: hover information from a background thread.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_Viewport;

class QTV_ViewportHoverManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_ViewportHoverManagerInterface& Get() { return QTV_Managers::Get<QTV_ViewportHoverManagerInterface>(QTV_Managers::eViewportHover); }

  QTV_ViewportHoverManagerInterface() = default;
  ~QTV_ViewportHoverManagerInterface() override = default;

  void StopBackgroundWork() override;
  bool IsViewDependent() override;  // true

  // The last finished look-up: the engine id of the object and the polygon
  // under the pointer, the pointer and its viewport (true). While a look-up
  // runs, or with no hover manager: 0, -1, -1, -1, null and false.
  virtual bool GetHoverResult(int32_t& objectId, int32_t& polygon, int32_t& x, int32_t& y, QTV_Viewport*& viewport);
};
