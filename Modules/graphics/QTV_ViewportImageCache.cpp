// The viewport image cache; see QTV_ViewportImageCache.h.
#include "graphics/QTV_ViewportImageCache.h"

#include <algorithm>

#include "graphics/QTV_GL_Draw.h"
#include "base/QTV_Math.h"
#include "base/QTV_Trace.h"

namespace {

// Copies a viewport's framebuffer rectangle into a list of power-of-two textures and later draws
// them back as quads. CaptureFramebuffer tiles the rectangle when needed, fills the textures and
// sets the valid flag; Draw does nothing without that flag. Both turn window rows, counted from
// the canvas top, into GL rows through CanvasHeight and set up the same one-unit-per-pixel view.
// The context epoch stored at capture decides whether the texture names still mean anything.
QTV_CanvasHeightQuery g_canvasHeight = nullptr;

int CanvasHeight() {
  if (g_canvasHeight) return g_canvasHeight();
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  return viewport[1] + viewport[3];
}

// One unit is one pixel of the viewport rectangle.
void SetUpViewport(int32_t x, int32_t y, int32_t width, int32_t height, int canvasHeight) {
  glViewport(x, canvasHeight - y - height, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
}

// The floor of 32 is applied last, so it wins over both limits: a side of 300 gives 256, while a
// side of 12 gives 32 and the tile sticks out of the picture.
int32_t TileSide(int32_t side, int32_t maxSide) {
  int32_t tile = LargestPowerOfTwoAtMost(side);
  if (maxSide > 0) tile = std::min(LargestPowerOfTwoAtMost(maxSide), tile);
  return std::max<int32_t>(tile, 32);
}

}  // namespace

void QTV_GL_SetCanvasHeightQuery(QTV_CanvasHeightQuery query) { g_canvasHeight = query; }

void QTV_GL_TileList::SubdivideRectToPowerOfTwo(int32_t x, int32_t y, int32_t w, int32_t h, int32_t maxW,
                                                int32_t maxH) {
  // Each round takes the lower left tile, recurses into the strips to its
  // right and above it, then goes on with the corner region.
  for (;;) {
    const int32_t tileW = TileSide(w, maxW);
    const int32_t tileH = TileSide(h, maxH);
    auto* tile = new TQTV_SubDiv_Rect_To_Power_Of_2_Node(x, y, tileW, tileH);
    if (!tile) return;  // no memory: the picture stays partly uncovered
    push_back(tile);
    // For 300 x 200 with a large limit the first tile is 256 x 128. The right strip is then 44 x
    // 128 at (256, 0), the upper strip 256 x 72 at (0, 128), and the loop goes on with the 44 x 72
    // corner at (256, 128).
    const int32_t restW = w - tileW, restH = h - tileH;
    if (restW > 0) SubdivideRectToPowerOfTwo(x + tileW, y, restW, tileH, maxW, maxH);
    if (restH > 0) SubdivideRectToPowerOfTwo(x, y + tileH, tileW, restH, maxW, maxH);
    if (restW <= 0 || restH <= 0) return;
    x += tileW;
    y += tileH;
    w = restW;
    h = restH;
  }
}

QTV_GL_ImageCache::QTV_GL_ImageCache() : tiles(new QTV_GL_TileList) {}

QTV_GL_ImageCache::~QTV_GL_ImageCache() {
  // Release walks the list to free the tiles, so it has to run before the list itself goes.
  Release();
  delete tiles;
}

// Leaves `valid` as it is: the callers that go on using the cache set or clear it themselves.
void QTV_GL_ImageCache::Release() {
  QTV_TRACE("QTV_GL_ImageCache::Release", 1);
  // Textures of a context that is gone are forgotten, not deleted.
  const bool current = QTV_GL_IsCurrentEpoch(contextEpoch);
  for (TQTV_SubDiv_Rect_To_Power_Of_2_Node* tile : *tiles) {
    if (current) QTV_GL_DeleteTextureDeferred(tile->textureId);
    tile->textureId = 0;
  }
  for (TQTV_SubDiv_Rect_To_Power_Of_2_Node* tile : *tiles) delete tile;
  tiles->clear();
}

void QTV_GL_ImageCache::CaptureFramebuffer(int32_t newX, int32_t newY, int32_t newWidth, int32_t newHeight) {
  QTV_TRACE("QTV_GL_ImageCache::CaptureFramebuffer", 1);
  bool tileAgain = tiles->empty();
  // A move alone keeps the tiles, because their origins are relative to the picture. Release must
  // come before the new epoch is stored, since it compares the old one to decide about deleting
  // textures.
  if (newWidth != width || newHeight != height || !QTV_GL_IsCurrentEpoch(contextEpoch)) {
    Release();
    tileAgain = true;
  }
  contextEpoch = QTV_GL_ContextEpoch();
  x = newX;
  y = newY;
  width = newWidth;
  height = newHeight;

  // Asked before SetUpViewport, because without an installed query the height comes from the GL
  // viewport which that call replaces.
  const int canvasHeight = CanvasHeight();
  // With a canvas 800 high, y = 100 and height = 300, the picture's lowest row is GL row 400.
  const int32_t bottomRow = canvasHeight - y - height;
  SetUpViewport(x, y, width, height, canvasHeight);

  if (tileAgain) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    tiles->SubdivideRectToPowerOfTwo(0, 0, width, height, maxSize, maxSize);
  }

