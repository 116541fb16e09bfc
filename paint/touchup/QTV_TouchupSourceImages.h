// The source pictures of a touch-up stroke in view space and the steps that
// build them: the checker that stands for transparent surface, the brush
// picture stretched over the view, the depth-aware blur of the touch-up
// render, the hole fill, and the two dab steps the overlay worker runs on its
// own copies (stamping the brush picture, smudging).
//
// Every picture has its rows bottom-up; colour pictures hold 4 bytes per
// pixel (three colour channels, then alpha). Depth samples are floats, 0
// where no surface was drawn. The byte steps divide by 255 through the
// signed product table (QTV_InitializeMathLookupTables must have run).
#pragma once

#include <cstdint>

class QTV_ImageMap;
class QTV_Viewport;

// The program's checker picture, width x height x 4: squares of 4 x 4
// pixels, the engine's first checker colour where (x / 4 + y / 4) is odd,
// the second where it is even, alpha 255. Rebuilt only when another size is
// asked for; null for an empty size. Interface thread.
uint8_t* QTV_GetCheckerBackgroundPixels(int32_t width, int32_t height);
// The checker at the viewport's pixel size.
uint8_t* GetCheckerBackgroundPixels(QTV_Viewport* viewport);

// One bilinear sample of a 4-byte picture, the position clamped to the
// pixel centres; each channel truncated.
void SampleRGBABilinearClamp(uint8_t out[4], const uint8_t* pixels, int32_t width, int32_t height, float x, float y);

// Stretches a tw x th picture once over width x height (out: 4 bytes per
// pixel), sampling pixel (i, j) at ((i + 0.5) tw / width, (j + 0.5) th /
// height) bilinearly, wrapping below the first and past the last pixel.
void QTV_StretchPictureOverView(const uint8_t* picture, int32_t tw, int32_t th, uint8_t* out, int32_t width,
                                int32_t height);

// Every pixel without a surface (depth 0) next to a surface takes the mean
// colour of its surface neighbours in its 3 x 3 block; alpha is kept.
void QTV_FillDepthHoles(uint8_t* pixels, const float* depth, int32_t width, int32_t height);

// The blur's pass count at a Strength: trunc(Strength^2 x 19 + 1).
int32_t QTV_TouchupBlurPassCount(float strength);
// The weight of a neighbour of depth d beside a centre of depth t: 255
// within 0.01, falling linearly to 0 at 0.015.
int32_t QTV_TouchupBlurWeight(float t, float d);
// `passes` depth-aware 3 x 3 passes over the picture in place. False
// (picture unchanged) when the scratch buffer cannot be had.
bool QTV_BlurRenderedPixels(uint8_t* pixels, const float* depth, int32_t width, int32_t height, int32_t passes);

// What one dab step works on: the overlay worker's copies. `dabWeights`
// holds, per brush-shape pixel, the alpha (0..1) this dab added.
struct QTV_OverlayDab {
  int32_t overlayWidth = 0, overlayHeight = 0;
  QTV_ImageMap* touchupImage = nullptr;        // the worker's TouchupImage (4 bytes)
  const uint8_t* brushImage = nullptr;         // shapeWidth x shapeHeight x 4, or null
  int32_t shapeWidth = 0, shapeHeight = 0;
  const float* dabWeights = nullptr;
};
// Stamp mode: the brush picture into the touch-up picture under the dab, by
// the picture's alpha times the dab weight. Skipped when the touch-up
// picture is not of the overlay's size. Centres run -1..1 across the overlay.
void TouchupBrush_StampBrushImage_CallBack(const QTV_OverlayDab& dab, float previousX, float previousY, float x,
                                           float y);
// Smudge: the pixels under the dab toward the colours found at the same
// place relative to the previous dab (alpha included), by the dab weight.
void TouchupBrush_Smudge_CallBack(const QTV_OverlayDab& dab, float previousX, float previousY, float x, float y);

// The touch-up render's picture, after the render in progress has ended and
// its pending end notice has run (the current tool's effect images are then
// built); null without a touch-up renderer.
QTV_ImageMap* GetTouchupRenderedPixels();
