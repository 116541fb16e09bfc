// OpenGL 1.x drawing utilities; see QTV_GL_Draw.h.
#include "graphics/QTV_GL_Draw.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "platform/QTV_OS.h"
#include "base/QTV_Trace.h"

namespace {

int32_t g_displayListGeneration = 0;
uint32_t g_contextEpoch = 0;  // interface thread

// Names of GL objects whose owners went away off the interface thread.
struct DeferredDeletions {
  std::mutex lock;
  std::vector<GLuint> textures;
  std::vector<GLuint> lists;
};
DeferredDeletions& Deferred() {
  static DeferredDeletions* deferred = new DeferredDeletions;  // outlives static destructors
  return *deferred;
}

}  // namespace

// ---------------------------------------------------------------------------
// Canvas state

void QTV_GL_SetDefaultState() {
  QTV_TRACE("QTV_GL_SetDefaultState", 2);
  QTV_GL_FlushDeferredDeletions();

  glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
  glHint(GL_POINT_SMOOTH_HINT, GL_FASTEST);

  // With colour material on, the current colour becomes the tracked material
  // colours: this makes them white.
  if (!glIsEnabled(GL_COLOR_MATERIAL)) glEnable(GL_COLOR_MATERIAL);
  glColor3f(1.0f, 1.0f, 1.0f);
  glDisable(GL_COLOR_MATERIAL);

  const GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);

  static const GLenum kDisabled[] = {
      GL_TEXTURE_2D,   GL_COLOR_MATERIAL,   GL_LINE_SMOOTH,          GL_POLYGON_SMOOTH, GL_LINE_STIPPLE,
      GL_CULL_FACE,    GL_POLYGON_STIPPLE,  GL_POLYGON_OFFSET_FILL,  GL_ALPHA_TEST,     GL_BLEND,
      GL_DEPTH_TEST,   GL_DITHER,           GL_FOG,                  GL_LIGHTING,       GL_LOGIC_OP,
      GL_STENCIL_TEST, GL_TEXTURE_1D,       GL_TEXTURE_2D};
  for (GLenum capability : kDisabled) glDisable(capability);

  glPixelTransferi(GL_MAP_COLOR, 0);
  glPixelTransferf(GL_RED_SCALE, 1.0f);
  glPixelTransferf(GL_GREEN_SCALE, 1.0f);
  glPixelTransferf(GL_BLUE_SCALE, 1.0f);
  glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
  glPixelTransferf(GL_RED_BIAS, 0.0f);
  glPixelTransferf(GL_GREEN_BIAS, 0.0f);
  glPixelTransferf(GL_BLUE_BIAS, 0.0f);
  glPixelTransferf(GL_ALPHA_BIAS, 0.0f);

  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  glDisable(GL_LINE_STIPPLE);
  glLineWidth(1.0f);
  glPointSize(1.0f);
}

void QTV_GL_SetRasterPos(int x, int y) {
  QTV_TRACE("QTV_GL_SetRasterPos", 2);
  glRasterPos2f(0.0f, 0.0f);
  const float epsilon = 1.1920929e-7f;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  // An empty bitmap moves the raster position without testing it against the
  // viewport, so the position stays valid outside it.
  if (std::fabs(fx) > epsilon || std::fabs(fy) > epsilon) glBitmap(0, 0, 0.0f, 0.0f, -fx, -fy, nullptr);
}

// ---------------------------------------------------------------------------
// Pixel rectangles

int QTV_GL_BytesPerPixel(GLenum format, GLenum type) {
  int components = 0;
  switch (format) {
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: case GL_COLOR_INDEX:
    case GL_STENCIL_INDEX: case GL_DEPTH_COMPONENT:
      components = 1;
      break;
    case GL_LUMINANCE_ALPHA:
      components = 2;
      break;
    case GL_RGB: case GL_BGR:
      components = 3;
      break;
    case GL_RGBA: case GL_BGRA:
      components = 4;
      break;
    default:
      return 0;
  }
  switch (type) {
    case GL_UNSIGNED_BYTE: case GL_BYTE:
      return components;
    case GL_UNSIGNED_SHORT: case GL_SHORT:
      return components * 2;
    case GL_UNSIGNED_INT: case GL_INT: case GL_FLOAT:
      return components * 4;
    // Packed types hold a whole pixel in one element.
    case GL_UNSIGNED_BYTE_3_3_2: case GL_UNSIGNED_BYTE_2_3_3_REV:
      return 1;
    case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_5_6_5_REV: case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV: case GL_UNSIGNED_SHORT_5_5_5_1: case GL_UNSIGNED_SHORT_1_5_5_5_REV:
      return 2;
    case GL_UNSIGNED_INT_8_8_8_8: case GL_UNSIGNED_INT_8_8_8_8_REV: case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
      return 4;
    default:
      return 0;
  }
}