  glEnable(GL_TEXTURE_2D);
  for (TQTV_SubDiv_Rect_To_Power_Of_2_Node* tile : *tiles) {
    const GLint sourceX = tile->x + x, sourceY = tile->y + bottomRow;
    if (tile->textureId != 0) {
      glBindTexture(GL_TEXTURE_2D, tile->textureId);
      // The texture already has this tile's size, so its storage is overwritten in place.
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sourceX, sourceY, tile->width, tile->height);
      continue;
    }
    glGenTextures(1, &tile->textureId);
    glBindTexture(GL_TEXTURE_2D, tile->textureId);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, sourceX, sourceY, tile->width, tile->height, 0);
  }
  glDisable(GL_TEXTURE_2D);
  valid = true;
}

void QTV_GL_ImageCache::Draw() {
  if (valid && !QTV_GL_IsCurrentEpoch(contextEpoch)) Release(), valid = false;
  if (!valid) return;
  QTV_TRACE("QTV_GL_ImageCache::Draw", 1);
  // White leaves the modulated texels unchanged. With colour material enabled around it, the call
  // also sets the front diffuse material to white, which stays after the disable.
  glColorMaterial(GL_FRONT, GL_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glColor3f(1.0f, 1.0f, 1.0f);
  glDisable(GL_COLOR_MATERIAL);

  const int canvasHeight = CanvasHeight();
  SetUpViewport(x, y, width, height, canvasHeight);
  SetUpViewport(x, y, width, height, canvasHeight);
  glEnable(GL_TEXTURE_2D);
  for (TQTV_SubDiv_Rect_To_Power_Of_2_Node* tile : *tiles) {
    glBindTexture(GL_TEXTURE_2D, tile->textureId);
    const float x0 = static_cast<float>(tile->x), y0 = static_cast<float>(tile->y);
    float x1 = x0 + static_cast<float>(tile->width), y1 = y0 + static_cast<float>(tile->height);
    float s = 1.0f, t = 1.0f;
    // Only the part of a tile inside the viewport is drawn.
    if (width - tile->x < tile->width) {
      // A 32-wide tile at x = 288 in a picture 300 wide shows 12 columns: x1 becomes 300 and s =
      // 12 / 32 = 0.375, so texels keep their one-to-one scale.
      x1 = static_cast<float>(width);
      s = static_cast<float>(width - tile->x) / static_cast<float>(tile->width);
    }
    if (height - tile->y < tile->height) {
      y1 = static_cast<float>(height);
      t = static_cast<float>(height - tile->y) / static_cast<float>(tile->height);
    }
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(x0, y0);
    glTexCoord2f(s, 0.0f);
    glVertex2f(x1, y0);
    glTexCoord2f(s, t);
    glVertex2f(x1, y1);
    glTexCoord2f(0.0f, t);
    glVertex2f(x0, y1);
    glEnd();
  }
  glDisable(GL_TEXTURE_2D);
}
