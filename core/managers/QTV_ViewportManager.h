// The viewport manager: the four views and their layouts.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include <cstdint>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_EventViewport;

class QTV_ViewportManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_ViewportManager& Get() { return QTV_Managers::Get<QTV_ViewportManager>(QTV_Managers::eViewport); }

  QTV_ViewportManager() = default;
  ~QTV_ViewportManager() override = default;

  void OnIdle() override;
  void ResetToDefaults() override;

  // ---- General-operation events (viewports as the event handler sees them) ----
  // The viewport in which a pressed mouse button is held; null (the neutral
  // answer) while none is.
  virtual QTV_EventViewport* GetHoverEventViewport() { return nullptr; }
  // The current viewport; null when none.
  virtual QTV_EventViewport* GetCurrentEventViewport() { return nullptr; }
  // The viewport of an index, 0 the main viewport; null when none.
  virtual QTV_EventViewport* GetEventViewport(int32_t index) { return nullptr; }
  // Makes the viewport the current one. Nothing by default.
  virtual void SetCurrentViewport(QTV_EventViewport* viewport) {}
  // The viewport's camera or settings changed: it is redrawn. Nothing by default.
  virtual void OnViewportChanged(QTV_EventViewport* viewport) {}
  // Every viewport is redrawn. Nothing by default.
  virtual void OnAllViewportsChanged() {}
  // Redraws the current viewport, recentring it first when asked. Nothing by default.
  virtual void RefreshCurrentViewport(bool recentre) {}
  // Every viewport back to its standard camera. Nothing by default.
  virtual void ResetAllViewports() {}
  // The current viewport maximised, or the layout restored. Nothing by default.
  virtual void ToggleMaximizeViewport(bool refresh) {}
};