int QTV_GL_SetUnpackAlignmentForRows(int width, int bytesPerPixel, const void* pixels) {
  // GL starts every row at a multiple of the alignment; rows without gaps need
  // an alignment that divides the row length, or GL reads past the buffer.
  int alignment = 1;
  if (bytesPerPixel > 0 && width > 0) {
    const uint64_t rowBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(bytesPerPixel);
    const uintptr_t address = reinterpret_cast<uintptr_t>(pixels);
    for (int a : {8, 4, 2}) {
      if (rowBytes % a == 0 && address % a == 0) {
        alignment = a;
        break;
      }
    }
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  return alignment;
}

void QTV_glDrawPixels(int width, int height, GLenum format, GLenum type, const void* pixels) {
  QTV_TRACE("QTV_glDrawPixels", 2);
  const bool aligned = width % 8 == 0 && reinterpret_cast<uintptr_t>(pixels) % 8 == 0;
  if (aligned && format != GL_RGB && format != GL_RGBA) {
    QTV_OS::PrintWarning("Only RGB and RGBA are supported by QTV_glDrawPixels");
    return;
  }
  if (aligned) glGetError();  // the draw's own error is cleared below
  QTV_GL_SetUnpackAlignmentForRows(width, QTV_GL_BytesPerPixel(format, type), pixels);
  glDrawPixels(width, height, format, type, pixels);
  if (aligned) glGetError();
}

// ---------------------------------------------------------------------------
// Display lists

QTV_DisplayList::QTV_DisplayList() : generation(g_displayListGeneration) {}

void QTV_DisplayList::BeginRecord() {
  QTV_TRACE("QTV_DisplayList::BeginRecord", 2);
  Delete();
  listId = glGenLists(1);
  contextEpoch = g_contextEpoch;
  glNewList(listId, GL_COMPILE);
}

void QTV_DisplayList::EndRecord() {
  glEndList();
  generation = g_displayListGeneration;
}

bool QTV_DisplayList::CallIfValid() {
  if (!IsValid()) return false;
  glCallList(listId);
  return true;
}

bool QTV_DisplayList::IsValid() {
  if (listId == 0) return false;
  if (contextEpoch != g_contextEpoch) {
    listId = 0;  // made in a context that is gone
    return false;
  }
  if (generation == g_displayListGeneration) return true;
  Delete();
  return false;
}

void QTV_DisplayList::Delete() {
  if (listId == 0) return;
  if (contextEpoch == g_contextEpoch) QTV_GL_DeleteListDeferred(listId);
  listId = 0;
}

void QTV_InvalidateDisplayLists() {
  // Wraps around instead of overflowing; only equality matters.
  g_displayListGeneration = static_cast<int32_t>(static_cast<uint32_t>(g_displayListGeneration) + 1u);
}

int32_t QTV_GetDisplayListGeneration() { return g_displayListGeneration; }

// ---------------------------------------------------------------------------
// Deferred deletion

namespace {

// Whether this thread has a current GL context: without one GL answers
// nothing (and deleting names would do nothing), so the deletion waits.
bool HasCurrentContext() { return glGetString(GL_VERSION) != nullptr; }

}  // namespace

void QTV_GL_DeleteTextureDeferred(GLuint textureId) {
  if (textureId == 0) return;
  if (!QTV_OS::IsOffInterfaceThread() && HasCurrentContext()) {
    glDeleteTextures(1, &textureId);
    return;
  }
  DeferredDeletions& deferred = Deferred();
  std::lock_guard<std::mutex> guard(deferred.lock);
  deferred.textures.push_back(textureId);
}

void QTV_GL_DeleteListDeferred(GLuint listId) {
  if (listId == 0) return;
  if (!QTV_OS::IsOffInterfaceThread() && HasCurrentContext()) {
    glDeleteLists(listId, 1);
    return;
  }
  DeferredDeletions& deferred = Deferred();
  std::lock_guard<std::mutex> guard(deferred.lock);
  deferred.lists.push_back(listId);
}

void QTV_GL_ContextEnding() {
  QTV_GL_FlushDeferredDeletions();
  {
    // Without the context current the names could not be deleted; they go
    // with the context.
    DeferredDeletions& deferred = Deferred();
    std::lock_guard<std::mutex> guard(deferred.lock);
    deferred.textures.clear();
    deferred.lists.clear();
  }
  QTV_InvalidateDisplayLists();
  ++g_contextEpoch;
}

uint32_t QTV_GL_ContextEpoch() { return g_contextEpoch; }

int QTV_GL_FlushDeferredDeletions() {
  if (QTV_OS::IsOffInterfaceThread() || !HasCurrentContext()) return 0;
  std::vector<GLuint> textures, lists;
  {
    DeferredDeletions& deferred = Deferred();
    std::lock_guard<std::mutex> guard(deferred.lock);
    textures.swap(deferred.textures);
    lists.swap(deferred.lists);
  }
  if (!textures.empty()) glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  for (GLuint list : lists) glDeleteLists(list, 1);
  return static_cast<int>(textures.size() + lists.size());
}
