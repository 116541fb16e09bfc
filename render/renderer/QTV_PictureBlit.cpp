// The framebuffer calls are those of OpenGL 3.0 (and of the framebuffer
// object extension), declared by the GL headers on request.
#define GL_GLEXT_PROTOTYPES 1
#include "renderer/QTV_PictureBlit.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The major number of the context's OpenGL version (its version string
// starts with it); 0 without a context.
int MajorVersion() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0;
  for (const char* c = version; c && *c >= '0' && *c <= '9'; ++c) major = major * 10 + (*c - '0');
  return major;
}

bool HasExtension(const char* name) {
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return extensions && std::strstr(extensions, name) != nullptr;
}

}  // namespace

bool QTV_CanBlitPictures() {
  const int major = MajorVersion();
  if (major <= 0 || (major < 3 && !HasExtension("GL_ARB_framebuffer_object"))) return false;
  // A blit into a multisampled buffer copies nothing where a quad fills
  // every sample.
  GLint red = 0, green = 0, blue = 0, sampleBuffers = 0;
  glGetIntegerv(GL_RED_BITS, &red);
  glGetIntegerv(GL_GREEN_BITS, &green);
  glGetIntegerv(GL_BLUE_BITS, &blue);
  glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
  return red == 8 && green == 8 && blue == 8 && sampleBuffers == 0;
}

bool QTV_BlitWritesAsQuad() {
  GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  if (!mask[0] || !mask[1] || !mask[2] || !mask[3]) return false;
  // sRGB writes exist from OpenGL 3.0 on or with their extension; before,
  // the capability is not one to ask about.
  const bool srgb = MajorVersion() >= 3 || HasExtension("framebuffer_sRGB");
  return !srgb || glIsEnabled(GL_FRAMEBUFFER_SRGB) != GL_TRUE;
}

bool QTV_BlitPictureRects(uint32_t texture, int32_t w, int32_t h, int32_t canvasX, int32_t canvasY,
                          const QTV_PictureBlitRect* rects, int32_t count) {
  if (!texture || w <= 0 || h <= 0) return false;
  GLint previous = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    // The texture's rows run top-down: the rectangle's rows [y0, y1) of the
    // picture are its rows [h - y1, h - y0), read in the other direction.
    for (int32_t i = 0; i < count; ++i) {
      const QTV_PictureBlitRect& r = rects[i];
      if (r.x0 >= r.x1 || r.y0 >= r.y1) continue;
      glBlitFramebuffer(r.x0, h - r.y0, r.x1, h - r.y1, canvasX + r.x0, canvasY + r.y0, canvasX + r.x1,
                        canvasY + r.y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(1, &framebuffer);
  return complete;
}

namespace {

// Red and blue change places in a pixel's word (bytes 0 and 2).
inline uint32_t SwapRedBlue(uint32_t p) {
  return (p & 0xFF00FF00u) | ((p & 0x000000FFu) << 16) | ((p >> 16) & 0x000000FFu);
}

// One row of `count` pixels; four at a time in a vector where there is one,
// the same masks and shifts on each of its words.
void PackRow(const uint8_t* from, uint8_t* to, int32_t count) {
  int32_t x = 0;
#if defined(__SSE2__)
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u)), low = _mm_set1_epi32(0xFF);
  for (; x + 4 <= count; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + static_cast<size_t>(x) * 4));
    const __m128i q = _mm_or_si128(_mm_and_si128(p, keep),
                                   _mm_or_si128(_mm_slli_epi32(_mm_and_si128(p, low), 16),
                                                _mm_and_si128(_mm_srli_epi32(p, 16), low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + static_cast<size_t>(x) * 4), q);
  }
#endif
  for (; x < count; ++x) {
    uint32_t p;
    std::memcpy(&p, from + static_cast<size_t>(x) * 4, 4);
    p = SwapRedBlue(p);
    std::memcpy(to + static_cast<size_t>(x) * 4, &p, 4);
  }
}

}  // namespace

void QTV_PackPictureRows(const uint8_t* rgba, uint8_t* bgra, int32_t w, int32_t h, int32_t first, int32_t end,
                         int32_t x0, int32_t x1) {
  static_assert(std::endian::native == std::endian::little, "a pixel's red is the word's low byte");
  for (int32_t y = first; y < end; ++y)
    PackRow(rgba + (static_cast<size_t>(y) * w + x0) * 4, bgra + (static_cast<size_t>(h - 1 - y) * w + x0) * 4,
            x1 - x0);
}
