// The pen tablet's GTK backend: pressure from the canvas's own pointer events.
//
// The context is opened on the canvas's GtkWidget (for a wxGLCanvas, its
// GetHandle()). Every pointer event of that widget is seen before the toolkit
// handles it: when the event's device has a pressure axis, a packet with that
// pressure (0..1023 of a 0..1023 axis) is queued, and the event is passed to
// QTV_TabletWindowProc as the matching mouse message, which drains the queue.
// A mouse has no pressure axis, so it queues nothing and paints at full pressure.
#pragma once

#include "platform/QTV_TabletBackend.h"

// Installs the backend (one per process) as the tablet backend and answers it.
QTV_TabletBackend* QTV_InstallGtkTabletBackend();

// The program entry's driver test, called first thing with the command line: when the first
// argument after the program path contains "TEST_TABLET_DRIVERS", probes the GTK backend and
// answers true; the entry then ends with exit code 0. Answers false, doing nothing, otherwise.
bool QTV_RunGtkTabletDriverTest(int argc, const char* const* argv);
