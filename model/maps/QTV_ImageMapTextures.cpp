// The image map's GL textures: the main viewport texture (nearest samples,
// transparency over a checkerboard) and the overlay texture of brush previews.
// Interface thread only: the thread that owns the GL context.
#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "base/QTV_Math.h"
#include "base/QTV_Memory.h"
#include "engine/QTV_Engine.h"
#include "graphics/QTV_GL_Draw.h"
#include "graphics/QTV_ImageLoader.h"
#include "maps/QTV_ImageMap.h"

#ifndef GL_CLAMP_TO_EDGE
// Turns the map's bytes into two GL textures. UpdateGLTexture() refreshes the main one when
// changed_ is set or its context has ended, and changed_ is cleared only after the upload. For the
// overlay, StartOverlay() picks the size and drops the old pixels, a Create method builds the new
// buffer, and UploadOverlay() keeps that buffer and replaces the texture. Each texture name is
// stored with a context epoch, because a name means something only in the context that made it.
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace {

// The texture parameters of every image-map upload, for the bound texture.
void SetTextureParameters() {
  // Modulate multiplies the texel by the current colour, so white texels take on the drawing
  // colour. The mode belongs to the texture unit, not to the bound texture, and stays in force
  // afterwards.
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // GL's default minifying filter expects mipmaps. None are uploaded here, so without this line
  // the texture would be incomplete and not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// The engine's two checker colours; without an engine a light grey pair.
void CheckerColours(uint8_t first[3], uint8_t second[3]) {
  if (const QTV_Engine* engine = QTV_Engine::GetInstance()) {
    engine->GetCheckerColorsRGB8(first, second);
    return;
  }
  for (int c = 0; c < 3; ++c) {
    first[c] = 255;
    second[c] = 204;
  }
}

}  // namespace

// Gives 0 for an empty side and at most 1024 otherwise; a rounding result of 0 or less also
// becomes 1024.
int32_t QTV_ImageMap::TextureSideFor(int32_t side) {
  if (side <= 0) return 0;
  const int32_t rounded = side < 256 ? NextPowerOfTwo(side) : NearestPowerOfTwo(side);
  return rounded <= 0 ? 1024 : std::min(rounded, 1024);
}

bool QTV_ImageMap::IsTextureFromEndedContext() const {
  return textureName_ != 0 && !QTV_GL_IsCurrentEpoch(textureEpoch_);
}

// Gives 0, GL's name for no texture, once the context has ended, so a stale name is not handed
// out.
uint32_t QTV_ImageMap::GetOverlayTextureName() const {
  return QTV_GL_IsCurrentEpoch(overlayTextureEpoch_) ? overlayTextureName_ : 0;
}

// Without pixels changed_ stays set, so the upload happens at a later call.
void QTV_ImageMap::UpdateGLTexture() {
  if (!changed_ && !IsTextureFromEndedContext()) return;
  const uint8_t* pixels = GetPixels();
  if (!pixels) return;
  UploadMainTexture(pixels, bytesPerPixel_);
}

void QTV_ImageMap::UploadMainTexture(const uint8_t* pixels, int32_t bytesPerPixel) {
  if (!pixels || width_ <= 0 || height_ <= 0) return;
  const int32_t tw = TextureSideFor(width_), th = TextureSideFor(height_);
  const size_t rowBytes = static_cast<size_t>(tw) * 3;
  auto* buffer = static_cast<uint8_t*>(QTV_Malloc(rowBytes * static_cast<size_t>(th)));
  if (!buffer) return;  // tried again at the next draw: changed stays set
  // Set only once the buffer exists, so a failed allocation leaves the size that belongs to the
  // previous texture.
  textureWidth_ = tw;
  textureHeight_ = th;
  std::memset(buffer, 255, rowBytes * static_cast<size_t>(th));

  // Nearest lower source pixel of every texel.
  std::vector<int32_t> columns(static_cast<size_t>(tw));
  for (int32_t j = 0; j < tw; ++j) columns[static_cast<size_t>(j)] = static_cast<int32_t>(static_cast<int64_t>(j) * width_ / tw);
  const size_t srcStride = static_cast<size_t>(width_) * static_cast<size_t>(bytesPerPixel);
  if (bytesPerPixel == 3) {
    for (int32_t i = 0; i < th; ++i) {
      const uint8_t* row = pixels + static_cast<size_t>(static_cast<int64_t>(i) * height_ / th) * srcStride;
      uint8_t* out = buffer + static_cast<size_t>(i) * rowBytes;
      for (int32_t j = 0; j < tw; ++j, out += 3) {
        const uint8_t* in = row + static_cast<size_t>(columns[static_cast<size_t>(j)]) * 3;
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
    }
  } else if (bytesPerPixel == 4) {
    uint8_t checker[2][3];
    CheckerColours(checker[0], checker[1]);
    for (int32_t i = 0; i < th; ++i) {
      const int32_t y = static_cast<int32_t>(static_cast<int64_t>(i) * height_ / th);
      const uint8_t* row = pixels + static_cast<size_t>(y) * srcStride;
      uint8_t* out = buffer + static_cast<size_t>(i) * rowBytes;
      for (int32_t j = 0; j < tw; ++j, out += 3) {
        // The checker follows source pixels, not texels, in squares of 4 x 4 map pixels. At (0, 0)
        // the sum is even and gives the second colour, at (4, 0) it is 1 and gives the first.
        const int32_t x = columns[static_cast<size_t>(j)];
        const uint8_t* in = row + static_cast<size_t>(x) * 4;
        // The first colour where x / 4 + y / 4 is odd.
        const uint8_t* k = checker[((x / 4 + y / 4) & 1) ? 0 : 1];
        const int a = in[3];
        // Blends toward the checker: k 204, in 0 and alpha 128 give 204 - 102 = 102. The texture
        // itself carries no alpha.
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(k[c] + (in[c] - k[c]) * a / 255);
      }
    }
  }
  // Other depths upload white.

  if (IsTextureFromEndedContext()) textureName_ = 0;
  // A name from an ended context is forgotten without a delete, since the same number may belong
  // to another texture in the new context. Otherwise the name is kept across uploads.
  if (textureName_ == 0) {
    GLuint name = 0;
    glGenTextures(1, &name);
    textureName_ = name;
    textureEpoch_ = QTV_GL_ContextEpoch();
  }
  glBindTexture(GL_TEXTURE_2D, textureName_);
  SetTextureParameters();
  // Rows are packed without padding. Under GL's default alignment of 4, a texture 2 wide would
  // have its 6-byte rows read as 8.
  QTV_GL_SetUnpackAlignmentForRows(tw, 3, buffer);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, tw, th, 0, GL_RGB, GL_UNSIGNED_BYTE, buffer);
  // glTexImage2D has copied the texels when it returns, so the buffer can go.
  QTV_Free(buffer);
  changed_ = false;
}

// Writes width and height even when it returns null. The old overlay pixels are freed only after
// the checks pass, and the pointer is cleared so that a caller failing later leaves no dangling
// one.
const uint8_t* QTV_ImageMap::StartOverlay(int32_t maxWidth, int32_t maxHeight, int32_t& width, int32_t& height) {
  const uint8_t* pixels = GetPixels();
  width = std::min(NextPowerOfTwo(width_), maxWidth);
  height = std::min(NextPowerOfTwo(height_), maxHeight);
  if (!pixels || width <= 0 || height <= 0) return nullptr;
  QTV_Free(overlayPixels_);
  overlayPixels_ = nullptr;
  return pixels;
}

// The depth is checked before StartOverlay(), so an unsupported map keeps its old overlay. Grey is
// widened to RGB; only depth 4 uploads alpha.
void QTV_ImageMap::CreateOverlayTexture(int32_t maxWidth, int32_t maxHeight) {
  const int32_t depth = bytesPerPixel_;
  if (depth != 1 && depth != 3 && depth != 4) return;
  int32_t ow = 0, oh = 0;
  const uint8_t* pixels = StartOverlay(maxWidth, maxHeight, ow, oh);
  if (!pixels) return;
  const size_t count = static_cast<size_t>(ow) * static_cast<size_t>(oh);
  auto* resized = static_cast<uint8_t*>(QTV_Malloc(count * static_cast<size_t>(depth)));
  if (!resized) return;
  ResizeImage(resized, ow, oh, pixels, width_, height_, depth);
  if (depth == 1) {
    auto* rgb = static_cast<uint8_t*>(QTV_Malloc(count * 3));
    if (rgb)
      for (size_t i = 0; i < count; ++i) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = resized[i];
    QTV_Free(resized);
    resized = rgb;
    if (!resized) return;
  }
  UploadOverlay(resized, ow, oh, depth == 4);
}

// Grey becomes the alpha of white texels: 0 is invisible, 255 shows the full drawing colour.
void QTV_ImageMap::CreateAlphaOverlayTexture(int32_t maxWidth, int32_t maxHeight) {
  if (bytesPerPixel_ != 1) return;
  int32_t ow = 0, oh = 0;
  const uint8_t* pixels = StartOverlay(maxWidth, maxHeight, ow, oh);
  if (!pixels) return;
  const size_t count = static_cast<size_t>(ow) * static_cast<size_t>(oh);
  auto* grey = static_cast<uint8_t*>(QTV_Malloc(count));
  auto* rgba = static_cast<uint8_t*>(QTV_Malloc(count * 4));
  if (!grey || !rgba) {
    QTV_Free(grey);
    QTV_Free(rgba);
    return;
  }
  ResizeImage(grey, ow, oh, pixels, width_, height_, 1);
  for (size_t i = 0; i < count; ++i) {
    rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
    rgba[i * 4 + 3] = grey[i];
  }
  QTV_Free(grey);
  UploadOverlay(rgba, ow, oh, true);
}

// Takes over pixels and keeps them in overlayPixels_ after the upload, until StartOverlay() frees
// them for the next one.
void QTV_ImageMap::UploadOverlay(uint8_t* pixels, int32_t width, int32_t height, bool withAlpha) {
  overlayPixels_ = pixels;
  overlayWidth_ = width;
  overlayHeight_ = height;
  // A rebuilt overlay replaces the previous texture rather than leaking its name.
  DeleteOverlayTexture();
  GLuint name = 0;
  glGenTextures(1, &name);
  overlayTextureName_ = name;
  overlayTextureEpoch_ = QTV_GL_ContextEpoch();
  glBindTexture(GL_TEXTURE_2D, name);
  SetTextureParameters();
  const GLenum format = withAlpha ? GL_RGBA : GL_RGB;
  QTV_GL_SetUnpackAlignmentForRows(overlayWidth_, withAlpha ? 4 : 3, overlayPixels_);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), overlayWidth_, overlayHeight_, 0, format,
               GL_UNSIGNED_BYTE, overlayPixels_);
  // Unbinds the overlay, whereas UploadMainTexture() leaves its texture bound.
  glBindTexture(GL_TEXTURE_2D, 0);
}

void QTV_ImageMap::DeleteOverlayTexture() {
  // Only a name of the current context is deleted; in another one that number could be a different
  // texture.
  if (QTV_GL_IsCurrentEpoch(overlayTextureEpoch_)) QTV_GL_DeleteTextureDeferred(overlayTextureName_);
  overlayTextureName_ = 0;
}
