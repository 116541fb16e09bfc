// Named interface images (icons, cursors, placeholders) kept for the whole run
// in one global list. Widgets read their pixels directly; GL drawing makes one
// current with Set, which uploads it at its own size on first use.
//
// Interface thread only (the GL context's thread); the list has no lock.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <string>

#include "base/QTV_Lifetime.h"

class QTV_GL_Texture : public QTV_RootClass {
 public:
  // Takes over `pixels` (QTV_Malloc, rows bottom-up, 4 bytes RGBA or 3 bytes RGB).
  QTV_GL_Texture(unsigned char* pixels, int32_t width, int32_t height, bool hasAlpha);
  // Deletes the GL texture (deferred off the interface thread) and frees the pixels.
  ~QTV_GL_Texture() override;
  QTV_GL_Texture(const QTV_GL_Texture&) = delete;
  QTV_GL_Texture& operator=(const QTV_GL_Texture&) = delete;

  // Enables 2-D texturing and binds the texture, uploading it when it has no
  // GL name yet; an RGBA texture that blends also switches on alpha blending.
  void Set();
  // RGBA becomes RGB (alpha dropped, blending off, uploaded again on the next
  // Set). False, texture unchanged, when the new buffer cannot be allocated;
  // true (nothing to do) for an RGB texture.
  bool ConvertToRGB();
  int GetChannelCount() const { return hasAlpha ? 4 : 3; }

  // Recolours the dark pixels towards the colour: each pixel moves by the
  // weight (765 - f(r) - f(g) - f(b)) / 3, f(c) = (c - 50) * 255 / 50 clamped
  // to 0..255, so pixels whose channels are all 50 or darker take the colour
  // and those all 100 or brighter stay. Alpha is kept; no upload.
  void TintDarkPixels(uint8_t red, uint8_t green, uint8_t blue);
  // Red, green and blue of every pixel := the colour; alpha is kept; no upload.
  void FillColour(uint8_t red, uint8_t green, uint8_t blue);

  // The name, formatted from `format` (no arguments) with ':', '\', '/' and '%' made '_'.
  void SetName(const char* format);
  const std::string& GetName() const { return name_; }

  int32_t width;
  int32_t height;
  GLuint textureId = 0;
  uint32_t contextEpoch = 0;  // the GL context epoch textureId belongs to
  unsigned char* pixels;
  bool hasAlpha;
  bool blendWhenAlpha = true;
  GLint filter = GL_NEAREST;

 private:
  std::string name_;
};

// Creates the empty global list (once, at start-up).
void QTV_GL_InitTextures();
// Registers a texture under `name` and answers it. Without the global list (or
// when no memory is had) nothing is created, null is answered and the caller
// keeps `pixels`; otherwise the texture owns them.
QTV_GL_Texture* QTV_GL_CreateTexture(const char* name, unsigned char* pixels, int32_t width, int32_t height,
                                     bool hasAlpha);
// The first texture with a non-empty name equal to `name` regardless of case; null if none.
QTV_GL_Texture* QTV_GL_FindTexture(const char* name);
// Loads an image file as bottom-up RGBA and registers it under `name`; false
// (after the loader's error box) when the file cannot be read.
bool QTV_GL_LoadTexture(const char* name, const char* path);
// Uploads RGB pixels (tight rows) to the texture bound now, with `filter` for
// magnification and minification and wrapping on.
void QTV_GL_SetActualTexture(const unsigned char* pixels, int32_t width, int32_t height, GLint filter);
// Deletes every texture and the list (engine exit); later lookups answer null.
void QTV_GL_DeleteAllTextures();
// The number of registered textures (0 without the list).
int QTV_GL_TextureCount();
