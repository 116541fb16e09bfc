// The application object: the toolkit's application and its global event
// filter. It runs the program's start-up, owns the main window, the floating
// menu frame, the dialog windows and the action table, carries the two flags
// that gate the main window's timers, keeps the interface options, runs the
// freeze / rebuild / deferred-deletion cycle of the interface, parks the
// keyboard focus, applies the colour themes and hands the first error of a
// run to the recovery save.
//
// Everything here runs on the interface thread unless said otherwise.
//
// A build made for the tests installs a driver (QTV_AppDriver.h) that the
// application tells where the run is; the program itself has none.
#pragma once

#include <wx/app.h>
#include <wx/colour.h>
#include <wx/dnd.h>

#include <map>
#include <memory>
#include <string>

class wxLogNull;
class wxTextCtrl;
class wxWindow;
class wxFrame;
class wxSingleInstanceChecker;
class wxKeyEvent;
class wxCommandEvent;
class QTV_BaseClass;
class QTV_GL_Texture;

namespace QTV::GUI {

class MainWindow;
class MenuFrame;
class EventDispatch;
class SplashScreenWindow;
class ItemInspectorWindow;
class ResizeImageWindow;
class RenameBaseClassWindow;
class ExportWindow;
class ImportWindow;
class BrushTipWindow;
class PreferencesWindow;
class QuickRenderOptionsWindow;

// One colour theme: eight interface colours by slot (0 panel text, 1 panel
// background, 2 entry text, 3 entry background, 4 caption text, 5 caption
// background, 6 and 7 the viewports' default backgrounds).
struct ColorTheme {
  wxColour colours[8];
};

// The toolkit registers the application as its global event filter (FilterEvent).
class App : public wxApp {
 public:
  App();
  ~App() override;

  // The application object while it exists (null before and after).
  static App* Get();

  // ---- Toolkit overrides ----
  bool OnInit() override { return OnInitB(); }
  int OnExit() override;
  void OnUnhandledException() override {}
  bool OnExceptionInMainLoop() override;
  wxAppTraits* CreateTraits() override;
  int FilterEvent(wxEvent& event) override;
  // Runs a handler's member function with the event; an exception it throws
  // is logged (and so reaches the recovery save) instead of leaving the loop.
  void HandleEvent(wxEvtHandler* handler, wxEventFunction func, wxEvent& event) const override;

  // ---- Start-up ----
  // The start-up, in order: exception handling, the operating-system slots,
  // the colour themes, locale and toolkit log, the core modules, the image
  // handlers, the single-instance test, the engine, the interface icons, the
  // windows, the ready signal. False ends the start without the main loop.
  bool OnInitB();
  // Whether another copy runs for this user: false (after its box) when one does.
  // Takes the program's one guard (QTV_OS::AcquireSingleInstanceGuard), released on exit.
  bool SingleInstanceTest();
  // Makes the windows (once) and the menu frame (again), then connects the interface slots.
  void CreateAllWindows();
  // Fills every slot of QTV_InterfaceSlots: each finds its window when it runs,
  // and does nothing, as its comment says why, where the window is not built yet.
  void ConnectInterfaceSlots();
  void FinalizeMainWindow();
  void OnReadyToStartApplication();
  // Opens the file the command line names (after the ready signal); a missing
  // file or a folder gets a warning naming it.
  void OpenFileOfFirstArgument();
  void SignalReadyToExecute();

