// The geometry brushes: paint brushes that fill a shape, a thick line or a
// flood-filled region of the view in one pass instead of stamping dabs along
// the drawn path. Each keeps the touch-up brush's whole stroke (press checks,
// painting every affected polygon with the brush's blend mode, colour and
// strength, the paint undo step) and fills the stroke's overlay itself when
// the stroke is finalised (ProcessOverlayGeometric). With brush tiling off
// the brush image is stretched once over the shape's bounds.
//
// Interface thread only; the overlay is complete before the painting workers start.
#pragma once

#include <cstdint>

#include "touchup/QTV_TouchupBrush.h"

class QTV_GeometryBrush : public QTV_TouchupBrush {
 public:
  // Screen mirroring and the Shift drag lock cleared; Thickness 0.1.
  QTV_GeometryBrush();
  ~QTV_GeometryBrush() override = default;

  // ---- Tool operations ----
  bool UsesDirectionLocks() override { return false; }
  // "Thickness" as the tool's first own row; no Type, Density, Spacing, Size or Angle row.
  void AddToolParameters() override;
  // A viewport change discards the clicked points and ends the stroke.
  void OnViewportChanged(QTV_Viewport* oldViewport, QTV_Viewport* newViewport) override;
  // Arms the brush image fit at a left press while tiling is off.
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnIdle(QTV_Mesh* mesh, QTV_Viewport* viewport) override { return true; }
  QTV_String GetCursorName() override;
  // Only the current viewport shows the previews.
  bool IsActiveViewport(QTV_Viewport* viewport) override;

  // ---- Touch-up operations ----
  bool UsesWorkhorseTouchupImages() override { return false; }
  bool UsesOverlayWorkhorse() override { return false; }
  // Builds the fitted mapping first when the fit is armed.
  void ApplyPaint(QTV_Mesh* mesh, QTV_Viewport* viewport) override;
  // The fit armed at the press survives the completion's viewport set-up.
  void FinalizePainting(QTV_Viewport* viewport) override;

  // ---- Added operations ----
  // The brush tile manager's Tile Brush Image option.
  virtual bool IsBrushImageTiled();
  // While true the canvas redraws on every mouse move.
  virtual bool NeedsRedrawOnMouseMove();
  // The bounds (normalised) the brush image is stretched over; base: the
  // press point and (x, y).
  virtual void GetShapeBounds(float& minX, float& minY, float& maxX, float& maxY, float x, float y);
  // The press point, (x, y) and every path point.
  void GetPathBounds(float& minX, float& minY, float& maxX, float& maxY, float x, float y);
  // Takes the row bound to `value` out of the rows and deletes it.
  void RemoveParameterByValue(const void* value);
  // The stroke overlay's pixels (W x H), cleared to 0; null without an overlay.
  uint8_t* ClearedOverlay(int32_t& width, int32_t& height);

  float thickness = 0.1f;
  bool fitArmed = false;  // the fit was armed at this stroke's press
};
