// The touch-up stroke's live preview: the drawing hook of the touch-up
// brush, the effect preview composed per pixel with the painting's colour
// rules, and the heat tint of the overlay.
#include "touchup/QTV_TouchupPreview.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "base/QTV_Math.h"
#include "base/QTV_Trace.h"
#include "effects/QTV_EffectShaders.h"
#include "engine/QTV_Engine.h"
#include "framework/QTV_ToolManager.h"
#include "graphics/QTV_GL_Draw.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "maps/QTV_BlendRules.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "touchup/QTV_OverlayWorkhorse.h"
#include "touchup/QTV_TouchupBrush.h"
#include "touchup/QTV_TouchupSourceImages.h"
#include "viewports/QTV_Viewport.h"

namespace {

// Composes a touch-up stroke's preview in memory and puts it on screen with a single pixel
// transfer. OnDraw chooses between the heat tint (OnDrawGeneric) and the effect preview
// (DrawOverlayPreview). Both first copy the overlay worker's results when the shared refresh timer
// is due, then compose into one shared static buffer. DrawOverlayPreview leaves a picture of the
// wrong size null, and QTV_ComposeOverlayPreview refuses null pictures, so the per-pixel walk can
// index without checks. The timer, the progress marker and the buffer are plain statics without
// locks, which ties this code to one thread.
inline int32_t Q(int32_t v) { return QTV_BlendQuotient(v); }

// ---- The per-pixel walk, one instance per colour rule ----
// rule(d, s, a, out): the colour X of base d and source s at alpha a.
template <bool kKeepsSurfaceAlpha, class Rule>
void Compose(const QTV_OverlayPreviewImages& in, int32_t opacityByte, Rule rule, uint8_t* out) {
  const int64_t count = int64_t{in.width} * in.height;
  for (int64_t i = 0; i < count; ++i) {
    uint8_t* o = out + i * 4;
    const int32_t ov = in.overlay[i];
    // A skipped pixel gets only its alpha byte written. Its colour bytes keep whatever the reused
    // buffer held, so the drawing step has to discard alpha 0.
    if (in.depth[i] == 0.0f || ov == 0) {
      o[3] = 0;
      continue;
    }
    const uint8_t* t = in.touchup + i * 4;
    // Brush opacity and overlay are multiplied first, then the source picture's own alpha.
    // Reducing after each product keeps the next one within 255 x 255.
    const int32_t a = Q(t[3] * Q(opacityByte * ov));
    const int32_t m = in.coverage[i * in.coverageStep];
    const uint8_t* unlit = in.unlit + i * 3;
    int32_t k;
    const uint8_t* d;
    // With the surface alpha kept, the stroke changes colour but not coverage, so k is m; where m
    // is 0 the rule starts from the source colour instead of the unlit one. Otherwise paint adds
    // coverage: with a = 255, m = 0 rises to 255, while m = 255 stays as it is.
    if (kKeepsSurfaceAlpha) {
      k = m;
      d = m ? unlit : t;
    } else {
      k = m + Q((255 - m) * a);
      d = unlit;
    }
    uint8_t x[3];
    rule(d, t, a, x);
    const uint8_t* c = in.checker + i * 4;
    const int32_t light = in.light[i];
    // The checker is mixed in before the light is applied, so transparent parts are shaded like
    // the surface. The shift divides by 256, not 255: a mixed 200 under light 128 gives 100, and
    // 255 under light 255 gives 254.
    for (int ch = 0; ch < 3; ++ch) o[ch] = static_cast<uint8_t>((QTV_BlendMixByte(c[ch], x[ch], k) * light) >> 8);
    o[3] = 255;
  }
}

// A rule of QTV_BlendRules mixed into the base by the alpha.
template <class Target>
auto Mixed(Target target) {
  // The target is captured by value, but the targets built by QTV_PREVIEW hold references to
  // locals of ComposeWithDrawer. The returned rule must therefore not outlive that call.
  return [target](const uint8_t* d, const uint8_t* s, int32_t a, uint8_t* x) {
    uint8_t v[3];
    target(d, s, v);
    QTV_BlendMix(d, v, a, x);
  };
}

// The switch picks a Compose instance once per picture, so no effect test runs per pixel. Its
// cases must stay the same set as in QTV_HasOverlayDrawer; an effect listed there but not here
// ends in the default and draws nothing.
bool ComposeWithDrawer(const QTV_OverlayPreviewRule& r, const QTV_OverlayPreviewImages& in, uint8_t* out) {
  const int32_t ob = r.opacityByte, o = r.shaderOpacity;
  // Without a stroke ramp the saturation rules fall back to the full ramp, which is why a null
  // ramp is not among the reasons to refuse a preview.
  const uint8_t* ramp = r.ramp ? r.ramp : QTV_Shader_SaturationUp::kFullRamp();
  const int32_t delta[3] = {r.toneDelta[0], r.toneDelta[1], r.toneDelta[2]};
// The argument is a statement written in terms of d, s and v, the lambda's parameters. Base,
// source and result must keep these names for the cases below to compile.
#define QTV_PREVIEW(rule) Compose<true>(in, ob, Mixed([&](const uint8_t* d, const uint8_t* s, uint8_t* v) { rule; }), out)
  switch (r.effect) {
    // This is the one group that uses Compose<false>: normal painting can make a transparent
    // surface opaque, whereas the other rules recolour what is there.
    case 0: case 3: case 44: case 45:
      Compose<false>(in, ob, Mixed([](const uint8_t* d, const uint8_t* s, uint8_t* v) { QTV_BlendRule_Normal(d, s, v); }),
                     out);
      return true;
    case 7: QTV_PREVIEW(QTV_BlendRule_Color(d, s, v)); return true;
    case 8: QTV_PREVIEW(QTV_BlendRule_Multiply(d, s, v)); return true;
    case 9: QTV_PREVIEW(QTV_BlendRule_Overlay(d, s, v)); return true;
    case 10: QTV_PREVIEW(QTV_BlendRule_Screen(d, s, v)); return true;
    case 11: QTV_PREVIEW(QTV_BlendRule_RgbUp(d, s, v)); return true;
    case 12: QTV_PREVIEW(QTV_BlendRule_SaturationUp(d, s, ramp, v)); return true;
    case 13: QTV_PREVIEW(QTV_BlendRule_HueUp(d, s, o, v)); return true;
    case 14: QTV_PREVIEW(QTV_BlendRule_Saturation(d, s, ramp, v)); return true;
    case 15: QTV_PREVIEW(QTV_BlendRule_Hue(d, s, v)); return true;
    case 16: QTV_PREVIEW(QTV_BlendRule_ToneDrift(d, delta, v)); return true;
    case 18: QTV_PREVIEW(QTV_BlendRule_RgbDown(d, s, v)); return true;
    case 19: QTV_PREVIEW(QTV_BlendRule_SaturationDown(d, s, v)); return true;
    case 20: QTV_PREVIEW(QTV_BlendRule_HueDown(d, s, o, v)); return true;
    case 23: QTV_PREVIEW(QTV_BlendRule_LightenOnly(d, s, v)); return true;
    case 24: QTV_PREVIEW(QTV_BlendRule_Lightness(d, s, v)); return true;
    case 25: QTV_PREVIEW(QTV_BlendRule_Dodge(d, s, v)); return true;
    case 26: QTV_PREVIEW(QTV_BlendRule_ContrastUp(d, s, o, v)); return true;
    case 27: QTV_PREVIEW(QTV_BlendRule_NaturalContrastUp(d, s, o, v)); return true;
    case 33: QTV_PREVIEW(QTV_BlendRule_DarkenOnly(d, s, v)); return true;
    case 34: QTV_PREVIEW(QTV_BlendRule_Burn(d, s, v)); return true;
    case 35: QTV_PREVIEW(QTV_BlendRule_ContrastDown(d, s, o, v)); return true;
    case 36: QTV_PREVIEW(QTV_BlendRule_NaturalContrastDown(d, s, o, v)); return true;
    // Lighten and Darken move by the alpha-scaled amount themselves.
    case 22:
      // The alpha goes straight into the rule. Wrapping it in Mixed would apply the alpha a second
      // time.
      Compose<true>(in, ob, [](const uint8_t* d, const uint8_t* s, int32_t a, uint8_t* x) { QTV_BlendRule_Lighten(d, s, a, x); },
                    out);
      return true;
    case 32:
      Compose<true>(in, ob, [](const uint8_t* d, const uint8_t* s, int32_t a, uint8_t* x) { QTV_BlendRule_Darken(d, s, a, x); },
                    out);
      return true;
    // Highlight never darkens and Shade never brightens: the base stays.
    case 28:
      Compose<true>(in, ob,
                    [o](const uint8_t* d, const uint8_t* s, int32_t a, uint8_t* x) {
                      uint8_t v[3];
                      // All arguments are evaluated before QTV_BlendMix is entered, so the rule
                      // has run on v by the time the mix reads it. A false result from the rule
                      // turns the alpha into 0.
                      QTV_BlendMix(d, v, QTV_BlendRule_Highlight(d, s, o, v) ? a : 0, x);
                    },
                    out);
      return true;
    case 37:
      Compose<true>(in, ob,
                    [o](const uint8_t* d, const uint8_t* s, int32_t a, uint8_t* x) {
                      uint8_t v[3];
                      QTV_BlendMix(d, v, QTV_BlendRule_Shade(d, s, o, v) ? a : 0, x);
                    },
                    out);
      return true;
    default:
      return false;
  }
#undef QTV_PREVIEW
}

// The trace scope of a drawer: its shader class's mode name.
const char* DrawerName(int32_t effect) {
  switch (effect) {
    case 7: return "QTV_OverlayDrawer<class QTV_Shader_Color>::DrawOverlayWithGLPixels_Refactor";
    case 8: return "QTV_OverlayDrawer<class QTV_Shader_Multiply>::DrawOverlayWithGLPixels_Refactor";
    case 22: return "QTV_OverlayDrawer<class QTV_Shader_Lighten>::DrawOverlayWithGLPixels_Refactor";
    case 32: return "QTV_OverlayDrawer<class QTV_Shader_Darken>::DrawOverlayWithGLPixels_Refactor";
    default: return "QTV_OverlayDrawer<class QTV_Shader_Normal>::DrawOverlayWithGLPixels_Refactor";
  }
}

// Null when the engine or its managers do not exist, or when the manager has another type; both
// drawing methods test for it.
QTV_BrushShapeManager* ShapeManager() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->managers ? dynamic_cast<QTV_BrushShapeManager*>(engine->managers->brushShapeManager)
                                    : nullptr;
}

