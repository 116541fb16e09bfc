// The operating-system service object: the one place through which the engine
// talks to the user and to the system without knowing the interface.
//
// Every operation is a static member reached as QTV_OS::Name(...). The state
// lives in one process-wide object built on first use and never destroyed.
// Reports, boxes, dialogs, key states and cursors go through handler slots
// that the interface fills at start-up; an empty slot drops the report (a box
// with an empty slot answers as it would off the interface thread, and an
// error box is then written to standard error).
#pragma once

#include <cstdint>
#include <thread>

#include "base/QTV_String.h"

template <class T>
class QTV_List;

// Style and answer codes of the boxes; the values are the toolkit's own so
// that the interface passes them through unchanged.
namespace QTV_Box {
constexpr long Yes = 0x2;
constexpr long Ok = 0x4;
constexpr long No = 0x8;
constexpr long YesNo = Yes | No;
constexpr long Cancel = 0x10;
constexpr long NoDefault = 0x80;
constexpr long IconExclamation = 0x100;
}  // namespace QTV_Box

// Style codes of the file dialog (the toolkit's values).
namespace QTV_FileDialogStyle {
constexpr long Open = 0x1;
constexpr long Save = 0x2;
constexpr long OverwritePrompt = 0x4;
constexpr long FileMustExist = 0x10;
}  // namespace QTV_FileDialogStyle

// Keys whose live state can be asked.
enum class QTV_Key : int { Alt = 0, Control = 1, Shift = 2, Escape = 3, F1 = 4, F2 = 5, F3 = 6 };

// Mouse-button bits answered by the mouse-state slot.
namespace QTV_MouseButton {
constexpr int Left = 1, Middle = 2, Right = 4, Aux1 = 8, Aux2 = 16;
}

// What a file dialog shows; the answer is the chosen path.
struct QTV_FileDialogRequest {
  const char* message = "";          // "Open" or "Save"
  const char* folder = "";           // starting folder
  const char* defaultFileName = "";  // proposed file name
  const char* defaultExtension = ""; // without the dot, may be empty
  const char* wildcard = "*.*";      // description|pattern pairs or a bare pattern
  long style = QTV_FileDialogStyle::Open;
  int filterIndex = 0;               // the wildcard's entry shown first
};

class QTV_OS {
 public:
  // Slot types: plain function pointers; installers reach their own objects through globals.
  using VoidHandler = void (*)();
  using TextHandler = void (*)(const QTV_String& text);
  // Shows a modal box and answers QTV_Box::Ok, Yes, No or Cancel (anything else reads as closed).
  using BoxHandler = long (*)(const QTV_String& text, const char* caption, long style);
  // Answers true and fills outPath when a file was chosen.
  using FileDialogHandler = bool (*)(const QTV_FileDialogRequest& request, QTV_String& outPath);
  // Answers true and fills outFolder (any form; a '/' is appended) when a folder was chosen.
  using FolderDialogHandler = bool (*)(const char* message, const char* startFolder, QTV_String& outFolder);
  // rgb in and out, 0..255 each; answers true when a colour was chosen.
  using ColourDialogHandler = bool (*)(const unsigned char startRgb[3], unsigned char outRgb[3]);
  using KeyStateHandler = bool (*)(QTV_Key key);
  using MouseStateHandler = int (*)();  // QTV_MouseButton bits held now
  using CursorHandler = void (*)(bool wait);
  using OpenUrlHandler = bool (*)(const char* address);

  // ---- Handler slots (null empties a slot) ----
  static void SetBusyHandler(VoidHandler fn);
  static void SetMessageHandler(TextHandler fn);
  static void SetWarningHandler(TextHandler fn);
  static void SetRepeatHandler(TextHandler fn);         // repeat-warning slot
  static void SetRepeatMessageHandler(TextHandler fn);
  static void SetHintHandler(TextHandler fn);
  static void SetBeforeBoxHook(VoidHandler fn);  // the application clears its timer-work flag here
  static void SetAfterBoxHook(VoidHandler fn);   // ... and sets it again here
  static void SetProgressPauseHandlers(VoidHandler pause, VoidHandler resume);
  static void SetBoxHandler(BoxHandler fn);
  static void SetFileDialogHandler(FileDialogHandler fn);
  static void SetFolderDialogHandler(FolderDialogHandler fn);
  static void SetColourDialogHandler(ColourDialogHandler fn);
  static void SetKeyStateHandler(KeyStateHandler fn);
  static void SetMouseStateHandler(MouseStateHandler fn);
  static void SetCursorHandler(CursorHandler fn);
  static void SetBeepHandler(VoidHandler fn);
  static void SetOpenUrlHandler(OpenUrlHandler fn);
  static BoxHandler GetBoxHandler();
  static FileDialogHandler GetFileDialogHandler();
  static FolderDialogHandler GetFolderDialogHandler();
  static ColourDialogHandler GetColourDialogHandler();
  static KeyStateHandler GetKeyStateHandler();
  static MouseStateHandler GetMouseStateHandler();
  static VoidHandler GetBeforeBoxHook();
  static VoidHandler GetAfterBoxHook();
  static VoidHandler GetProgressPauseHandler();
  static VoidHandler GetProgressResumeHandler();

