// The operating-system service object: handler slots, line reports, modal
// boxes, the busy indicator, key states, precise sleep and system calls.
// Folders and arguments are in QTV_OS_Folders.cpp.
#include "platform/QTV_OS.h"

#include <sched.h>
#include <strings.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/QTV_Trace.h"

namespace {

// Keeps one process-wide state object, reached through S(), whose handler slots connect
// toolkit-free code to whatever interface is installed. Callers' requests for line reports, boxes,
// cursor changes or key states look up their slot and fall back to a quiet default when it is
// null. Line reports go through ReportLine, which remembers the last text; boxes go through
// ShowBox, which answers at once off the interface thread and otherwise runs the handler inside
// RunBoxFrame. The slots are atomics, so they can be read from any thread without a lock, while
// the last text has its own mutex. Processor counting, sleeping, memory figures and web address
// checks ask the system or parse text directly.
double MonotonicSeconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The one service object. Built on first use (so that static initialisers in
// other files may use it) and never destroyed.
struct OSState {
  std::mutex lastTextLock;  // guards lastText
  QTV_String lastText;
  int processorCount = 1;
  // Stored flags, changed only through the Set...Pressed calls; the Is...KeyDown calls ask the key
  // state handler instead.
  std::atomic<bool> alt{false}, control{false}, shift{false};
  std::atomic<bool> busy{false};
  // The time of StartBusy or of the latest handler call made by UpdateBusy, in the seconds of
  // BusyNow.
  std::atomic<double> busyStart{0.0};
  std::atomic<double (*)()> busyClock{nullptr};
  std::atomic<QTV_OS::VoidHandler> busyHandler{nullptr};
  std::atomic<QTV_OS::TextHandler> messageHandler{nullptr}, warningHandler{nullptr};
  std::atomic<QTV_OS::TextHandler> repeatWarningHandler{nullptr}, repeatMessageHandler{nullptr};
  std::atomic<QTV_OS::TextHandler> hintHandler{nullptr};
  // Both are -1 until the first SetHoverPosition.
  std::atomic<int> hoverX{-1}, hoverY{-1};
  std::atomic<QTV_OS::VoidHandler> beforeBoxHook{nullptr}, afterBoxHook{nullptr};
  std::atomic<QTV_OS::VoidHandler> progressPause{nullptr}, progressResume{nullptr};
  std::atomic<QTV_OS::BoxHandler> boxHandler{nullptr};
  std::atomic<QTV_OS::FileDialogHandler> fileDialogHandler{nullptr};
  std::atomic<QTV_OS::FolderDialogHandler> folderDialogHandler{nullptr};
  std::atomic<QTV_OS::ColourDialogHandler> colourDialogHandler{nullptr};
  std::atomic<QTV_OS::KeyStateHandler> keyStateHandler{nullptr};
  std::atomic<QTV_OS::MouseStateHandler> mouseStateHandler{nullptr};
  std::atomic<QTV_OS::CursorHandler> cursorHandler{nullptr};
  std::atomic<QTV_OS::VoidHandler> beepHandler{nullptr};
  std::atomic<QTV_OS::OpenUrlHandler> openUrlHandler{nullptr};
  // The default id means that no interface thread has been named yet.
  std::atomic<std::thread::id> interfaceThread{};

  // Counted once, so later changes to the process's affinity do not show in GetProcessorCount. The
  // two functions called here must not use S(), whose static is still being initialised at this
  // point.
  OSState() { processorCount = QTV_OS::ClampProcessorCount(QTV_OS::CountUsableProcessors()); }
};

OSState& S() {
  static OSState* state = new OSState;
  return *state;
}

// Built before the program's entry, as the service object is.
[[maybe_unused]] const bool g_builtAtStart = (S(), true);

double BusyNow() {
  double (*clock)() = S().busyClock.load();
  return clock ? clock() : MonotonicSeconds();
}

void CallText(QTV_OS::TextHandler fn, const QTV_String& text) {
  if (fn) fn(text);
}

// Line report with the shared last text. `repeat` may be null (no repeat check).
void ReportLine(QTV_OS::TextHandler handler, bool noRepeat, QTV_OS::TextHandler repeat, const QTV_String& text) {
  OSState& s = S();
  if (noRepeat) {
    bool same;
    {
      // The lock covers only the comparison and the store. The handler runs after it is released,
      // so it may call GetLastText or report a line itself without blocking on this mutex.
      std::lock_guard<std::mutex> lock(s.lastTextLock);
      same = strcasecmp(s.lastText.GetData(), text.GetData()) == 0;
      if (!same) s.lastText = text;
    }
    // Letter case is ignored, and messages and warnings share the one last text, so a message
    // equal to the latest warning also counts as a repeat. With a null `repeat` the repeated line
    // is dropped.
    CallText(same ? repeat : handler, text);
    return;
  }
  // The callers have already returned on a null handler. The text is stored after the call, so
  // when the handler reports a line itself, the outer text still ends up as the last one.
  handler(text);
  std::lock_guard<std::mutex> lock(s.lastTextLock);
  s.lastText = text;
}

// Runs `show` inside the box frame: progress paused, before-box hook, show,
// after-box hook, progress resumed; the closing steps also run on an exception.
template <typename Show>
auto RunBoxFrame(Show show) -> decltype(show()) {
  OSState& s = S();
  struct Closer {
    OSState& s;
    ~Closer() {
      // The hooks are looked up when the box closes, so a hook replaced while the box was open is
      // the one that runs.
      if (auto hook = s.afterBoxHook.load()) hook();
      if (auto resume = s.progressResume.load()) resume();
    }
  };
  if (auto pause = s.progressPause.load()) pause();
  if (auto hook = s.beforeBoxHook.load()) hook();
  // The closer lives until after show() has produced the answer, which puts the closing hooks
  // after the box and before the caller continues.
  Closer closer{s};
  return show();
}

// Shows one box; `offAnswer` is the answer off the interface thread or without a box handler.
// Without a box handler (no interface yet) an error box goes to standard error so that it
// does not vanish.
template <typename MakeText>
long ShowBox(const char* caption, long style, long offAnswer, bool isError, MakeText makeText) {
  // The text is not built on this path: nothing is formatted or printed, even for an error. Code
  // on other threads that needs its error seen has to use a line report.
  if (QTV_OS::IsOffInterfaceThread()) return offAnswer;
  QTV_OS::BoxHandler handler = S().boxHandler.load();
  if (!handler) {
    if (isError) {
      QTV_String text = makeText();
      fprintf(stderr, "%s %s\n", caption, text.GetData());
    }
    return offAnswer;
  }
  // makeText runs inside the frame, after progress is paused and the before-box hook has run.
  return RunBoxFrame([&]() -> long { return handler(makeText(), caption, style); });
}

}  // namespace

// ---- Slots ----

void QTV_OS::SetBusyHandler(VoidHandler fn) { S().busyHandler = fn; }
void QTV_OS::SetMessageHandler(TextHandler fn) { S().messageHandler = fn; }
void QTV_OS::SetWarningHandler(TextHandler fn) { S().warningHandler = fn; }
void QTV_OS::SetRepeatHandler(TextHandler fn) { S().repeatWarningHandler = fn; }
void QTV_OS::SetRepeatMessageHandler(TextHandler fn) { S().repeatMessageHandler = fn; }
void QTV_OS::SetHintHandler(TextHandler fn) { S().hintHandler = fn; }
void QTV_OS::SetBeforeBoxHook(VoidHandler fn) { S().beforeBoxHook = fn; }
void QTV_OS::SetAfterBoxHook(VoidHandler fn) { S().afterBoxHook = fn; }
void QTV_OS::SetProgressPauseHandlers(VoidHandler pause, VoidHandler resume) {
  S().progressPause = pause;
  S().progressResume = resume;
}
void QTV_OS::SetBoxHandler(BoxHandler fn) { S().boxHandler = fn; }
void QTV_OS::SetFileDialogHandler(FileDialogHandler fn) { S().fileDialogHandler = fn; }
void QTV_OS::SetFolderDialogHandler(FolderDialogHandler fn) { S().folderDialogHandler = fn; }
void QTV_OS::SetColourDialogHandler(ColourDialogHandler fn) { S().colourDialogHandler = fn; }
void QTV_OS::SetKeyStateHandler(KeyStateHandler fn) { S().keyStateHandler = fn; }
void QTV_OS::SetMouseStateHandler(MouseStateHandler fn) { S().mouseStateHandler = fn; }
void QTV_OS::SetCursorHandler(CursorHandler fn) { S().cursorHandler = fn; }
void QTV_OS::SetBeepHandler(VoidHandler fn) { S().beepHandler = fn; }
void QTV_OS::SetOpenUrlHandler(OpenUrlHandler fn) { S().openUrlHandler = fn; }
QTV_OS::BoxHandler QTV_OS::GetBoxHandler() { return S().boxHandler; }
QTV_OS::FileDialogHandler QTV_OS::GetFileDialogHandler() { return S().fileDialogHandler; }
QTV_OS::FolderDialogHandler QTV_OS::GetFolderDialogHandler() { return S().folderDialogHandler; }
QTV_OS::ColourDialogHandler QTV_OS::GetColourDialogHandler() { return S().colourDialogHandler; }
QTV_OS::KeyStateHandler QTV_OS::GetKeyStateHandler() { return S().keyStateHandler; }
QTV_OS::MouseStateHandler QTV_OS::GetMouseStateHandler() { return S().mouseStateHandler; }
QTV_OS::VoidHandler QTV_OS::GetBeforeBoxHook() { return S().beforeBoxHook; }
QTV_OS::VoidHandler QTV_OS::GetAfterBoxHook() { return S().afterBoxHook; }
QTV_OS::VoidHandler QTV_OS::GetProgressPauseHandler() { return S().progressPause; }
QTV_OS::VoidHandler QTV_OS::GetProgressResumeHandler() { return S().progressResume; }

// Each slot is copied by its own atomic load; the set as a whole is not one atomic snapshot. A new
// slot has to be added here and in SetHandlers, or a save and restore through the pair will miss
// it.
QTV_OS::Handlers QTV_OS::GetHandlers() {
  OSState& s = S();
  Handlers h;
  h.busyHandler = s.busyHandler;
  h.messageHandler = s.messageHandler;
  h.warningHandler = s.warningHandler;
  h.repeatWarningHandler = s.repeatWarningHandler;
  h.repeatMessageHandler = s.repeatMessageHandler;
  h.hintHandler = s.hintHandler;
  h.beforeBoxHook = s.beforeBoxHook;
  h.afterBoxHook = s.afterBoxHook;
  h.progressPause = s.progressPause;
  h.progressResume = s.progressResume;
  h.boxHandler = s.boxHandler;
  h.fileDialogHandler = s.fileDialogHandler;
  h.folderDialogHandler = s.folderDialogHandler;
  h.colourDialogHandler = s.colourDialogHandler;
  h.keyStateHandler = s.keyStateHandler;
  h.mouseStateHandler = s.mouseStateHandler;
  h.cursorHandler = s.cursorHandler;
  h.beepHandler = s.beepHandler;
  h.openUrlHandler = s.openUrlHandler;
  h.busyClock = s.busyClock;
  return h;
}

// A null field clears its slot. The interface thread, the busy flag, the hover position and the
// modifier flags are not part of the set and keep their values.
void QTV_OS::SetHandlers(const Handlers& h) {
  OSState& s = S();
  s.busyHandler = h.busyHandler;
  s.messageHandler = h.messageHandler;
  s.warningHandler = h.warningHandler;
  s.repeatWarningHandler = h.repeatWarningHandler;
  s.repeatMessageHandler = h.repeatMessageHandler;
  s.hintHandler = h.hintHandler;
  s.beforeBoxHook = h.beforeBoxHook;
  s.afterBoxHook = h.afterBoxHook;
  s.progressPause = h.progressPause;
  s.progressResume = h.progressResume;
  s.boxHandler = h.boxHandler;
  s.fileDialogHandler = h.fileDialogHandler;
  s.folderDialogHandler = h.folderDialogHandler;
  s.colourDialogHandler = h.colourDialogHandler;
  s.keyStateHandler = h.keyStateHandler;
  s.mouseStateHandler = h.mouseStateHandler;
  s.cursorHandler = h.cursorHandler;
  s.beepHandler = h.beepHandler;
  s.openUrlHandler = h.openUrlHandler;
  s.busyClock = h.busyClock;
}

// ---- The interface thread ----

void QTV_OS::SetInterfaceThread(std::thread::id id) { S().interfaceThread.store(id); }

// Asked at every engine look-up, from every thread: no lock.
bool QTV_OS::IsOffInterfaceThread() {
  const std::thread::id id = S().interfaceThread.load(std::memory_order_acquire);
  // Until an interface thread is set this is false on every thread, so boxes are then not held
  // back by the thread check.
  return id != std::thread::id() && id != std::this_thread::get_id();
}

// ---- Line reports ----

void QTV_OS::PrintMessage(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  QTV_TRACE("QTV_OS::PrintMessage", 1);
  // Taken into a local so that the test and the call use the same pointer even if another thread
  // changes the slot in between.
  TextHandler handler = S().messageHandler;
  // Without a handler nothing is formatted and the last text stays as it was.
  if (!handler) return;
  ReportLine(handler, false, nullptr, QTV_String::Format(format, QTV_PRINTF_ARGS));
}

void QTV_OS::PrintWarning(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  TextHandler handler = S().warningHandler;
  if (!handler) return;
  ReportLine(handler, false, nullptr, QTV_String::Format(format, QTV_PRINTF_ARGS));
}

void QTV_OS::PrintMessageNoRepeat(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  QTV_TRACE("QTV_OS::PrintMessageNoRepeat", 1);
  TextHandler handler = S().messageHandler;
  if (!handler) return;
  ReportLine(handler, true, S().repeatMessageHandler, QTV_String::Format(format, QTV_PRINTF_ARGS));
}

void QTV_OS::PrintWarningNoRepeat(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  TextHandler handler = S().warningHandler;
  if (!handler) return;
  ReportLine(handler, true, S().repeatWarningHandler, QTV_String::Format(format, QTV_PRINTF_ARGS));
}

void QTV_OS::PrintHint(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  QTV_TRACE("QTV_OS::PrintHint", 1);
  TextHandler handler = S().hintHandler;
  if (!handler) return;
  // Hints bypass ReportLine, so they neither change the last text nor take part in the repeat
  // check.
  handler(QTV_String::Format(format, QTV_PRINTF_ARGS));
}

QTV_String QTV_OS::GetLastText() {
  // The returned copy is made before the lock is released.
  std::lock_guard<std::mutex> lock(S().lastTextLock);
  return S().lastText;
}

// ---- Modal boxes ----

void QTV_OS::ShowError(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  ShowBox("Error...", QTV_Box::Ok | QTV_Box::IconExclamation, 0, true,
          [&] { return QTV_String::Format(format, QTV_PRINTF_ARGS); });
}

void QTV_OS::ShowMessage(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  ShowBox("Message...", QTV_Box::Ok, 0, false, [&] { return QTV_String::Format(format, QTV_PRINTF_ARGS); });
}

bool QTV_OS::ConfirmOkCancel(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  // Cancel is the answer when no box can be shown, so an unasked question counts as refused.
  long answer = ShowBox("Confirm...", QTV_Box::Ok | QTV_Box::Cancel | QTV_Box::IconExclamation, QTV_Box::Cancel, false,
                        [&] { return QTV_String::Format(format, QTV_PRINTF_ARGS); });
  return answer == QTV_Box::Ok;
}

bool QTV_OS::ConfirmYesNo(bool yesIsDefault, const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  // Yes is the default button unless NoDefault is added, so only the false case needs a flag.
  long style = QTV_Box::YesNo | QTV_Box::IconExclamation | (yesIsDefault ? 0 : QTV_Box::NoDefault);
  long answer = ShowBox("Confirm...", style, QTV_Box::No, false, [&] { return QTV_String::Format(format, QTV_PRINTF_ARGS); });
  return answer == QTV_Box::Yes;
}

bool QTV_OS::Confirm(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  return ConfirmYesNo(false, format, QTV_PRINTF_ARGS);
}

// Answers 0 for yes, 1 for no and 2 for cancel; any other answer from the box handler also gives
// 2, as does a box that could not be shown.
int QTV_OS::ConfirmYesNoCancel(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  long answer = ShowBox("Confirm...", QTV_Box::YesNo | QTV_Box::Cancel | QTV_Box::IconExclamation, QTV_Box::Cancel, false,
                        [&] { return QTV_String::Format(format, QTV_PRINTF_ARGS); });
  if (answer == QTV_Box::Yes) return 0;
  if (answer == QTV_Box::No) return 1;
  return 2;
}

// ---- Busy indicator and cursor ----

void QTV_OS::StartBusy() {
  // The start time is stored before the flag, so an UpdateBusy that sees this call's flag does not
  // measure from the previous busy period.
  S().busyStart = BusyNow();
  S().busy = true;
}

void QTV_OS::UpdateBusy() {
  OSState& s = S();
  if (IsOffInterfaceThread()) return;
  VoidHandler handler = s.busyHandler;
  if (!handler || !s.busy) return;
  double now = BusyNow();
  // With a start at 10.0 s, a call at 10.3 does nothing; one at 10.6 runs the handler and moves
  // the start to 10.6, so the next run comes at about 11.1 at the earliest.
  if (now - s.busyStart.load() < 0.5) return;
  s.busyStart = now;
  handler();
}

void QTV_OS::StopBusy() {
  OSState& s = S();
  // The exchange lets one caller through per busy period, even when several threads stop it
  // together. The handler then runs at once, without the half-second wait or the thread check of
  // UpdateBusy, and IsBusy() already answers false inside it.
  if (!s.busy.exchange(false)) return;
  if (VoidHandler handler = s.busyHandler) handler();
}

bool QTV_OS::IsBusy() { return S().busy; }
// Null goes back to the monotonic clock. The stored start time is not converted, so a change of
// clock in the middle of a busy period mixes two time scales.
void QTV_OS::SetBusyClock(double (*seconds)()) { S().busyClock = seconds; }

void QTV_OS::ShowWaitCursor() {
  // True asks for the wait cursor and false for the normal one. Nested calls are not counted here.
  if (CursorHandler fn = S().cursorHandler) fn(true);
}

void QTV_OS::RestoreCursor() {
  if (CursorHandler fn = S().cursorHandler) fn(false);
}

// ---- Hover position ----

void QTV_OS::SetHoverPosition(int x, int y) {
  S().hoverX = x;
  S().hoverY = y;
}
int QTV_OS::GetHoverX() { return S().hoverX; }
int QTV_OS::GetHoverY() { return S().hoverY; }

// ---- Modifier keys ----

bool QTV_OS::IsAltPressed() { return S().alt; }
bool QTV_OS::IsControlPressed() { return S().control; }
bool QTV_OS::IsShiftPressed() { return S().shift; }
void QTV_OS::SetAltPressed(bool v) { S().alt = v; }
void QTV_OS::SetControlPressed(bool v) { S().control = v; }
void QTV_OS::SetShiftPressed(bool v) { S().shift = v; }

namespace {
bool LiveKey(QTV_Key key) {
  QTV_OS::KeyStateHandler fn = S().keyStateHandler;
  // Without a handler every key reads as up.
  return fn && fn(key);
}
}  // namespace

bool QTV_OS::IsAltKeyDown() { return LiveKey(QTV_Key::Alt); }
bool QTV_OS::IsControlKeyDown() { return LiveKey(QTV_Key::Control); }
bool QTV_OS::IsShiftKeyDown() { return LiveKey(QTV_Key::Shift); }
bool QTV_OS::IsEscapeKeyDown() { return LiveKey(QTV_Key::Escape); }

bool QTV_OS::IsMouseButtonDown() {
  MouseStateHandler fn = S().mouseStateHandler;
  if (!fn) return false;
  // The handler answers a bit mask; bits other than these three buttons are ignored.
  return (fn() & (QTV_MouseButton::Left | QTV_MouseButton::Middle | QTV_MouseButton::Right)) != 0;
}

// ---- System calls ----

int QTV_OS::GetProcessorCount() { return S().processorCount; }

// The smaller of the processors online and those this process may run on: with 16 online and an
// affinity mask of 4 the answer is 4. When the affinity call fails the online count stands, and
// that can be -1 if sysconf failed too, which ClampProcessorCount turns into 1.
long QTV_OS::CountUsableProcessors() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof(mask), &mask) == 0) {
    const long allowed = CPU_COUNT(&mask);
    if (allowed > 0 && (online < 1 || allowed < online)) return allowed;
  }
  return online;
}

