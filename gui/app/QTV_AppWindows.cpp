// The freeze / rebuild / deferred-deletion cycle of the interface, the
// interface updates, showing and hiding windows, and the application's view
// of the program's window classes.
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/glcanvas.h>
#include <wx/scrolbar.h>
#include <wx/thread.h>

#include <gtk/gtk.h>

#include "actions/QTV_WX_EventDispatch.h"
#include "app/QTV_App.h"
#include "app/QTV_AppInternal.h"
#include "app/QTV_DialogWindows.h"
#include "app/QTV_MenuFrame.h"
#include "frame/QTV_SidePanels.h"
#include "base/QTV_Lists.h"
#include "events/QTV_InterfaceEvents.h"
#include "frame/QTV_GLCanvas.h"
#include "frame/QTV_MainWindow.h"
#include "frame/QTV_OverlayWindow.h"
#include "frame/QTV_SplashWindow.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "objects/QTV_ObjectManager.h"
#include "objects/QTV_TreeGroup.h"
#include "varnock/QTV_VarnockWizard.h"
#include "varnock/QTV_WizardWindow.h"
#include "viewports/QTV_ViewportManager.h"

namespace QTV::GUI {

namespace {

constexpr const char* kFrozen = "FROZEN";
constexpr const char* kNoStageChildren = "NO_STAGE_CHILDREN_FOR_DELETION";

bool OffMainThread() { return !wxThread::IsMain(); }

}  // namespace

// ---- Freezing ----

void App::FreezeAllWindows() {
  if (!mainFrame || OffMainThread()) return;
  for (int32_t i = 0; i < ViewportOverlays::GetOverlayCount(); ++i)
    if (wxWindow* overlay = ViewportOverlays::GetOverlayWindow(i)) FreezeWindow(overlay);
  FreezeWindow(mainFrame);
  if (menuFrame) FreezeWindow(menuFrame);
  for (wxFrame* dialog : GetOpenDialogWindows()) FreezeWindow(dialog);
}

void App::FreezeWindow(wxWindow* window) {
  if (!window || OffMainThread() || frozenWindows.count(window)) return;
  frozenWindows[window] = window;
  // The repaint tick thaws what is frozen: a resting one is started now, as
  // no idle pass may follow the freeze (a timer's work, the end of a pass).
  if (mainWindow) mainWindow->WakeRepaintTick();
  for (wxWindow* child : window->GetChildren()) {
    if (wxDynamicCast(child, wxFrame) || wxDynamicCast(child, wxDialog)) {
      FreezeWindow(child);
      continue;
    }
    if (wxDynamicCast(child, wxGLCanvas)) continue;
    if (!IsProgramWindow(child) || !child->IsShown() || GetWindowFlag(child, kFrozen)) continue;
    child->Freeze();
    SetWindowFlag(child, kFrozen, true);
  }
}

void App::ThawAllWindows() {
  if (!mainFrame) return;
  // Taken out first: what a thaw's refresh freezes again stays recorded for
  // the next tick instead of being forgotten frozen.
  std::map<wxWindow*, wxWindow*> frozen;
  frozen.swap(frozenWindows);
  for (auto& entry : frozen)
    for (wxWindow* child : entry.second->GetChildren())
      if (!wxDynamicCast(child, wxGLCanvas)) ThawWindow(child);
}

void ThawWindow(wxWindow* window) {
  if (!window || !GetWindowFlag(window, kFrozen)) return;
  SetWindowFlag(window, kFrozen, false);
  window->Thaw();
  if (window->IsShown()) window->Refresh(true);
}

void KeepPanelHoldersOver(wxWindow* frame) {
  // A window manager keeps them over the frame they float on; without one
  // the frame's raise puts it over them, and their rows can be neither seen
  // nor clicked. They go back on top without being activated.
  for (wxWindow* window : wxTopLevelWindows) {
    auto* holder = dynamic_cast<OverlayWindow*>(window);
    if (!holder || holder->GetParent() != frame || !holder->IsShown()) continue;
    GtkWidget* widget = holder->GetHandle();
    if (GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr) gdk_window_raise(gdk);
  }
}

void KeepPanelHoldersOverWhenMapped(wxWindow* frame) {
  GtkWidget* widget = frame ? frame->GetHandle() : nullptr;
  if (!widget) return;
  // The toolkit maps a shown frame later, once it knows its size: the
  // holders follow each time the frame reaches the screen.
  const auto follow = +[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
    KeepPanelHoldersOver(static_cast<wxWindow*>(data));
    return FALSE;
  };
  g_signal_connect_after(widget, "map-event", G_CALLBACK(follow), frame);
}

void KeepMainWindowClosableUnderModals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // The toolkit drops the window manager's close of a disabled frame, and a
  // modal dialog window keeps the main window disabled: its close would do
  // nothing at all. It goes to the main window's own close (the exit question).
  const auto hook = +[](GSignalInvocationHint*, guint count, const GValue* values, gpointer) -> gboolean {
    App* app = App::Get();
    wxFrame* main = app ? app->GetMainFrame() : nullptr;
    if (!main || count < 1 || !G_VALUE_HOLDS_OBJECT(&values[0])) return TRUE;
    if (g_value_get_object(&values[0]) != static_cast<gpointer>(main->GetHandle())) return TRUE;
    if (main->IsEnabled() || !GetShownModalDialogWindow(main)) return TRUE;
    app->CallAfter([] {
      App* current = App::Get();
      if (wxFrame* frame = current ? current->GetMainFrame() : nullptr) frame->Close();
    });
    return TRUE;  // the hook stays for the next close
  };
  g_signal_add_emission_hook(g_signal_lookup("delete-event", GTK_TYPE_WIDGET), 0, hook, nullptr, nullptr);
}

