// The standard overlay pieces of the tools: crosshair, stippled direction
// guides, the horizontal guide, the expanding squares of a vertical drag and
// the brush cursor, plus the two-coloured line drawing of the hair tools.
//
// Every piece but the brush cursor draws in normalized viewport coordinates
// with both matrices at identity (the canvas's paint pass sets them). Each
// piece restores the line width, point size, stipple, blending, colour and
// texturing it found; the brush cursor leaves its pixel matrices in place
// (normal cursor) or resets both to identity (adjustment preview).
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "base/QTV_Math.h"
#include "framework/QTV_Tools.h"
#include "managers/QTV_BrushShapeManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"

namespace {
constexpr float kEpsilon = 1.1920929e-7f;

// Saves the state the overlay pieces change and restores it when it goes.
class OverlayStateScope {
 public:
  OverlayStateScope() {
    glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT |
                 GL_TEXTURE_BIT);
  }
  ~OverlayStateScope() { glPopAttrib(); }
  OverlayStateScope(const OverlayStateScope&) = delete;
  OverlayStateScope& operator=(const OverlayStateScope&) = delete;
};

void EnableAlphaBlending() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The two-tone stipple: pass 0 black dashes (pattern 0xAAAA, points of 6
// pixels), pass 1 white dashes in the gaps (0x5555, points of 4), alpha 0.5.
void SetTwoToneStipple(int pass, bool points) {
  glEnable(GL_LINE_STIPPLE);
  glLineStipple(1, pass == 0 ? 0xAAAA : 0x5555);
  glLineWidth(1.0f);
  EnableAlphaBlending();
  const float shade = pass == 0 ? 0.0f : 1.0f;
  glColor4f(shade, shade, shade, 0.5f);
  if (points) glPointSize(pass == 0 ? 6.0f : 4.0f);
}

// A stippled guide from (x0, y0) to (x1, y1) ending in a point.
void DrawGuide(float x0, float y0, float x1, float y1) {
  glBegin(GL_LINES);
  glVertex2f(x0, y0);
  glVertex2f(x1, y1);
  glEnd();
  glBegin(GL_POINTS);
  glVertex2f(x1, y1);
  glEnd();
}

bool PixelSize(QTV_Viewport* viewport, QTV_ViewportInfo& info) {
  return QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info) && info.width > 0 && info.height > 0;
}

// out = a x b for matrices stored column by column (as GL keeps them).
void MultiplyColumnMajor(const float* a, const float* b, float* out) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = sum;
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// Free functions

void QTV_GL_BeginOverlay2D() {
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
}

void QTV_GL_SetOverlayLineStyle(int pass) {
  if (pass == 0) {
    glColor3f(0.0f, 0.0f, 0.0f);
    glLineWidth(3.0f);
  } else {
    glColor3f(1.0f, 1.0f, 1.0f);
    glLineWidth(1.0f);
  }
  glBegin(GL_LINES);
}

void QTV_GL_LineVertices(const float a[2], const float b[2]) {
  glVertex2f(a[0], a[1]);
  glVertex2f(b[0], b[1]);
}

void QTV_GL_EndOverlay2D() {
  glDisable(GL_LINE_STIPPLE);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
}

void QTV_BrushCursorProjection(int32_t width, int32_t height, int32_t cx, int32_t cy, float out[16]) {
  // glOrtho(0, width, 0, height, -10000, 10000), then glTranslatef(cx, cy, 0).
  float ortho[16] = {};
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  ortho[0] = 2.0f / w;
  ortho[5] = 2.0f / h;
  ortho[10] = -2.0f / 20000.0f;
  ortho[12] = -1.0f;
  ortho[13] = -1.0f;
  ortho[14] = 0.0f;
  ortho[15] = 1.0f;
  float translation[16];
  SetIdentityMatrix(translation);
  translation[12] = static_cast<float>(cx);
  translation[13] = static_cast<float>(cy);
  MultiplyColumnMajor(ortho, translation, out);
}

// ---------------------------------------------------------------------------
// Tool pieces

void QTV_Tool::DrawCrosshair(QTV_Viewport* viewport, float x, float y) {
  QTV_ViewportInfo info;
  if (!PixelSize(viewport, info)) return;
  OverlayStateScope state;
  EnableAlphaBlending();
  const float hx = 20.0f / static_cast<float>(info.width);  // 10 pixels each way
  const float hy = 20.0f / static_cast<float>(info.height);
  for (int pass = 0; pass < 2; ++pass) {
    glLineWidth(pass == 0 ? 3.0f : 1.0f);
    const float shade = pass == 0 ? 0.0f : 1.0f;
    glColor4f(shade, shade, shade, 0.5f);
    glBegin(GL_LINES);
    glVertex2f(x - hx, y);
    glVertex2f(x + hx, y);
    glVertex2f(x, y - hy);
    glVertex2f(x, y + hy);
    glEnd();
  }
}

void QTV_Tool::DrawCrosshairAtPress(QTV_Viewport* viewport) { DrawCrosshair(viewport, pressX, pressY); }

void QTV_Tool::DrawHorizontalGuide(QTV_Viewport* viewport, float x, float y) {
  DrawCrosshairAtPress(viewport);
  const float ex = pressX + ApplyFineControl(x - pressX);
  OverlayStateScope state;
  for (int pass = 0; pass < 2; ++pass) {
    SetTwoToneStipple(pass, true);
    DrawGuide(pressX, pressY, ex, pressY);
  }
}

