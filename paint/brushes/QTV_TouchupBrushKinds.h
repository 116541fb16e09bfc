// The touch-up brush under the names the palette offers: each kind fixes the
// effects its Type list offers, the effect chosen first, its extra rows and
// whether the live preview shows the effect.
#pragma once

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

class QTV_RetouchBrush : public QTV_TouchupBrush {
 public:
  QTV_RetouchBrush();
  bool SkipsLivePreview() override;
  bool IsBrushTileEnabled() override { return false; }
};

// Registers the kinds' makers with the tool catalogue.
void QTV_RegisterTouchupBrushKinds();