  // ---- Windows (null before CreateAllWindows) ----
  MainWindow* GetMainWindow() const { return mainWindow; }
  MenuFrame* GetMenuFrame() const { return menuFrame; }
  // For tests that destroy the application's dialog windows and menu frame
  // themselves: the application forgets them (and any freeze of them), so that
  // no later update reaches a window that is gone.
  void ForgetDialogWindowsAndMenuFrame();
  EventDispatch* GetEventDispatch() const { return eventDispatch; }
  ItemInspectorWindow* GetItemInspectorWindow() const { return itemInspectorWindow; }
  ResizeImageWindow* GetResizeImageWindow() const { return resizeImageWindow; }
  RenameBaseClassWindow* GetRenameBaseClassWindow() const { return renameBaseClassWindow; }
  ExportWindow* GetExportWindow() const { return exportWindow; }
  ImportWindow* GetImportWindow() const { return importWindow; }
  BrushTipWindow* GetBrushTipWindow() const { return brushTipWindow; }
  PreferencesWindow* GetPreferencesWindow() const { return preferencesWindow; }
  QuickRenderOptionsWindow* GetQuickRenderOptionsWindow() const { return quickRenderOptionsWindow; }
  SplashScreenWindow* GetSplashScreenWindow() const { return splashScreenWindow; }
  // The main window as a toolkit frame (the frame that boxes and dialogs take as parent).
  wxFrame* GetMainFrame() const;

  // ---- Flags ----
  // Set once the start-up has finished; cleared while a box of QTV_OS is up and during a drag.
  bool IsReady() const { return ready; }
  void SetReady(bool value) { ready = value; }
  // The timer-work flag: set at the end of the ready signal; the progress
  // dialog clears it while it runs. The main window's timers and the event filter read it.
  bool IsTimerWorkEnabled() const { return readyToExecute; }
  // Enabling asks for an idle pass: work held back meanwhile (a redraw, a
  // fade) is taken up even when no further event arrives.
  void SetTimerWorkEnabled(bool value);

  // ---- Top panel page (0 Paint, 1 Utilities, 2 Morph, 3 Hair) ----
  int GetTopPanelPage() const { return topPanelPage; }
  void SetTopPanelPage(int page) { topPanelPage = page; }
  int GetToolGroup() const { return topPanelPage; }

  // ---- Interface options (saved in the settings file under "app()->...") ----
  bool GetRefreshAllToolIcons() const { return refreshAllToolIcons; }
  bool GetDoPromptforHotkeyAssignment() const;
  bool GetShowHoverHints() const;
  bool GetCanToggleLeftPanel() const;
  bool GetCanToggleRightPanel() const;
  bool GetCanToggleTopPanel() const;
  bool GetCanToggleBottomPanel() const;
  // Each setter stores the option and saves the settings file at once;
  // SetShowHoverHints also posts the interface update (event 3006).
  void SetDoPromptforHotkeyAssignment(bool value);
  void SetShowHoverHints(bool value);
  void SetCanToggleLeftPanel(bool value);
  void SetCanToggleRightPanel(bool value);
  void SetCanToggleTopPanel(bool value);
  void SetCanToggleBottomPanel(bool value);

  // ---- Freeze cycle, deferred deletion, interface update ----
  // Freezes the shown children of every top window (overlays, main window,
  // menu frame, dialog windows) once per cycle; off the interface thread it does nothing.
  void FreezeAllWindows();
  void FreezeWindow(wxWindow* window);
  // Thaws what the current cycle froze and empties the frozen set (the main window's repaint timer).
  void ThawAllWindows();
  void ThawFrozenWindows() { ThawAllWindows(); }
  // Hides the window at once and destroys it on a later pump tick; scroll bars are never staged.
  void StageWindowForDeletion(wxWindow* window);
  // Stages every child of the panel, unless it carries "NO_STAGE_CHILDREN_FOR_DELETION".
  void StageChildrenForDeletion(wxWindow* panel);
  // Destroys every staged window (the main window's pump, with no mouse button held).
  void DeleteStagedWindows();
  void DestroyStagedWindows() { DeleteStagedWindows(); }
  bool HasFrozenWindows() const { return !frozenWindows.empty(); }
  bool HasStagedWindows() const { return !windowsStagedForDeletion.empty(); }
  void UpdateInterface();
  void UpdateInterfacePanels();
  void UpdateInterfaceAndShowMenuFrame();
  void ToggleMenuFrame();
  void SetActionPanelMode(int mode);
  // Shows an image-map layer's or a display group's row in the right panel.
  void ScrollToItemRow(QTV_BaseClass* item);
  void ShowLayerRowOfItem(QTV_BaseClass* item) { ScrollToItemRow(item); }
  // Lays the main window out again and posts event 3011.
  void RefreshMainWindowLayout();
  void RelayoutMainWindow() { RefreshMainWindowLayout(); }
  // Runs a drag and drop with moves allowed, the ready flag cleared meanwhile.
  wxDragResult DoDragDrop(wxDropSource& source);
  wxDragResult RunDragAndDrop(wxDropSource& source) { return DoDragDrop(source); }