  // Every handler slot at once, with the busy clock: what a test saves before
  // it installs its own handlers and puts back afterwards.
  struct Handlers {
    VoidHandler busyHandler = nullptr;
    TextHandler messageHandler = nullptr;
    TextHandler warningHandler = nullptr;
    TextHandler repeatWarningHandler = nullptr;
    TextHandler repeatMessageHandler = nullptr;
    TextHandler hintHandler = nullptr;
    VoidHandler beforeBoxHook = nullptr;
    VoidHandler afterBoxHook = nullptr;
    VoidHandler progressPause = nullptr;
    VoidHandler progressResume = nullptr;
    BoxHandler boxHandler = nullptr;
    FileDialogHandler fileDialogHandler = nullptr;
    FolderDialogHandler folderDialogHandler = nullptr;
    ColourDialogHandler colourDialogHandler = nullptr;
    KeyStateHandler keyStateHandler = nullptr;
    MouseStateHandler mouseStateHandler = nullptr;
    CursorHandler cursorHandler = nullptr;
    VoidHandler beepHandler = nullptr;
    OpenUrlHandler openUrlHandler = nullptr;
    double (*busyClock)() = nullptr;
  };
  static Handlers GetHandlers();
  static void SetHandlers(const Handlers& handlers);

  // ---- The interface thread ----
  // Recorded by the interface when the toolkit starts; a default id means "not started",
  // in which case every thread counts as the interface thread.
  static void SetInterfaceThread(std::thread::id id);
  static bool IsOffInterfaceThread();

  // ---- Line reports (any thread) ----
  static void PrintMessage(const char* format, QTV_PRINTF_PARAMS);
  static void PrintWarning(const char* format, QTV_PRINTF_PARAMS);
  static void PrintMessageNoRepeat(const char* format, QTV_PRINTF_PARAMS);
  static void PrintWarningNoRepeat(const char* format, QTV_PRINTF_PARAMS);
  static void PrintHint(const char* format, QTV_PRINTF_PARAMS);
  static QTV_String GetLastText();

  // ---- Modal boxes (off the interface thread they answer at once: none / false / 2) ----
  static void ShowError(const char* format, QTV_PRINTF_PARAMS);    // "Error..."
  static void ShowMessage(const char* format, QTV_PRINTF_PARAMS);  // "Message..."
  static bool ConfirmOkCancel(const char* format, QTV_PRINTF_PARAMS);
  static bool ConfirmYesNo(bool yesIsDefault, const char* format, QTV_PRINTF_PARAMS);
  static bool Confirm(const char* format, QTV_PRINTF_PARAMS);  // Yes/No, No by default
  static int ConfirmYesNoCancel(const char* format, QTV_PRINTF_PARAMS);  // 0 Yes, 1 No, 2 other

  // ---- Busy indicator and cursor ----
  static void StartBusy();
  static void UpdateBusy();  // calls the busy handler at most once per 0.5 s, interface thread only
  static void StopBusy();
  static bool IsBusy();
  // Replaces the busy stopwatch's clock (seconds); null restores the monotonic clock.
  static void SetBusyClock(double (*seconds)());
  static void ShowWaitCursor();
  static void RestoreCursor();

  // ---- Pointer position over the viewport, as last recorded by the canvas ----
  static void SetHoverPosition(int x, int y);
  static int GetHoverX();  // -1 until first written
  static int GetHoverY();

