// The Flood Fill brush: paints the connected region of the view's rendered
// (unlit) colours around the clicked point, grown over pixels where a surface
// was rendered and whose colour lies within the tolerance of the seed's.
#pragma once

#include "geometry/QTV_GeometryBrush.h"

class QTV_FloodFillBrush : public QTV_GeometryBrush {
 public:
  QTV_FloodFillBrush();

  bool AllowsNoCulling() override { return false; }
  bool AllowsBackfaceCulling() override { return false; }
  // The geometry rows without "Thickness", then "Tolerance".
  void AddToolParameters() override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  bool NeedsRedrawOnMouseMove() override { return false; }
  bool IsActiveViewport(QTV_Viewport* viewport) override;
  bool GeneratesOverlayImageOnPress() override { return false; }
  bool UpdatesOverlayOnMotion() override { return false; }
  // The fill at the cursor of the stroke's end; a rendered view of another
  // size than the overlay is refused with a warning and fills nothing.
  void ProcessOverlayGeometric(QTV_Viewport* viewport) override;
  // The box of the overlay's nonzero pixels (all 0 when there are none).
  void GetShapeBounds(float& minX, float& minY, float& maxX, float& maxY, float x, float y) override;

  float tolerance = 0.05f;
};

// Registers the geometry brushes' makers with the tool catalogue.
void QTV_RegisterGeometryBrushes();
