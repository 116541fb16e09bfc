// One interface update of the assembled program: App::UpdateInterface and the
// side panels' pages it asks for, made at once, with a paint brush current
// (its Tool page holds four sections), the menu frame on the paint brushes'
// list and the current object in its action column.
//
//   vs_ref: that update against creating, laying out and staging (hiding,
//     then handing to the toolkit's deferred deletion) as many plain toolkit
//     controls as the update leaves shown in the right panel and the menu
//     frame, of the same kinds, in the same run (goal at most 1.5). ours_ms is
//     the update's absolute time; controls is the count.
//   Where the update's time goes, each part timed alone once per iteration
//   (outside the ratio): menus_ms (the menu frame's columns), action_ms (its
//   action column), left_ms, right_ms (the right panel, of which
//   tool_page_ms is its Tool page), top_ms and overlays_ms (the rest of the
//   main window's panels).
//
// Needs a display (run under xvfb-run); without one the benchmark is skipped.
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "QTV_TernvaleLibraries.h"
#include "app/QTV_App.h"
#include "base/QTV_Math.h"
#include "bench_support.h"
#include "bench_toolkit.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "frame/QTV_MainWindow.h"
#include "frame/QTV_SidePanels.h"
#include "framework/QTV_ToolList.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "menus/QTV_MenuFrame.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "platform/QTV_OS.h"
#include "qtv_test_config_home.h"

