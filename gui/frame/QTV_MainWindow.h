// The program's single top-level frame: the OpenGL canvas in the client area
// (a centred multiple of 16 pixels, margin panels around it), the side panels
// in floating holder windows laid over the canvas, the toggles that reopen
// collapsed panels, the menu bar and the viewport overlays.
//
// Its two timers are the engine's heartbeat: the pump (every 200 ms) drains
// the message lists, destroys staged windows, runs the idle pass and the
// event queue, makes the side panels' pages asked for meanwhile and
// refreshes the hover information; the repaint tick (every
// 16 ms) advances the overlay fades, keeps the cursor, repaints on the
// engine's redraw request and runs the deferred relayout after a resize.
// With none of that to do for a while the repaint tick rests (its timer
// stopped, so an idle program does not wake sixty times a second); the
// frame's idle handler, which runs after every batch of events, keeps the
// cursor and wakes the tick as soon as it has work again.
//
// Interface thread only.
#pragma once

#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <map>
#include <memory>
#include <set>

#include "base/QTV_Timer.h"

class QTV_Tool;
class QTV_ToolList;
class wxMenu;
class wxMenuEvent;

namespace QTV::GUI {

class BaseWindowUtilitiesPanel;
class BottomPanel;
class LeftPanel;
class RightPanel;
class TopPanel;
class DragBar;
class GLCanvas;
class MainMenu;
class OverlayWindow;
class ToggleFrameOverlay;
class ViewportOverlays;

// The data format of a drag of the program's own items (manager tree rows,
// map thumbnails): the drop takes the highlighted items, never a file.
const wxDataFormat& GetManagerItemsDataFormat();

// The canvas's drop target: dropped files open or import; a drag of the
// program's own items drops the first highlighted map source at the point.
class ViewportDropTarget : public wxDropTarget {
 public:
  ViewportDropTarget();
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult defaultResult) override;
  // The file part: false only for an empty list.
  bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names);
  // The program's own items: the first highlighted map source dropped at (x, y).
  bool OnDropManagerItems(wxCoord x, wxCoord y);

 private:
  wxDataObjectComposite* composite_;
  wxFileDataObject* files_;
};

class MainWindow : public wxFrame {
 public:
  static constexpr int kPumpTimerId = 67152637;
  static constexpr int kRepaintTimerId = 90210;
  static constexpr int kPumpIntervalMs = 200;
  static constexpr int kRepaintIntervalMs = 16;
  static constexpr int kMinimumWidth = 1200;
  static constexpr int kMinimumHeight = 720;
  // Panel geometry.
  static constexpr int kLeftPanelWidth = 70;
  static constexpr int kRightPanelWidth = 350;
  static constexpr int kTopPanelHeight = 26;
  static constexpr int kTopPanelInset = 420;  // the top and bottom panels are W - 420 wide
  static constexpr int kToggleSize = 16;
  // The bottom drag bar moves the bottom holder's top edge, kept this far
  // below the client top and above its bottom.
  static constexpr int kBottomBarTopLimit = 300;
  static constexpr int kBottomBarBottomLimit = 34;
  // The right panel's drag bar: its limits, and its distance from the client bottom after the final layout.
  static constexpr int kRightBarTopLimit = 200;
  static constexpr int kRightBarBottomLimit = 34;
  static constexpr int kRightBarStartY = 500;
  static constexpr int kRightBarBottomOffset = 150;

  // Builds the frame hidden: timers (started), canvas, margin panels, holders,
  // toggles, side panels, menu bar.
  MainWindow();
  ~MainWindow() override;

  // The one main window while it exists; null before and after.
  static MainWindow* Get();

  // ---- Layout ----
  // Once the engine exists: the engine's title, 8/10 of the display, the first layout.
  void FinalizeLayout();
  // Centres the frame on the display, never above or left of its origin.
  void CentreOnDisplay();
  // Sizes panels, holders, toggles, the canvas and the margins from the client size.
  void SizePanels();
  // SizePanels, then UpdateViewportOverlays.
  void RelayoutPanels();
  // Places the holders and toggles in screen coordinates (once the engine is ready).
  void LayoutPanels();
  // Freezes all windows and lets the viewport overlays re-place themselves.
  void UpdateViewportOverlays();
  // Starts the resize stopwatch as if 1000 s had passed: the next repaint tick
  // with the left button up relays the frame out.
  void RequestRelayout();