void CallOnceMapped(wxWindow* window, std::function<void()> call) {
  GtkWidget* widget = window ? window->GetHandle() : nullptr;
  if (!widget || gtk_widget_get_mapped(widget)) {
    call();
    return;
  }
  struct Pending {
    std::function<void()> call;
    gulong handler = 0;
  };
  auto* pending = new Pending{std::move(call)};
  const auto mapped = +[](GtkWidget* mappedWidget, GdkEvent*, gpointer data) -> gboolean {
    auto* once = static_cast<Pending*>(data);
    g_signal_handler_disconnect(mappedWidget, once->handler);
    // After the toolkit's own handlers of the mapping have run.
    if (App* app = App::Get())
      app->CallAfter([call = std::move(once->call)] { call(); });
    delete once;
    return FALSE;
  };
  pending->handler = g_signal_connect_after(widget, "map-event", G_CALLBACK(mapped), pending);
}

void HideWindow(wxWindow* window) {
  if (!window) return;
  ThawWindow(window);
  if (!window->IsShown()) return;
  if (wxDynamicCast(window, wxFrame)) {
    // A modal dialog window that stays up stays in front: raising the parent
    // (the main window) would put it behind the frame it keeps disabled.
    if (wxWindow* modal = GetShownModalDialogWindow(window)) {
      window->Show(false);
      PresentWindow(modal, nullptr);
      return;
    }
    wxWindow* parent = window->GetParent();
    auto* parentFrame = wxDynamicCast(parent, wxFrame);
    if (parent && !(parentFrame && parentFrame->IsIconized())) {
      parent->Raise();
      KeepPanelHoldersOver(parent);
    }
  }
  window->Show(false);
}

void PresentWindow(wxWindow* window, wxWindow* from) {
  auto* top = wxDynamicCast(window, wxTopLevelWindow);
  if (!top || !top->IsShown()) return;
  GtkWidget* widget = top->GetHandle();
  GtkWidget* over = from && from != window && from->IsShown() ? from->GetHandle() : nullptr;
  if (widget && over && GTK_IS_WINDOW(widget) && GTK_IS_WINDOW(over) &&
      gtk_window_get_transient_for(GTK_WINDOW(widget)) != GTK_WINDOW(over))
    gtk_window_set_transient_for(GTK_WINDOW(widget), GTK_WINDOW(over));
  // The toolkit's raise presents the window: the window manager raises and activates it.
  top->Raise();
  KeepPanelHoldersOver(top);
}

