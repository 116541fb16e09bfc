// An engine scene with the touch-up render made ready: the render and
// touch-up render managers, the test tool manager, the math tables, the
// paint family's settings reset, and data_ the touch-up render's data. The
// tests make their brush and fill the render's pictures.
#pragma once

#include <gtest/gtest.h>

#include "base/QTV_Math.h"
#include "brushes/QTV_PaintBrush_Base.h"
#include "engine/QTV_Engine.h"
#include "managers/QTV_Managers.h"
#include "qtv_engine_scene.h"
#include "renderer/QTV_RenderManager.h"
#include "renderer/QTV_ViewportRenderData.h"
#include "strokes/QTV_TouchupRenderManager.h"
#include "tools/framework/test_tool_manager.h"

class TouchupRenderScene : public EngineScene {
 protected:
  explicit TouchupRenderScene(const char* name) : EngineScene(name) {}
  void RegisterManagers() override {
    using M = QTV_Managers;
    QTV_RegisterRenderManager();
    M::SetFactory(M::eTouchupRender, &M::Create<QTV_TouchupRenderManager, &M::touchupRenderManager>);
    M::SetFactory(M::eTool, [](QTV_Managers&) -> QTV_Manager* { return new TestToolManager; });
  }
  void SetUp() override {
    EngineScene::SetUp();
    if (HasFatalFailure()) return;
    if (!QTV_DivideBy255Table || !QTV_ContrastTable) QTV_InitializeMathLookupTables();
    QTV_ResetPaintFamilySettings();
    QTV_TouchupRenderManager* touchup = engine_->managers->touchupRenderManager;
    ASSERT_NE(touchup, nullptr);
    touchup->Initialize();
    data_ = TouchupRendererSetup();
    ASSERT_NE(data_, nullptr);
  }
  // After the test's brush is gone.
  void TearDown() override {
    QTV_Managers::SetFactory(QTV_Managers::eTool, nullptr);
    QTV_Managers::SetFactory(QTV_Managers::eTouchupRender, nullptr);
    QTV_ResetPaintFamilySettings();
    EngineScene::TearDown();
  }

  QTV_ViewportRenderData* data_ = nullptr;
};
