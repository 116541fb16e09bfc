/*
 * Defines the touch-up brush kinds as thin variants of one base brush, each set up by a starting
 * effect and, for some, a range of effects to choose from. Their parameter rows are built by the
 * base first and then extended, disabled or removed to suit the effect in force. The light
 * adjusting kind can also sample a lightness from the view. The retouch kind's smudge effect needs
 * a finished render before its overlay worker can start, and an atomic flag passes that duty
 * between the render's end and the end of the stroke.
 */
#include "brushes/QTV_TouchupBrushKinds.h"

#include <GL/gl.h>

#include <cstring>
#include <initializer_list>

#include "effects/QTV_TouchupEffectSettings.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "managers/QTV_ViewportManagerInterface.h"
#include "platform/QTV_OS.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "viewports/QTV_Viewport.h"
#include "framework/QTV_Parameter.h"
#include "framework/QTV_ToolCatalogue.h"
#include "graphics/QTV_GL_Textures.h"
#include "texts/QTV_UITextTable.h"
#include "touchup/QTV_OverlayWorkhorse.h"
#include "touchup/QTV_TouchupSourceImages.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "renderer/QTV_Renderer4.h"
#include "shapes/QTV_BrushShapeManager.h"
#include "strokes/QTV_TouchupRenderManager.h"

namespace {

// Names the kind from text `nameText` (hint: the text after it), sets its
// effect list and first effect, and its icon when one is named.
void InitKind(QTV_TouchupBrush* brush, int32_t nameText, int32_t first, int32_t last, int32_t effect,
              const char* icon) {
  // The text goes through "%s" so that a percent sign in it is not taken as a format.
  brush->SetName("%s", QTV_UITextTable::GetText(nameText));
  brush->SetHint("%s", QTV_UITextTable::GetText(nameText + 1));
  // A negative `first` leaves the brush's effect range as the base set it.
  if (first >= 0) {
    brush->SetFirstBlendMode(first);
    brush->SetLastBlendMode(last);
  }
  brush->SetBlendMode(effect);
  if (icon) brush->iconTexture = QTV_GL_FindTexture(icon);
}

// Compares the effective blend mode, which the caller does not pass in, so the answer can change
// from call to call as the effect changes.
bool EffectIn(QTV_TouchupBrush* brush, std::initializer_list<int32_t> effects) {
  const int32_t effect = brush->GetEffectiveBlendMode();
  for (int32_t e : effects)
    if (e == effect) return true;
  return false;
}

// A null row is ignored, so the result of adding or looking up a row can be passed straight in.
void EnableRow(QTV_Parameter* row, bool on) {
  if (row) row->enabled = on;
}

}  // namespace

QTV_ColorBrush::QTV_ColorBrush() { InitKind(this, 871, -1, -1, 0, "Paint"); }

// The effect list can be removed only after the base has added it. Without that row the panel
// offers no way to leave effect 0.
void QTV_ColorBrush::AddToolParameters() {
  SetBlendMode(0);
  QTV_TouchupBrush::AddToolParameters();
  RemoveParameterByCallback(&QTV_TouchupBrush::OnBlendModeListEvent);
}

QTV_ColorCorrectionBrush::QTV_ColorCorrectionBrush() { InitKind(this, 1837, 7, 16, 7, "Retouch_ColorCorrect"); }

// The row is enabled or greyed by the effect in force while the rows are being built; nothing here
// updates it later. The slider edits the shared effect settings, not a member of this brush.
void QTV_ColorCorrectionBrush::AddToolParameters() {
  QTV_TouchupBrush::AddToolParameters();
  EnableRow(AddSliderParameter("Low Saturation Cutoff", "Low Saturation Cutoff",
                            &QTV_GetTouchupEffectSettings().lowSaturationCutoff, 0.0f, 1.0f),
         EffectIn(this, {7, 12, 14}));
}

