// One application-modal progress dialog for long operations. While a run is
// under way the application's timer work is off, so the main window's pump
// does no engine work; stopping the run restores it. The boxes of QTV_OS
// pause the dialog (lower it) and resume it (raise it) around themselves.
#pragma once

#include <string>

class wxProgressDialog;

namespace QTV::GUI {

// Starts a run: the first start opens the dialog with the title and message
// (system code page); a start during a run keeps the dialog and its texts.
void Progress_Start(std::string title, std::string message);
// Shows `value` (0..100); false when the user cancelled or no run is active.
bool Progress_Update(int value);
void Progress_SetTitle(std::string title);
// Replaces the message line of the open dialog (system code page).
void Progress_SetMessage(std::string message);
void Progress_Pause();
void Progress_Resume();
// Ends the run: the dialog goes and the timer work is as before the first start.
void Progress_Stop();

// The open dialog (null when none) and whether a run is active.
wxProgressDialog* Progress_GetDialog();
bool Progress_IsActive();

}  // namespace QTV::GUI
