// Panel, menu and window actions: the menu frame's secondary menu (its page)
// and action-panel mode, the Manager page on the image layers, the side
// panels and the menu frame, the active dialog window, and the windows for
// new and resized image maps, the brush tip and the preferences.
#include <cstdint>

#include "actions/QTV_ActionsInternal.h"
#include "app/QTV_DialogWindows.h"
#include "app/QTV_MenuFrame.h"
#include "frame/QTV_MainWindow.h"
#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "widgets/QTV_BaseWindowCommon.h"
#include "widgets/QTV_GenericDialogWindow.h"

namespace QTV::GUI {

using namespace Actions;

namespace {

MenuFrame* Menu() {
  App* app = App::Get();
  return app ? app->GetMenuFrame() : nullptr;
}

MainWindow* Main() {
  App* app = App::Get();
  MainWindow* main = app ? app->GetMainWindow() : nullptr;
  return main ? main : MainWindow::Get();
}

void FreezeAll() {
  if (App* app = App::Get()) app->FreezeAllWindows();
}

void SetMode(int mode) {
  if (App* app = App::Get()) app->SetActionPanelMode(mode);
}

// The resize-image window in `mode` (0 a new image map, 1 resize it), shown modally.
void ShowResizeImageWindow(int32_t mode) {
  App* app = App::Get();
  ResizeImageWindow* window = app ? app->GetResizeImageWindow() : nullptr;
  if (!window) return;
  window->SetMode(mode);
  window->ShowModalWindow();
}

}  // namespace

void SetSecondaryMenuFromEvent(wxCommandEvent& /*event*/, int32_t code) {
  QTV_TRACE("QTV::GUI::SetSecondaryMenuFromEvent", 1);
  QTV_Engine::RequestRedrawIfRunning();
  App* app = App::Get();
  MenuFrame* menu = Menu();
  if (!app || !menu) return;
  app->FreezeAllWindows();
  menu->SetSecondaryMenu(code);
  if (!menu->IsShownOnScreen()) app->UpdateInterfaceAndShowMenuFrame();
}

// Secondary menus (the menu frame's pages)

void EventDispatch::OnSelectSecondaryMenu_None(wxCommandEvent& event) {
  QTV_ACTION(OnSelectSecondaryMenu_None);
  FreezeAll();
  if (MenuFrame* menu = Menu()) menu->SetSecondaryMenu(1000);
}

#define QTV_SECONDARY_MENU_ACTION(name, code)       \
  void EventDispatch::name(wxCommandEvent& event) { \
    QTV_ACTION(name);                                \
    SetSecondaryMenuFromEvent(event, code);          \
  }
QTV_SECONDARY_MENU_ACTION(OnSelectSecondaryMenu_File, 1001)
QTV_SECONDARY_MENU_ACTION(OnSelectSecondaryMenu_Edit, 1002)
QTV_SECONDARY_MENU_ACTION(OnSelectSecondaryMenu_Help, 1004)
QTV_SECONDARY_MENU_ACTION(OnSelectSecondaryMenu_Transforms, 1006)
QTV_SECONDARY_MENU_ACTION(OnSelectSecondaryMenu_PaintBrushes, 1007)
QTV_SECONDARY_MENU_ACTION(OnSelectSecondaryMenu_Deformers, 1008)
QTV_SECONDARY_MENU_ACTION(OnSelectSecondaryMenu_Selection, 1009)
QTV_SECONDARY_MENU_ACTION(OnSelectSecondaryMenu_MoreTools, 1010)
QTV_SECONDARY_MENU_ACTION(OnSelectSecondaryMenu_HairTools, 1011)
QTV_SECONDARY_MENU_ACTION(OnSelectSecondaryMenu_Manager, 1012)
QTV_SECONDARY_MENU_ACTION(OnSelectSecondaryMenu_AdditionalToolOptions, 1014)
#undef QTV_SECONDARY_MENU_ACTION

// The brush tip and preferences windows; the page stays.

void EventDispatch::OnSelectSecondaryMenu_BrushControl(wxCommandEvent& event) {
  QTV_ACTION(OnSelectSecondaryMenu_BrushControl);
  App* app = App::Get();
  if (BrushTipWindow* window = app ? app->GetBrushTipWindow() : nullptr) window->ShowWindow();
}

void EventDispatch::OnSelectSecondaryMenu_Preferences(wxCommandEvent& event) {
  QTV_ACTION(OnSelectSecondaryMenu_Preferences);
  App* app = App::Get();
  if (PreferencesWindow* window = app ? app->GetPreferencesWindow() : nullptr) window->ShowModalWindow();
}

// Action-panel modes: the menu frame rebuilds its action panel for the mode.

#define QTV_ACTION_PANEL_MODE(name, mode)           \
  void EventDispatch::name(wxCommandEvent& event) { \
    QTV_ACTION(name);                                \
    FreezeAll();                                     \
    SetMode(mode);                                   \
  }
QTV_ACTION_PANEL_MODE(SetActionPanelMode_Blank, 0)
QTV_ACTION_PANEL_MODE(SetActionPanelMode_SelectedManagerItem, 2)
QTV_ACTION_PANEL_MODE(SetActionPanelMode_NewImageMapDialog, 3)
QTV_ACTION_PANEL_MODE(SetActionPanelMode_ResizeImageMapDialog, 4)
QTV_ACTION_PANEL_MODE(SetActionPanelMode_ImportOptions, 11)
QTV_ACTION_PANEL_MODE(SetActionPanelMode_ExportOptions, 12)
#undef QTV_ACTION_PANEL_MODE

// The current tool's list page first, when a list holds the tool.
void EventDispatch::SetActionPanelMode_CurrentTool(wxCommandEvent& event) {
  QTV_ACTION(SetActionPanelMode_CurrentTool);
  const int code = GetSecondaryMenuForCurrentTool();
  if (code != 1000) SetSecondaryMenuFromEvent(event, code);
  FreezeAll();
  SetMode(1);
}

// On the Additional Tool Options page (1014), then the whole interface.
#define QTV_TOOL_OPTIONS_MODE(name, mode)           \
  void EventDispatch::name(wxCommandEvent& event) { \
    QTV_ACTION(name);                                \
    OnSelectSecondaryMenu_AdditionalToolOptions(event); \
    FreezeAll();                                     \
    SetMode(mode);                                   \
    UpdateInterface();                               \
  }
QTV_TOOL_OPTIONS_MODE(SetActionPanelMode_Control, 13)
QTV_TOOL_OPTIONS_MODE(SetActionPanelMode_Symmetry, 14)
QTV_TOOL_OPTIONS_MODE(SetActionPanelMode_Tablet, 15)
QTV_TOOL_OPTIONS_MODE(SetActionPanelMode_MouseWheel, 16)
QTV_TOOL_OPTIONS_MODE(SetActionPanelMode_PaintChannels, 17)
#undef QTV_TOOL_OPTIONS_MODE

// The Edit submenus; Select also opens the Edit page.
#define QTV_EDIT_SUBMENU(name, mode)                \
  void EventDispatch::name(wxCommandEvent& event) { \
    QTV_ACTION(name);                                \
    FreezeAll();                                     \
    SetMode(mode);                                   \
    UpdateInterface();                               \
  }
QTV_EDIT_SUBMENU(EditSubmenuObjects, 18)
QTV_EDIT_SUBMENU(EditSubmenuMorphs, 20)
QTV_EDIT_SUBMENU(EditSubmenuMaps, 21)
QTV_EDIT_SUBMENU(EditSubmenuMapLayers, 22)
QTV_EDIT_SUBMENU(EditSubmenuDisplayGroups, 23)
QTV_EDIT_SUBMENU(EditSubmenuMaterials, 24)
QTV_EDIT_SUBMENU(EditSubmenuGroups, 25)
#undef QTV_EDIT_SUBMENU

void EventDispatch::EditSubmenuSelect(wxCommandEvent& event) {
  QTV_ACTION(EditSubmenuSelect);
  OnSelectSecondaryMenu_Edit(event);
  FreezeAll();
  SetMode(19);
  UpdateInterface();
}

// The Manager page with the current image layer highlighted, or the
// image-layer group itself when no layer is current.
void EventDispatch::ShowLayersInManager(wxCommandEvent& event) {
  QTV_ACTION(ShowLayersInManager);
  QTV_Engine* engine = QTV_Engine::GetInstance();
  if (engine && engine->managers) engine->managers->ClearHighlightsExcept(nullptr);
  if (QTV_LayerGroup* group = QTV_MapManagerInterface::Get().GetImageLayerGroup()) {
    group->SetCollapsed(false);
    QTV_MapLayer* current = QTV_LayerGroup::GetCurrentMapLayer(group);
    bool highlighted = false;
    for (auto layers = group->GetMembers().GetParsingQueue<QTV_BaseClass>(); !layers.empty(); layers.pop_front()) {
      QTV_BaseClass* layer = layers;
      if (current && layer == static_cast<QTV_BaseClass*>(current)) {
        layer->SetHighlighted(true);
        highlighted = true;
      }
    }
    if (!highlighted) group->SetHighlighted(true);
  }
  OnSelectSecondaryMenu_Manager(event);
  if (App* app = App::Get()) app->UpdateInterfaceAndShowMenuFrame();
}

// Side panels and the menu frame

void EventDispatch::ToggleLeftPanel(wxCommandEvent& event) {
  QTV_ACTION(ToggleLeftPanel);
  if (MainWindow* main = Main()) main->ToggleLeftPanel();
}

void EventDispatch::ToggleRightPanel(wxCommandEvent& event) {
  QTV_ACTION(ToggleRightPanel);
  if (MainWindow* main = Main()) main->ToggleRightPanel();
}

void EventDispatch::ToggleTopPanel(wxCommandEvent& event) {
  QTV_ACTION(ToggleTopPanel);
  if (MainWindow* main = Main()) main->ToggleTopPanel();
}

// Every enabled side panel collapsed or expanded together; the floating
// menu frame itself stays as it is.
void EventDispatch::ToggleMenuFrame(wxCommandEvent& event) {
  QTV_ACTION(ToggleMenuFrame);
  if (App* app = App::Get()) app->ToggleMenuFrame();
}

void EventDispatch::HideMenuFrame(wxCommandEvent& event) {
  QTV_ACTION(HideMenuFrame);
  HideWindow(Menu());
}

// The frame that has the keyboard focus when it is not the main window;
// else the shown dialog window activated last (a window never activated
// keeps the first stamp, 1, and is never chosen). Without a window manager the focus may be nowhere: that
// counts as the main window's.
void EventDispatch::CloseActiveWindow(wxCommandEvent& event) {
  QTV_ACTION(CloseActiveWindow);
  wxFrame* focused = GetParentFrame(wxWindow::FindFocus());
  App* app = App::Get();
  wxFrame* main = app && app->GetMainFrame() ? app->GetMainFrame() : MainWindow::Get();
  if (focused && focused != main) {
    HideWindow(focused);
    return;
  }
  GenericDialogWindow* chosen = nullptr;
  int32_t best = 1;
  for (GenericDialogWindow* w = GenericDialogWindow::GetFirstOpenWindow(); w; w = GenericDialogWindow::GetNextOpenWindow()) {
    if (!w->IsShown() || w->GetActivationStamp() <= best) continue;
    best = w->GetActivationStamp();
    chosen = w;
  }
  if (chosen) HideWindow(chosen);
}

void EventDispatch::GeneralOptions(wxCommandEvent& event) { QTV_ACTION(GeneralOptions); }

void EventDispatch::UpdateGenericDialogWindow(wxCommandEvent& event) {
  QTV_ACTION(UpdateGenericDialogWindow);
  UpdateDialogOfEventSource(event);
}

void EventDispatch::ShowNewImageMapDialog(wxCommandEvent& event) {
  QTV_ACTION(ShowNewImageMapDialog);
  ShowResizeImageWindow(0);
}

void EventDispatch::ShowResizeImageMapDialog(wxCommandEvent& event) {
  QTV_ACTION(ShowResizeImageMapDialog);
  ShowResizeImageWindow(1);
}

}  // namespace QTV::GUI
