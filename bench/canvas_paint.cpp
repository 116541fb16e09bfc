// One paint of the OpenGL canvas showing the four viewports over the
// million-triangle figure (a window on the X display: run under xvfb-run),
// against the four viewport renders alone in the same GL context (vs_ref):
// what the canvas adds (clearing, layout, backgrounds, bevels, the swap) on
// top of the viewports' own drawing. Every round renders all four viewports
// afresh on both sides.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <cstdlib>

#include "bench_figure.h"
#include "bench_support.h"
#include "frame/QTV_GLCanvas.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

// The toolkit on the display, once per run; null without a display.
wxFrame* CanvasFrame() {
  static wxFrame* frame = [] () -> wxFrame* {
    if (!std::getenv("DISPLAY")) return nullptr;
    setenv("GDK_BACKEND", "x11", 1);
    static char name[] = "ternvale_bench";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return nullptr;
    auto* f = new wxFrame(nullptr, wxID_ANY, "canvas bench", wxPoint(0, 0), wxSize(kFigureWidth, kFigureHeight));
    f->SetClientSize(kFigureWidth, kFigureHeight);
    return f;
  }();
  return frame;
}

void BM_Canvas_PaintFourViewports(benchmark::State& state) {
  wxFrame* frame = CanvasFrame();
  if (!frame) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  Scene& scene = TheScene();
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  if (!scene.Ready() || !viewports) {
    state.SkipWithError("test data or engine missing");
    return;
  }
  auto* canvas = new QTV::GUI::GLCanvas(frame, wxID_ANY, wxPoint(0, 0), wxSize(kFigureWidth, kFigureHeight), 0,
                                        "GLCanvas");
  frame->Show();
  for (int i = 0; i < 50 && !canvas->IsShownOnScreen(); ++i) wxYield();
  if (!canvas->MakeContextCurrent()) {
    state.SkipWithError("no GL context on the canvas");
    frame->Hide();
    canvas->Destroy();
    return;
  }
  const wxSize size = canvas->GetClientSize();
  viewports->SetCanvasSize(size.GetWidth(), size.GetHeight());
  viewports->RestoreViewportLayout(false);
  viewports->UpdateLayout();
  for (int i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
    QTV_Viewport* v = viewports->GetViewport(i);
    v->ClearViewLocked();
    v->FrameObjects(nullptr, 2);
    viewports->OnViewportChanged(v);
  }
  const auto invalidate = [&] {
    for (int i = 0; i < QTV_ViewportManager::kViewportCount; ++i) viewports->GetViewport(i)->RaiseRedrawLevel(2);
  };
  canvas->DrawViewports();  // builds the octree and the lists once
  glFinish();

  bench::Pair pair(bench::Versus::kRef);
  for (auto _ : state) {
    invalidate();
    const double paint = pair.TimeOurs([&] {
      canvas->DrawViewports();
      glFinish();
    });
    invalidate();
    pair.TimeOther([&] {
      for (int i = 0; i < QTV_ViewportManager::kViewportCount; ++i) {
        QTV_Viewport* v = viewports->GetViewport(i);
        glViewport(v->ScreenX, size.GetHeight() - v->ScreenY - v->ScreenHeight, v->ScreenWidth, v->ScreenHeight);
        viewports->DrawViewport(v);
      }
      glFinish();
    });
    state.SetIterationTime(paint);
  }
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["triangles"] = static_cast<double>(scene.figure.triangles.size());
  frame->Hide();
  canvas->Destroy();
  wxYield();
}
BENCHMARK(BM_Canvas_PaintFourViewports)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
