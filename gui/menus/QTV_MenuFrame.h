// The floating menu frame "Ternvale Menu": a tool frame over the main window
// with three columns side by side. The menu column lists the secondary menus
// (one entry per tool list) under the heading "Action Center"; the page column
// shows the chosen secondary page (the tools of a list, the brush control or
// the preferences panel); the action column shows the panel of the current
// action-panel mode (an item's property panel or an option panel). The
// columns are rebuilt, never patched, after every action. While the action
// column holds a panel it is 330 pixels wide and the frame 880; otherwise the
// frame is 550 by 460. Hiding or closing the frame parks it out of sight at
// (-10000, -10000) and the application keeps it; shown again it comes back
// where it was, and the very first showing centres it over the main window.
#pragma once

#include <wx/frame.h>

#include "widgets/QTV_PanelBase.h"

class QTV_ToolList;

namespace QTV::GUI {

class MenuFrame : public wxFrame, public BaseWindowUtilities {
 public:
  static constexpr int kMenuColumnWidth = 220;
  static constexpr int kPageColumnWidth = 330;
  static constexpr int kActionColumnWidth = 330;
  static constexpr int kHeight = 460;

  MenuFrame(wxWindow* parent, const wxPoint& position, const wxSize& size);
  ~MenuFrame() override;

  // Stores the code (1000 none, 1005 ... 1011 the tool lists, 1013 brush
  // control, 1015 preferences) and rebuilds the menus.
  void SetSecondaryMenu(int code);
  int GetSecondaryMenu() const { return secondaryMenu_; }
  // Stores the mode; rebuilds the page column (unless the manager page 1012
  // is current) and the action column.
  void SetActionPanelMode(int mode);
  int GetActionPanelMode() const { return actionPanelMode_; }
  // The menu column, then the page column.
  void RebuildMenus();
  void BuildSecondaryPage();
  // The action column for the current mode and the first inspected item.
  void RebuildActionPanel();
  // The panel of the current mode in `parent`, or null (modes without a panel, an item without one).
  BaseWindowUtilitiesPanel* CreateActionPanel(wxWindow* parent);
  void AddSecondaryMenuEntry(QTV_ToolList* list, int code, const char* action);

  // Hiding parks the frame at (-10000, -10000): the toolkit still shows it,
  // it takes no focus, and the keys go to the main window. Under a window
  // manager, which keeps part of a moved window on screen, the parked frame
  // is also taken off the screen. Showing brings a parked frame back to the
  // place it left; the first showing centres it.
  bool Show(bool show = true) override;
  // False while parked, else whether the toolkit shows the frame.
  bool IsShownOnScreen() const override;
  bool IsParked() const { return parked_; }
  static constexpr int kParkedPosition = -10000;

  // How often the menus were rebuilt since the frame was made.
  int GetMenuRebuildCount() const { return menuRebuilds_; }
  PanelBase* GetMenuColumn() const { return menuColumn_; }
  PanelBase* GetMenuPage() const { return pageColumn_; }
  PanelBase* GetActionPanel() const { return actionColumn_; }
  BaseWindowUtilitiesPanel* GetShownActionPanel() const { return actionPanel_; }

  // Shade 0, 1 or 2 (menu, page, action column) of the current theme, as RGB bytes.
  static const unsigned char* GetColumnShade(int column);
  // The three shades of a theme background: a light one (channel mean 100 or
  // more) darkens the first two columns, a dark one lightens the last two.
  static void ComputeColumnShades(const wxColour& background, unsigned char shades[3][3]);

 private:
  // The columns at their places; the action column's width follows its contents.
  void PlaceColumns();
  // The client size the columns take.
  wxSize WantedClientSize() const;
  void Park();
  // Whether the window manager may give the frame the focus and list it.
  void SetReachable(bool reachable);

  PanelBase* menuColumn_ = nullptr;
  PanelBase* pageColumn_ = nullptr;
  PanelBase* actionColumn_ = nullptr;
  BaseWindowUtilitiesPanel* actionPanel_ = nullptr;  // the panel the action column shows, or null
  int secondaryMenu_ = 1000;
  int actionPanelMode_ = 0;
  int menuRebuilds_ = 0;
  int sizeRepairs_ = 0;
  bool parked_ = false;
  wxPoint rememberedPosition_{0, 0};  // the place before parking
  bool firstShowPending_ = true;
};

}  // namespace QTV::GUI
