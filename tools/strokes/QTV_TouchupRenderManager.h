// The touch-up render manager: owns the one renderer and the one set of render
// buffers in which the touch-up effects re-render the current viewport off
// screen and read back its pixels, depth and camera. It stops such a render
// when the view changes or background work stops, and whenever one ends it
// lets the current tool rebuild its effect images.
//
// The renderer and its buffers belong to the renderer library, which sits
// beside this one: the render manager (QTV_RenderManagerInterface) makes, deletes and
// aborts them, and the renderer library has its touch-up renderer call
// QTV_TouchupRenderManager::OnRenderFinished at the end of every render,
// before the renderer's own finishing step. Without a render manager both
// members stay null.
#pragma once

#include "managers/QTV_TouchupRenderManagerInterface.h"

class QTV_Renderer4;
class QTV_ViewportRenderData;

class QTV_TouchupRenderManager : public QTV_TouchupRenderManagerInterface {
 public:
  QTV_TouchupRenderManager() = default;
  // Has the render manager delete the renderer, then the render data.
  ~QTV_TouchupRenderManager() override;

  // Creates the renderer and the render data (each stays null when it cannot be made).
  void Initialize() override;
  // Aborts a touch-up render in progress and waits for its thread.
  void StopBackgroundWork() override;
  bool IsViewDependent() override { return true; }

  // The touch-up renderer's end of a render (also an aborted one): the current
  // tool rebuilds its effect images. Runs on the render thread of a software render.
  static void OnRenderFinished();
  // The render manager's hand-over of a noted end (interface thread).
  void OnTouchupRenderFinished() override { OnRenderFinished(); }

  QTV_Renderer4* renderer = nullptr;             // owned
  QTV_ViewportRenderData* renderData = nullptr;  // owned
};

// The engine's touch-up renderer and its render data (null before the engine's set-up).
QTV_Renderer4* GetTouchupRenderer();
QTV_ViewportRenderData* TouchupRendererSetup();
