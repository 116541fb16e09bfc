// Named interface textures; see QTV_GL_Textures.h.
#include "graphics/QTV_GL_Textures.h"

#include "graphics/QTV_GL_Draw.h"
#include "base/QTV_Lists.h"
#include "base/QTV_Memory.h"
#include "base/QTV_String.h"
#include "base/QTV_Trace.h"
#include "base/String_Functions.h"

namespace {
// Keeps named textures in one global list and uploads each to GL only when it is first drawn with.
// QTV_GL_InitTextures must run before textures can be created; creation stores just the pixels,
// and Set makes the GL name. The pixels stay in memory after the upload, so Set can rebuild a
// texture once a new context epoch has made its old name meaningless. TintDarkPixels, FillColour
// and ConvertToRGB work on that copy.
QTV_List<QTV_GL_Texture*>* g_textures = nullptr;

// Loads the pixels into the bound texture, repeated, modulating, with
// `filter` both ways.
void LoadBoundTexture(const unsigned char* pixels, int32_t width, int32_t height, GLint filter, GLenum format,
                      int bytesPerPixel) {
  glEnable(GL_TEXTURE_2D);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  // Only level 0 is loaded, so the filter must not be a mipmap one; GL's default minifying filter
  // is, and would leave the texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  // Rows are tight: 3 RGB pixels take 9 bytes, which GL's default alignment of 4 would read as 12.
  QTV_GL_SetUnpackAlignmentForRows(width, bytesPerPixel, pixels);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
}

}  // namespace

// Takes ownership of pixelData, which the destructor releases with QTV_Free.
QTV_GL_Texture::QTV_GL_Texture(unsigned char* pixelData, int32_t w, int32_t h, bool alpha)
    : width(w), height(h), pixels(pixelData), hasAlpha(alpha) {}

QTV_GL_Texture::~QTV_GL_Texture() {
  // A name from an earlier epoch may now belong to another object, so it is forgotten rather than
  // deleted.
  if (QTV_GL_IsCurrentEpoch(contextEpoch)) QTV_GL_DeleteTextureDeferred(textureId);
  textureId = 0;
  QTV_Free(pixels);
  pixels = nullptr;
}

void QTV_GL_Texture::SetName(const char* format) {
  if (!format) return;
  std::string name = QTV_String::Format(format).c_str();
  // The stored name differs from the given one when it holds these characters: a:b becomes a_b,
  // and FindTexture compares with the stored form.
  for (char& c : name)
    if (c == ':' || c == '\\' || c == '/' || c == '%') c = '_';
  name_ = std::move(name);
}

// Binds the texture for drawing, uploading it first if it has no name in this context. Texturing,
// and blending where requested, stay enabled for the caller.
void QTV_GL_Texture::Set() {
  QTV_TRACE("QTV_GL_Texture::Set", 2);
  glEnable(GL_TEXTURE_2D);
  if (hasAlpha && blendWhenAlpha) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (textureId != 0 && !QTV_GL_IsCurrentEpoch(contextEpoch)) textureId = 0;  // its context is gone
  if (textureId != 0) {
    glBindTexture(GL_TEXTURE_2D, textureId);
    return;
  }
  glGenTextures(1, &textureId);
  // Recorded together with the name, so that later calls can tell whether the name is still valid.
  contextEpoch = QTV_GL_ContextEpoch();
  glBindTexture(GL_TEXTURE_2D, textureId);
  if (!hasAlpha) {
    QTV_GL_SetActualTexture(pixels, width, height, filter);
    return;
  }
  LoadBoundTexture(pixels, width, height, filter, GL_RGBA, 4);
}

namespace {

// 0 for channels up to 50, 255 from 100, linear between (truncated).
inline int DarkLevel(int channel) {
  // 75 gives 25 * 255 / 50 = 127, while 40 gives -51 and is clamped to 0.
  const int level = (channel - 50) * 255 / 50;
  return level < 0 ? 0 : (level > 255 ? 255 : level);
}

}  // namespace

void QTV_GL_Texture::TintDarkPixels(uint8_t red, uint8_t green, uint8_t blue) {
  if (!pixels || width <= 0 || height <= 0) return;
  const int target[3] = {red, green, blue};
  const int step = GetChannelCount();
  // Widened before multiplying, so large images do not overflow 32 bits.
  const int64_t count = static_cast<int64_t>(width) * height;
  unsigned char* p = pixels;
  for (int64_t i = 0; i < count; ++i, p += step) {
    // The weight is 255 for black, which becomes the target colour, and 0 once all channels reach
    // 100. A grey of 75 gets (765 - 381) / 3 = 128, so a target of 200 yields 75 + 125 * 128 / 255
    // = 137. It is computed before the loop below overwrites the channels it reads.
    const int weight = (765 - DarkLevel(p[0]) - DarkLevel(p[1]) - DarkLevel(p[2])) / 3;
    for (int k = 0; k < 3; ++k) p[k] = static_cast<unsigned char>(p[k] + (target[k] - p[k]) * weight / 255);
  }
}

