// What the test driver reads of the X server. Kept apart: the X headers'
// macros clash with the engine's names.
#pragma once

class wxWindow;

namespace QTV::GUI {

// The window's window on the X server (a shown top-level window), 0 for none.
unsigned long GetX11WindowOf(wxWindow* window);
// Whether the top-level window is what the X server shows at the screen
// point: no other window lies over it there.
bool IsOnTopAt(wxWindow* window, int x, int y);
// The screen rectangle (left, top, width, height) of what holds the top-level
// window on the X server (a window manager's frame around it, or itself),
// once the window is viewable: mapped, and its frame with it. False before.
bool GetViewableFrame(wxWindow* window, int rect[4]);
// Where the pointer is on the screen, as the X server has it now.
bool GetPointerOnScreen(int& x, int& y);
// How many releases of the left button the X server sent to any window of
// the program (a disabled one too) since the first call, which starts the
// count: whether a click reached the program at all.
unsigned long LeftReleasesSeen();
// Whether events have come that the toolkit has not handed out yet.
bool EventsWaiting();

}  // namespace QTV::GUI
