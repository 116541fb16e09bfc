// The clone brush: Alt-click a reference point, then paint elsewhere; the
// stroke paints the view as it shows the place at the same offset from the
// stroke as the reference lies from the first press after it was chosen.
#pragma once

#include "touchup/QTV_TouchupBrush.h"

// The clone state, one set for the program (not saved).
struct QTV_CloneState {
  bool referenceSet = false;
  float reference[2] = {0.0f, 0.0f};  // normalised view coordinates
  bool offsetFixed = false;           // the brush's offset belongs to this reference
  bool referencePress = false;        // the current press chose the reference
  bool hintShown = false;             // Alt alone was held at the previous idle pass
};
QTV_CloneState& QTV_GetCloneState();

class QTV_CloneBrush : public QTV_TouchupBrush {
 public:
  QTV_CloneBrush();

  // The touch-up rows without "Type", then "Resolution".
  void AddToolParameters() override;
  // Alt-press: the reference; the first ordinary press fixes the offset;
  // an Alt-click's release ends nothing.
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  bool OnIdle(QTV_Mesh* mesh, QTV_Viewport* viewport) override;
  void PrepareViewportImages(QTV_Viewport* viewport) override;
  // The reference cross, the stamp preview and (unless picking) the cursor.
  void DrawCursor(QTV_Viewport* viewport, float x, float y) override;
  bool ShowsReferenceMarker() override;
  QTV_ImageMap* GetBrushTileImage() override;
  bool NeedsRenderedImage() override { return true; }
  bool IsBrushTileEnabled() override { return false; }
  bool SkipsLivePreview() override { return false; }

  // TouchupImage from the view's last render, each picture read at its own
  // size: the unlit colour shifted by the offset with wrap-around, alpha 255
  // where the depth at the pixel and at its source are both non-zero. Left
  // alone without an unlit picture and a depth buffer of the same size.
  void GenerateCloneImage(QTV_Viewport* viewport);

  float offset[2] = {0.0f, 0.0f};  // reference minus the first press
};

// The pixel shift of a normalised offset over a size: trunc(size x f) with
// f = offset / 2 (plus 1 when negative), at most size - 1.
int32_t QTV_CloneShift(float offset, int32_t size);

void QTV_RegisterCloneBrush();
