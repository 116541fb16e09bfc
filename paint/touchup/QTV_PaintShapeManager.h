// The brush shape manager of the program that paints: the tools' manager,
// which also shuts the brush-overlay worker down in the exit sequence.
#pragma once

#include "shapes/QTV_BrushShapeManager.h"

class QTV_PaintShapeManager final : public QTV_BrushShapeManager {
 public:
  // Stops the overlay worker's thread and frees its buffers.
  void ReleaseOverlayWorker() override;
};

// Registers it in place of the tools' own manager.
void QTV_RegisterPaintShapeManager();
