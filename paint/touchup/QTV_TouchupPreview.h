// The live preview of a touch-up stroke: while the stroke is drawn, every
// redraw of a viewport shows the effect applied on screen to the pixels the
// viewport's software render left behind, inside the area the stroke's
// overlay has covered, with the colour rule that painting the stroke applies
// to the texels (maps/QTV_BlendRules.h); or, where no effect preview is
// available, the overlay as a heat-colour tint.
//
// The pictures are composed in memory and drawn with one glDrawPixels.
// Interface thread only. Byte steps use the shared lookup tables
// (QTV_InitializeMathLookupTables must have run).
#pragma once

#include <cstdint>

// The pictures one preview reads, width x height each, rows bottom-up.
struct QTV_OverlayPreviewImages {
  int32_t width = 0, height = 0;
  const float* depth = nullptr;        // 0 where no surface was rendered
  const uint8_t* unlit = nullptr;      // 3 bytes: the surface colour before lighting
  const uint8_t* light = nullptr;      // 1 byte: the light the render applied
  const uint8_t* coverage = nullptr;   // the surface coverage, every coverageStep-th byte
  int32_t coverageStep = 1;
  const uint8_t* overlay = nullptr;    // 1 byte: the stroke's overlay alpha
  const uint8_t* touchup = nullptr;    // 4 bytes: the effect's source colour and alpha
  const uint8_t* checker = nullptr;    // 4 bytes: transparent surface
};

// The effect and its amounts as the stroke paints them.
struct QTV_OverlayPreviewRule {
  int32_t effect = 0;
  uint8_t opacityByte = 255;    // trunc(255 x the brush colour's opacity)
  uint8_t shaderOpacity = 255;  // clamp(255 x Strength): the amount of the curve and hue effects
  const uint8_t* ramp = nullptr;  // the stroke's saturation ramp (256 entries)
  int32_t toneDelta[3] = {0, 0, 0};
};

// Whether the effect has a preview drawer: 0, 3, 7..16, 18..20, 22..28,
// 32..37, 44 and 45.
bool QTV_HasOverlayDrawer(int32_t effect);
// Composes the preview into `out` (width x height x 4): a drawn pixel has
// alpha 255, a pixel without surface or stroke coverage alpha 0 (the view
// stays as it was drawn there). False, nothing written, without a drawer
// or with a picture missing.
bool QTV_ComposeOverlayPreview(const QTV_OverlayPreviewRule& rule, const QTV_OverlayPreviewImages& images,
                               uint8_t* out);

// The heat tint's alpha of an overlay byte: 255 x i / 127 up to 127, then
// falling by 1.5 a step to 63 at 255.
uint8_t QTV_HeatTintAlpha(uint8_t overlay);
// The heat tint of a width x height overlay into `out` (4 bytes a pixel):
// the heat colour of the tint alpha v, with alpha v.
void QTV_ComposeHeatTint(const uint8_t* overlay, int32_t width, int32_t height, uint8_t* out);

// Draws a composed width x height picture at the viewport's lower-left
// corner (one unit one pixel): alpha-tested, or blended by its alpha.
void QTV_DrawComposedPreview(const uint8_t* pixels, int32_t width, int32_t height, bool blend);

// The gate of the copies from the overlay worker: one clock for every brush
// and viewport, due more than 0.1 s after its last restart.
class QTV_OverlayRefreshTimer {
 public:
  static bool IsDue();
  static void Restart();
  // Tests read the time (seconds) from `seconds` instead of the monotonic
  // clock; null returns to the clock.
  static void SetClockForTests(const double* seconds);
};
// The overlay worker's progress at the last copy (the first path segment drawn).
int32_t& QTV_OverlayProgressMarker();
