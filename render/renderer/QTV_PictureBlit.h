// Copies of a picture texture to the canvas through a framebuffer blit: the
// texture's pixels go to the drawn-into buffer byte for byte, with no
// fragment drawn (a software GL driver copies the rows where the texture's
// layout is the canvas's own: 8-bit blue, green, red and alpha, rows
// top-down, as the canvas keeps them).
//
// The picture texture of this route holds rows top-down (texture row 0 is
// the picture's top row) of blue, green, red, alpha bytes, as
// QTV_PackPictureRows writes them from the picture's bottom-up rows of red,
// green, blue, alpha bytes.
#pragma once

#include <cstdint>

// Whether the GL context current on this thread copies by framebuffer blits
// and its colour buffer holds 8 bits of red, green and blue, one sample a
// pixel (a blit then writes the texture's bytes as a texel-for-pixel quad
// of it would).
bool QTV_CanBlitPictures();
// Whether nothing of the current GL state makes a blit write otherwise than
// a texel-for-pixel quad: every colour channel written, no sRGB encoding.
bool QTV_BlitWritesAsQuad();

// A rectangle of a picture, half-open, rows bottom-up as GL counts them.
struct QTV_PictureBlitRect {
  int32_t x0, y0, x1, y1;
};

// Copies the rectangles of the w x h picture `texture` (rows top-down) to
// the canvas, the picture's pixel (0, 0) at canvas pixel (canvasX, canvasY)
// (GL window coordinates). The read framebuffer binding is put back. False
// (nothing drawn) when the texture cannot be read through a framebuffer.
bool QTV_BlitPictureRects(uint32_t texture, int32_t w, int32_t h, int32_t canvasX, int32_t canvasY,
                          const QTV_PictureBlitRect* rects, int32_t count);

// Writes rows [first, end) of the w-wide picture `rgba` (rows bottom-up,
// red, green, blue, alpha bytes) into `bgra` (h rows top-down, blue, green,
// red, alpha bytes): picture row y goes to row h - 1 - y; columns [x0, x1)
// only.
void QTV_PackPictureRows(const uint8_t* rgba, uint8_t* bgra, int32_t w, int32_t h, int32_t first, int32_t end,
                         int32_t x0, int32_t x1);
