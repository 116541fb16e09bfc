// The texture picker: a box (or a freehand loop) dragged over a view that
// shows a material channel becomes the brush picture, with an optional soft
// edge (the feather). A paint brush only for its tool plumbing.
#pragma once

#include "brushes/QTV_PaintBrush_Base.h"

class QTV_ImageMap;

class QTV_TextureGrabberBrush : public QTV_PaintBrush_Base {
 public:
  QTV_TextureGrabberBrush();

  bool IsPaintBrush() override { return false; }
  bool UsesDirectionLocks() override { return false; }
  bool HasDirectionParameter() override { return false; }
  // "Feather", "Freehand" and "Pick Unlit Colors" only.
  void AddToolParameters() override;
  // The press empties the point list; the release picks.
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  // Every drag motion adds a point.
  bool OnMotion(QTV_Viewport* viewport, float x, float y) override;
  // The dashed black and white outline while the button is held.
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  bool IsHoveringCurrentViewport() override { return false; }

  // The region of the release at (x, y) becomes the brush picture; false
  // (the picture kept) for a region under 2 pixels or without the pictures.
  bool CaptureRegion(QTV_Viewport* viewport, float x, float y);

  bool PickUnlitColors = true;
  bool Freehand = false;
  float Feather = 0.1f;
};

// The feather's pass count for a region spanning dx x dy pixel steps:
// trunc(trunc(sqrt(dx^2 + dy^2)) x feather).
int32_t QTV_TexturePickerFeatherPasses(int32_t dx, int32_t dy, float feather);

// The feather of a picked picture (4 bytes per pixel): `passes` passes of
// colour bled into the transparent pixels, then `passes` 3 x 3 blurs of the
// alpha (always divided by 9, so the border fades).
void QTV_FeatherPickedPicture(QTV_ImageMap& picture, int32_t passes);

void QTV_RegisterTextureGrabberBrush();
