// The touch-up brush under the names the palette offers: each kind fixes the
// effects its Type list offers, the effect chosen first, its extra rows and
// whether the live preview shows the effect.
#pragma once

#include <atomic>

#include "touchup/QTV_TouchupBrush.h"

class QTV_ColorBrush : public QTV_TouchupBrush {
 public:
  QTV_ColorBrush();
  // Effect 0, the touch-up rows without the Type row.
  void AddToolParameters() override;
  bool SkipsLivePreview() override { return false; }
};

class QTV_ColorCorrectionBrush : public QTV_TouchupBrush {
 public:
  QTV_ColorCorrectionBrush();
  // The touch-up rows and "Low Saturation Cutoff", enabled for 7, 12 and 14.
  void AddToolParameters() override;
  bool SkipsLivePreview() override { return false; }
};

class QTV_EraserBrush : public QTV_TouchupBrush {
 public:
  QTV_EraserBrush();
  // Effect 45, the touch-up rows without the Type row.
  void AddToolParameters() override;
  bool SkipsLivePreview() override { return false; }
  bool IsBrushTileEnabled() override { return false; }
};

class QTV_TouchupEtcBrush : public QTV_TouchupBrush {
 public:
  QTV_TouchupEtcBrush();
  // The touch-up rows, "Edge Thickness" and "Resolution", enabled for 41 and 42.
  void AddToolParameters() override;
};

class QTV_LightAdjustBrush : public QTV_TouchupBrush {
 public:
  QTV_LightAdjustBrush();
  // The touch-up rows, "Lightness" and "Sample Radius" enabled for 29 and 30,
  // "Resolution" for 29.
  void AddToolParameters() override;
  bool SkipsLivePreview() override;
  // Neutralize's lightness sampling: Alt alone (live keys) arms it at the
  // idle pass; a press then sets "Lightness" from the view's unlit picture
  // under the cursor instead of starting a stroke, and the view shows a cross.
  bool OnIdle(QTV_Mesh* mesh, QTV_Viewport* viewport) override;
  bool OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) override;
  void OnDraw(QTV_Viewport* viewport, float x, float y) override;
  bool samplingArmed = false;
};

// Blur (2) paints from a blurred re-render of the view, Smudge (3) from a
// re-render the stroke drags along, Pixel Blur (4) from the map alone.
class QTV_RetouchBrush : public QTV_TouchupBrush {
 public:
  QTV_RetouchBrush();
  bool SkipsLivePreview() override;
  bool IsBrushTileEnabled() override { return false; }
  // The touch-up rows; the Spacing row is disabled for Smudge.
  void AddToolParameters() override;
  // Smudge drags at a spacing of 0.01 whatever the row shows.
  float GetSpacing() override;
  bool UsesViewportSizedOverlay() override;
  bool UsesWorkhorseTouchupImages() override;
  QTV_ImageMap* GetBrushTileImage() override;
  // Smudge: the press starts the re-render and leaves the overlay worker to
  // the render's end, which builds the smudge picture first.
  void GenerateOverlayImage(QTV_Viewport* viewport) override;
  bool IsReadyForOverlay() override;
  // A touch-up render has ended: Blur blurs it; for a Smudge stroke still
  // waiting for it the smudge picture is built and the worker started.
  void RefreshEffectImages() override;
  // The stroke's end waits for its touch-up render (and the worker that
  // render's end starts) before the worker is finished.
  void FinalizePainting(QTV_Viewport* viewport) override;
  // TouchupImage and its alpha from the touch-up render, holes filled.
  void GenerateSmudgeImage(QTV_Viewport* viewport);

  // A Smudge stroke whose worker waits for the stroke's touch-up render.
  std::atomic<bool> smudgeAwaitingRender{false};

 private:
  void StartSmudgeWorker();
};

// Registers the kinds' makers with the tool catalogue.
void QTV_RegisterTouchupBrushKinds();
