// A render of a view in the tests: a camera facing the xy plane on either
// path, the software render waited for and the pixels it left.
#pragma once

#include <cstddef>
#include <cstdint>

#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_ViewportRenderData.h"

// A camera of w x h pixels looking down -z at the scene: a world unit is
// `zoom` normalised units... whose view centre is (cx, cy, 0).
inline void FaceXY(QTV_ViewportRenderData& data, int32_t w, int32_t h, float zoom, float cx, float cy) {
  data.Camera.SetScreenRect(0, 0, w, h);
  data.Camera.SetFrontView(false);
  data.Camera.ForceZoom(zoom);
  const float centre[3] = {cx, cy, 0.0f};
  data.Camera.MoveLookAt(centre);
  data.Camera.BackgroundOffset[0] = data.Camera.BackgroundOffset[1] = 0.0f;
}

// FaceXY's camera, drawn on the path in the mode; the GL path without display lists.
inline QTV_ViewportRenderData& ViewXY(QTV_ViewportRenderData& data, int32_t path, int32_t mode, int32_t w, int32_t h,
                                      float zoom, float cx, float cy) {
  FaceXY(data, w, h, zoom, cx, cy);
  data.RenderPath = path;
  data.RenderMode = mode;
  if (path == QTV_ViewportRenderData::kOpenGLPath) data.UseDisplayLists = false;
  return data;
}

// The unit quad over the right half of a 64 x 64 view.
inline QTV_ViewportRenderData& QuadView(QTV_ViewportRenderData& data, int32_t mode,
                                        int32_t path = QTV_ViewportRenderData::kSoftwarePath) {
  return ViewXY(data, path, mode, 64, 64, 0.5f, 0.0f, 0.5f);
}

// A software render of the data, waited for.
inline void RenderSoftware(QTV_Renderer4& renderer, QTV_ViewportRenderData& data) {
  renderer.RenderViewport(&data);
  renderer.WaitForRenderThread();
}

// The RGBA pixel (x, y) of the rendered colour map.
inline const uint8_t* Pixel(QTV_ViewportRenderData& data, int32_t x, int32_t y) {
  return data.RenderedPixels.GetPixels() + (static_cast<size_t>(y) * data.RenderedPixels.GetWidth() + x) * 4;
}
