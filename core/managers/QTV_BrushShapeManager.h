// The brush shape manager: the brush shapes and the brush overlay.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_BrushShapeManager : public QTV_Manager {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_BrushShapeManager& Get() { return QTV_Managers::Get<QTV_BrushShapeManager>(QTV_Managers::eBrushShape); }

  QTV_BrushShapeManager() = default;
  ~QTV_BrushShapeManager() override = default;

  // ---- Engine ----
  // Loads the brush shape picture (the end of the interface set-up).
  virtual void LoadBrushShapeImage() {}
  // Stops the brush-overlay worker and frees its buffers (the exit sequence).
  virtual void ReleaseOverlayWorker() {}

  // ---- Brush-setting events ----
  // Invalidates the brush overlay, so that it is drawn again with the new settings.
  virtual void InvalidateBrushOverlay() {}
};
