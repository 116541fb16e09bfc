/*
 * Ties the touch-up renderer and its buffers to the manager's life: Initialize has the render
 * manager make them and the destructor gives them back to it. The free functions at the end look
 * the manager up through the engine on each call, so callers must expect null.
 */
#include "strokes/QTV_TouchupRenderManager.h"

#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "managers/QTV_RenderManagerInterface.h"
#include "managers/QTV_ToolManagerInterface.h"
#include "framework/QTV_Tools.h"
#include "base/QTV_Trace.h"

namespace {
QTV_TouchupRenderManager* EngineManager() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->managers ? engine->managers->touchupRenderManager : nullptr;
}
}  // namespace

QTV_TouchupRenderManager::~QTV_TouchupRenderManager() {
  QTV_RenderManagerInterface& render = QTV_RenderManagerInterface::Get();
  if (renderer) render.DestroyTouchupRenderer(renderer);
  renderer = nullptr;
  if (renderData) render.DestroyTouchupRenderData(renderData);
  renderData = nullptr;
}

void QTV_TouchupRenderManager::Initialize() {
  QTV_TRACE("QTV_TouchupRenderManager::Initialize", 1);
  QTV_RenderManagerInterface& render = QTV_RenderManagerInterface::Get();
  // Only what is still null is made, so a repeated call keeps an existing renderer and tries a
  // failed one again.
  if (!renderer) renderer = render.CreateTouchupRenderer();
  if (!renderData) renderData = render.CreateTouchupRenderData();
}

void QTV_TouchupRenderManager::StopBackgroundWork() {
  if (renderer) QTV_RenderManagerInterface::Get().AbortRender(renderer);
}

void QTV_TouchupRenderManager::OnRenderFinished() {
  // The tool is looked up when the render ends, so a tool chosen meanwhile gets the refresh.
  if (QTV_Tool* tool = QTV_ToolManagerInterface::Get().GetCurrentTool()) tool->RefreshEffectImages();
}

QTV_Renderer4* GetTouchupRenderer() {
  QTV_TouchupRenderManager* manager = EngineManager();
  return manager ? manager->renderer : nullptr;
}

QTV_ViewportRenderData* TouchupRendererSetup() {
  QTV_TouchupRenderManager* manager = EngineManager();
  return manager ? manager->renderData : nullptr;
}
