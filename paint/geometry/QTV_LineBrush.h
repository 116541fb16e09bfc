// The Line brush: a thick polyline through clicked points (ended by Enter)
// or along the drawn path, optionally closed, filled into the overlay with
// the grey triangle rasterizer and painted with the brush's blend mode.
#pragma once

#include "geometry/QTV_GeometryBrush.h"

class QTV_ConnectedLineBrush : public QTV_GeometryBrush {
 public:
  QTV_ConnectedLineBrush();

  bool UsesDirectionLocks() override { return true; }
  bool HasDirectionParameter() override { return true; }
  // "Thickness", the touch-up rows, "Close Path", "Freehand".
  void AddToolParameters() override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  bool GeneratesOverlayImageOnPress() override { return false; }
  bool UpdatesOverlayOnMotion() override { return false; }
  void ProcessOverlayGeometric(QTV_Viewport* viewport) override;
  bool CollectsClickedPoints() override { return !freehand; }
  // The path bounds, each side one full thickness further out.
  void GetShapeBounds(float& minX, float& minY, float& maxX, float& maxY, float x, float y) override;

  // The rubber band's cursor end: the mouse position the canvas recorded,
  // in normalised coordinates of the viewport under the mouse (converted once
  // from its viewport-relative pixels), held to the last point along the
  // directions switched off. False without a recorded position.
  bool GetRubberBandEnd(QTV_Viewport* viewport, float end[2]);

  bool freehand = false;
  bool closePath = false;
};
