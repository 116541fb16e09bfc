// The render manager: the renderer's settings.
// Its operations are what other subsystems call; until its library derives
// the real manager from this class they do nothing or answer the neutral value.
#pragma once

#include <cstdint>

#include "managers/QTV_Manager.h"
#include "managers/QTV_Managers.h"

class QTV_ImageMap;
class QTV_Viewport;
class QTV_Renderer4;
class QTV_ViewportRenderData;
class QTV_PolygonCullerInterface;
class QTV_StencilMapInterface;
struct QTV_StrokeStencil;

// The quick render's settings, kept in the engine's settings file under
// "RenderManager()->" and the field's name. The quick render reads them when it
// next renders.
struct QTV_QuickRenderSettings {
  float GlobalDisplacementStrength = 1.0f;
  float GlobalBumpStrength = 1.0f;
  float RenderQuality = 0.8f;  // 0..1
  bool RenderMixColors = false;
  bool RenderColorMaps = true;
  bool RenderBumpMaps = true;
  bool RenderTransparencyMaps = true;
  bool RenderDisplacementMaps = true;
  bool RenderSpecularMaps = true;
  bool RenderAmbientMaps = true;
  bool RenderDoubleSided = false;
};

class QTV_RenderManagerInterface : public QTV_Manager, public QTV_QuickRenderSettings {
 public:
  // The running engine's manager (QTV_Managers::Get).
  static QTV_RenderManagerInterface& Get() { return QTV_Managers::Get<QTV_RenderManagerInterface>(QTV_Managers::eRender); }

  QTV_RenderManagerInterface() = default;
  ~QTV_RenderManagerInterface() override = default;

  void ResetToDefaults() override;

  // ---- touch-up render manager ----
  // A new touch-up renderer / render data; null when it cannot be made, and
  // always without a render manager.
  virtual QTV_Renderer4* CreateTouchupRenderer();
  virtual QTV_ViewportRenderData* CreateTouchupRenderData();
  // Deletes what the two operations above made; null is ignored.
  virtual void DestroyTouchupRenderer(QTV_Renderer4* renderer);
  virtual void DestroyTouchupRenderData(QTV_ViewportRenderData* data);
  // QTV_Renderer4::AbortRender: sets the abort flag of a render in progress
  // and, off the render thread, waits for the thread to end.
  virtual void AbortRender(QTV_Renderer4* renderer);

  // ---- Renderer ----
  // The quick render's double-sided switch, which turns GL back-face culling
  // off while a viewport shows the quick render. Neutral: false.
  virtual bool GetRenderDoubleSided() { return false; }
  // A touch-up render has ended (called on the render thread); the manager
  // tells the touch-up render manager on the interface thread. Neutral: nothing.
  virtual void NoteTouchupRenderFinished() {}
  // Hands a noted end of a touch-up render to the touch-up render manager
  // now, on the interface thread, rather than at the next idle pass (a reader
  // of the render must not see it before the effect images are built);
  // whether one was pending. Neutral: false.
  virtual bool RunPendingTouchupRenderNotice() { return false; }
  // The brush tile preview: a software render of the viewport's camera in
  // the brush tile view (render mode 7, without the checker) copied into
  // `image` (RGBA, rows bottom-up). Neutral: false, image untouched.
  virtual bool RenderBrushTilePreview(QTV_Viewport* /*viewport*/, QTV_ImageMap& /*image*/) { return false; }

  // ---- Engine ----
  // Frees the paint-setup wizard's buffers and the affected points (the engine's destruction).
  virtual void ReleaseSharedBuffers() {}
  // Frees the spare buffers of the GL drawing (the last steps of the exit).
  virtual void ReleaseGLSpareBuffers() {}

  // ---- Culling ----
  // The workers of hidden-surface removal, which the renderer implements; the
  // culling manager owns what they answer and gives a projection back through
  // DestroyStencilProjection. Null: that worker is missing, and its culling
  // method culls nothing and answers every vertex visible.
  virtual QTV_PolygonCullerInterface* CreatePolygonCuller() { return nullptr; }
  virtual QTV_StencilMapInterface* CreateStencilMap() { return nullptr; }
  virtual QTV_StrokeStencil* CreateStencilProjection() { return nullptr; }
  // Destroys a projection CreateStencilProjection made.
  virtual void DestroyStencilProjection(QTV_StrokeStencil* /*projection*/) {}

  // ---- The overdraw worker ----
  // Starts one pass of the overdraw worker over every object (the last step
  // of a map-bindings refresh). Neutral: nothing; the buffers stay as the
  // refresh left them and nobody waits for them.
  virtual void StartOverdrawWorker() {}
  // Requests the worker's stop and waits for its thread. Neutral: nothing.
  virtual void StopOverdrawWorker() {}
  // Returns when the overdraw buffer is finished, is being set up, or the
  // worker is not started. Neutral: at once.
  virtual void WaitUntilOverdrawProcessed(QTV_ImageMap* /*buffer*/) {}
  // The id of the worker's running thread; 0 when none runs (neutral).
  virtual uint32_t GetOverdrawWorkerThreadId() { return 0; }
};
