/*
 * Runs a floating window of three columns placed by hand: the menu of sections, the page of the
 * chosen section, and an action panel whose column has width only while a panel exists.
 * SetSecondaryMenu stores a section code and rebuilds the menu and the page; SetActionPanelMode
 * stores a mode and rebuilds the action column. The rebuilds freeze the windows, clear the old
 * children and then create new ones from the stored code or mode. Hiding parks the frame at a far
 * position and remembers the old one, which Show restores. WantedClientSize is the size that the
 * event handlers steer the frame back to.
 */
#include "menus/QTV_MenuFrame.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstring>

#include "app/QTV_App.h"
#include "framework/QTV_ToolList.h"
#include "framework/QTV_ToolManager.h"
#include "managers/QTV_UtilityManagerInterface.h"
#include "menus/QTV_ItemPanelFactory.h"
#include "panels/QTV_BrushControlPanel.h"
#include "panels/QTV_ItemDialogPanels.h"
#include "panels/QTV_PanelSupport.h"
#include "panels/QTV_PreferencesWindow.h"
#include "panels/QTV_PropertyPanels.h"
#include "panels/QTV_ToolPanel.h"
#include "widgets/QTV_DialogPanels.h"

namespace QTV::GUI {

namespace {

// One row for each column, as red, green and blue. The table is shared by all frames and computed
// anew by the constructor.
unsigned char g_shades[3][3] = {{200, 200, 200}, {200, 200, 200}, {200, 200, 200}};

// Null means that there is no active tool manager or that the code stands for something other than
// a tool list; BuildSecondaryPage relies on this to go on to its other pages.
QTV_ToolList* ListForCode(int code) {
  QTV_ToolManager* tools = QTV_ToolManager::GetActive();
  if (!tools) return nullptr;
  switch (code) {
    case 1005: return tools->NavigateAndTransformTools;
    case 1006: return tools->TransformationTools;
    case 1007: return tools->PaintTools;
    case 1008: return tools->DeformationTools;
    case 1009: return tools->SelectionTools;
    case 1010: return tools->UtilityTools;
    case 1011: return tools->HairTools;
    default: return nullptr;
  }
}

// A window manager keeps a window the program moves within reach of the
// screen (some part of it stays on screen): there a parked frame is also
// taken off the screen, or a corner of it would stay in sight.
bool WindowManagerKeepsWindowsOnScreen() {
  GdkScreen* screen = gdk_screen_get_default();
  // The window manager's name can be asked for on X11 alone; other display backends count as not
  // holding windows back.
  if (!screen || !GDK_IS_X11_SCREEN(screen)) return false;
  const char* name = gdk_x11_screen_get_window_manager_name(screen);
  // GDK reports "unknown" when it finds no window manager that identifies itself.
  return name && std::strcmp(name, "unknown") != 0;
}

// The interface's freeze cycle: every window of the program, thawed by the
// application once the rebuild is done. (Inside the frame's own functions a
// plain Freeze() is the toolkit's freeze of this frame, which nothing thaws.)
void FreezeAllWindows() {
  if (App* app = App::Get()) app->FreezeAllWindows();
}

void StageChildren(wxWindow* column) {
  if (App* app = App::Get())
    app->StageChildrenForDeletion(column);
  else
    column->DestroyChildren();
}

}  // namespace

// Makes the columns lighter from left to right while keeping one of them at the background itself.
// A dark background is the first column: grey 60 gives 60, 72 and 84. A light one is the last:
// grey 200 gives 175, 188 and 200. The steps are fractions of the distance to white or black, so
// the results stay within 0 to 255.
void MenuFrame::ComputeColumnShades(const wxColour& background, unsigned char shades[3][3]) {
  const int rgb[3] = {background.Red(), background.Green(), background.Blue()};
  const int mean = (rgb[0] + rgb[1] + rgb[2]) / 3;
  for (int c = 0; c < 3; ++c) {
    const int v = rgb[c];
    if (mean < 100) {
      shades[0][c] = static_cast<unsigned char>(v);
      shades[1][c] = static_cast<unsigned char>(v + (255 - v) * 16 / 255);
      shades[2][c] = static_cast<unsigned char>(v + (255 - v) * 32 / 255);
    } else {
      shades[0][c] = static_cast<unsigned char>(v - v * 32 / 255);
      shades[1][c] = static_cast<unsigned char>(v - v * 16 / 255);
      shades[2][c] = static_cast<unsigned char>(v);
    }
  }
}

// A column outside 0 to 2 gets the shade of column 0. The pointer leads into the shared table,
// whose contents change when another frame is constructed.
const unsigned char* MenuFrame::GetColumnShade(int column) { return g_shades[column < 0 || column > 2 ? 0 : column]; }

MenuFrame::MenuFrame(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxFrame(parent, wxID_ANY, "Ternvale Menu", position, size,
              wxCAPTION | wxCLIP_CHILDREN | wxCLOSE_BOX | wxSYSTEM_MENU | wxFRAME_FLOAT_ON_PARENT |
                  wxFRAME_TOOL_WINDOW | wxFRAME_NO_TASKBAR,
              "frame") {
  App* app = App::Get();
  const wxColour theme = app ? app->GetThemeWindowBackground() : wxColour();
  // Without an application or a valid theme colour, a light grey is the base.
  ComputeColumnShades(theme.IsOk() ? theme : wxColour(200, 200, 200), g_shades);
  // Closing parks the frame; the application keeps it.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    // A close that can be refused becomes a hide; one that cannot, as in a forced close, really
    // destroys the frame.
    if (event.CanVeto()) {
      event.Veto();
      HideWindow(this);
    } else {
      Destroy();
    }
  });
  // The columns are placed by hand: no stretching of a child, no erasing.
  // Under a window manager the toolkit may size a frame it shows (again) by
  // stale border sizes: the columns' size is given back, a few times a
  // showing at most, so that a manager that insists does not start a loop.
  Bind(wxEVT_SIZE, [this](wxSizeEvent&) {
    if (!IsShown() || GetClientSize() == WantedClientSize() || sizeRepairs_ >= 3) return;
    ++sizeRepairs_;
    // Put off until the current size event is finished. The test is repeated because the frame may
    // have been hidden or resized in the meantime.
    CallAfter([this] {
      if (IsShown() && GetClientSize() != WantedClientSize()) SetClientSize(WantedClientSize());
    });
  });
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    // Both showing and hiding start the count of repairs afresh.
    sizeRepairs_ = 0;
    // Hidden by the toolkit behind this class's back: parked all the same.
    if (!event.IsShown()) Park();
    if (event.IsShown() && GetClientSize() != WantedClientSize()) SetClientSize(WantedClientSize());
    event.Skip();
  });
  Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
  PanelBase** columns[3] = {&menuColumn_, &pageColumn_, &actionColumn_};
  for (int i = 0; i < 3; ++i) {
    *columns[i] = CreatePanel(this, wxDefaultPosition, wxDefaultSize);
    SetWindowBackgroundColour(*columns[i], wxColour(g_shades[i][0], g_shades[i][1], g_shades[i][2]));
    (*columns[i])->Show();
  }
  // Needs all three columns to exist, since it sizes them through the pointers set in the loop.
  PlaceColumns();
}