wxWindow* GetShownModalDialogWindow(const wxWindow* except) {
  GenericDialogWindow* found = nullptr;
  for (GenericDialogWindow* w = GenericDialogWindow::GetFirstOpenWindow(); w; w = GenericDialogWindow::GetNextOpenWindow())
    if (w != except && w->IsShown() && w->IsModal() && (!found || w->GetActivationStamp() > found->GetActivationStamp()))
      found = w;
  return found;
}

wxWindow* GetWindowForDialogs(const wxWindow* except) {
  if (wxWindow* modal = GetShownModalDialogWindow(except)) return modal;
  App* app = App::Get();
  wxFrame* main = app ? app->GetMainFrame() : nullptr;
  if (main && main != except && main->IsShown()) return main;
  for (wxWindow* window : wxTopLevelWindows)
    if (window != except && window->IsShown() && dynamic_cast<WizardWindow*>(window)) return window;
  return main;
}

namespace {
bool g_canvasFocusOnActivation = false;
}  // namespace

bool TakeCanvasFocusOnActivation() {
  const bool pending = g_canvasFocusOnActivation;
  g_canvasFocusOnActivation = false;
  return pending;
}

void ReturnFocusAfterDialog(wxWindow* dialog) {
  wxWindow* from = GetWindowForDialogs(dialog);
  if (!from || from->IsBeingDeleted() || !from->IsShown() || !from->IsEnabled()) return;
  App* app = App::Get();
  if (app && from == app->GetMainFrame()) {
    if (wxWindow* canvas = GetCanvasWindow()) canvas->SetFocus();
    // The keys given to a window of an inactive frame raise the frame.
    KeepPanelHoldersOver(from);
    // The window manager activates the main window once the dialog is gone,
    // and the toolkit then gives the keys back to the window that had them
    // last before the dialog: the canvas takes them again at that moment.
    g_canvasFocusOnActivation = true;
    return;
  }
  PresentWindow(from, nullptr);
}

void ShowWindow(wxWindow* window) {
  if (window) window->Show(true);
}

// ---- Deferred deletion ----

namespace {

// The toolkit keeps one list of the windows whose size it has still to look
// at again (those made or restyled since their top-level window last laid
// itself out), and every window's destruction walks that whole list. A
// hidden window is never looked at, so it leaves the list only when it is
// destroyed: the staged windows of rebuilds with no layout between them (a
// run of undos from the menu) piled up there by the tens of thousands, and
// destroying them one by one walked the pile each time, for minutes. The
// looks the top-level window would take at its next layout are taken before
// windows are hidden for staging, and the list holds only what is still
// shown and changed since.
void TakePendingSizeLooks(wxWindow* window) {
  if (wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr) top->GTKSizeRevalidate();
}

// The window hidden and entered among the staged ones, unless it is a scroll
// bar (its owner deletes it) or staged already; the size looks taken before.
void Stage(wxWindow* window, std::map<wxWindow*, wxWindow*>& staged) {
  if (!window || wxDynamicCast(window, wxScrollBar) || staged.count(window)) return;
  HideWindow(window);
  staged[window] = window;
}

}  // namespace

void App::StageWindowForDeletion(wxWindow* window) {
  TakePendingSizeLooks(window);
  Stage(window, windowsStagedForDeletion);
}

void App::StageChildrenForDeletion(wxWindow* panel) {
  if (!panel || GetWindowFlag(panel, kNoStageChildren)) return;
  // One look for the whole panel, not one a child.
  TakePendingSizeLooks(panel);
  // Copied first: hiding a child must not disturb the walk.
  const wxWindowList children = panel->GetChildren();
  for (wxWindow* child : children) Stage(child, windowsStagedForDeletion);
}

