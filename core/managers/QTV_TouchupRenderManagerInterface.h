// What subsystems below its library ask of the touch-up render manager (tools library).
// The library's QTV_TouchupRenderManager derives from this interface; without it the
// operations do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_TouchupRenderManagerInterface : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_TouchupRenderManagerInterface& Get() { return QTV_Managers::Get<QTV_TouchupRenderManagerInterface>(QTV_Managers::eTouchupRender); }

  // Its renders follow the current view.
  bool IsViewDependent() override { return true; }
  // A render of the touch-up renderer has ended: the current tool refreshes
  // the images its effects read. Called on the interface thread. Neutral: nothing.
  virtual void OnTouchupRenderFinished() {}
};
