#include "strokes/QTV_TouchupRenderManager.h"

#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "framework/QTV_ToolHost.h"
#include "framework/QTV_Tools.h"
#include "base/QTV_Trace.h"

namespace {
QTV_TouchupRenderManager* EngineManager() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->managers ? engine->managers->touchupRenderManager : nullptr;
}
}  // namespace

QTV_TouchupRenderLinks& QTV_GetTouchupRenderLinks() {
  static QTV_TouchupRenderLinks links;
  return links;
}

QTV_TouchupRenderManager::~QTV_TouchupRenderManager() {
  const QTV_TouchupRenderLinks& links = QTV_GetTouchupRenderLinks();
  if (renderer && links.destroyRenderer) links.destroyRenderer(renderer);
  renderer = nullptr;
  if (renderData && links.destroyRenderData) links.destroyRenderData(renderData);
  renderData = nullptr;
}

void QTV_TouchupRenderManager::Initialize() {
  QTV_TRACE("QTV_TouchupRenderManager::Initialize", 1);
  const QTV_TouchupRenderLinks& links = QTV_GetTouchupRenderLinks();
  if (!renderer && links.createRenderer) renderer = links.createRenderer();
  if (!renderData && links.createRenderData) renderData = links.createRenderData();
}

void QTV_TouchupRenderManager::StopBackgroundWork() {
  if (renderer && QTV_GetTouchupRenderLinks().abortRender) QTV_GetTouchupRenderLinks().abortRender(renderer);
}

void QTV_TouchupRenderManager::OnRenderFinished() {
  if (QTV_Tool* tool = QTV_ToolHost::Get().GetCurrentTool()) tool->RefreshEffectImages();
}

QTV_Renderer4* GetTouchupRenderer() {
  QTV_TouchupRenderManager* manager = EngineManager();
  return manager ? manager->renderer : nullptr;
}

QTV_ViewportRenderData* TouchupRendererSetup() {
  QTV_TouchupRenderManager* manager = EngineManager();
  return manager ? manager->renderData : nullptr;
}