void App::DeleteStagedWindows() {
  if (windowsStagedForDeletion.empty()) return;
  // Taken out first: a window's destruction may stage or destroy others.
  std::map<wxWindow*, wxWindow*> staged;
  staged.swap(windowsStagedForDeletion);
  for (auto& entry : staged) {
    frozenWindows.erase(entry.second);
    entry.second->Destroy();
  }
}

// ---- The interface slots ----

namespace {

// Each slot finds its window when it runs: the menu frame is made again on a
// theme change, and the test scenes make the main window on their own.
MainWindow* Main() { return MainWindow::Get(); }

template <class Window>
void WithDialog(Window* (App::*get)() const, void (GenericDialogWindow::*call)()) {
  App* app = App::Get();
  if (Window* window = app ? (app->*get)() : nullptr) (window->*call)();
}

// Event 5001: a hotkey's named action through the action table.
bool RunNamedAction(const char* name, int32_t value) {
  App* app = App::Get();
  EventDispatch* dispatch = app ? app->GetEventDispatch() : nullptr;
  if (!dispatch) return false;
  const bool ran = dispatch->RunActionByName(name, value);
  QTV_TestReport("Action %s %s", name, ran ? "ran" : "unknown");
  return ran;
}

int32_t CountMapSources() {
  QTV_MapManager* maps = QTV_GetMapManager();
  if (!maps) return 0;
  QTV_RootClassQueue<QTV_MaterialMapSource*> sources;
  QTV_TreeGroup::CollectMapSources(maps->GetMapTree(), sources, false);
  return static_cast<int32_t>(sources.size());
}

}  // namespace

void App::ConnectInterfaceSlots() {
  QTV_InterfaceSlots& slots = QTV_GetInterfaceSlots();
  // Page 0 "Tool", 1 "Manager" or 2 "Maps" of the right panel's upper notebook.
  slots.showRightPanelPage = [](int32_t page) {
    if (MainWindow* main = Main())
      if (RightPanel* right = main->GetRightPanel()) right->ShowUpperPage(page);
  };
  slots.flashMessageBar = [] {
    if (MainWindow* main = Main()) main->FlashMessageBar();
  };
  // The tool page, the layer and display-group rows and the map thumbnails
  // are the side panels' pages; the main window's calls rebuild what of them
  // exists (the layer rows and thumbnails come with the manager pages). The
  // tool page and the rows are made with the pass's other requests, once.
  slots.rebuildToolPage = [] {
    if (MainWindow* main = Main()) main->RequestPanelRebuild(MainWindow::kToolPage);
  };
  slots.rebuildLayerRows = [] {
    if (MainWindow* main = Main()) main->RequestPanelRebuild(MainWindow::kLayerRows);
  };
  slots.refreshMapThumbnails = [] {
    if (MainWindow* main = Main()) main->RefreshImageMapPanel();
  };
  slots.updateInterface = [] {
    if (App* app = App::Get()) app->UpdateInterface();
  };
  // The viewport rectangles first: the overlays are placed over them.
  slots.updateViewportLayout = [] {
    if (QTV_ViewportManager* viewports = QTV_GetViewportManager()) viewports->UpdateLayout();
  };
  slots.updateViewportOverlays = [] {
    if (MainWindow* main = Main()) main->UpdateViewportOverlays();
  };
  slots.rebuildItemInspector = [] { WithDialog(&App::GetItemInspectorWindow, &GenericDialogWindow::Rebuild); };
  slots.rebuildExportWindow = [] { WithDialog(&App::GetExportWindow, &GenericDialogWindow::Rebuild); };
  slots.rebuildImportWindow = [] { WithDialog(&App::GetImportWindow, &GenericDialogWindow::Rebuild); };
  slots.showItemInspector = [] { WithDialog(&App::GetItemInspectorWindow, &GenericDialogWindow::ShowWindow); };
  // The import window is shown for the file the manager has just recorded.
  slots.showImportWindowModal = [] {
    App* app = App::Get();
    if (ImportWindow* window = app ? app->GetImportWindow() : nullptr) window->ShowForPendingImport();
  };
  // From now on a dropped file or the file named at start-up whose kind has
  // options comes to the import window, as a file chosen by File > Import does.
  QTV_IOManagerInterface::Get().SetImportWindowShowsOptions(static_cast<bool>(slots.showImportWindowModal));
  slots.runActionByName = &RunNamedAction;
  slots.countObjects = [] {
    QTV_ObjectManager* objects = QTV_GetObjectManager();
    return objects ? objects->GetObjectCount() : 0;
  };
  slots.countMapSources = &CountMapSources;
  slots.openConversionWizard = [] { OpenConversionWizard(); };
}

