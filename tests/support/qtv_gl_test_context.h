// A headless OpenGL context for tests (OSMesa, RGBA with depth and stencil).
//
// Each QTV_GLTestContext owns its own colour buffer and is made current on the
// constructing thread; the destructor releases it. OSMesa keeps rows bottom-up,
// as glReadPixels does.
//
//   QTV_GLTestContext gl(64, 32);
//   ASSERT_TRUE(gl.IsCurrent());
//   ... draw ...
//   std::vector<unsigned char> rgba = gl.ReadRGBA(0, 0, 64, 32);
#pragma once

#include <GL/osmesa.h>
#include <GL/gl.h>

#include <cstdint>
#include <vector>

class QTV_GLTestContext {
 public:
  QTV_GLTestContext(int width, int height)
      : width_(width), height_(height), buffer_(static_cast<size_t>(width) * height * 4) {
    context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
    if (context_ && OSMesaMakeCurrent(context_, buffer_.data(), GL_UNSIGNED_BYTE, width, height)) {
      current_ = glGetString(GL_VERSION) != nullptr;
      glViewport(0, 0, width, height);
    }
  }
  ~QTV_GLTestContext() {
    if (context_) {
      OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
      OSMesaDestroyContext(context_);
    }
  }
  QTV_GLTestContext(const QTV_GLTestContext&) = delete;
  QTV_GLTestContext& operator=(const QTV_GLTestContext&) = delete;

  // Releases the context from this thread, or makes it current again.
  void Release() { OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0); }
  void MakeCurrent() { OSMesaMakeCurrent(context_, buffer_.data(), GL_UNSIGNED_BYTE, width_, height_); }

  // False when OSMesa could not make the context (or the gl* calls do not reach it).
  bool IsCurrent() const { return current_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // The framebuffer rectangle as tight RGBA rows, bottom row first.
  std::vector<unsigned char> ReadRGBA(int x, int y, int width, int height) const {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // One pixel as 0xRRGGBBAA.
  uint32_t Pixel(int x, int y) const {
    std::vector<unsigned char> p = ReadRGBA(x, y, 1, 1);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  }

  static int GetInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
  }

 private:
  int width_, height_;
  std::vector<unsigned char> buffer_;
  OSMesaContext context_ = nullptr;
  bool current_ = false;
};
