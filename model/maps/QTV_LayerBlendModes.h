// The compositors of the 30 image-layer blend types, and their names.
//
// A compositor lays the rectangle x0..x1, y0..y1 (ends exclusive) of one
// layer's colour (3 bytes a pixel) and alpha (1 byte) over the composite's,
// whose colour is held premultiplied by its alpha. Per pixel:
//   weight  o = layer alpha x strength / 255 for the weighted types, the
//           layer alpha alone for the amount types (there the strength sizes
//           the adjustment: a hue turn or a contrast curve);
//   mix     each colour byte d moves toward the type's target B by
//           d + (B - d) x o / 255, truncated toward zero (Lighten and Darken
//           add their clamped lift instead; Highlight and Shade leave the
//           colour where the curve goes their other way);
//   alpha   a + (255 - a) x o / 255.
// A pixel of weight 0 keeps its colour and alpha. The targets are the rules of
// maps/QTV_BlendRules.h; the saturation rules read a ramp of 255 throughout.
// The strength byte is the layer's Strength x 255 in single precision,
// truncated and clamped to 0..255 (255 without a layer). Every plane has the
// row width `width`; the caller keeps the rectangle inside them; `height` is
// not used. An empty rectangle writes nothing.
//
// The type numbers are the ones the project files store ("BlendType").
#pragma once

#include <cstdint>

#include "maps/QTV_MapLayer.h"

constexpr int32_t kLayerBlendTypeCount = 30;

// The long and short names of a blend type ("Dark Only", "Dark Only";
// "Hue Up", "Hue.Up"); "undef" outside 0..29.
const char* QTV_LayerBlendTypeName(int32_t type);
const char* QTV_LayerBlendTypeShortName(int32_t type);
// Whether the type is an amount type (its strength sizes the adjustment, the
// layer alpha alone weighs the mix); false outside 0..29.
bool QTV_LayerBlendTypeIsAmount(int32_t type);
// The compositor of a blend type; Normal's outside 1..29. Never null.
QTV_LayerBlendFunction QTV_LayerBlendCompositor(int32_t type);

// The byte conversions RGBToHSLBytes and HSLToRGBBytes of base/QTV_Math.h
// over `count` interleaved triples, byte for byte the same (sixteen at a time
// on processors with AVX2 and FMA, through the lane conversions of the hue,
// lightness and saturation compositors). `in` and `out` may be the same.
void QTV_RGBToHSLBytesRun(const uint8_t* rgb, uint8_t* hls, int32_t count);
void QTV_HSLToRGBBytesRun(const uint8_t* hls, uint8_t* rgb, int32_t count);

// For the tests: whether the compositors and the runs above may take their
// AVX2 steps (true from the start); false sends them down the path of
// processors without them. Answers the previous setting (false where the
// build has no vector steps).
bool QTV_LayerBlendAllowVectors(bool allowed);

#define QTV_DECLARE_BLEND_MAP_LAYER(Mode)                                                                             \
  void BlendMapLayer_##Mode(QTV_MapLayer* layer, uint8_t* colour, uint8_t* alpha, const uint8_t* layerColour,         \
                            const uint8_t* layerAlpha, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, \
                            int32_t height)

// In type order, 0 to 29.
QTV_DECLARE_BLEND_MAP_LAYER(Normal);
QTV_DECLARE_BLEND_MAP_LAYER(Lighten);
QTV_DECLARE_BLEND_MAP_LAYER(Darken);
QTV_DECLARE_BLEND_MAP_LAYER(LightenOnly);
QTV_DECLARE_BLEND_MAP_LAYER(DarkenOnly);
QTV_DECLARE_BLEND_MAP_LAYER(Multiply);
QTV_DECLARE_BLEND_MAP_LAYER(Overlay);
QTV_DECLARE_BLEND_MAP_LAYER(Screen);
QTV_DECLARE_BLEND_MAP_LAYER(HardLight);
QTV_DECLARE_BLEND_MAP_LAYER(SoftLight);
QTV_DECLARE_BLEND_MAP_LAYER(Dodge);
QTV_DECLARE_BLEND_MAP_LAYER(Burn);
QTV_DECLARE_BLEND_MAP_LAYER(Exclusion);
QTV_DECLARE_BLEND_MAP_LAYER(Difference);
QTV_DECLARE_BLEND_MAP_LAYER(Hue);
QTV_DECLARE_BLEND_MAP_LAYER(HueUp);
QTV_DECLARE_BLEND_MAP_LAYER(HueDown);
QTV_DECLARE_BLEND_MAP_LAYER(Lightness);
QTV_DECLARE_BLEND_MAP_LAYER(Saturation);
QTV_DECLARE_BLEND_MAP_LAYER(SaturationUp);
QTV_DECLARE_BLEND_MAP_LAYER(SaturationDown);
QTV_DECLARE_BLEND_MAP_LAYER(RgbUp);
QTV_DECLARE_BLEND_MAP_LAYER(RgbDown);
QTV_DECLARE_BLEND_MAP_LAYER(Color);
QTV_DECLARE_BLEND_MAP_LAYER(ContrastUp);
QTV_DECLARE_BLEND_MAP_LAYER(ContrastDown);
QTV_DECLARE_BLEND_MAP_LAYER(NaturalContrastUp);
QTV_DECLARE_BLEND_MAP_LAYER(NaturalContrastDown);
QTV_DECLARE_BLEND_MAP_LAYER(Highlight);
QTV_DECLARE_BLEND_MAP_LAYER(Shade);
