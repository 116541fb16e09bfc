// The assembled program with the viewport and undo managers at hand, and a
// front view of the scene's origin for strokes injected in the first viewport.
#pragma once

#include <gtest/gtest.h>

#include "manager/QTV_UndoManager.h"
#include "programs/assembled_program.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

class ViewportProgram : public AssembledProgram {
 protected:
  void SetUp() override {
    AssembledProgram::SetUp();
    if (HasFatalFailure()) return;
    viewports_ = QTV_GetViewportManager();
    undo_ = QTV_UndoManager::GetInstance();
    ASSERT_NE(viewports_, nullptr);
    ASSERT_NE(undo_, nullptr);
  }

  // Viewport 0 alone on a width x height canvas, current, looking at the
  // origin from the front at zoom 2. The caller finishes its settings and
  // tells the manager (OnViewportChanged).
  QTV_Viewport* FrontViewOnCanvas(int32_t width, int32_t height) {
    viewports_->SetCanvasSize(width, height);
    viewports_->MaximizeViewport(0, false);
    QTV_Viewport* v = viewports_->GetViewport(0);
    viewports_->SetCurrentViewport(v);
    v->SetFrontView(false);
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    v->MoveLookAt(origin);
    v->Zoom = 2.0f;
    return v;
  }

  QTV_ViewportManager* viewports_ = nullptr;
  QTV_UndoManager* undo_ = nullptr;
};
