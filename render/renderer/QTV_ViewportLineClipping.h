// Line segments in a viewport's pixel space: cutting a segment at an
// axis-aligned bound, and the dotted black-and-white outline of the selection
// and brush shapes. A segment end is (x, y, z), z carried along.
#pragma once

#include <cstdint>

// Keeps the part of a-b whose coordinate on axis (0 x, 1 y) is >= bound
// (keepGreater) or <= bound; false, with a and b unchanged, when nothing is left.
bool ClipSegmentToBound(int axis, float a[3], float b[3], float bound, bool keepGreater);

// Clips a-b to the pixels 1..width-2 x 1..height-2 and emits it as GL points
// alternating black and white (random phase) with the given alpha. The caller
// has begun GL_POINTS with a projection in pixels (origin bottom left) and ends it.
void ClipLineToViewport(const float a[3], const float b[3], int32_t width, int32_t height, uint8_t alpha);