  // ---- Keyboard focus ----
  // The hidden focus widget of the window (found or created), which now has the focus.
  wxTextCtrl* CreateHiddenFocusWidget(wxWindow* window);
  // The same for the window's top-level window.
  wxTextCtrl* GetHiddenFocusWidgetOfTopWindow(wxWindow* window);
  wxTextCtrl* ReturnFocusToHiddenWidget(wxWindow* window) { return GetHiddenFocusWidgetOfTopWindow(window); }

  // ---- Event filter chain ----
  int FilterEventB(wxEvent& event);
  bool HandleMajorInterfaceHotkeys(wxKeyEvent* event);

  // ---- Colour themes ----
  void InitializeColorThemes();
  const ColorTheme& GetColorTheme(int index) const;
  int GetChosenColorTheme() const;
  int GetCurrentColorTheme() const;
  // The preference: 0..4 is stored, saved and announced for the next start; other values are ignored.
  void OnColorThemeChanged(int theme);
  void ApplyThemeToWindow(wxWindow* window) const;
  void ApplyThemeToTextControl(wxWindow* control) const;
  void ApplyThemeToCaptionBar(wxWindow* window) const;
  void ApplyThemeToDragBar(wxWindow* window) const { ApplyThemeToCaptionBar(window); }
  wxColour GetThemeWindowBackground() const;
  wxColour GetThemeTextBackground() const;
  static wxColour GetSystemTextColour();

  // ---- Recovery save ----
  // The recovery dialogue after the first error of the run; ends the process.
  void TryToSaveAfterException(const char* text);

 private:
  bool RunStartUp();
  // The conversion program's start-up: no main windows, the wizard instead.
  bool RunVarnockStartUp();
  void TintInterfaceIcons();
  // Removes what a copy that ended abnormally left and queues the start-up message that says so.
  void ReportAnEarlierRunThatDidNotEnd();
  void FilterMouseWheel(wxEvent& event, bool& consumed);
  void FilterToolTipHint(wxEvent& event);
  void FilterModifierKeys(wxEvent& event);
  void FilterClearingFocusFromButtonClick(wxEvent& event);
  void FilterTextDragAndDrop(wxEvent& event);
  void FilterActivateWindow(wxEvent& event);
  void FilterFloatSpinFocus(wxEvent& event);
  void FilterToolFocus(wxEvent& event);
  bool FilterHotkeys(wxEvent& event);
  void SetOption(bool& option, bool value);