QTV_EraserBrush::QTV_EraserBrush() { InitKind(this, 784, -1, -1, 45, "Eraser"); }

// Here the effect is set again after the base has built its rows, so the brush ends on 45 whatever
// that step selected; the list row then goes, as in QTV_ColorBrush.
void QTV_EraserBrush::AddToolParameters() {
  QTV_TouchupBrush::AddToolParameters();
  SetBlendMode(45);
  RemoveParameterByCallback(&QTV_TouchupBrush::OnBlendModeListEvent);
}

QTV_TouchupEtcBrush::QTV_TouchupEtcBrush() { InitKind(this, 1622, 39, 42, 39, "Retouch_Etc"); }

void QTV_TouchupEtcBrush::AddToolParameters() {
  QTV_TouchupBrush::AddToolParameters();
  const bool on = EffectIn(this, {41, 42});
  EnableRow(AddSliderParameter(QTV_UITextTable::GetText(1624), QTV_UITextTable::GetText(1625),
                            &QTV_GetTouchupEffectSettings().edgeThickness, 0.01f, 0.2f),
         on);
  // This row and the one in QTV_LightAdjustBrush edit the same resolution setting, so a change
  // made with one brush carries over to the other.
  EnableRow(AddSliderParameter(QTV_UITextTable::GetText(1651), QTV_UITextTable::GetText(1652),
                            &QTV_TouchupResolutionSetting(), 1.0f, 10.0f),
         on);
}

QTV_LightAdjustBrush::QTV_LightAdjustBrush() { InitKind(this, 1620, 22, 30, 22, "Retouch_LightAdjust"); }

// Effects 29 and 30 use the lightness and radius rows, but the resolution row is enabled for 29
// alone.
void QTV_LightAdjustBrush::AddToolParameters() {
  QTV_TouchupBrush::AddToolParameters();
  const bool window = EffectIn(this, {29, 30});
  EnableRow(AddSliderParameter("Lightness", "Lightness", &QTV_GetTouchupEffectSettings().lightness, 0.0f, 1.0f), window);
  EnableRow(AddSliderParameter("Sample Radius", "Sample Radius", &QTV_GetTouchupEffectSettings().sampleRadius, 0.01f,
                            0.2f),
         window);
  EnableRow(AddSliderParameter(QTV_UITextTable::GetText(1651), QTV_UITextTable::GetText(1652),
                            &QTV_TouchupResolutionSetting(), 1.0f, 10.0f),
         EffectIn(this, {29}));
}

bool QTV_LightAdjustBrush::SkipsLivePreview() { return EffectIn(this, {29, 30}); }

// Keeps samplingArmed in step with the keyboard: it is on while Alt alone is held and effect 29 is
// in force. OnMouse and OnDraw read the flag instead of the keys, so they see the state of the
// last idle call.
bool QTV_LightAdjustBrush::OnIdle(QTV_Mesh* mesh, QTV_Viewport* viewport) {
  const bool result = QTV_TouchupBrush::OnIdle(mesh, viewport);
  const bool armed = EffectIn(this, {29}) && QTV_OS::IsAltKeyDown() && !QTV_OS::IsShiftKeyDown() &&
                     !QTV_OS::IsControlKeyDown();
  // Acting only on a change avoids a redraw on every idle call. The redraw is needed both ways, to
  // show the cross and to remove it.
  if (armed != samplingArmed) {
    if (armed) QTV_OS::PrintMessageNoRepeat("%s", QTV_UITextTable::GetText(1790));
    if (QTV_Engine* engine = QTV_Engine::GetInstance()) engine->RequestRedraw();
    samplingArmed = armed;
  }
  return result;
}