// The composed picture, kept between redraws to spare the allocation.
std::vector<uint8_t>& ComposeBuffer(int64_t pixels) {
  // The reference is shared by the heat tint and the effect preview, and a later call with a
  // larger size can move the data. Old pixels are not cleared, so a composer must write at least
  // the alpha of each pixel.
  static std::vector<uint8_t> buffer;
  buffer.resize(static_cast<size_t>(pixels) * 4);
  return buffer;
}

// Whether an image holds exactly width x height pixels of `depth` bytes.
bool Fits(QTV_ImageMap& image, int32_t width, int32_t height, int32_t depth) {
  // The walks index by width, height and pixel size alone, so a picture that fails this test would
  // be read out of bounds or out of step.
  return image.GetWidth() == width && image.GetHeight() == height && image.GetBytesPerPixel() == depth &&
         image.GetPixels() != nullptr;
}

// The test clock is borrowed, not copied: the double it points to must stay alive until
// SetClockForTests is called with null.
const double* g_testClock = nullptr;
double g_lastRefresh = 0.0;
bool g_refreshStarted = false;

// A steady clock does not jump when the system time is changed, so the refresh interval cannot
// stall or fire early because of that.
double Now() {
  if (g_testClock) return *g_testClock;
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---- Free parts ----

bool QTV_HasOverlayDrawer(int32_t e) {
  // The gaps are 17, 21, 29 to 31 and 38 to 43, besides 1, 2 and 4 to 6. Callers use this test to
  // leave before doing any work.
  return e == 0 || e == 3 || e == 44 || e == 45 || (e >= 7 && e <= 16) || (e >= 18 && e <= 20) ||
         (e >= 22 && e <= 28) || (e >= 32 && e <= 37);
}

// The pictures are checked here once for the whole walk. Their sizes and the room in `out` cannot
// be checked from bare pointers and remain the caller's duty.
bool QTV_ComposeOverlayPreview(const QTV_OverlayPreviewRule& rule, const QTV_OverlayPreviewImages& images,
                               uint8_t* out) {
  if (!out || images.width <= 0 || images.height <= 0 || !images.depth || !images.unlit || !images.light ||
      !images.coverage || images.coverageStep <= 0 || !images.overlay || !images.touchup || !images.checker)
    return false;
  if (!QTV_HasOverlayDrawer(rule.effect)) return false;
  return ComposeWithDrawer(rule, images, out);
}

uint8_t QTV_HeatTintAlpha(uint8_t overlay) {
  const int32_t i = overlay;
  // The two branches meet at 255 for overlay 127. For example, 64 gives 128.5 and is cut to 128,
  // while 200 gives 255 - 109.5 = 145.5 and is cut to 145. Overlay 0 gives 0, so untouched pixels
  // stay clear.
  const float v = i < 127 ? 255.0f * static_cast<float>(i) / 127.0f : 255.0f - 1.5f * static_cast<float>(i - 127);
  return static_cast<uint8_t>(std::clamp(static_cast<int32_t>(v), 0, 255));
}

void QTV_ComposeHeatTint(const uint8_t* overlay, int32_t width, int32_t height, uint8_t* out) {
  if (!overlay || !out) return;
  // Both tables cover the 256 possible bytes, which leaves two lookups per pixel and no
  // floating-point work in the walk.
  uint8_t alpha[256], heat[256][3];
  for (int32_t i = 0; i < 256; ++i) {
    alpha[i] = QTV_HeatTintAlpha(static_cast<uint8_t>(i));
    float rgb[3];
    QTV_Engine::HeatColor(static_cast<float>(i) / 255.0f, rgb);
    for (int c = 0; c < 3; ++c) heat[i][c] = static_cast<uint8_t>(std::clamp(rgb[c], 0.0f, 1.0f) * 255.0f);
  }
  for (int64_t i = 0, n = int64_t{width} * height; i < n; ++i) {
    // The heat colour is looked up by the tint alpha, not by the overlay byte. Overlay 255 gives v
    // = 63 and takes the heat colour of 63 / 255, about 0.25.
    const uint8_t v = alpha[overlay[i]];
    uint8_t* o = out + i * 4;
    o[0] = heat[v][0], o[1] = heat[v][1], o[2] = heat[v][2], o[3] = v;
  }
}

void QTV_DrawComposedPreview(const uint8_t* pixels, int32_t width, int32_t height, bool blend) {
  if (!pixels || width <= 0 || height <= 0) return;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The raster position is transformed by the current matrices, so it has to be set after both of
  // them. The previous projection and modelview matrices are not restored.
  glRasterPos2i(0, 0);
  if (blend) {
    // Blending is switched off afterwards whatever its state was before, and the blend function
    // stays changed.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    QTV_glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glDisable(GL_BLEND);
    return;
  }
  // Pixels without surface or stroke keep what the view drew.
  const GLboolean alphaTest = glIsEnabled(GL_ALPHA_TEST);
  glEnable(GL_ALPHA_TEST);
  // Composed pixels have alpha 255 or 0, so this test passes exactly the drawn ones. The enable
  // flag is put back below, but the alpha function is not.
  glAlphaFunc(GL_GREATER, 0.0f);
  QTV_glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  if (!alphaTest) glDisable(GL_ALPHA_TEST);
}

// Asking does not move the clock: the timer stays due until Restart is called, so a caller that
// copies must restart it. The first question after start-up, or after a change of test clock, is
// answered with true.
bool QTV_OverlayRefreshTimer::IsDue() { return !g_refreshStarted || Now() - g_lastRefresh > 0.1; }
void QTV_OverlayRefreshTimer::Restart() {
  g_lastRefresh = Now();
  g_refreshStarted = true;
}
void QTV_OverlayRefreshTimer::SetClockForTests(const double* seconds) {
  g_testClock = seconds;
  g_refreshStarted = false;
}

// Returned by reference because the worker's copy receives its address to update it, while OnDraw
// passes its value on to DrawStrokePath.
int32_t& QTV_OverlayProgressMarker() {
  static int32_t marker = 0;
  return marker;
}

// ---- The brush's drawing ----

bool QTV_TouchupBrush::UsesHeatOverlay() {
  return QTV_ViewportManagerInterface::Get().GetEffectiveSpecialDisplayMode() == 3 || SkipsLivePreview();
}

// The cursor and the stroke path are drawn after the preview, since the preview's opaque pixels
// would otherwise cover them.
void QTV_TouchupBrush::OnDraw(QTV_Viewport* viewport, float x, float y) {
  QTV_Tool::OnDraw(viewport, x, y);
  if (QTV_ToolManagerInterface::Get().GetBrushAdjustmentMode() != 0) {
    DrawBrushCursor(viewport, x, y, nullptr);
    return;
  }
  QTV_TRACE("QTV_TouchupBrush::OnDraw", 2);
  // The preview shows from the press of the main button to its release.
  if (button != 0 || phase != 0) {
    DrawCursor(viewport, x, y);
    return;
  }
  if (UsesDirectionLocks()) {
    // A locked axis keeps the coordinate of the press: with horizontal movement off, x stays at
    // pressX and the stroke can run only vertically.
    if (!IsHorizontalOn()) x = pressX;
    if (!IsVerticalOn()) y = pressY;
  }
  // OnDrawGeneric draws the cursor itself, so this path returns without a DrawCursor call.
  if (UsesHeatOverlay()) {
    OnDrawGeneric(viewport, x, y);
    return;
  }
  QTV_Tool* current = QTV_ToolManagerInterface::Get().GetCurrentTool();
  if (current && current->ShowsLivePreview()) DrawOverlayPreview(viewport, x, y);
  DrawCursor(viewport, x, y);
  if (DrawsStrokePath()) DrawStrokePath(viewport, x, y, 0.0f, false, false, QTV_OverlayProgressMarker());
}

void QTV_TouchupBrush::OnDrawGeneric(QTV_Viewport* viewport, float x, float y) {
  QTV_TRACE("QTV_TouchupBrush::OnDrawGeneric", 2);
  QTV_BrushShapeManager* shapes = ShapeManager();
  // The timer is shared between brushes, so a brush whose overlayRefreshed is still false copies
  // even when another one has just restarted it. Between copies the last overlay is drawn again.
  if (QTV_OverlayRefreshTimer::IsDue() || !overlayRefreshed) {
    overlayRefreshed = true;
    if (UsesOverlayWorkhorse() && shapes)
      TOverlay_Workhorse::Get().GetOverlayAlpha(&shapes->StrokeOverlay, nullptr, nullptr, nullptr,
                                                &QTV_OverlayProgressMarker(), false);
    QTV_OverlayRefreshTimer::Restart();
  }
  QTV_ViewportInfo info;
  const bool sized = viewport && QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info);
  // An overlay of another size than the view (resized, not yet rendered) is not drawn.
  if (shapes && sized && Fits(shapes->StrokeOverlay, info.width, info.height, 1)) {
    std::vector<uint8_t>& tint = ComposeBuffer(int64_t{info.width} * info.height);
    QTV_ComposeHeatTint(shapes->StrokeOverlay.GetPixels(), info.width, info.height, tint.data());
    QTV_DrawComposedPreview(tint.data(), info.width, info.height, true);
  }
  DrawCursor(viewport, x, y);
}

