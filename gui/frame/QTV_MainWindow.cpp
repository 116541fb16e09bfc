// The main window: construction, layout of the canvas and the side panels,
// the panel toggles, the engine pump and the repaint tick, the tool popup.
#include "frame/QTV_MainWindow.h"

#include <wx/display.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include "QTV_App.h"
#include "base/QTV_Logger.h"
#include "base/QTV_Trace.h"
#include "engine/QTV_Engine.h"
#include "events/QTV_Events.h"
#include "frame/QTV_GLCanvas.h"
#include "framework/QTV_ToolList.h"
#include "framework/QTV_ToolManager.h"
#include "framework/QTV_Tools.h"
#include "platform/QTV_OS.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportHoverManager.h"
#include "viewports/QTV_ViewportManager.h"

namespace QTV::GUI {

namespace {

constexpr float kRelayoutDelaySeconds = 0.25f;
constexpr float kForcedRelayoutSeconds = 1000.0f;
constexpr float kMinimumFrameSeconds = 0.008333334f;  // 1/120 s
constexpr int kToolMenuHeaderId = 1;
constexpr int kFirstToolMenuId = 2;

}  // namespace

wxBEGIN_EVENT_TABLE(MainWindow, wxFrame)
  EVT_LEFT_DOWN(MainWindow::OnMouseOrKey)
  EVT_ERASE_BACKGROUND(MainWindow::OnEraseBackground)
  EVT_CLOSE(MainWindow::OnClose)
  EVT_SHOW(MainWindow::OnShow)
  EVT_IDLE(MainWindow::OnIdle)
  EVT_MOVE(MainWindow::OnMove)
  EVT_SIZE(MainWindow::OnSize)
  EVT_CHAR(MainWindow::OnMouseOrKey)
  EVT_TIMER(MainWindow::kPumpTimerId, MainWindow::OnPumpTimer)
  EVT_TIMER(MainWindow::kRepaintTimerId, MainWindow::OnRepaintTimer)
wxEND_EVENT_TABLE()

bool MainWindow::IsEngineReady() {
  QTV_Engine* engine = QTV_Engine::GetInstance();
  return engine && engine->applicationReady;
}

bool MainWindow::IsTimerWorkEnabled() {
  App* app = App::Get();
  return app && app->IsReady();
}

bool MainWindow::IsFrameUsable() {
  if (!IsEngineReady()) return false;
  App* app = App::Get();
  wxFrame* frame = app ? app->GetMainWindow() : nullptr;
  return frame && !frame->IsIconized();
}

MainWindow::MainWindow() {
  QTV_TRACE("QTV::GUI::MainWindow::MainWindow", 1);
  Create(nullptr, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame");
  pumpTimer_.SetOwner(this, kPumpTimerId);
  repaintTimer_.SetOwner(this, kRepaintTimerId);
  Hide();
  SetMinSize(wxSize(kMinimumWidth, kMinimumHeight));
  pumpTimer_.Start(kPumpIntervalMs);
  repaintTimer_.Start(kRepaintIntervalMs);
  Bind(wxEVT_DESTROY, &MainWindow::IgnoreEvent, this);
  SetClientSize(800, 600);
  CreateCanvas();
  CreatePanels();
  BindKeyDownRecursively(this);
}

MainWindow::~MainWindow() {
  pumpTimer_.Stop();
  repaintTimer_.Stop();
}

void MainWindow::CreateCanvas() {
  canvas_ = new GLCanvas(this, wxID_ANY, wxPoint(0, 0), wxSize(720, 448), 0, "GLCanvas");
  canvas_->Bind(wxEVT_RIGHT_DOWN, &MainWindow::ShowToolPopupMenu, this);
  canvas_->Show();
  canvas_->Refresh(false);
  for (wxWindow*& margin : margins_) margin = new wxPanel(this);
}

void MainWindow::CreatePanels() {}

void MainWindow::BindKeyDownRecursively(wxWindow* window) {
  window->Bind(wxEVT_KEY_DOWN, &MainWindow::IgnoreEvent, this);
  for (wxWindow* child : window->GetChildren()) BindKeyDownRecursively(child);
}

// ---------------------------------------------------------------------------
// Layout

void MainWindow::FinalizeLayout() {
  QTV_TRACE("QTV::GUI::MainWindow::FinalizeLayout", 1);
  if (QTV_Engine* engine = QTV_Engine::GetInstance()) SetTitle(wxString::FromUTF8(engine->GetWindowTitle().c_str()));
  const wxRect display = wxDisplay(static_cast<unsigned>(0)).GetGeometry();
  SetSize(display.GetWidth() * 8 / 10, display.GetHeight() * 8 / 10);
  SizePanels();
  UpdateViewportOverlays();
  UpdateViewportOverlays();
}

void MainWindow::CentreOnDisplay() {
  const wxRect display = wxDisplay(static_cast<unsigned>(0)).GetGeometry();
  const wxSize size = GetSize();
  const int x = std::max(display.GetX(), display.GetX() + (display.GetWidth() - size.GetWidth()) / 2);
  const int y = std::max(display.GetY(), display.GetY() + (display.GetHeight() - size.GetHeight()) / 2);
  Move(x, y);
  UpdateViewportOverlays();
}

void MainWindow::SizePanels() {
  const wxSize client = GetClientSize();
  const int W = client.GetWidth(), H = client.GetHeight();
  const int W16 = W / 16 * 16, H16 = H / 16 * 16;
  if (canvas_) {
    canvas_->SetSize(W16, H16);
    canvas_->OnResized();
    const int dx = (W - W16) / 2, dy = (H - H16) / 2;
    canvas_->Move(dx, dy);
    margins_[0]->SetSize(0, dy, dx, H16);
    margins_[1]->SetSize(dx + W16, dy, W - W16 - dx, H16);
    margins_[2]->SetSize(0, 0, W, dy);
    margins_[3]->SetSize(0, dy + H16, W, H - H16 - dy);
  }
}

void MainWindow::RelayoutPanels() {
  SizePanels();
  UpdateViewportOverlays();
}

void MainWindow::LayoutPanels() {
  if (!IsEngineReady()) return;
}

void MainWindow::UpdateViewportOverlays() {
  if (!IsEngineReady()) return;
}

void MainWindow::RequestRelayout() {
  resizeStopwatch_.Start();
  resizeStopwatch_.SetElapsed(kForcedRelayoutSeconds);
}

// ---------------------------------------------------------------------------
// Panels

void MainWindow::ToggleLeftPanel() {}
void MainWindow::ToggleRightPanel() {}
void MainWindow::ToggleTopPanel() {}
void MainWindow::ToggleAllPanels() {}
bool MainWindow::IsLeftPanelCollapsed() const { return false; }
bool MainWindow::IsRightPanelCollapsed() const { return false; }
bool MainWindow::IsTopPanelCollapsed() const { return false; }
bool MainWindow::IsBottomPanelCollapsed() const { return false; }
void MainWindow::SetPanelCollapsed(wxWindow*, bool) {}
void MainWindow::ShowPanelHolder(wxWindow*, wxWindow*, wxWindow*, bool) {}
void MainWindow::AfterToggle() {}
void MainWindow::RebuildPanels() { UpdateViewportOverlays(); }
void MainWindow::RebuildDisplayGroupPanels() {}
void MainWindow::RebuildImageLayerPanels() {}
void MainWindow::RebuildToolPage() {}
void MainWindow::RefreshImageMapPanel() {}
void MainWindow::FlashMessageBar() {}
void MainWindow::HighlightNextHoverText() {}
void MainWindow::OnPointerMoved(const wxPoint&) {}
void MainWindow::RestoreOverlayTransparency() {}

// ---------------------------------------------------------------------------
// Pump and repaint

void MainWindow::OnPumpTimer(wxTimerEvent&) { RunPumpTick(); }

void MainWindow::OnRepaintTimer(wxTimerEvent&) { RunRepaintTick(); }

void MainWindow::RunPumpTick() {
  if (!IsEngineReady() || !IsTimerWorkEnabled() || !IsFrameUsable()) return;
  if (QTV_OS::IsMouseButtonDown()) return;
  QTV_CheckLogSize();
  QTV_Engine* engine = QTV_Engine::GetInstance();
  QTV_ViewportManager* viewports = QTV_GetViewportManager();
  const int32_t pressed = viewports ? viewports->pressedIndex : -1;
  if (pressed == -1) engine->OnIdleOrPassive();
  engine->EndStaleStroke();
  QTV_ProcessEvents();
  wxPoint pointer;
  if (wxFindWindowAtPointer(pointer) == canvas_ && (pressed < 0 || pressed > 3))
    if (QTV_ViewportHoverManager* hover = QTV_GetViewportHoverManager()) hover->UpdateHoverInfo();
}

void MainWindow::RunRepaintTick() {
  if (!IsEngineReady() || !IsTimerWorkEnabled() || !IsFrameUsable()) return;
  if (canvas_) canvas_->UpdateCurrentViewportCursor();
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine->IsRedrawRequested()) {
    if (!QTV_CanvasPaintTimer.IsRunning()) QTV_CanvasPaintTimer.Start();
    bool allNeedRedraw = true;
    if (QTV_ViewportManager* viewports = QTV_GetViewportManager())
      for (int i = 0; i < QTV_ViewportManager::kViewportCount; ++i)
        if (QTV_Viewport* viewport = viewports->GetViewport(i); viewport && viewport->RedrawLevel == 0)
          allNeedRedraw = false;
    if (!allNeedRedraw || QTV_CanvasPaintTimer.GetSeconds() >= kMinimumFrameSeconds) {
      if (canvas_) canvas_->Refresh(false);
      engine->ClearRedrawRequest();
    }
  }
  if (resizeStopwatch_.IsRunning() && !wxGetMouseState().LeftIsDown()) {
    if (resizeStopwatch_.GetSeconds() <= kRelayoutDelaySeconds) return;
    RelayoutPanels();
    LayoutPanels();
    QTV_PostEvent(3011);
    resizeStopwatch_.Stop();
  }
}

// ---------------------------------------------------------------------------
// Frame events

void MainWindow::PassOnWhileWorking(wxEvent& event) {
  if (IsEngineReady() && IsTimerWorkEnabled()) event.Skip();
}

void MainWindow::OnMouseOrKey(wxMouseEvent& event) { PassOnWhileWorking(event); }

void MainWindow::OnMouseOrKey(wxKeyEvent& event) { PassOnWhileWorking(event); }

void MainWindow::OnClose(wxCloseEvent& event) {
  if (!IsEngineReady() || !IsTimerWorkEnabled()) {
    if (event.CanVeto()) event.Veto();
    return;
  }
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && !engine->ExitRequested() && event.CanVeto()) {
    event.Veto();
    return;
  }
  event.Skip();
}

