// The engine-side steps of the program's start, called by the application's
// initialisation: the core modules (is the program in its installed folder?),
// then the modules (events, workers, lookup tables, textures, the interface
// graphics, the paging store, the single-instance guard and the engine), and
// the OpenGL probe once the main window exists. All on the interface thread.
#pragma once

// Finds the program's folders and checks the installation marker
// "Data/anchor.dat". False, after an error box, when the marker is missing:
// the application then abandons the start.
bool QTV_InitializeCoreModules(int argc, const char* const* argv);
// The error box of a missing marker for this program folder (the quarantine
// text when the folder path holds "AppTranslocation" in any case).
void QTV_ShowDataFolderNotFound(const char* programFolder);

// Brings the modules up, in this order, and answers true: events, math lookup
// tables, the GL texture list, the interface graphics (ends the process when
// the pack is missing or out of date), the paging thread, the single-instance
// guard (ends the process, exit code 0, when another instance runs) and the
// engine. Background workers of the subsystems above core (the brush overlay
// worker) are made by their managers' Initialize, which the engine runs.
bool QTV_InitializeModules(const char* programName);

// Ends the process with exit code 0 after the box "An instance of Ternvale is
// already running." when another process holds the guard "<name>_RUNNING".
// Touches no file but the guard's lock, so the application runs it before
// anything else of its start (the log file included); a guard this process
// holds already passes.
void QTV_TestForOldSingleApplicationInstance(const char* programName);
// The test without the end: shows the box and answers true when another
// instance runs; takes and keeps the guard otherwise.
bool QTV_RefuseSecondInstance(const char* programName);

// Asks the OpenGL strings of the current context and discards them.
void TestOpenGL();

// Runs `entry(argc, argv)` and answers its result; an exception that escapes
// is logged and reported (its text, or "unknown exception") and gives -1.
int QTV_CallCatchingExceptions(int (*entry)(int argc, char** argv), int argc, char** argv);