// Keeps the count within 1..32: 64 gives 32, and 0 or -1 gives 1.
int QTV_OS::ClampProcessorCount(long reported) {
  if (reported > 32) return 32;
  if (reported < 1) return 1;
  return static_cast<int>(reported);
}

void QTV_OS::MicroSleep() {
  // The default timer slack (50 us) would stretch every short sleep; lower it once per thread.
  thread_local bool slackLowered = false;
  if (!slackLowered) {
    // The slack belongs to the calling thread alone, which is why the flag is thread_local. The
    // value is in nanoseconds.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    slackLowered = true;
  }
  // One unit of 100 ns, relative; the kernel rounds it up to what it can do.
  timespec interval{0, 100};
  // On a signal the call writes the time left into `interval`, so the next round sleeps only the
  // remainder. It returns the error number itself and does not set errno.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &interval, &interval) == EINTR) {
  }
}

// Takes text in the form of /proc/meminfo, with values in kB, and answers bytes; null or text
// without usable fields gives 0.
uint64_t QTV_OS::ParseAvailableMemory(const char* text) {
  if (!text) return 0;
  uint64_t available = 0, memFree = 0, buffers = 0, cached = 0;
  bool haveAvailable = false, haveFree = false;
  const char* line = text;
  while (*line) {
    unsigned long long kb = 0;
    char unit[8] = "";
    // The literal part must match from the start of the line, so a "SwapCached:" line is not taken
    // for "Cached:". The unit is optional and not checked; its width of 7 leaves room for the
    // terminator in `unit`.
    if (sscanf(line, "MemAvailable: %llu %7s", &kb, unit) >= 1) {
      available = kb * 1024ull;
      haveAvailable = true;
    } else if (sscanf(line, "MemFree: %llu", &kb) == 1) {
      memFree = kb * 1024ull;
      haveFree = true;
    } else if (sscanf(line, "Buffers: %llu", &kb) == 1) {
      buffers = kb * 1024ull;
    } else if (sscanf(line, "Cached: %llu", &kb) == 1) {
      cached = kb * 1024ull;
    }
    const char* next = strchr(line, '\n');
    // A last line without a newline has already been parsed when the loop ends here.
    if (!next) break;
    line = next + 1;
  }
  // MemAvailable is the kernel's own estimate and wins wherever it stands in the text. The sum is
  // for kernels that do not report it: 1000 kB free, 200 kB buffers and 300 kB cached give 1500 x
  // 1024 = 1536000 bytes.
  if (haveAvailable) return available;
  if (haveFree) return memFree + buffers + cached;
  return 0;
}