void QTV_GL_Texture::FillColour(uint8_t red, uint8_t green, uint8_t blue) {
  if (!pixels || width <= 0 || height <= 0) return;
  const int step = GetChannelCount();
  const int64_t count = static_cast<int64_t>(width) * height;
  unsigned char* p = pixels;
  for (int64_t i = 0; i < count; ++i, p += step) {
    // Only three bytes are written, so an alpha byte keeps its value and the shape stays.
    p[0] = red;
    p[1] = green;
    p[2] = blue;
  }
}

bool QTV_GL_Texture::ConvertToRGB() {
  QTV_TRACE("QTV_GL_Texture::ConvertToRGB", 1);
  if (!hasAlpha) return true;
  const uint64_t count = width > 0 && height > 0 ? static_cast<uint64_t>(width) * static_cast<uint64_t>(height) : 0;
  unsigned char* rgb = nullptr;
  if (count > 0) {
    // The new buffer is obtained before anything is released, so a failed allocation changes
    // nothing.
    rgb = static_cast<unsigned char*>(QTV_Malloc(count * 3));
    if (!rgb) return false;  // keep the RGBA texture as it is
    if (pixels) {
      for (uint64_t i = 0; i < count; ++i) {
        rgb[i * 3 + 0] = pixels[i * 4 + 0];
        rgb[i * 3 + 1] = pixels[i * 4 + 1];
        rgb[i * 3 + 2] = pixels[i * 4 + 2];
      }
    }
  }
  QTV_GL_DeleteTextureDeferred(textureId);
  // Without a name, the next Set uploads the pixels again, now as RGB.
  textureId = 0;
  QTV_Free(pixels);
  pixels = rgb;
  hasAlpha = false;
  blendWhenAlpha = false;
  return true;
}

// Works on whichever texture is bound and expects tight rows of 3 bytes per pixel.
void QTV_GL_SetActualTexture(const unsigned char* pixels, int32_t width, int32_t height, GLint filter) {
  QTV_TRACE("QTV_GL_SetActualTexture", 2);
  LoadBoundTexture(pixels, width, height, filter, GL_RGB, 3);
}

// ---------------------------------------------------------------------------
// The global list

void QTV_GL_InitTextures() {
  QTV_TRACE("QTV_GL_InitTextures", 1);
  if (!g_textures) g_textures = new QTV_List<QTV_GL_Texture*>;
}

// On success the list owns the texture and the texture owns the pixels; on null the pixels remain
// the caller's. Duplicate names are not refused.
QTV_GL_Texture* QTV_GL_CreateTexture(const char* name, unsigned char* pixels, int32_t width, int32_t height,
                                     bool hasAlpha) {
  QTV_TRACE("QTV_GL_CreateTexture", 1);
  if (!g_textures) return nullptr;
  QTV_GL_Texture* texture = new QTV_GL_Texture(pixels, width, height, hasAlpha);
  if (!texture) return nullptr;
  texture->SetName(name);
  g_textures->push_back(texture);
  return texture;
}

// Ignores case, skips unnamed textures and returns the first match, which still belongs to the
// list.
QTV_GL_Texture* QTV_GL_FindTexture(const char* name) {
  QTV_TRACE("QTV_GL_FindTexture", 1);
  if (!g_textures || !name) return nullptr;
  auto queue = g_textures->GetParsingQueue<QTV_GL_Texture>();
  while (!queue.empty()) {
    QTV_GL_Texture* texture = queue;
    if (!texture->GetName().empty() && StrCmpNoCase(texture->GetName().c_str(), name) == 0) return texture;
    queue.pop_front();
  }
  return nullptr;
}

void QTV_GL_DeleteAllTextures() {
  QTV_TRACE("QTV_GL_DeleteAllTextures", 1);
  if (!g_textures) return;
  auto queue = g_textures->GetParsingQueue<QTV_GL_Texture>();
  while (!queue.empty()) {
    QTV_GL_Texture* texture = queue;
    QTV_GL_DeleteTextureDeferred(texture->textureId);
    // A zero name is ignored by the destructor's own deletion, so the GL name is not deleted
    // twice.
    texture->textureId = 0;
    delete texture;
    queue.pop_front();
  }
  delete g_textures;
  // Creation returns null again until QTV_GL_InitTextures makes a new list; texture pointers
  // obtained earlier are now dangling.
  g_textures = nullptr;
}

int QTV_GL_TextureCount() { return g_textures ? static_cast<int>(g_textures->size()) : 0; }
