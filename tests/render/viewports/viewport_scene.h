// The scene of the viewport tests: the object scene with the real viewport
// manager in place of the recording one.
#pragma once

#include "model/objects/object_fixture.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

class ViewportScene : public ObjectSceneTest {
 protected:
  void RegisterManagers() override {
    ObjectSceneTest::RegisterManagers();
    QTV_RegisterViewportManager();
  }

  void SetUp() override {
    ObjectSceneTest::SetUp();
    if (HasFatalFailure()) return;
    viewports_ = QTV_GetViewportManager();
    ASSERT_NE(viewports_, nullptr);
  }

  // Viewport 0 alone at width x height, looking at the front with zoom 1 at
  // the origin, its matrices built for the scene.
  QTV_Viewport* FrontView(int32_t width, int32_t height) {
    viewports_->SetCanvasSize(width, height);
    viewports_->MaximizeViewport(0, false);
    QTV_Viewport* v = viewports_->GetViewport(0);
    v->SetFrontView(false);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    v->MoveLookAt(origin);
    v->Zoom = 1.0f;
    viewports_->OnViewportChanged(v);
    return v;
  }

  QTV_ViewportManager* viewports_ = nullptr;
};