// ---- Interface updates ----

// The side panels' pages are asked for, not made: the main window makes them
// once when the event loop comes round, however many updates came before (a
// run of undos from a script or a held key makes them once, not once an undo,
// and leaves no pile of staged windows). What reads them sooner gets them
// made first.
void App::UpdateInterface() {
  FreezeAllWindows();
  if (menuFrame) {
    menuFrame->RebuildMenus();
    menuFrame->RebuildActionPanel();
  }
  if (mainWindow) {
    mainWindow->RequestPanelRebuild(MainWindow::kAllPanelPages);
    RebuildShownDialogWindows();
  }
}

void App::UpdateInterfacePanels() {
  FreezeAllWindows();
  if (mainWindow) mainWindow->RequestPanelRebuild(MainWindow::kAllPanelPages);
  if (menuFrame) menuFrame->RebuildActionPanel();
}

void App::UpdateInterfaceAndShowMenuFrame() {
  UpdateInterface();
  // The windows come up complete.
  if (mainWindow) mainWindow->RebuildRequestedPanels();
  if (!menuFrame) return;
  // Made before the main window had its place: it takes its place by the main window when it first shows.
  if (!menuFrame->IsShown() && mainFrame) menuFrame->Move(QTV_MenuFramePosition(*mainFrame));
  menuFrame->Show(true);
}

wxPoint QTV_MenuFramePosition(wxFrame& main) { return main.ClientToScreen(wxPoint(0, 0)) + wxPoint(125, 36); }

void App::ToggleMenuFrame() {
  FreezeAllWindows();
  if (mainWindow) mainWindow->ToggleAllPanels();
}

void App::ScrollToItemRow(QTV_BaseClass*) {
  // The right panel's layer and display-group rows are placeholders for now:
  // there is no row list to scroll.
}

wxFrame* GetParentFrame(wxWindow* window) {
  for (; window; window = window->GetParent())
    if (auto* frame = wxDynamicCast(window, wxFrame)) return frame;
  return nullptr;
}

// ---- The program's window classes ----

wxWindow* GetCanvasWindow() {
  App* app = App::Get();
  MainWindow* main = app ? app->GetMainWindow() : nullptr;
  return main ? main->GetCanvas() : nullptr;
}

void SendWheelToCanvas(wxMouseEvent& event) {
  App* app = App::Get();
  MainWindow* main = app ? app->GetMainWindow() : nullptr;
  if (GLCanvas* canvas = main ? main->GetCanvas() : nullptr) canvas->OnMouseWheel(event);
}

void App::ForgetDialogWindowsAndMenuFrame() {
  wxWindow* windows[] = {itemInspectorWindow, resizeImageWindow, renameBaseClassWindow, exportWindow,
                         importWindow,        brushTipWindow,    preferencesWindow,     quickRenderOptionsWindow,
                         splashScreenWindow,  menuFrame};
  for (wxWindow* window : windows) frozenWindows.erase(window);
  itemInspectorWindow = nullptr;
  resizeImageWindow = nullptr;
  renameBaseClassWindow = nullptr;
  exportWindow = nullptr;
  importWindow = nullptr;
  brushTipWindow = nullptr;
  preferencesWindow = nullptr;
  quickRenderOptionsWindow = nullptr;
  splashScreenWindow = nullptr;
  menuFrame = nullptr;
}

}  // namespace QTV::GUI
