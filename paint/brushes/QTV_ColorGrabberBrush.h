// The colour picker: a click in a viewport that shows a material channel sets
// the primary colour (with Alt the secondary colour) to the colour of the
// rendered pixel under the release. A paint brush that never paints.
#pragma once

#include "brushes/QTV_PaintBrush_Base.h"

class QTV_ImageMap;

class QTV_ColorGrabberBrush : public QTV_PaintBrush_Base {
 public:
  QTV_ColorGrabberBrush();

  // Only "Pick Unlit Colors".
  void AddToolParameters() override;
  // Display mode 3 only (else warning 1075 at the press); the release picks.
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override { return true; }
  bool IsHoveringCurrentViewport() override { return false; }
  bool HasDirectionParameter() override { return false; }
  bool UsesDirectionLocks() override { return false; }

  bool PickUnlitColors = true;
};

// The colour (0..1, alpha 1) of the pixel at normalised (x, y) of a picture
// of 3 or more bytes per pixel, addressed by the picture's own size; false
// outside it or without pixels.
bool QTV_PickPictureColour(const QTV_ImageMap& picture, float x, float y, float colour[4]);

void QTV_RegisterColorGrabberBrush();