// While sampling is armed, a press reads the lightness under the cursor instead of starting a
// stroke. The base never sees that press, and the result is false even when the sampling succeeds.
// The effect is tested again because it may have changed since the last idle call.
bool QTV_LightAdjustBrush::OnMouse(QTV_Viewport* viewport, int32_t button, int32_t phase, float x, float y) {
  if (!(samplingArmed && phase == 0 && EffectIn(this, {29})))
    return QTV_TouchupBrush::OnMouse(viewport, button, phase, x, y);
  QTV_ViewportInfo info;
  QTV_ViewportRenderData* data = viewport ? viewport->r4s : nullptr;
  if (!data || !QTV_ViewportManagerInterface::Get().GetViewportInfo(viewport, info)) return false;
  // Maps -1..1 to 0..width: in a view 800 wide, x = 0.25 gives column 500. x = 1 gives 800, one
  // past the last column, which the bounds test below refuses when the picture is as wide as the
  // view.
  const int32_t column = static_cast<int32_t>((x + 1.0f) * 0.5f * static_cast<float>(info.width));
  const int32_t row = static_cast<int32_t>((y + 1.0f) * 0.5f * static_cast<float>(info.height));
  QTV_ImageMap& unlit = data->UnlitRenderedPixels;
  if (column < 0 || row < 0 || column >= unlit.GetWidth() || row >= unlit.GetHeight() || unlit.GetBytesPerPixel() != 3 ||
      !unlit.GetPixels())
    return false;
  const uint8_t* p = unlit.GetPixels() + (static_cast<int64_t>(row) * unlit.GetWidth() + column) * 3;
  // A plain mean of the three bytes, scaled to the slider's 0 to 1: bytes 51, 102 and 153 give
  // 0.4, reported as 40.0.
  const float lightness = static_cast<float>(p[0] + p[1] + p[2]) / 3.0f / 255.0f;
  // The same setting the Lightness slider edits, so a sampled value replaces the one chosen there.
  QTV_GetTouchupEffectSettings().lightness = lightness;
  QTV_OS::PrintMessageNoRepeat("Sampled lightness - %.1f", static_cast<double>(lightness * 100.0f));
  QTV_PostEvent(3005);
  return false;
}

// While sampling is armed the cross takes the place of the base's drawing; otherwise the base
// draws as usual.
void QTV_LightAdjustBrush::OnDraw(QTV_Viewport* viewport, float x, float y) {
  if (!(samplingArmed && EffectIn(this, {29}))) {
    QTV_TouchupBrush::OnDraw(viewport, x, y);
    return;
  }
  // A half-transparent cross at the cursor (normalised coordinates).
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
  glBegin(GL_LINES);
  // The arms are measured in normalised units, so the cross follows the view's shape: in an 800 x
  // 600 view it is 40 pixels wide and 30 high.
  glVertex2f(x - 0.05f, y);
  glVertex2f(x + 0.05f, y);
  glVertex2f(x, y - 0.05f);
  glVertex2f(x, y + 0.05f);
  glEnd();
  glDisable(GL_BLEND);
}

QTV_RetouchBrush::QTV_RetouchBrush() { InitKind(this, 1835, 2, 4, 2, nullptr); }

bool QTV_RetouchBrush::SkipsLivePreview() { return EffectIn(this, {2, 4}); }

// The spacing row is greyed for the smudge because GetSpacing then returns a fixed value and
// ignores the slider. The row exists only once the base has run.
void QTV_RetouchBrush::AddToolParameters() {
  QTV_TouchupBrush::AddToolParameters();
  EnableRow(FindParameterByValue(SpacingValue()), !EffectIn(this, {kBlendSmudge}));
}

float QTV_RetouchBrush::GetSpacing() {
  return GetEffectiveBlendMode() == kBlendSmudge ? 0.01f : QTV_TouchupBrush::GetSpacing();
}

bool QTV_RetouchBrush::UsesViewportSizedOverlay() {
  return GetEffectiveBlendMode() == kBlendSmudge || QTV_TouchupBrush::UsesViewportSizedOverlay();
}

bool QTV_RetouchBrush::UsesWorkhorseTouchupImages() { return GetEffectiveBlendMode() == kBlendSmudge; }