void QTV_TouchupBrush::DrawOverlayPreview(QTV_Viewport* viewport, float x, float y) {
  const int32_t effect = GetEffectiveBlendMode();
  if (!QTV_HasOverlayDrawer(effect) || !viewport) return;
  if (QTV_ViewportManagerInterface::Get().GetEffectiveSpecialDisplayMode() == 3 || SkipsLivePreview()) return;
  QTV_ViewportRenderData* data = viewport->r4s;
  QTV_BrushShapeManager* shapes = ShapeManager();
  if (!data || !shapes) return;
  // The size comes from the last software render, because the unlit, depth and light pictures
  // belong to that render. An overlay of another size ends the preview here.
  const int32_t W = data->RenderedPixels.GetWidth(), H = data->RenderedPixels.GetHeight();
  if (W <= 0 || H <= 0 || !Fits(shapes->StrokeOverlay, W, H, 1)) return;

  if (UsesOverlayWorkhorse() && (QTV_OverlayRefreshTimer::IsDue() || !overlayRefreshed)) {
    overlayRefreshed = true;
    const bool stamps = UsesWorkhorseTouchupImages();
    // The touch-up image and its mask are requested from the worker only for effects it dabs into.
    // For the others, null leaves the pictures built at the press untouched.
    TOverlay_Workhorse::Get().GetOverlayAlpha(&shapes->StrokeOverlay, nullptr, stamps ? &TouchupImage : nullptr,
                                              stamps ? &TouchupAlphaMaskImage : nullptr, &QTV_OverlayProgressMarker(),
                                              false);
    QTV_OverlayRefreshTimer::Restart();
  }
  // Without a source picture no colour rule can run, so the stroke is shown as a heat tint
  // instead.
  if (!TouchupImage.GetPixels()) {
    OnDrawGeneric(viewport, x, y);
    return;
  }

  // Every picture the walk reads must have the rendered view's size; a view
  // drawn through OpenGL has no unlit picture and no light buffer, and then
  // nothing is drawn.
  QTV_OverlayPreviewImages in;
  in.width = W, in.height = H;
  const QTV_DepthBuffer& depth = data->DepthBuffer;
  if (depth.type == QTV_DEPTH_FLOAT && depth.width == W && depth.height == H) in.depth = static_cast<const float*>(depth.samples);
  if (Fits(data->UnlitRenderedPixels, W, H, 3)) in.unlit = data->UnlitRenderedPixels.GetPixels();
  if (Fits(data->RenderedShadePixels, W, H, 1)) in.light = data->RenderedShadePixels.GetPixels();
  if (Fits(shapes->StrokeOverlay, W, H, 1)) in.overlay = shapes->StrokeOverlay.GetPixels();
  if (Fits(TouchupImage, W, H, 4)) in.touchup = TouchupImage.GetPixels();
  // An existing mask takes precedence over the render's alpha. If its size is wrong, coverage
  // stays null and the preview is dropped rather than falling back to the render.
  if (TouchupAlphaMaskImage.GetPixels()) {
    if (Fits(TouchupAlphaMaskImage, W, H, 1)) in.coverage = TouchupAlphaMaskImage.GetPixels();
  } else if (Fits(data->RenderedPixels, W, H, 4)) {
    // The render's alpha is the fourth byte of each pixel, hence offset 3 and step 4: pixel 2 is
    // read at byte 11.
    in.coverage = data->RenderedPixels.GetPixels() + 3;
    in.coverageStep = 4;
  }
  in.checker = QTV_GetCheckerBackgroundPixels(W, H);

  QTV_OverlayPreviewRule rule;
  rule.effect = effect;
  const float strength = GetStrength();
  rule.shaderOpacity = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(strength * 255.0f), 0, 255));
  float colour[4];
  PrepareRasterizeOptions(colour);
  // The brush colour's opacity is used here and not in the touch-up image, whose plain colour fill
  // has alpha 255. It thus enters the preview once.
  rule.opacityByte = static_cast<uint8_t>(std::clamp(static_cast<int32_t>(colour[3] * 255.0f), 0, 255));
  rule.ramp = strokeSnapshot.ramp;
  if (effect == 16) {
    QTV_Shader_ToneDrift drift;
    for (int c = 0; c < 3; ++c) {
      // The drift is set up from the stroke's snapshot colours, and toneDelta is read only after
      // both colours and the opacity have been set.
      drift.primaryColour[c] = strokeSnapshot.primaryColour[c];
      drift.secondaryColour[c] = strokeSnapshot.secondaryColour[c];
    }
    drift.SetOpacity(strength);
    for (int c = 0; c < 3; ++c) rule.toneDelta[c] = drift.toneDelta[c];
  }
  QTV_TRACE(DrawerName(effect), 2);
  std::vector<uint8_t>& composed = ComposeBuffer(int64_t{W} * H);
  // On refusal the shared buffer still holds an earlier picture, so returning before the draw
  // matters.
  if (!QTV_ComposeOverlayPreview(rule, in, composed.data())) return;
  glPointSize(1.0f);
  QTV_DrawComposedPreview(composed.data(), W, H, false);
}