  // ---- Program folder, user folders, arguments ----
  // Program name used for the settings folder ("Ternvale" unless set; Varnock sets its own).
  static void SetProgramName(const char* name);
  static QTV_String GetProgramName();
  // Finds the program folder and builds the argument list.
  static void InitializeFolders(int argc, const char* const* argv);
  // folder = the executable's folder ending with '/'; records whether Data/anchor.dat is there.
  static void FindDataFolder(QTV_String& folder);
  // The same for a given executable path (folder = its folder part).
  static void FindDataFolderFrom(const char* executablePath, QTV_String& folder);
  static bool WasDataFolderFound();
  static const QTV_String& GetProgramFolder();  // empty until InitializeFolders/FindDataFolder
  // The program folder's data folder with its stored name ("Data/" when not found), ending with '/'.
  static QTV_String GetDataFolder();
  // Shows the installation error box when the marker was not found; answers whether it was.
  static bool CheckInstallation();
  // out = $XDG_CONFIG_HOME/ (default ~/.config/); with a sub-folder, out = that/sub/ (created
  // with its parents when missing). Always answers true.
  static bool GetSettingsFolder(QTV_String& out, const QTV_String& subFolder);
  // The settings folder of this program: GetSettingsFolder(out, GetProgramName()).
  static bool GetProgramSettingsFolder(QTV_String& out);
  // The XDG documents folder, else $HOME, ending with '/'. buffer holds 1000 characters.
  static bool GetDocumentsFolder(char* buffer);
  static bool GetDocumentsFolder(QTV_String& out);
  // A private per-user folder (mode 0700) under $TMPDIR (default /tmp), ending with '/'.
  static bool GetTempFolder(char* buffer);
  static bool GetTempFolder(QTV_String& out);
  // The same under /var/tmp for large paging files (falls back to GetTempFolder).
  static bool GetLargeTempFolder(QTV_String& out);
  // Takes the copy of argv; count gets the number of arguments. Stored in the service object.
  static char** BuildArgumentList(int argc, const char* const* argv, int& count);
  static int GetArgumentCount();
  static const char* GetArgument(int index);  // null outside 0..count-1
  static void ReleaseArgumentList();          // safe to call twice
  // For an existing file (found without regard to case), out = the path with the stored
  // letter case of its components; false when nothing matches. out holds 1000 characters.
  static bool CorrectFileNameCase(char* out, const char* path);
  // Single-instance guard "<name>_RUNNING": an flock'ed file in the settings folder, held until
  // the process ends. When the settings folder cannot hold it, the lock file
  // "<name>-<uid>-<folder hash>_RUNNING" (mode 0600) in the private runtime folder
  // ($XDG_RUNTIME_DIR), else in the private temporary folder, takes its place. Answers
  // false when another process holds either. A lock file no process holds is stale and
  // taken over, whatever it contains.
  static bool AcquireSingleInstanceGuard(const char* name);
  // The same guard as a lock file "<name>_RUNNING" in the private runtime folder
  // ($XDG_RUNTIME_DIR), else in the private temporary folder: one per user
  // whatever the settings folder. False when another process holds it.
  static bool AcquireRuntimeSingleInstanceGuard(const char* name);
  // Unlocks and removes the lock files of the guards this process holds (a normal exit).
  static void ReleaseSingleInstanceGuards();
  // Whether a guard this process took had its lock file left behind, unlocked,
  // by a copy that did not end normally (a normal exit removes it).
  static bool WasSingleInstanceGuardLeftBehind();

  // ---- Modifier keys, live key state, system calls ----
  static bool IsAltPressed();
  static bool IsControlPressed();
  static bool IsShiftPressed();
  static void SetAltPressed(bool v);
  static void SetControlPressed(bool v);
  static void SetShiftPressed(bool v);
  static bool IsAltKeyDown();  // live, through the key-state slot (false when empty)
  static bool IsControlKeyDown();
  static bool IsShiftKeyDown();
  static bool IsEscapeKeyDown();
  static bool IsMouseButtonDown();  // left, middle or right
  static int GetProcessorCount();   // 1..32, taken once
  // The processors this process may run on: those of its processor mask
  // (taskset, a container's CPU set), at most the machine's online ones.
  static long CountUsableProcessors();
  static int ClampProcessorCount(long reported);
  // Gives the processor away for the shortest interval the system allows.
  static void MicroSleep();
  // Bytes of physical memory available now (/proc/meminfo), 0 when unknown.
  static uint64_t GetAvailablePhysicalMemory();
  // Parses a /proc/meminfo text: MemAvailable, else MemFree + Buffers + Cached; bytes.
  static uint64_t ParseAvailableMemory(const char* meminfoText);
  // Whole megabytes of a byte count (rounded down).
  static uint64_t WholeMegabytes(uint64_t bytes) { return bytes >> 20; }
  static void Beep();
  // Whether the text is an http or https address with a host and without
  // blanks or control characters.
  static bool IsWebAddress(const char* address);
  // Opens a web address (http or https only, never through a shell) in the
  // default browser through the open-URL slot; false for anything else.
  static bool OpenURL(const char* address);

