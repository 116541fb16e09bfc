// The viewport scene with the real navigation manager, and the canvas's
// paint (the engine's frame counter) between navigation steps.
#pragma once

#include "render/viewports/viewport_scene.h"
#include "viewports/QTV_NavigationManager.h"

class NavigationScene : public ViewportScene {
 protected:
  void RegisterManagers() override {
    ViewportScene::RegisterManagers();
    QTV_RegisterNavigationManager();
  }

  void SetUp() override {
    ViewportScene::SetUp();
    if (HasFatalFailure()) return;
    navigation_ = QTV_GetNavigationManager();
    ASSERT_NE(navigation_, nullptr);
  }

  // Captures of one paint form one undo step; the canvas advances the counter at each paint.
  void Paint() { ++engine_->repaintCounter; }

  QTV_NavigationManager* navigation_ = nullptr;
};
