// The canvas's latest pointer position in canvas pixels. The canvas stores it
// at every motion event; threads that may not call the toolkit (the stroke's
// mouse-point worker) read it.
#pragma once

#include <cstdint>

void QTV_SetCanvasPointerPosition(int32_t x, int32_t y);
void QTV_GetCanvasPointerPosition(int32_t& x, int32_t& y);