  // ---- Dialogs, file search and file utilities (QTV_FileUtilities.cpp) ----
  // Path and folder buffers hold 1000 characters. The file dialogs answer false when cancelled,
  // off the interface thread or without a dialog slot; once a dialog opens, outPath is cleared.
  // With rememberFolder, a successful dialog writes the chosen path's folder into `folder`.
  static bool OpenFileDialog(char* outPath, char* folder, const char* wildcard, const char* defaultFileName,
                             bool rememberFolder);
  // filterIndex: the wildcard's entry the dialog starts with.
  static bool SaveFileDialog(char* outPath, char* folder, const char* wildcard, const char* defaultFileName,
                             bool rememberFolder, int filterIndex = 0);
  // Filter "*.<extension>" ("*.*" without one); the description is accepted and not shown.
  static bool OpenFileDialogForExtension(char* outPath, char* folder, const char* description,
                                         const char* extension, const char* defaultFileName, bool rememberFolder);
  // As above; the answer always carries the requested extension.
  static bool SaveFileDialogForExtension(char* outPath, char* folder, const char* description,
                                         const char* extension, const char* defaultFileName, bool rememberFolder);
  // out = the chosen folder ending with '/'.
  static bool ChooseFolder(char* outFolder, char* folder, const char* message, bool rememberFolder);
  // Colours are red, green, blue in 0..1; out and start may be the same array.
  static bool ChooseColour(float outRgb[3], const float startRgb[3]);
  // out = name, or "<base>.<extension>" when the name's extension differs (without case).
  static void MakeDefaultSaveName(char* out, const char* name, const char* extension);
  // Finds a file that has moved: tries folder + file name, then asks the user.
  static bool LocateMissingFile(char* path, const char* folder, bool* cancelled);
  // Case-insensitive search by wildcard; folder entries are visited in sorted order,
  // sub-folders before a folder's own files. FindFiles appends QTV_Malloc'ed copies.
  static bool FindFile(const char* pattern, const char* folder, char* outPath, bool recursive);
  static bool FindFiles(const char* pattern, const char* folder, QTV_List<char*>& list, bool recursive);
  // Whole-text match; '*' any run (also none), '?' any one character.
  static bool MatchWildcard(const char* pattern, const char* text, bool caseSensitive);
  static bool FileExists(const char* path);  // an existing file, not a folder
  static bool CopyFile(const char* destination, const char* source);  // overwrites
  // toRecycleBin: moved to the trash (never removed for good when that fails).
  static bool DeleteFile(const char* path, bool toRecycleBin);
  // out = folder + ten random capital letters + "." + extension, a name no file has yet.
  static bool MakeUniqueFileName(char* out, const char* folder, const char* extension);
  static bool MakeTempFileName(char* out, const char* extension);

  // ---- Exit ----
  // Releases the argument list and ends the process with exit(exitCode) (static destructors run).
  // Ends after an error pass a non-zero code.
  [[noreturn]] static void Exit(int exitCode);

  QTV_OS() = delete;
};

// The busy cursor for the lifetime of the guard.
class QTV_WaitCursor {
 public:
  QTV_WaitCursor() { QTV_OS::ShowWaitCursor(); }
  ~QTV_WaitCursor() { QTV_OS::RestoreCursor(); }
  QTV_WaitCursor(const QTV_WaitCursor&) = delete;
  QTV_WaitCursor& operator=(const QTV_WaitCursor&) = delete;
};

// Megabytes of physical memory available now (QTV_OS::GetAvailablePhysicalMemory,
// rounded down); 0 when unknown.
inline uint64_t GetAvailablePhysicalMemoryMB() {
  return QTV_OS::WholeMegabytes(QTV_OS::GetAvailablePhysicalMemory());
}
