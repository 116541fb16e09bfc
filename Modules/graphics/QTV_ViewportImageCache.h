// The picture of a viewport kept in OpenGL textures: right after a full render
// the viewport copies its framebuffer rectangle into power-of-two tiles, and
// later repaints draw those tiles instead of rendering the scene again until
// the picture is invalidated.
//
// Interface thread only (the GL context's thread).
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "base/QTV_Lifetime.h"
#include "base/QTV_Lists.h"

// One tile: origin inside the picture (from its lower left corner), power-of-two
// size of at least 32 each, and its texture (0 before the first capture).
class TQTV_SubDiv_Rect_To_Power_Of_2_Node : public QTV_RootClass {
 public:
  TQTV_SubDiv_Rect_To_Power_Of_2_Node(int32_t x_, int32_t y_, int32_t width_, int32_t height_)
      : x(x_), y(y_), width(width_), height(height_) {}
  int32_t x, y, width, height;
  GLuint textureId = 0;
};

class QTV_GL_TileList : public QTV_List<TQTV_SubDiv_Rect_To_Power_Of_2_Node*> {
 public:
  // Appends tiles covering (x, y, w, h) without overlap inside it, depth first
  // from the lower left corner: each tile is the largest power of two not above
  // the side (and not above maxW / maxH when those are positive), at least 32;
  // then the strip to its right, the strip above it, and the corner region.
  void SubdivideRectToPowerOfTwo(int32_t x, int32_t y, int32_t w, int32_t h, int32_t maxW, int32_t maxH);
};

struct QTV_GL_ImageCache {
  bool valid = false;
  int32_t x = 0, y = 0, width = 0, height = 0;  // window coordinates, y from the canvas top
  QTV_GL_TileList* tiles;
  uint32_t contextEpoch = 0;  // the GL context epoch of the tiles' textures

  QTV_GL_ImageCache();
  ~QTV_GL_ImageCache();
  QTV_GL_ImageCache(const QTV_GL_ImageCache&) = delete;
  QTV_GL_ImageCache& operator=(const QTV_GL_ImageCache&) = delete;

  // Deletes every tile texture and tile.
  void Release();
  // The picture is out of date; tiles and textures stay for reuse.
  void Invalidate() { valid = false; }
  // Copies the viewport's framebuffer rectangle into the tiles (tiling again
  // when the size changed) and makes the picture valid.
  void CaptureFramebuffer(int32_t x, int32_t y, int32_t width, int32_t height);
  // Draws the kept picture into the viewport; nothing when it is not valid.
  void Draw();
};

// The drawing canvas's client height, which turns window rows (from the top)
// into GL rows (from the bottom). The interface installs it; while none is
// installed the top of the current GL viewport stands for it.
using QTV_CanvasHeightQuery = int (*)();
void QTV_GL_SetCanvasHeightQuery(QTV_CanvasHeightQuery query);
