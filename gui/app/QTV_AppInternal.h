// What the application's own files share: the recovery hand-over and the
// test seams of the program runs (TERNVALE_TEST_AUTOCLOSE and friends).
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

// ---- Test runs ----
// Reads the test variables once: TERNVALE_TEST_AUTOCLOSE (test run, close
// when done), TERNVALE_TEST_ANSWERS (comma-separated box answers: Ok, Cancel,
// Yes, No, taken in order), TERNVALE_TEST_SCRIPT (a file of input steps run
// after the ready signal).
void QTV_TestSupportStart();
bool QTV_IsTestRun();
// One line on standard output in test runs; nothing otherwise.
void QTV_TestReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The next scripted answer of a box, or the answer that lets the run go on.
long QTV_TestAnswerBox(const QTV_String& text, const char* caption, long style);
// Reports whether another thread can log now ("Logger free during recovery").
void QTV_TestProbeLogger();
// Adds TERNVALE_TEST_STARTUP_MESSAGE to the engine's start-up messages.
void QTV_TestAddStartupMessages(std::vector<std::string>& messages);
// Echoes the message line (messages and warnings) to standard output from now on.
void QTV_TestEchoMessages();
// The ready signal has run: prints "Ternvale ready: <title>", runs the script and closes the frame when done.
void QTV_TestReady(wxFrame* mainFrame);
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
// The window's window on the X server (a shown top-level window), 0 for none.
unsigned long GetX11WindowOf(wxWindow* window);
// Whether the top-level window is what the X server shows at the screen
// point: no other window lies over it there.
bool IsOnTopAt(wxWindow* window, int x, int y);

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
