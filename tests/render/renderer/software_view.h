// A software render of a view in the tests: a camera facing the xy plane,
// the render waited for and the pixels it left.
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

// A software render of the data, waited for.
inline void RenderSoftware(QTV_Renderer4& renderer, QTV_ViewportRenderData& data) {
  renderer.RenderViewport(&data);
  renderer.WaitForRenderThread();
}

// The RGBA pixel (x, y) of the rendered colour map.
inline const uint8_t* Pixel(QTV_ViewportRenderData& data, int32_t x, int32_t y) {
  return data.RenderedPixels.GetPixels() + (static_cast<size_t>(y) * data.RenderedPixels.GetWidth() + x) * 4;
}
