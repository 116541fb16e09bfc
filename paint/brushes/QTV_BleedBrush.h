// The bleed brush: spills colour and alpha from the painted UV islands of a
// map into the empty texels around the seams, under a stroke (a touch-up
// stroke whose triangle routine is the bleed rasterizer) or over whole
// highlighted maps (the "Bleed Highlighted Maps" button).
#pragma once

#include "rasterizer/QTV_Shader.h"
#include "touchup/QTV_TouchupBrush.h"

struct QTVEvent;

// The bleed rule. At a texel outside the UV layout (its coverage byte is not
// 0xFF) with a nonzero weight, the nearest covered texel in the window of
// searchRadius around it (rows upward, each row rightward; the first of
// equally near ones) gives its colour and source alpha when its squared
// distance d2 lies in innerSq < d2 < outerSq.
class QTV_Shader_Bleed : public virtual QTV_Shader {
 public:
  void ShadeTexel(uint8_t coverage, uint8_t* dest, uint8_t* source);

  float innerRadius = 1.0f;
  float searchRadius = 16.0f;
  float outerSq = 256.0f;
  float innerSq = 1.0f;
  bool bleedColour = true;
  bool bleedAlpha = true;
};

class QTV_BleedBrush : public QTV_TouchupBrush {
 public:
  QTV_BleedBrush();

  // The touch-up rows without "Type" and Density, then a separator, "Inner
  // Radius", "Outer Radius", "Bleed RGB Channels", "Bleed Alpha Mask" and
  // the "Bleed Highlighted Maps" button.
  void AddToolParameters() override;
  float GetDensity() override { return 1.0f; }
  bool RasterizeTriangle(void* options) override;
  // White at full opacity.
  void PrepareRasterizeOptions(float colour[4]) override;

  // The button: bleeds every highlighted map's layer data for the current
  // layer over the whole map, one undo step each; false when Escape
  // cancelled or the row is not a bleed brush's.
  static bool OnBleedHighlightedMaps(QTVEvent& event);
  bool BleedHighlightedMaps();

  float innerRadius = 1.0f;
  float outerRadius = 16.0f;
  bool bleedRGB = true;
  bool bleedAlpha = true;
};

void QTV_RegisterBleedBrush();