namespace {

void Pump(int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < until) {
    wxTheApp->ProcessPendingEvents();
    wxYield();
    QTV_ProcessEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The kinds of the shown controls below `root`.
struct ControlCounts {
  int texts = 0, buttons = 0, checks = 0, edits = 0, others = 0;
  int Total() const { return texts + buttons + checks + edits + others; }
};

// Every window below `root`, shown or not.
int CountAll(wxWindow* root) {
  int n = 0;
  for (wxWindow* child : root->GetChildren()) n += 1 + CountAll(child);
  return n;
}

void CountShown(wxWindow* root, ControlCounts& counts) {
  for (wxWindow* child : root->GetChildren()) {
    if (!child->IsShown()) continue;
    if (dynamic_cast<wxStaticText*>(child)) ++counts.texts;
    else if (dynamic_cast<wxCheckBox*>(child)) ++counts.checks;
    else if (dynamic_cast<wxButton*>(child)) ++counts.buttons;
    else if (dynamic_cast<wxTextCtrl*>(child)) ++counts.edits;
    else ++counts.others;
    CountShown(child, counts);
  }
}

// The program assembled on the display, made once.
struct InterfaceScene {
  InterfaceScene() : home("interface_bench") {
    if (!std::getenv("DISPLAY") || !StartToolkit()) return;
    QTV_Engine::SetProcessEndHandler([](int) {});
    QTV_RegisterTernvaleLibraries();
    QTV_InitializeEvents();
    if (!QTV_ByteToUnitTable) QTV_InitializeMathLookupTables();
    const char* folders[] = {"ternvale_bench"};
    QTV_OS::InitializeFolders(1, folders);
    engine = QTV_Engine::CreateInstance("Ternvale");
    if (!engine) return;
    QTV_OS::SetInterfaceThread(std::this_thread::get_id());
    // The application object beside the toolkit's running one.
    wxAppConsole* running = wxApp::GetInstance();
    app = new QTV::GUI::App();
    wxApp::SetInstance(running);
    auto* frame = new QTV::GUI::MainWindow;
    app->SetTimerWorkEnabled(true);
    app->SetReady(true);
    engine->applicationReady = 1;
    frame->FinalizeLayout();
    frame->Show();
    frame->CentreOnDisplay();
    Pump(200);
    frame->RelayoutPanels();
    frame->LayoutPanels();
    app->CreateAllWindows();
    menu = app->GetMenuFrame();
    QTV_ToolManager* tools = QTV_ToolManager::GetActive();
    if (!menu || !tools || !tools->PaintTools) {
      why = "no menu frame or paint brushes";
      return;
    }
    for (QTV_Tool* tool : *tools->PaintTools)
      if (tool && tool->IsPaintBrush()) {
        tools->SetCurrentTool(tool->toolList, tool);
        break;
      }
    if (!tools->GetCurrentTool() || !tools->GetCurrentTool()->IsPaintBrush()) {
      why = "no paint brush could be made current";
      return;
    }
    // An object, current, for the action column's item panel.
    QTV_ObjectManager* objects = QTV_GetObjectManager();
    if (!objects) return;
    auto* object = new QTV_Object();
    auto* mesh = new QTV_Mesh(object);
    object->SetMesh(mesh);
    object->SetName("Quad");
    mesh->BuildUnitQuad(0.0f, 0.0f, false);
    objects->GetObjectTree()->AddMember(object);
    objects->SetCurrentObject(object);
    objectId = object->GetID();
    Inspect();
    menu->SetSecondaryMenu(1007);
    menu->SetActionPanelMode(1);
    app->UpdateInterfaceAndShowMenuFrame();
    Pump(300);
    ready = menu->GetShownActionPanel() != nullptr;
    if (!ready) why = "the action column holds no panel";
  }

  // The object stands highlighted, as a user's pick in the manager tree leaves
  // it (an update of the manager page takes the tree's picks again, and the
  // benchmark's tree has none).
  void Inspect() const {
    QTV_UtilityManagerInterface::Get().ClearInspectedItems();
    QTV_UtilityManagerInterface::Get().AddInspectedItem(objectId);
  }

  QTV_TestConfigHome home;
  uint32_t objectId = 0;
  QTV_Engine* engine = nullptr;
  QTV::GUI::App* app = nullptr;
  QTV::GUI::MenuFrame* menu = nullptr;
  bool ready = false;
  const char* why = "the program's windows could not be assembled";
};

void BM_UpdateInterface_VsPlainControls(benchmark::State& state) {
  static InterfaceScene scene;
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run");
    return;
  }
  if (!scene.ready) {
    state.SkipWithError(scene.why);
    return;
  }
  QTV::GUI::App* app = scene.app;
  scene.Inspect();
  app->UpdateInterface();
  Pump(50);
  ControlCounts counts;
  CountShown(app->GetMainWindow()->GetRightPanel(), counts);
  CountShown(scene.menu, counts);
  // The reference's parent: a plain frame of the menu frame's size.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "plain controls", wxPoint(0, 0), wxSize(880, 460));
  auto* panel = new wxPanel(frame);
  frame->Show();
  Pump(100);
  bench::Pair pair(bench::Versus::kRef);
  double parts[7] = {};
  for (auto _ : state) {
    scene.Inspect();
    // The update asks for the side panels' pages, which are made when the
    // event loop comes round: the pages made are part of the update's work.
    const double ours = pair.TimeOurs([&] {
      app->UpdateInterface();
      app->GetMainWindow()->RebuildRequestedPanels();
    });
    Pump(20);
    QTV::GUI::MainWindow* main = app->GetMainWindow();
    parts[0] += bench::TimeSeconds([&] { scene.menu->RebuildMenus(); });
    scene.Inspect();
    parts[1] += bench::TimeSeconds([&] { scene.menu->RebuildActionPanel(); });
    parts[2] += bench::TimeSeconds([&] { main->GetLeftPanel()->Rebuild(); });
    parts[3] += bench::TimeSeconds([&] { main->GetRightPanel()->Rebuild(); });
    parts[4] += bench::TimeSeconds([&] { main->GetTopPanel()->ShowCurrentPage(); });
    parts[5] += bench::TimeSeconds([&] { main->UpdateViewportOverlays(); });
    parts[6] += bench::TimeSeconds([&] { main->RebuildToolPage(); });
    Pump(20);
    pair.TimeOther([&] {
      std::vector<wxWindow*> made;
      made.reserve(static_cast<size_t>(counts.Total()));
      int y = 0;
      auto place = [&](wxWindow* w) {
        w->SetSize(4, y % 440, 300, 20);
        y += 22;
        made.push_back(w);
      };
      for (int i = 0; i < counts.texts; ++i) place(new wxStaticText(panel, wxID_ANY, "Label text"));
      for (int i = 0; i < counts.buttons + counts.others; ++i) place(new wxButton(panel, wxID_ANY, "Button"));
      for (int i = 0; i < counts.checks; ++i) place(new wxCheckBox(panel, wxID_ANY, "Check"));
      for (int i = 0; i < counts.edits; ++i) place(new wxTextCtrl(panel, wxID_ANY, "0.25"));
      panel->Layout();
      for (wxWindow* w : made) {
        w->Hide();
        w->Destroy();
      }
    });
    Pump(20);
    state.SetIterationTime(ours);
  }
  pair.ReportTimes(state, bench::Unit::kMs);
  state.counters["controls"] = counts.Total();
  // Windows the right panel holds after the update, shown, hidden or staged.
  state.counters["right_windows"] = CountAll(app->GetMainWindow()->GetRightPanel());
  const char* names[7] = {"menus_ms", "action_ms", "left_ms", "right_ms", "top_ms", "overlays_ms", "tool_page_ms"};
  for (int i = 0; i < 7; ++i) state.counters[names[i]] = parts[i] * 1e3 / static_cast<double>(state.iterations());
  frame->Destroy();
  Pump(20);
}
BENCHMARK(BM_UpdateInterface_VsPlainControls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
