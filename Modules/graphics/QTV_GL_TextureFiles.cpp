// Interface textures loaded from image files; see QTV_GL_Textures.h.
#include "graphics/QTV_GL_Textures.h"

#include "graphics/QTV_ImageLoader.h"
#include "base/QTV_Memory.h"
#include "base/QTV_Trace.h"

// Loads an image file into a named texture; the texture takes over the pixel buffer, which is
// freed here if none is created, as before QTV_GL_InitTextures.
bool QTV_GL_LoadTexture(const char* name, const char* path) {
  QTV_TRACE("QTV_GL_LoadTexture", 1);
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  if (!QTV_LoadImageFile(path, &pixels, &width, &height, nullptr, false)) return false;
  if (QTV_GL_CreateTexture(name, pixels, width, height, true)) return true;
  QTV_Free(pixels);
  return false;
}