  int topPanelPage = 0;
  bool readyToExecute = false;
  ItemInspectorWindow* itemInspectorWindow = nullptr;
  ResizeImageWindow* resizeImageWindow = nullptr;
  RenameBaseClassWindow* renameBaseClassWindow = nullptr;
  ExportWindow* exportWindow = nullptr;
  ImportWindow* importWindow = nullptr;
  BrushTipWindow* brushTipWindow = nullptr;
  PreferencesWindow* preferencesWindow = nullptr;
  QuickRenderOptionsWindow* quickRenderOptionsWindow = nullptr;
  SplashScreenWindow* splashScreenWindow = nullptr;
  MainWindow* mainWindow = nullptr;
  MenuFrame* menuFrame = nullptr;
  EventDispatch* eventDispatch = nullptr;  // owned
  std::map<wxWindow*, wxWindow*> frozenWindows;
  std::map<wxWindow*, wxWindow*> windowsStagedForDeletion;
  bool ready = false;
  ColorTheme colorThemes[5];
  int colorTheme = 3;
  int currentColorTheme = 3;
  bool refreshAllToolIcons = true;
  int keyRepeatCounter = 0;
  std::unique_ptr<wxLogNull> quietToolkitLog;
  wxFrame* mainFrame = nullptr;  // the main window as a toolkit frame
  std::unique_ptr<wxSingleInstanceChecker> singleInstanceChecker;  // the conversion program's
};

// ---- Application functions of the interface ----
// Fills the handler slots of QTV_OS with the toolkit's boxes, dialogs, key and
// mouse state, cursor, beep and browser, records the interface thread and
// empties the error handler; a driver (QTV_AppDriver.h) is told afterwards.
void QTV_SetupOSfunctions();
void OnOSModalStart();
void OnOSModalEnd();
// The logger's first-error handler: the recovery save of the application object.
void OnFirstError(const char* text);
// The busy handler: the title with the engine's activity and a moving row of dots.
void UpdateWindowTitle();
// Starts the thread that writes the state dump while F9 is held.
void CreateThreadForStateDump();
// Colours an interface icon with the current theme's text colour, once per texture.
void TintInterfaceIcon(QTV_GL_Texture* texture);

// The nearest frame among the window and its parents; null for none.
wxFrame* GetParentFrame(wxWindow* window);
// Thaws a frozen window, then hides it (raising its parent frame unless iconized).
void HideWindow(wxWindow* window);
void ShowWindow(wxWindow* window);
void ThawWindow(wxWindow* window);
// Makes a shown top-level window the one the user works in: kept above the
// window it comes from (`from`, when given and shown), raised and given the
// keyboard focus. Under a window manager a window that is only shown may open
// behind the others and leave the keys with the window it covers.
void PresentWindow(wxWindow* window, wxWindow* from);
// The shown dialog window that holds the program modal (the newest one when
// several do), or null.
wxWindow* GetShownModalDialogWindow(const wxWindow* except = nullptr);
// The window a dialog, box or option window comes from: the shown modal
// dialog window, else the main window while it shows, else a shown page of
// the conversion wizard; null for none.
wxWindow* GetWindowForDialogs(const wxWindow* except = nullptr);
// After a dialog window went away: the keys go back to the window it came
// from, the canvas when that is the main window.
void ReturnFocusAfterDialog(wxWindow* dialog);
// True once after focus went back to the canvas from a dialog: the main
// window's next activation gives the canvas the keys again.
bool TakeCanvasFocusOnActivation();
// The engine id of the event's source control (its QTV_ID when it has one), else the event's id.
int GetEventQTVID(const wxEvent& event);
// Rebuilds the dialog window that holds the event's source control.
void UpdateDialogOfEventSource(wxCommandEvent& event);

// The modifier-flags word: 1 Shift, 2 Ctrl, 4 Alt.
int GetModifierFlags();
// From a toolkit modifier set (Alt 1, Control 2, Shift 4; Meta ignored).
void SetModifierKeysFromFlags(int toolkitModifiers);
// From the current physical key states.
void UpdateModifierKeys();
// The canvas's client origin on screen; the canvas's motion handler stores it.
void SetCanvasScreenOrigin(int x, int y);
// The mouse position in canvas client coordinates, valid between mouse events too.
void GetMousePositionInCanvas(int& x, int& y);
int GetCanvasClientHeight();

// Whether the theme colour setters are switched off (the conversion wizard's pages).
void SetSuppressThemeColours(bool suppress);
bool GetSuppressThemeColours();
void SetWindowBackgroundColour(wxWindow* window, wxColour colour);
void SetWindowForegroundColour(wxWindow* window, wxColour colour);

}  // namespace QTV::GUI

wxDECLARE_APP(QTV::GUI::App);

// The toolkit's entry inside the outermost catch: its result, or -1 when an
// exception escaped (logged and reported first).
int QTV_Entry_CatchExceptions(int argc, char** argv);