MenuFrame::~MenuFrame() = default;

// A parked frame may still exist for the window manager, so it must refuse the focus and stay out
// of the pager. The taskbar hint is the same in both states.
void MenuFrame::SetReachable(bool reachable) {
  GtkWidget* widget = GetHandle();
  if (!widget || !GTK_IS_WINDOW(widget)) return;
  gtk_window_set_accept_focus(GTK_WINDOW(widget), reachable);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(widget), !reachable);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(widget), TRUE);
}

void MenuFrame::Park() {
  // A second call must not store the parked position as the one to return to.
  if (parked_) return;
  rememberedPosition_ = GetPosition();
  Move(kParkedPosition, kParkedPosition);
  // Set before the toolkit hides the frame below: that raises a show event whose handler calls
  // Park again, and the flag ends that call at once.
  parked_ = true;
  SetReachable(false);
  if (wxFrame::IsShown() && WindowManagerKeepsWindowsOnScreen()) wxFrame::Show(false);
  // The keys go back to the main window.
  App* app = App::Get();
  // The parent stands in when the application has no main frame.
  wxWindow* main = app ? app->GetMainFrame() : nullptr;
  if (!main) main = GetParent();
  if (app && main && main != this) app->CreateHiddenFocusWidget(main);
}

// Show(false) parks the frame and returns true even if it was parked already, so the result does
// not tell whether anything changed.
bool MenuFrame::Show(bool show) {
  if (!show) {
    Park();
    return true;
  }
  if (parked_) {
    Move(rememberedPosition_);
    parked_ = false;
  }
  SetReachable(true);
  // The first showing centres the frame over the main window, replacing the position given at
  // construction; later showings keep the place it was left in. With the main window at (100, 50),
  // sized 1000 by 800, a client origin of (0, 0) and a frame of 400 by 600, it goes to (400, 150).
  if (firstShowPending_) {
    firstShowPending_ = false;
    App* app = App::Get();
    wxWindow* main = app ? app->GetMainFrame() : nullptr;
    if (!main) main = GetParent();
    if (main && main != this) {
      const wxPoint position = main->GetPosition();
      const wxPoint origin = main->GetClientAreaOrigin();
      const wxSize mainSize = main->GetSize(), size = GetSize();
      Move(position.x + origin.x + (mainSize.x - size.x) / 2, position.y + origin.y + (mainSize.y - size.y) / 2);
    }
  }
  // A frame that was merely moved away is still shown for the toolkit and needs no second call; a
  // new one, or one that Park took off the screen, does.
  if (!wxFrame::IsShown()) wxFrame::Show(true);
  if (App* app = App::Get()) app->CreateHiddenFocusWidget(this);
  return true;
}

