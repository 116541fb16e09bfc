// The Shape brush: a rectangle or an ellipse dragged out, or a polygon drawn
// or clicked point by point, filled with the brush's blend mode, colour and
// strength (optionally modulated by the brush shape, as a stamp).
#pragma once

#include "geometry/QTV_GeometryBrush.h"

// Process-wide settings of the Shape brush (not saved with it).
struct QTV_ShapeBrushSettings {
  bool useBrushShape = false;     // "Use Brush Shape"
  bool createFromCenter = false;  // "Create from Center"
};
QTV_ShapeBrushSettings& QTV_GetShapeBrushSettings();

class QTV_CombinedGeometryBrush : public QTV_GeometryBrush {
 public:
  enum : int32_t { kRectangle = 0, kEllipse = 1, kPolygon = 2 };
  QTV_CombinedGeometryBrush();

  // "Type" ahead of "Thickness"; then "Use Brush Shape", "Create from Center", "Freehand".
  void AddToolParameters() override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  void ProcessOverlayGeometric(QTV_Viewport* viewport) override;
  // A polygon point by point (Freehand off).
  bool CollectsClickedPoints() override { return shapeType == kPolygon && !freehand; }
  // Rectangle and ellipse: the corners in drag order (A.x, B.y, B.x, A.y).
  void GetShapeBounds(float& minX, float& minY, float& maxX, float& maxY, float x, float y) override;

  // The "Type" list's requests: 0 label, 1 description, 2 current, 3 set, 4 count.
  static bool OnShapeTypeListEvent(QTVEvent& event);
  // Corners A, B of the drag (normalised) and the ellipse's centre and edge corner.
  void GetDragCorners(float a[2], float b[2]);
  void GetEllipseCentreAndEdge(float c[2], float e[2]);

  int32_t shapeType = kRectangle;
  bool freehand = true;

  // Whether the previews show the brush image under their outline: an
  // untiled brush image that the current effect applies.
  bool ShowsBrushImageInPreview();

 private:
  void DrawRectanglePreview(QTV_Viewport* viewport);
  void DrawEllipsePreview(QTV_Viewport* viewport);
};