// The smudge reads TouchupImage, this brush's own copy that GenerateSmudgeImage fills, while the
// blur reads the rendered pixels directly.
QTV_ImageMap* QTV_RetouchBrush::GetBrushTileImage() {
  switch (GetEffectiveBlendMode()) {
    case kBlendBlur:
      return GetTouchupRenderedPixels();
    case kBlendSmudge:
      return &TouchupImage;
    default:
      return nullptr;  // Pixel Blur works from the map's own texels
  }
}

// Begins the smudge's wait. The flag raised here is taken down by an atomic exchange in
// RefreshEffectImages or FinalizePainting, whichever comes first, so one request leads to one
// worker start.
void QTV_RetouchBrush::GenerateOverlayImage(QTV_Viewport* viewport) {
  // Claimed before the render starts, so that its end cannot slip past.
  if (GetEffectiveBlendMode() == kBlendSmudge) smudgeAwaitingRender = true;
  QTV_TouchupBrush::GenerateOverlayImage(viewport);
}

// Holds the overlay back while a smudge stroke waits for its render; the other effects are ready
// at once.
bool QTV_RetouchBrush::IsReadyForOverlay() {
  return GetEffectiveBlendMode() != kBlendSmudge || !smudgeAwaitingRender;
}

void QTV_RetouchBrush::RefreshEffectImages() {
  QTV_TouchupBrush::RefreshEffectImages();
  // Only a stroke still waiting gets a worker: a finished stroke's render
  // ends without starting one.
  if (GetEffectiveBlendMode() == kBlendSmudge && smudgeAwaitingRender.exchange(false)) StartSmudgeWorker();
}

// Prepares the images before starting the worker, then replays the stroke so far, since points
// drawn during the render had no worker to go to. If the worker does not start, nothing is queued.
void QTV_RetouchBrush::StartSmudgeWorker() {
  QTV_Viewport* viewport = QTV_ViewportManagerInterface::Get().GetCurrentViewport();
  GenerateSmudgeImage(viewport);
  TOverlay_Workhorse& worker = TOverlay_Workhorse::Get();
  if (!worker.Start(this, viewport)) return;
  // The points drawn while the render ran.
  int32_t index = 0;
  for (const QTV_Brush_Point* p : GetStrokePoints()) {
    QTV_OverlayPoint point;
    point.x = p->x;
    point.y = p->y;
    // The replay gives each point the pen pressure of this moment, not the pressure it was drawn
    // with.
    point.pressure = penPressure;
    point.index = index++;
    worker.AddPoint(this, point);
  }
}

void QTV_RetouchBrush::FinalizePainting(QTV_Viewport* viewport) {
  if (smudgeAwaitingRender) {
    // The render's end starts the worker; it is waited for first, so that
    // the worker finished below is the one that stroke's points went to.
    if (QTV_Renderer4* renderer = GetTouchupRenderer()) renderer->WaitForRenderThread();
    // With the render thread finished, its pending notice is run here at once. If that reaches
    // RefreshEffectImages, the flag is already down and the exchange below does not start a second
    // worker.
    QTV_RenderManagerInterface::Get().RunPendingTouchupRenderNotice();
    // No render came (none could be made): the worker runs on the images as they are.
    if (smudgeAwaitingRender.exchange(false)) StartSmudgeWorker();
  }
  // Must come last: by now a smudge that was waiting has had its worker started and its points
  // queued.
  QTV_TouchupBrush::FinalizePainting(viewport);
}