  // ---- Panels ----
  void ToggleLeftPanel();
  void ToggleRightPanel();
  void ToggleTopPanel();
  // Collapses every panel the application's options let Spacebar toggle,
  // or expands them all when all of them are collapsed already.
  void ToggleAllPanels();
  bool IsLeftPanelCollapsed() const;
  bool IsRightPanelCollapsed() const;
  bool IsTopPanelCollapsed() const;
  bool IsBottomPanelCollapsed() const;
  // Makes every page of the left, right and top panels again now (and the
  // viewport overlays' menus); what was requested of them is done with it.
  void RebuildPanels();
  void RebuildDisplayGroupPanels();
  void RebuildImageLayerPanels();
  void RebuildToolPage();
  // The pages an interface update asks to be made again. Requests merge: the
  // marked pages are made once when the event loop next comes round (its
  // idle pass, or the pump or repaint tick when one comes first), however
  // many updates came before, so that a run of undos with no pass between
  // them (a script, a held key) makes each page once, not once an undo.
  enum PanelPages : unsigned {
    kAllPanelPages = 1u << 0,  // RebuildPanels
    kToolPage = 1u << 1,       // RebuildToolPage
    kLayerRows = 1u << 2,      // the image-layer rows, then the display-group rows
  };
  void RequestPanelRebuild(unsigned pages);
  // Makes the requested pages now: for what must see them up to date at once.
  // The getters of the side panels and of their pages call it, so that
  // nothing reads a page an update has left to be made again.
  void RebuildRequestedPanels();
  // The pages requested and not made yet (bits of PanelPages).
  unsigned GetRequestedPanelPages() const { return requestedPages_; }
  void RefreshImageMapPanel();
  void FlashMessageBar();
  void HighlightNextHoverText();

  // ---- Canvas services ----
  // During canvas drags: the overlay windows choose their transparency from
  // the pointer's screen position.
  void OnPointerMoved(const wxPoint& screenPosition);
  void RestoreOverlayTransparency();
  // The tool popup menu at the pointer (engine ready, canvas idle).
  void ShowToolPopupMenu(wxMouseEvent& event);
  // Popup menus are modal: while capturing, ShowToolPopupMenu keeps the menu
  // it built (the last one, its choices still answered) instead of popping
  // it up, for the tests.
  static void SetToolMenuCapture(bool on);
  static std::unique_ptr<wxMenu> TakeCapturedToolMenu();

  // ---- The pump ----
  // One engine pump tick and one repaint tick, as the two timers run them.
  void RunPumpTick();
  void RunRepaintTick();
  // Whether the repaint tick stopped its own timer for want of work.
  bool IsRepaintTickResting() const { return repaintResting_; }
  // Starts a resting repaint tick again: what froze windows calls it, so that
  // their thaw never waits for an idle pass that may already have gone by.
  void WakeRepaintTick();
  // Stops the repaint timer until it is started again: no work wakes it.
  void StopRepaintTimer() {
    repaintTimer_.Stop();
    repaintResting_ = false;
  }
  wxTimer& GetPumpTimer() { return pumpTimer_; }
  wxTimer& GetRepaintTimer() { return repaintTimer_; }
  QTV_Timer& GetResizeStopwatch() { return resizeStopwatch_; }

  GLCanvas* GetCanvas() const { return canvas_; }
  MainMenu* GetMainMenu() const { return mainMenu_; }
  ViewportOverlays* GetViewportOverlays() const { return overlays_.get(); }
  // The three rebuilt panels, their requested pages made first.
  LeftPanel* GetLeftPanel() const;
  RightPanel* GetRightPanel() const;
  TopPanel* GetTopPanel() const;
  BottomPanel* GetBottomPanel() const { return bottomPanel_; }
  OverlayWindow* GetLeftHolder() const { return leftHolder_; }
  OverlayWindow* GetRightHolder() const { return rightHolder_; }
  OverlayWindow* GetTopHolder() const { return topHolder_; }
  OverlayWindow* GetBottomHolder() const { return bottomHolder_; }
  DragBar* GetBottomDragBar() const { return bottomDragBar_; }
  DragBar* GetRightDragBar() const { return rightDragBar_; }
  ToggleFrameOverlay* GetLeftToggle() const { return leftToggle_; }
  ToggleFrameOverlay* GetRightToggle() const { return rightToggle_; }
  ToggleFrameOverlay* GetTopToggle() const { return topToggle_; }
  wxWindow* GetMarginPanel(int side) const { return margins_[side & 3]; }  // 0 left, 1 right, 2 top, 3 bottom

