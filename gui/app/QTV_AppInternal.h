// What the application's own files share: the recovery hand-over, the
// driver's report lines and the window helpers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/QTV_String.h"

class wxFrame;
class wxWindow;

namespace QTV::GUI {

// Runs the recovery save of an error reported before (none pending: nothing).
// Called where no logger lock is held: after the catches of the application
// and from the event loop.
void RunPendingRecovery();
// The F9 state the filter records on the interface thread for the state-dump thread.
void SetStateDumpKeyDown(bool down);

// One line for the driver of a driven build (see QTV_AppDriver.h); nothing
// without one.
void QTV_TestReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The shown panel holders that float on the frame go back over it: without a
// window manager a frame that is mapped or raised, or whose window takes the
// keys while it is inactive, covers them.
void KeepPanelHoldersOver(wxWindow* frame);
// The same whenever the frame is mapped (its window reaches the screen).
void KeepPanelHoldersOverWhenMapped(wxWindow* frame);
// The window manager's close of the main window reaches its close handler
// while a modal dialog window keeps it disabled.
void KeepMainWindowClosableUnderModals();
// Runs the call once the top-level window has reached the screen (at once
// when it is there already): under a window manager a window transient for
// it is stacked over it only when it was mapped first.
void CallOnceMapped(wxWindow* window, std::function<void()> call);

}  // namespace QTV::GUI

class wxFrame;
class wxMouseEvent;
class wxPoint;
class wxWindow;

namespace QTV::GUI {

// ---- The application's view of the program's windows ----
// The menu frame's place: the main window's client origin on screen + (125, 36).
wxPoint QTV_MenuFramePosition(wxFrame& main);
// Whether the window is one of the program's own (it has a window common part).
bool IsProgramWindow(wxWindow* window);
// A bool flag of a program window's common part; false for other windows.
bool GetWindowFlag(wxWindow* window, const char* flag);
void SetWindowFlag(wxWindow* window, const char* flag, bool on);
// Gives the frame the next activation number (program windows only).
void StampActivationOf(wxFrame* frame);
// The main window's GL canvas (null without one) and its wheel handler.
wxWindow* GetCanvasWindow();
void SendWheelToCanvas(wxMouseEvent& event);
// Whether the window is the text field of a float spin control.
bool IsFloatSpinField(wxWindow* window);
// Whether the frame is a dialog window that lets keys through as hotkeys.
bool IsDialogWindowTakingHotkeys(wxFrame* frame);
bool IsHiddenFocusWidget(wxWindow* window);
void MarkHiddenFocusWidget(wxWindow* widget);
// The dialog windows of the global set, in its order.
std::vector<wxFrame*> GetOpenDialogWindows();
void RebuildShownDialogWindows();

}  // namespace QTV::GUI