// Builds the smudge's working images: brush images the size of the brush shape, then a copy of the
// rendered view with its alpha split into a separate mask. Without a 4-byte render it shows a
// message and leaves the touch-up images as they were.
void QTV_RetouchBrush::GenerateSmudgeImage(QTV_Viewport* viewport) {
  QTV_Managers* managers = QTV_Engine::GetInstance() ? QTV_Engine::GetInstance()->managers : nullptr;
  auto* shapes = managers ? dynamic_cast<QTV_BrushShapeManager*>(managers->brushShapeManager) : nullptr;
  if (shapes) {
    // The overlay is set up first when it is not valid, because the sizes below are read from the
    // brush shape.
    if (!shapes->ValidateOverlay()) shapes->SetupOverlayAndBrushShape(viewport, this);
    BrushImage.SetDimensions(shapes->BrushShapeImage.GetWidth(), shapes->BrushShapeImage.GetHeight(), 4);
    AlphaMaskBrushImage.SetDimensions(shapes->BrushShapeImage.GetWidth(), shapes->BrushShapeImage.GetHeight(), 1);
  }
  QTV_ViewportRenderData* data = TouchupRendererSetup();
  QTV_ImageMap* rendered = data ? &data->RenderedPixels : nullptr;
  if (!rendered || !rendered->GetPixels() || rendered->GetBytesPerPixel() != 4) {
    QTV_OS::ShowMessage("%s", "TouchupRendererSetup()->RenderedPixels.GetPixels() == NULL");
    return;
  }
  const int32_t w = rendered->GetWidth(), h = rendered->GetHeight();
  // The image is given new dimensions only when size, format or storage does not fit, so strokes
  // in an unchanged view reuse it.
  if (TouchupImage.GetWidth() != w || TouchupImage.GetHeight() != h || TouchupImage.GetBytesPerPixel() != 4 ||
      !TouchupImage.GetPixels())
    TouchupImage.SetDimensions(w, h, 4);
  TouchupAlphaMaskImage.SetDimensions(w, h, 1);
  uint8_t* out = TouchupImage.GetPixels();
  uint8_t* alpha = TouchupAlphaMaskImage.GetPixels();
  const uint8_t* in = rendered->GetPixels();
  if (!out || !alpha) return;
  const int64_t count = int64_t{w} * h;
  std::memcpy(out, in, static_cast<size_t>(count * 4));
  // Alpha is the fourth byte of each pixel: pixel 2 takes byte 11.
  for (int64_t i = 0; i < count; ++i) alpha[i] = in[i * 4 + 3];
  const QTV_DepthBuffer& depth = data->DepthBuffer;
  // Runs only when the depth buffer holds floats and matches the picture's size, as both are
  // walked with the same w and h. The mask was copied before this, so it keeps the render's own
  // alpha whatever the fill writes.
  if (depth.type == QTV_DEPTH_FLOAT && depth.width == w && depth.height == h && depth.samples)
    QTV_FillDepthHoles(out, static_cast<const float*>(depth.samples), w, h);
  // The pixels were written through raw pointers, so both images have to be told that they
  // changed.
  TouchupImage.OnWholeMapChanged();
  TouchupAlphaMaskImage.OnWholeMapChanged();
}

// Ties each class name to a function that makes a new brush of that kind, so tools can be created
// by name.
void QTV_RegisterTouchupBrushKinds() {
  QTV_RegisterToolClass("QTV_ColorBrush", []() -> QTV_Tool* { return new QTV_ColorBrush(); });
  QTV_RegisterToolClass("QTV_ColorCorrectionBrush", []() -> QTV_Tool* { return new QTV_ColorCorrectionBrush(); });
  QTV_RegisterToolClass("QTV_EraserBrush", []() -> QTV_Tool* { return new QTV_EraserBrush(); });
  QTV_RegisterToolClass("QTV_TouchupEtcBrush", []() -> QTV_Tool* { return new QTV_TouchupEtcBrush(); });
  QTV_RegisterToolClass("QTV_LightAdjustBrush", []() -> QTV_Tool* { return new QTV_LightAdjustBrush(); });
  QTV_RegisterToolClass("QTV_RetouchBrush", []() -> QTV_Tool* { return new QTV_RetouchBrush(); });
}
