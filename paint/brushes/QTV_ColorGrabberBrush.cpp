/*
 * Turns a click into a paint colour: the release reads one pixel of the viewport's last render and
 * writes it to the engine's primary or secondary colour. The mouse handler first checks the
 * display mode and the tool's own answer, then has the position mapped to a pixel, and posts two
 * events once the colour is in place.
 */
#include "brushes/QTV_ColorGrabberBrush.h"

#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "framework/QTV_ToolCatalogue.h"
#include "graphics/QTV_GL_Textures.h"
#include "maps/QTV_ImageMap.h"
#include "platform/QTV_OS.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"

// At a width of 800, x = 0.5 gives column 600, while x = 1.0 gives 800 and is refused. The range
// test is written so that a NaN fails it as well.
bool QTV_PickPictureColour(const QTV_ImageMap& picture, float x, float y, float colour[4]) {
  const int32_t w = picture.GetWidth(), h = picture.GetHeight(), bpp = picture.GetBytesPerPixel();
  const uint8_t* pixels = const_cast<QTV_ImageMap&>(picture).GetPixels();
  if (!pixels || w <= 0 || h <= 0 || bpp < 3) return false;
  const float fx = (x + 1.0f) * 0.5f * static_cast<float>(w);
  const float fy = (y + 1.0f) * 0.5f * static_cast<float>(h);
  // Tested in float first: the conversion stays defined for any input.
  if (!(fx >= 0.0f && fx < static_cast<float>(w) && fy >= 0.0f && fy < static_cast<float>(h))) return false;
  const int32_t column = static_cast<int32_t>(fx), row = static_cast<int32_t>(fy);
  const uint8_t* p = pixels + (static_cast<int64_t>(row) * w + column) * bpp;
  for (int i = 0; i < 3; ++i) colour[i] = static_cast<float>(p[i]) / 255.0f;
  colour[3] = 1.0f;
  return true;
}

QTV_ColorGrabberBrush::QTV_ColorGrabberBrush() {
  QTV_InitCatalogueTool(this, 900, "EyeDropper");
  cursorTexture = iconTexture;
  if (cursorTexture) {
    cursorHotSpotX = 3;
    cursorHotSpotY = 16;
  }
  SetFlag(kScreenMirroring, false);
  SetFlag(kSymmetry, false);
}

void QTV_ColorGrabberBrush::AddToolParameters() {
  AddCheckBoxParameter(QTV_UITextTable::GetText(998), QTV_UITextTable::GetText(999), &PickUnlitColors);
}

bool QTV_ColorGrabberBrush::OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) {
  if (!viewport || viewport->DisplayMode != 3) {
    if (phase == 0) QTV_OS::PrintWarningNoRepeat("%s", QTV_UITextTable::GetText(1075));
    return false;
  }
  // Calls QTV_Tool directly, past QTV_PaintBrush_Base::OnMouse, so a locked or hidden map layer
  // does not stop picking.
  if (!QTV_Tool::OnMouse(viewport, button, phase, x, y)) return false;
  if (phase == 0) return true;
  if (phase != 1) return true;
  // The pictures of the viewport's last render, each read at its own size:
  // a view drawn by OpenGL leaves them empty, and then nothing is picked.
  QTV_ViewportRenderData* data = viewport->r4s;
  if (!data) return false;
  // Filled locally first, so a failed pick leaves the paint colours unchanged.
  float colour[4];
  if (!QTV_PickPictureColour(PickUnlitColors ? data->UnlitRenderedPixels : data->RenderedPixels, x, y, colour))
    return false;
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (!engine) return false;
  float* target = QTV_OS::IsAltPressed() ? engine->secondaryPaintColour : engine->primaryPaintColour;
  for (int i = 0; i < 4; ++i) target[i] = colour[i];
  // Posted after the colour is stored, so a handler reads the new value.
  QTV_PostEvent(3006);
  QTV_PostEvent(3005);
  return true;
}

void QTV_RegisterColorGrabberBrush() {
  QTV_RegisterToolClass("QTV_ColorGrabberBrush", []() -> QTV_Tool* { return new QTV_ColorGrabberBrush(); });
}
