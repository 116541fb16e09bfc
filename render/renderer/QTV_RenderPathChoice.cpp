/*
 * Picks the software or the OpenGL path for a render mode from whether the software path can draw
 * it, whether the view moves and whether GL itself runs in software.
 */
#include "renderer/QTV_RenderPathChoice.h"

#include <GL/gl.h>

#include <cctype>
#include <string>

#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_ViewportRenderData.h"

bool QTV_IsSoftwareRasterizerName(const char* renderer) {
  if (!renderer || !*renderer) return false;
  std::string name(renderer);
  // tolower is undefined for most negative values, which a plain char may hold, hence the unsigned
  // cast.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* rasterizer : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (name.find(rasterizer) != std::string::npos) return true;
  return false;
}

bool QTV_IsCurrentGLSoftwareRasterizer() {
  return QTV_IsSoftwareRasterizerName(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

bool QTV_HasSoftwareRenderPath(int32_t renderMode) {
  return QTV_Renderer4::ChooseNodeFunction(QTV_ViewportRenderData::kSoftwarePath, renderMode) != nullptr;
}

bool QTV_IsShadedRenderMode(int32_t renderMode) {
  return renderMode == 1 || renderMode == 2 || renderMode == 4 || renderMode == 5;
}

int32_t QTV_ChooseRenderPath(int32_t renderMode, bool moving, bool softwareRasterizer) {
  if (!QTV_HasSoftwareRenderPath(renderMode)) return QTV_ViewportRenderData::kOpenGLPath;
  // Mode 4 moving takes GL on a hardware driver but software over llvmpipe; mode 7 held still
  // takes software on both; mode 9 has no software node function and has already returned.
  if (moving && !softwareRasterizer) return QTV_ViewportRenderData::kOpenGLPath;
  // A still shaded view keeps GL (and its display lists).
  if (!moving && QTV_IsShadedRenderMode(renderMode)) return QTV_ViewportRenderData::kOpenGLPath;
  return QTV_ViewportRenderData::kSoftwarePath;
}
