/*
 * Creates and frees the culling helpers, the touch-up renderer and its render data, and draws the
 * brush tile preview with a renderer kept for that alone. A touch-up render may end on a render
 * thread, so its end only sets an atomic flag, which the next idle pass takes and turns into the
 * notice. The factory at the end puts the manager into its registry slot.
 */
#include "renderer/QTV_RenderManager.h"

#include "managers/QTV_Managers.h"
#include "culling/QTV_PerPixelCullingStencil.h"
#include "culling/QTV_PolygonCuller.h"
#include "viewports/QTV_Viewport.h"
#include "managers/QTV_TouchupRenderManagerInterface.h"
#include "renderer/QTV_QuickRender.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_ViewportRenderData.h"

QTV_RenderManager::QTV_RenderManager() = default;

QTV_RenderManager::~QTV_RenderManager() {
  // The preview renderer is declared after its data and so is destroyed first, while the buffers a
  // render may still write exist.
  if (tilePreviewRenderer_) tilePreviewRenderer_->StopRender();
  ReleaseQuickRenderData();
}

bool QTV_RenderManager::RenderBrushTilePreview(QTV_Viewport* viewport, QTV_ImageMap& image) {
  if (!viewport || !viewport->HasArea()) return false;
  if (!tilePreviewData_) tilePreviewData_ = std::make_unique<QTV_ViewportRenderData>();
  if (!tilePreviewRenderer_) tilePreviewRenderer_ = std::make_unique<QTV_Renderer4>();
  QTV_ViewportRenderData& data = *tilePreviewData_;
  data.ResetSettings(viewport);
  data.RenderPath = QTV_ViewportRenderData::kSoftwarePath;
  data.RenderMode = 7;
  tilePreviewRenderer_->RenderViewport(&data);
  // RenderViewport only posts a software render; this wait lets it finish, or runs it here if no
  // render thread took it, before the pixels are read.
  tilePreviewRenderer_->WaitForRenderThread();
  if (!data.RenderedPixels.GetPixels()) return false;
  image.Copy(data.RenderedPixels);
  return true;
}

void QTV_RenderManager::ResetToDefaults() {
  QTV_RenderLibraryManager::ResetToDefaults();
  GlobalDisplacementStrength = 1.0f;
  GlobalBumpStrength = 1.0f;
  RenderQuality = 0.8f;
  RenderMixColors = false;
  RenderColorMaps = true;
  RenderBumpMaps = true;
  RenderTransparencyMaps = true;
  RenderDisplacementMaps = true;
  RenderSpecularMaps = true;
  RenderAmbientMaps = true;
  RenderDoubleSided = false;
}

void QTV_RenderManager::OnIdle() {
  QTV_RenderLibraryManager::OnIdle();
  RunPendingTouchupRenderNotice();
}

bool QTV_RenderManager::RunPendingTouchupRenderNotice() {
  // Read and clear are one step, so a render ending right after sets the flag for the next pass;
  // several ends between two passes give one notice.
  if (!touchupFinished_.exchange(false)) return false;
  QTV_TouchupRenderManagerInterface::Get().OnTouchupRenderFinished();
  return true;
}

QTV_PolygonCullerInterface* QTV_RenderManager::CreatePolygonCuller() { return new QTV_PolygonCuller(); }

QTV_StencilMapInterface* QTV_RenderManager::CreateStencilMap() { return new PerPixelCullingStencilMap(); }

QTV_Renderer4* QTV_RenderManager::CreateTouchupRenderer() { return new QTV_TouchupRenderer(); }
QTV_ViewportRenderData* QTV_RenderManager::CreateTouchupRenderData() { return new QTV_ViewportRenderData(); }

void QTV_RenderManager::DestroyTouchupRenderer(QTV_Renderer4* renderer) {
  if (!renderer) return;
  // Cancels first: the destructor alone would wait for the whole render to be drawn.
  renderer->StopRender();
  delete renderer;
}

void QTV_RenderManager::DestroyTouchupRenderData(QTV_ViewportRenderData* data) { delete data; }

void QTV_RenderManager::AbortRender(QTV_Renderer4* renderer) {
  if (renderer) renderer->StopRender();
}

QTV_RenderManager* QTV_RenderManager::GetRenderManager() {
  return dynamic_cast<QTV_RenderManager*>(&QTV_RenderManagerInterface::Get());
}

namespace {
QTV_Manager* CreateRenderManager(QTV_Managers& registry) {
  auto* manager = new QTV_RenderManager;
  registry.renderManager = manager;
  return manager;
}
}  // namespace

void QTV_RegisterRenderManager() { QTV_Managers::SetFactory(QTV_Managers::eRender, &CreateRenderManager); }