// A parked frame can still count as shown for the toolkit, so the flag has to be asked as well.
bool MenuFrame::IsShownOnScreen() const { return !parked_ && wxFrame::IsShownOnScreen(); }

// Follows actionPanel_, so it must run after that pointer changes. Without a panel the third
// column is hidden at width 0 and the frame shrinks to the first two.
void MenuFrame::PlaceColumns() {
  const bool holdsPanel = actionPanel_ != nullptr;
  const int actionWidth = holdsPanel ? kActionColumnWidth : 0;
  menuColumn_->SetSize(0, 0, kMenuColumnWidth, kHeight);
  pageColumn_->SetSize(kMenuColumnWidth, 0, kPageColumnWidth, kHeight);
  actionColumn_->SetSize(kMenuColumnWidth + kPageColumnWidth, 0, actionWidth, kHeight);
  actionColumn_->Show(holdsPanel);
  const wxSize client = WantedClientSize();
  // Setting the size only when it differs avoids needless size events.
  if (GetClientSize() != client) SetClientSize(client);
}

wxSize MenuFrame::WantedClientSize() const {
  return wxSize(kMenuColumnWidth + kPageColumnWidth + (actionPanel_ ? kActionColumnWidth : 0), kHeight);
}

void MenuFrame::SetSecondaryMenu(int code) {
  FreezeAllWindows();
  // Stored before the rebuild, which reads it both to mark the chosen entry and to pick the page.
  secondaryMenu_ = code;
  RebuildMenus();
}

void MenuFrame::SetActionPanelMode(int mode) {
  FreezeAllWindows();
  actionPanelMode_ = mode;
  // Code 1012 has no page in BuildSecondaryPage, so a rebuild would clear the column and put
  // nothing back.
  if (secondaryMenu_ != 1012) BuildSecondaryPage();
  RebuildActionPanel();
}

void MenuFrame::RebuildMenus() {
  ++menuRebuilds_;
  FreezeAllWindows();
  StageChildren(menuColumn_);
  SetMargins(10, 10);
  ResetLayout();
  SetGaps(0, 4);
  AddHeading(menuColumn_, "Action Center", nullptr, 92, 0);
  AddSeparator(menuColumn_, nullptr);
  // The entries take their names and hints from the tool manager's lists; without a manager the
  // column shows just its heading.
  if (QTV_ToolManager::GetActive()) {
    // Code 1006 has a list but no entry here: selecting it opens its page while no entry is
    // marked.
    AddSecondaryMenuEntry(ListForCode(1005), 1005, "OnSelectSecondaryMenu_Navigation");
    AddSecondaryMenuEntry(ListForCode(1009), 1009, "OnSelectSecondaryMenu_Selection");
    AddSeparatorLine(menuColumn_, nullptr, true);
    AddSecondaryMenuEntry(ListForCode(1007), 1007, "OnSelectSecondaryMenu_PaintBrushes");
    AddSecondaryMenuEntry(ListForCode(1008), 1008, "OnSelectSecondaryMenu_Deformers");
    AddSecondaryMenuEntry(ListForCode(1010), 1010, "OnSelectSecondaryMenu_MoreTools");
    AddSecondaryMenuEntry(ListForCode(1011), 1011, "OnSelectSecondaryMenu_HairTools");
    AddSeparatorLine(menuColumn_, nullptr, true);
  }
  // Last, so that the menu and the page both reflect the same stored code.
  BuildSecondaryPage();
}