void MainWindow::OnShow(wxShowEvent& event) {
  LayoutPanels();
  event.Skip();
}

void MainWindow::OnIdle(wxIdleEvent& event) { event.Skip(); }

void MainWindow::OnMove(wxMoveEvent& event) {
  LayoutPanels();
  event.Skip();
}

void MainWindow::OnSize(wxSizeEvent& event) {
  resizeStopwatch_.Start();
  event.Skip();
}

// ---------------------------------------------------------------------------
// Tool popup menu

void MainWindow::AppendToolListSubmenu(wxMenu* menu, void* listAddress, int& nextId) {
  auto* list = static_cast<QTV_ToolList*>(listAddress);
  if (!list) return;
  auto* submenu = new wxMenu;
  for (QTV_Tool* tool : *list) {
    if (!tool) {
      submenu->AppendSeparator();
      continue;
    }
    submenu->Append(nextId, wxString::FromUTF8(tool->GetName().c_str()));
    toolMenuMap_[nextId++] = tool;
  }
  submenu->Bind(wxEVT_MENU, &MainWindow::OnToolMenuCommand, this);
  menu->AppendSubMenu(submenu, wxString::FromUTF8(list->GetName().c_str()));
}

void MainWindow::ShowToolPopupMenu(wxMouseEvent&) {
  if (!IsEngineReady() || !IsTimerWorkEnabled() || !canvas_ || !canvas_->IsIdle()) return;
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  if (!tools) return;
  wxMenu menu;
  toolMenuMap_.clear();
  int nextId = kFirstToolMenuId;
  menu.Append(kToolMenuHeaderId, "- Navigation Tools -");
  if (QTV_ToolList* list = tools->NavigateAndTransformTools)
    for (QTV_Tool* tool : *list)
      if (tool && tool->IsNavigator()) {
        menu.Append(nextId, wxString::FromUTF8(tool->GetName().c_str()));
        toolMenuMap_[nextId++] = tool;
      }
  menu.AppendSeparator();
  menu.Append(kToolMenuHeaderId, "- Recent Tools -");
  menu.AppendSeparator();
  for (QTV_Tool* tool : tools->RecentTools) {
    if (!tool) {
      menu.AppendSeparator();
      continue;
    }
    menu.Append(nextId, wxString::FromUTF8(tool->GetName().c_str()));
    toolMenuMap_[nextId++] = tool;
  }
  menu.AppendSeparator();
  menu.Append(kToolMenuHeaderId, "- Tool Categories -");
  menu.AppendSeparator();
  for (QTV_ToolList* list : {tools->NavigateAndTransformTools, tools->SelectionTools, tools->PaintTools,
                             tools->DeformationTools, tools->UtilityTools, tools->HairTools})
    AppendToolListSubmenu(&menu, list, nextId);
  menu.Bind(wxEVT_MENU, &MainWindow::OnToolMenuCommand, this);
  canvas_->PopupMenu(&menu);
}

void MainWindow::OnToolMenuCommand(wxCommandEvent& event) {
  if (!IsEngineReady() || !IsTimerWorkEnabled()) return;
  auto found = toolMenuMap_.find(event.GetId());
  if (found == toolMenuMap_.end()) return;
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  QTV_Tool* tool = found->second;
  if (tools && tool) tools->SetCurrentTool(tool->toolList, tool);
}

}  // namespace QTV::GUI
