/*
 * Gives the tools a host to talk to at any time: Get returns the installed host, or a static
 * default one while none is installed. Choosing a tool runs in a fixed order of deactivation,
 * activation, rebuilt interface rows and then events. The culling and time queries go through the
 * engine singleton and do nothing or return 0 without it.
 */
#include "framework/QTV_ToolHost.h"

#include "managers/QTV_CullingManager.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "managers/QTV_Managers.h"
#include "platform/QTV_OS.h"
#include "framework/QTV_Tools.h"
#include "texts/QTV_UITextTable.h"

namespace {
QTV_ToolHost g_defaultHost;
QTV_ToolHost* g_host = nullptr;
}  // namespace

QTV_ToolHost& QTV_ToolHost::Get() { return g_host ? *g_host : g_defaultHost; }

void QTV_ToolHost::Install(QTV_ToolHost* host) { g_host = host; }

void QTV_ToolHost::SetCurrentTool(QTV_ToolList* list, QTV_Tool* tool) {
  if (!tool) return;
  // Choosing the same tool again skips its deactivation but still activates it and rebuilds its
  // rows.
  if (currentTool_ && currentTool_ != tool) currentTool_->OnDeactivate();
  currentTool_ = tool;
  tool->OnActivate();
  tool->ClearParameters();
  tool->BuildInterface();
  QTV_PostEvent(3001);
  QTV_PostEvent(3005);
}

void QTV_ToolHost::SetBrushAdjustmentMode(int32_t mode) {
  const int32_t old = brushAdjustmentMode_;
  brushAdjustmentMode_ = mode;
  if (old != 0 && mode == 0) QTV_PostEvent(3006);
  if (mode != 0) QTV_OS::PrintWarning(QTV_UITextTable::GetText(1833));
}

void QTV_ToolHost::StartCullingIfStale() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->managers && engine->managers->cullingManager)
    engine->managers->cullingManager->StartCullingIfNeeded(false);
}

float QTV_ToolHost::GetEngineSeconds() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine ? engine->readyTimer.GetSeconds() : 0.0f;
}