uint64_t QTV_OS::GetAvailablePhysicalMemory() {
  // The "e" sets close-on-exec, so a program started meanwhile does not inherit the descriptor.
  FILE* file = fopen("/proc/meminfo", "re");
  if (!file) return 0;
  char text[8192];
  // One byte is held back for the terminator that the parser relies on. The fields it looks for
  // stand near the top of the file, and a failed read leaves empty text, which gives 0.
  size_t n = fread(text, 1, sizeof(text) - 1, file);
  fclose(file);
  text[n] = 0;
  return ParseAvailableMemory(text);
}

void QTV_OS::Beep() {
  if (VoidHandler fn = S().beepHandler) fn();
}

bool QTV_OS::IsWebAddress(const char* address) {
  if (!address) return false;
  size_t host = 0;
  // The comparison stops at the terminator, so an address shorter than the prefix is simply
  // refused.
  if (strncasecmp(address, "http://", 7) == 0)
    host = 7;
  else if (strncasecmp(address, "https://", 8) == 0)
    host = 8;
  else
    return false;
  if (address[host] == 0 || address[host] == '/') return false;
  // Refuses spaces, control characters and DEL. The cast matters where char is signed: without it
  // the bytes of UTF-8 letters would be negative and count as below the space.
  for (const char* c = address; *c; ++c)
    if (static_cast<unsigned char>(*c) <= ' ' || *c == 0x7F) return false;
  return true;
}

bool QTV_OS::OpenURL(const char* address) {
  OpenUrlHandler fn = S().openUrlHandler;
  // The handler sees only addresses that passed the check; without a handler the answer is false.
  return fn && IsWebAddress(address) && fn(address);
}

// ---- Exit ----

void QTV_OS::Exit(int exitCode) {
  // std::exit does not return, so the list has to be released first. It still runs static
  // destructors, and these can go on using the service object because that is never destroyed.
  ReleaseArgumentList();
  std::exit(exitCode);
}