void MenuFrame::AddSecondaryMenuEntry(QTV_ToolList* list, int code, const char* action) {
  // A missing list leaves out its entry and does not disturb the others.
  if (!list) return;
  const EventCommand command = ActionCommand(action);
  // The entry whose code is the current one is marked. The last argument reports whether the
  // action was found.
  AddIndentedText(menuColumn_, list->GetName().c_str(), list->GetHint().c_str(), g_shades[1], code == secondaryMenu_,
                  command, !command.IsEmpty());
}

void MenuFrame::BuildSecondaryPage() {
  FreezeAllWindows();
  StageChildren(pageColumn_);
  ResetLayout();
  BaseWindowUtilitiesPanel* page = nullptr;
  // Tool lists are tried first; the remaining codes have panels of their own.
  if (QTV_ToolList* list = ListForCode(secondaryMenu_)) {
    page = new ToolListPanel(pageColumn_, list);
  } else if (secondaryMenu_ == 1013) {
    page = new BrushControlPanel(pageColumn_);
  } else if (secondaryMenu_ == 1015) {
    page = new PreferencesPanel(pageColumn_);
  }
  // An unknown code is no error: the old page is gone and the column stays empty.
  if (!page) return;
  page->SetSize(pageColumn_->GetSize());
  page->Refresh();
}

// Creates the panel without filling it; RebuildActionPanel does that. Null, for a mode without a
// panel, closes the action column.
BaseWindowUtilitiesPanel* MenuFrame::CreateActionPanel(wxWindow* parent) {
  switch (actionPanelMode_) {
    case 1:
    case 2: {
      int32_t others = 0, groups = 0, total = 0;
      QTV_UtilityManagerInterface& utilities = QTV_UtilityManagerInterface::Get();
      // The item found now decides the kind of panel. The counts are not used here, and
      // RebuildActionPanel asks for them again.
      return CreateItemPanel(utilities.CountInspectedItems(others, groups, total), parent);
    }
    case 3:
    case 4: {
      // The new-map panel (its mode 0) or the resize panel (its mode 1).
      auto* panel = new ResizeImageMapPanel(parent);
      panel->SetMode(actionPanelMode_ == 3 ? 0 : 1);
      return panel;
    }
    case 13: return new ControlToolPanel(parent);
    case 14: return new SymmetryPanel(parent);
    case 15: return new TabletPanel(parent);
    case 16: return new MouseWheelPanel(parent);
    case 17: return new PaintChannelsPanel(parent);
    case 19: return new SelectionPanel(parent, false);
    default: return nullptr;
  }
}

void MenuFrame::RebuildActionPanel() {
  FreezeAllWindows();
  StageChildren(actionColumn_);
  // Sized first, so that a new panel lays its rows out over the column's width.
  actionColumn_->SetSize(kActionColumnWidth, kHeight);
  BaseWindowUtilitiesPanel* panel = CreateActionPanel(actionColumn_);
  // Assigned even when null, because PlaceColumns derives the widths from it.
  actionPanel_ = panel;
  if (panel) {
    panel->SetSize(0, 0, kActionColumnWidth, kHeight);
    int32_t others = 0, groups = 0, total = 0;
    QTV_BaseClass* item = QTV_UtilityManagerInterface::Get().CountInspectedItems(others, groups, total);
    // Set ahead of BuildForItem, so that the count is in place while the panel is built.
    panel->inspectedCount = total;
    panel->BuildForItem(item);
    panel->Refresh();
    // Comes after the build, when the rows it has to fit exist.
    panel->OnResize();
  }
  // Settles the final widths; with no panel it takes back the full width given to the column
  // above.
  PlaceColumns();
}

}  // namespace QTV::GUI