void QTV_Tool::DrawDirectionGuides(QTV_Viewport* viewport, float x, float y) {
  DrawCrosshairAtPress(viewport);
  const float ex = pressX + ApplyFineControl(x - pressX);
  const float ey = pressY + ApplyFineControl(y - pressY);
  const bool horizontal = IsHorizontalOn(), vertical = IsVerticalOn();
  if (!horizontal && !vertical) return;
  OverlayStateScope state;
  for (int pass = 0; pass < 2; ++pass) {
    SetTwoToneStipple(pass, true);
    if (horizontal) DrawGuide(pressX, pressY, ex, pressY);
    if (vertical) DrawGuide(pressX, pressY, pressX, ey);
  }
}

void QTV_Tool::DrawAdjustRings(QTV_Viewport* viewport, float x, float y) {
  const float t = ApplyFineControl(y - pressY);
  {
    OverlayStateScope state;
    for (int pass = 0; pass < 2; ++pass) {
      SetTwoToneStipple(pass, false);
      for (int i = 0; i < 5; ++i) {
        // Each square wraps from the largest size back to the centre.
        float s = static_cast<float>(i) / 5.0f + t;
        if (s < 0.0f || s > 1.0f) s -= std::floor(s);
        const float h = 2.0f * s;
        glBegin(GL_LINE_LOOP);
        glVertex2f(pressX - h, pressY - h);
        glVertex2f(pressX + h, pressY - h);
        glVertex2f(pressX + h, pressY + h);
        glVertex2f(pressX - h, pressY + h);
        glEnd();
      }
    }
  }
  DrawCrosshairAtPress(viewport);
}

void QTV_Tool::DrawBrushCursor(QTV_Viewport* viewport, float x, float y, const float* matrix) {
  QTV_BrushShapeManagerInterface& brushShape = QTV_BrushShapeManagerInterface::Get();
  QTV_ViewportInfo info;
  if (!PixelSize(viewport, info)) return;
  const int32_t mode = QTV_ToolManagerInterface::Get().GetBrushAdjustmentMode();
  if (mode != 0) {
    matrix = nullptr;
    if (phase == 0) {  // during an adjustment drag the cursor stays where the drag began
      x = pressX;
      y = pressY;
    }
  }
  const int32_t cx = static_cast<int32_t>(static_cast<float>(info.width) * (x + 1.0f) / 2.0f);
  const int32_t cy = static_cast<int32_t>(static_cast<float>(info.height) * (y + 1.0f) / 2.0f);

  // The matrices are built on the CPU and loaded, as the GL stack would build them.
  float projection[16];
  QTV_BrushCursorProjection(info.width, info.height, cx, cy, projection);
  float modelview[16];
  if (matrix)
    TransposeMatrix(modelview, matrix);  // stored row by row
  else
    SetIdentityMatrix(modelview);

  if (!brushShape.ValidateBrushOverlay()) brushShape.SetupOverlayAndBrushShape(viewport, this);

  const float size = GetSize();
  if (phase == 0 && size > kEpsilon) {  // the outline follows the pen pressure while a button is held
    const float k = GetEffectiveSize() / size;
    float scale[16], scaled[16];
    SetScaleMatrix(scale, k, k, k);
    MultiplyColumnMajor(modelview, scale, scaled);
    std::copy(scaled, scaled + 16, modelview);
  }
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(modelview);

  OverlayStateScope state;
  if (mode == 0) {
    int32_t pairs = 0;
    const int32_t* points = brushShape.GetOutlinePoints(pairs);
    if (!points || pairs <= 0) return;
    struct Pass {
      float alpha;
      float pointSize;
      float offset;
      bool blend;
      float shade;
    };
    const Pass passes[3] = {{0.025f, 7.0f, 1.0f, true, 0.0f}, {0.03f, 4.0f, 0.0f, true, 0.0f},
                            {1.0f, 1.0f, 0.0f, false, 1.0f}};
    for (const Pass& p : passes) {
      if (p.blend)
        EnableAlphaBlending();
      else
        glDisable(GL_BLEND);
      glColor4f(p.shade, p.shade, p.shade, p.alpha);
      glPointSize(p.pointSize);
      glBegin(GL_POINTS);
      for (int32_t i = 0; i < pairs; ++i)
        glVertex2f(static_cast<float>(points[2 * i]) + p.offset, static_cast<float>(points[2 * i + 1]) - p.offset);
      glEnd();
    }
    return;
  }

  // Adjustment preview: the brush image with the live value.
  EnableAlphaBlending();
  QTV_CursorPreview preview;
  if (brushShape.GetCursorPreview(preview) && preview.texture != 0) {
    const float hw = static_cast<float>(preview.width / 2), hh = static_cast<float>(preview.height / 2);
    glColor4f(1.0f, 1.0f, 1.0f, 0.85f);
    glBegin(GL_QUADS);
    glVertex2f(-hw, -hh);
    glVertex2f(hw, -hh);
    glVertex2f(hw, hh);
    glVertex2f(-hw, hh);
    glEnd();
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, preview.texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(-hw, -hh);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(hw, -hh);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(hw, hh);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(-hw, hh);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}