  // Whether the engine is ready (instance made, ready-to-execute flag set)
  // and the application lets timers work; shared by the frame and the canvas.
  static bool IsEngineReady();
  static bool IsTimerWorkEnabled();
  // A main window exists and is not iconized.
  static bool IsFrameUsable();

 private:
  void CreateCanvas();
  void CreatePanels();
  void BindKeyDownRecursively(wxWindow* window);
  bool IsCollapsed(wxWindow* panel) const;
  void SetCollapsed(wxWindow* panel, bool collapsed);
  // The holder of a side panel shown and sized to the panel and its toggle
  // hidden, or the reverse when the panel is collapsed.
  void ShowPanelHolder(OverlayWindow* holder, ToggleFrameOverlay* toggle, wxWindow* panel);
  // The overlays follow the top panel's collapse state.
  void UpdateOverlaysCollapsed();
  void FinishToggle();

  // A left press or a typed key on the frame itself goes on only while the engine works.
  void OnMouseOrKey(wxMouseEvent& event);
  void OnMouseOrKey(wxKeyEvent& event);
  void PassOnWhileWorking(wxEvent& event);
  void OnEraseBackground(wxEraseEvent& event) {}
  void OnClose(wxCloseEvent& event);
  void OnShow(wxShowEvent& event);
  void OnIdle(wxIdleEvent& event);
  void OnMove(wxMoveEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnPumpTimer(wxTimerEvent& event);
  void OnRepaintTimer(wxTimerEvent& event);
  // The repaint tick has work: a redraw request, a fade under way, a pending
  // relayout or windows to thaw.
  bool HasRepaintWork();
  void OnToolMenuCommand(wxCommandEvent& event);
  void IgnoreEvent(wxEvent& event) {}
  // A menu item for the tool, entered in the tool-menu map under the next id.
  void AppendToolItem(wxMenu* menu, QTV_Tool* tool, int& nextId);
  void AppendToolListSubmenu(wxMenu* menu, QTV_ToolList* list, int& nextId);

  DragBar* bottomDragBar_ = nullptr;
  DragBar* rightDragBar_ = nullptr;
  MainMenu* mainMenu_ = nullptr;
  std::unique_ptr<ViewportOverlays> overlays_;
  wxWindow* margins_[4] = {};
  QTV_Timer resizeStopwatch_;
  wxTimer pumpTimer_;
  wxTimer repaintTimer_;
  int quietRepaintTicks_ = 0;
  bool repaintResting_ = false;
  GLCanvas* canvas_ = nullptr;
  OverlayWindow* leftHolder_ = nullptr;
  OverlayWindow* rightHolder_ = nullptr;
  OverlayWindow* topHolder_ = nullptr;
  OverlayWindow* bottomHolder_ = nullptr;
  ToggleFrameOverlay* leftToggle_ = nullptr;
  ToggleFrameOverlay* rightToggle_ = nullptr;
  ToggleFrameOverlay* topToggle_ = nullptr;
  RightPanel* rightPanel_ = nullptr;
  TopPanel* topPanel_ = nullptr;
  BottomPanel* bottomPanel_ = nullptr;
  LeftPanel* leftPanel_ = nullptr;
  std::set<wxWindow*> collapsed_;           // panels that are not the program's own windows
  std::set<wxWindow*> hiddenByMainWindow_;  // overlay windows hidden with the frame
  std::map<int, QTV_Tool*> toolMenuMap_;
  unsigned requestedPages_ = 0;   // bits of PanelPages
  bool rebuildQueued_ = false;    // a call to RebuildRequestedPanels waits in the toolkit's queue

  wxDECLARE_EVENT_TABLE();
};

}  // namespace QTV::GUI
