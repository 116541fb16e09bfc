// The render manager: the quick render's settings (saved in the settings
// file under "RenderManager()->..."), the touch-up renderer and its render
// data, and the background share of QTV_RenderLibraryManager (the overdraw
// worker, the stroke stencil record).
#pragma once

#include <atomic>
#include <memory>

#include "overdraw/QTV_RenderLibraryManager.h"

class QTV_RenderManager : public QTV_RenderLibraryManager {
 public:
  QTV_RenderManager();
  ~QTV_RenderManager() override;

  // Every setting back to its default.
  void ResetToDefaults() override;
  // Hands a finished touch-up render to the touch-up render manager.
  void OnIdle() override;
  bool IsViewDependent() override { return false; }

  QTV_Renderer4* CreateTouchupRenderer() override;
  QTV_ViewportRenderData* CreateTouchupRenderData() override;
  void DestroyTouchupRenderer(QTV_Renderer4* renderer) override;
  void DestroyTouchupRenderData(QTV_ViewportRenderData* data) override;
  void AbortRender(QTV_Renderer4* renderer) override;
  bool GetRenderDoubleSided() override { return RenderDoubleSided; }
  void NoteTouchupRenderFinished() override { touchupFinished_ = true; }
  bool RunPendingTouchupRenderNotice() override;
  bool RenderBrushTilePreview(QTV_Viewport* viewport, QTV_ImageMap& image) override;
  // The culling manager's polygon culler.
  QTV_PolygonCullerInterface* CreatePolygonCuller() override;
  // The culling manager's per-texel stencil worker.
  QTV_StencilMapInterface* CreateStencilMap() override;

  // The engine's render manager when it is this class; null otherwise.
  static QTV_RenderManager* GetRenderManager();

  // The quick render's settings are the interface's fields (the engine's
  // settings file reads and writes them).

 private:
  std::atomic<bool> touchupFinished_{false};
  // The brush tile preview's own render data and renderer, made on first use.
  std::unique_ptr<QTV_ViewportRenderData> tilePreviewData_;
  std::unique_ptr<QTV_Renderer4> tilePreviewRenderer_;
};

// Registers the render manager for its slot (before the engine starts).
void QTV_RegisterRenderManager();
