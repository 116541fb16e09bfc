// The logger and its log file.
#include "base/QTV_Logger.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/QTV_Errors.h"
#include "files/QTV_FileHandling.h"
#include "platform/QTV_OS.h"
#include "base/QTV_Thread.h"
#include "base/QTV_Trace.h"
#include "texts/QTV_UITextTable.h"

// Writes the process log through one logger, whose pointer is published here for the free
// functions at the end. Text from the public writers ends up in WriteRaw, which drops it when the
// level is 0 or no file is open, and otherwise hands it to WriteBytes for encoding. The methods
// that touch the file or the thread names hold the logger's recursive lock, so they may call one
// another freely. Changes to level, floor, open file or pending error also recompute
// QTV_TraceGate, the lock-free test for trace scopes.
std::atomic<QTV_Logger*> QTV_Logger::instance_{nullptr};

namespace {


// The substitution: letters rotate by 13 places within their case, and three
// pairs of punctuation and control characters swap. Every other byte, the line
// end included, passes unchanged, so the log keeps its lines.
struct EncodeTable {
  unsigned char map[256];
  // Starts from the identity map and then overwrites the letters and pairs, so unlisted bytes keep
  // their value. For 'n', i is 13 and (13 + 13) % 26 is 0, giving 'a'. The mapping is its own
  // inverse: encoding a stored log once more yields the plain text, and "F:" is stored as "S|".
  constexpr EncodeTable() : map() {
    for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>(i);
    for (int i = 0; i < 26; ++i) {
      map['a' + i] = static_cast<unsigned char>('a' + (i + 13) % 26);
      map['A' + i] = static_cast<unsigned char>('A' + (i + 13) % 26);
    }
    const char pairs[3][2] = {{':', '|'}, {'_', '~'}, {'\t', '\f'}};
    for (const auto& p : pairs) {
      map[static_cast<unsigned char>(p[0])] = static_cast<unsigned char>(p[1]);
      map[static_cast<unsigned char>(p[1])] = static_cast<unsigned char>(p[0]);
    }
  }
};
constexpr EncodeTable kEncodeTable;

// The name a thread registered for itself, readable from a signal handler.
thread_local char t_threadName[128] __attribute__((tls_model("initial-exec"))) = "";

// Callers append a file name directly to the result, so the folder text must already end with its
// separator.
std::string SettingsFolder() {
  QTV_String folder;
  QTV_OS::GetProgramSettingsFolder(folder);
  return folder.GetData();
}

std::string DocumentsFolder() {
  QTV_String folder;
  QTV_OS::GetDocumentsFolder(folder);
  return folder.GetData();
}

}  // namespace

unsigned char QTV_Logger_EncodeChar(unsigned char c) { return kEncodeTable.map[c]; }

std::atomic<int> QTV_TraceGate{0};

// The release store pairs with the acquire load in GetInstance, so a thread that sees the pointer
// also sees the constructed logger. It must come before UpdateTraceGate, which does nothing for a
// logger that is not the instance.
void QTV_Logger::SetInstance(QTV_Logger* logger) {
  instance_.store(logger, std::memory_order_release);
  if (logger) logger->UpdateTraceGate();
  else QTV_TraceGate.store(0, std::memory_order_relaxed);
}

void QTV_Logger::UpdateTraceGate() {
  // Level, floor, open and pending marks change on different threads without a common
  // lock: store, then check against fresh values, so that the last updater leaves the
  // gate matching the state. A stale gate only delays a record by one test, since a
  // scope that passes the gate tests again under the lock.
  for (;;) {
    if (GetInstance() != this) return;
    auto compute = [this] {
      int level = GetLoggingLevel();
      bool writable = logOpen_.load(std::memory_order_relaxed) && !pendingError_.load(std::memory_order_relaxed);
      // The gate holds the level itself when records can be written, otherwise 0. Level 2 with
      // floor 0 gives 2; level 1 with floor 2 gives 0.
      return (writable && level >= GetLevelFloor()) ? level : 0;
    };
    int gate = compute();
    QTV_TraceGate.store(gate, std::memory_order_relaxed);
    if (compute() == gate) return;
  }
}

void QTV_Logger::SetLoggingLevel(int level) {
  level_.store(level, std::memory_order_relaxed);
  UpdateTraceGate();
}

void QTV_Logger::SetLevelFloor(int floor) {
  floor_.store(floor, std::memory_order_relaxed);
  UpdateTraceGate();
}

QTV_Logger::QTV_Logger() {
  ownerThread_ = QTV_CurrentThreadId();
  lastWritingThread_ = ownerThread_;
}

QTV_Logger::~QTV_Logger() {
  // Withdrawing the instance first also shuts the gate before the file closes. No lock is taken
  // here, so other threads must have finished with this logger.
  if (GetInstance() == this) SetInstance(nullptr);
  FILE* file = logFile_;
  logFile_ = nullptr;
  if (file) QTV_fclose(file);
}

bool QTV_Logger::OpenLogFile() {
  QTV_LoggerLock lock(this);
  LoadLoggingLevel();
  logFilePath_ = DocumentsFolder() + "Ternvale-Log.txt";
  logFile_ = QTV_fopen(logFilePath_.c_str(), "w");
  recordCount_ = 0;
  if (logFile_) {
    logFd_.store(fileno(logFile_), std::memory_order_relaxed);
    logOpen_.store(true, std::memory_order_relaxed);
  }
  UpdateTraceGate();
  // Comes last because it writes records itself: the file must be open and the level settled by
  // then. It also runs when the open failed, and then only the name is kept.
  RegisterThreadName("MAIN", QTV_CurrentThreadId());
  return logFile_ != nullptr;
}

bool QTV_Logger::OpenWithoutLogFile() {
  QTV_LoggerLock lock(this);
  SetLoggingLevel(0);
  logFilePath_.clear();
  logFile_ = nullptr;
  logOpen_.store(false, std::memory_order_relaxed);
  UpdateTraceGate();
  RegisterThreadName("MAIN", QTV_CurrentThreadId());
  return true;
}

void QTV_Logger::LoadLoggingLevel() {
  QTV_LoggerLock lock(this);
  levelFilePath_ = QTV_String((SettingsFolder() + "loggingLevel.ini").c_str());
  FILE* file = QTV_fopen(levelFilePath_.GetData(), "r");
  if (!file) return;
  char line[1000] = {0};
  if (!fgets(line, sizeof(line), file)) line[0] = 0;
  QTV_fclose(file);
  long value = strtol(line, nullptr, 10);
  // Clamps to 0..3: "7" loads as 3 and "-2" as 0. An empty or non-numeric line also loads as 0,
  // because strtol finds no digits.
  int loaded = value > 3 ? 3 : (value < 0 ? 0 : static_cast<int>(value));
  loadedLevel_ = loaded;
  // Loading can raise the level but not lower it. With the initial level 2, a loaded 1 is only
  // remembered until SetLoggingLevelToLoaded applies it, while a loaded 3 takes effect at once.
  if (loaded >= GetLoggingLevel()) SetLoggingLevel(loaded);
}

void QTV_Logger::GetLoggingLevelName(QTV_String& out, int level) {
  static const char* const kNames[] = {"Disabled", "Normal", "Elevated", "Full"};
  out = (level >= 0 && level <= 3) ? kNames[level] : "ERROR";
}

void QTV_Logger::SaveLoggingLevel() {
  QTV_LoggerLock lock(this);
  std::string folder = SettingsFolder();
  levelFilePath_ = QTV_String((folder + "loggingLevel.ini").c_str());
  FILE* file = QTV_fopen(levelFilePath_.GetData(), "w");
  if (!file) return;
  fprintf(file, "%d\n", GetLoggingLevel());
  QTV_fclose(file);
}

void QTV_Logger::SetLoggingLevelToLoaded() {
  QTV_TRACE("QTV_Logger::SetLoggingLevelToLoaded", 1);
  QTV_LoggerLock lock(this);
  QTV_CHECKPOINT();
  SetLoggingLevel(loadedLevel_);
}

bool QTV_Logger::IsOwnerThread() const { return QTV_CurrentThreadId() == ownerThread_; }

// The caller holds the lock and has checked that logFile_ is open. Text is encoded in pieces of up
// to 512 bytes, so 1200 bytes go out as 512, 512 and 176.
void QTV_Logger::WriteBytes(const char* text, size_t length) {
  char encoded[512];
  while (length > 0) {
    size_t n = length < sizeof(encoded) ? length : sizeof(encoded);
    for (size_t i = 0; i < n; ++i) encoded[i] = static_cast<char>(QTV_Logger_EncodeChar(static_cast<unsigned char>(text[i])));
    (void)!fwrite(encoded, 1, n, logFile_);
    text += n;
    length -= n;
  }
}

void QTV_Logger::WriteRaw(const char* text) {
  QTV_LoggerLock lock(this);
  if (GetLoggingLevel() == 0 || !logFile_ || !text) return;
  WriteBytes(text, strlen(text));
  // Counts calls, not lines: a lone "\n" is a record too. RestartWhenFull compares this count with
  // its limit.
  ++recordCount_;
  if (GetLoggingLevel() > 1) fflush(logFile_);
}

void QTV_Logger::Write(const char* text) {
  QTV_LoggerLock lock(this);
  if (!MarkThreadChange()) return;
  WriteRaw(text);
}

void QTV_Logger::WriteAndFlush(const char* text) {
  QTV_LoggerLock lock(this);
  WriteRaw(text);
  Flush();
}

void QTV_Logger::Flush() {
  QTV_LoggerLock lock(this);
  if (GetLoggingLevel() != 0 && logFile_) fflush(logFile_);
}

bool QTV_Logger::MarkThreadChange() {
  QTV_LoggerLock lock(this);
  if (GetLoggingLevel() == 0 || !logFile_) return false;
  uint32_t current = QTV_CurrentThreadId();
  if (current != lastWritingThread_) {
    // WriteRaw is used here because Write would call this method again before lastWritingThread_
    // is updated, and so recurse without end.
    WriteRaw("---\n");
    char mark[32];
    if (current == ownerThread_) snprintf(mark, sizeof(mark), "T:Main\n");
    else snprintf(mark, sizeof(mark), "T:%d\n", static_cast<int>(current));
    WriteRaw(mark);
    // Forgets the last location so that the new thread's next location is written in full beneath
    // its mark.
    ResetLocation();
  }
  lastWritingThread_ = current;
  return true;
}

void QTV_Logger::WriteLocation(const char* text, int line) {
  QTV_LoggerLock lock(this);
  // MarkThreadChange has to run before the comparisons below, since it may reset the remembered
  // location.
  if (GetLoggingLevel() == 0 || !logFile_ || !MarkThreadChange()) return;
  if (!text) text = "";
  // The cut at 252 characters fills the buffer exactly: 2 for "F:", 252 of text, the line end and
  // the terminating zero make 256.
  char record[256];
  if (lastLocationText_ != text) {
    // A text too long for the record is cut; the record keeps its line end.
    snprintf(record, sizeof(record), "F:%.*s\n", static_cast<int>(sizeof(record)) - 4, text);
    WriteRaw(record);
    lastLocationText_ = text;
  }
  if (lastLocationLine_ != line) {
    snprintf(record, sizeof(record), "L:%d\n", line);
    WriteRaw(record);
    lastLocationLine_ = line;
  }
}

void QTV_Logger::RegisterThreadName(const char* name, uint32_t threadId) {
  if (!name) name = "";
  QTV_LoggerLock lock(this);
  threadNames_[threadId] = name;
  // Only the thread itself can fill its thread-local copy, which holds up to 127 characters. A
  // name registered on behalf of another thread is found by GetThreadName but not by
  // GetCallingThreadName.
  if (threadId == QTV_CurrentThreadId()) {
    strncpy(t_threadName, name, sizeof(t_threadName) - 1);
    t_threadName[sizeof(t_threadName) - 1] = 0;
  }
  char id[16];
  snprintf(id, sizeof(id), "%u", threadId);
  // The lock held since the top keeps these five records together in the log.
  Write("RegisterThreadName: ");
  Write(name);
  Write(", ");
  Write(id);
  Write("\n");
}

QTV_String QTV_Logger::GetThreadName(uint32_t threadId) {
  QTV_LoggerLock lock(this);
  if (GetLoggingLevel() == 0) return QTV_String("LOGGER_DISABLED");
  auto it = threadNames_.find(threadId);
  if (it == threadNames_.end()) return QTV_String("UNREGISTERED_THREAD");
  return QTV_String(it->second.c_str());
}

const char* QTV_Logger::GetCallingThreadName() {
  return t_threadName[0] ? t_threadName : "UNREGISTERED_THREAD";
}

// Closing again is harmless, as the file pointer is already null. The level stays as it was; later
// writes are dropped because no file is open.
void QTV_Logger::CloseLogFile() {
  QTV_LoggerLock lock(this);
  FILE* file = logFile_;
  logFile_ = nullptr;
  logOpen_.store(false, std::memory_order_relaxed);
  logFd_.store(-1, std::memory_order_relaxed);
  UpdateTraceGate();
  if (file) QTV_fclose(file);
}

void QTV_Logger::RestartWhenFull() {
  QTV_LoggerLock lock(this);
  if (GetLoggingLevel() == 0 || !logFile_) return;
  if (GetLoggingLevel() > 1) fflush(logFile_);
  // A count of exactly 10000 keeps the file; 10001 restarts it.
  if (recordCount_ <= kRestartRecordCount) return;
  CloseLogFile();
  logFile_ = QTV_fopen(logFilePath_.c_str(), "w");
  if (logFile_) {
    logFd_.store(fileno(logFile_), std::memory_order_relaxed);
    logOpen_.store(true, std::memory_order_relaxed);
  }
  UpdateTraceGate();
  ResetLocation();
  // With no last writer remembered, the next Write puts a thread mark at the top of the emptied
  // file.
  lastWritingThread_ = 0;
  recordCount_ = 0;
}

QTV_String QTV_Logger::GetLogFilePath() {
  QTV_LoggerLock lock(this);
  return QTV_String(logFilePath_.c_str());
}

int QTV_Logger::GetRecordCount() {
  QTV_LoggerLock lock(this);
  return recordCount_;
}

// Returns with the lock still held, so the same thread must call UnlockAfterException. Raising
// level 0 to 1 lets the error text through if a log file is open.
void QTV_Logger::LockForException() {
  Lock();
  if (GetLoggingLevel() == 0) SetLoggingLevel(1);
}

void QTV_Logger::UnlockAfterException() {
  Flush();
  CloseLogFile();
  Unlock();
}

void QTV_Logger::WriteErrorBlock(uint32_t code) {
  QTV_LoggerLock lock(this);
  uint32_t current = QTV_CurrentThreadId();
  char line[64];
  WriteRaw("--- ERROR ---\n");
  if (current == ownerThread_) {
    WriteRaw("- Main Thread -\n");
  } else {
    snprintf(line, sizeof(line), "Thread:%u\n", current);
    WriteRaw(line);
  }
  snprintf(line, sizeof(line), "Error code: %u\n", code);
  WriteRaw(line);
  WriteRaw("Thread Function Name: ");
  // The temporary string lives until the end of this statement, so its data stays valid during the
  // write.
  WriteRaw(GetThreadName(current).GetData());
  WriteRaw("\n");
}

void QTV_Logger::LogExceptionText(const char* text) {
  QTV_LoggerLock lock(this);
  WriteRaw("Exception: ");
  WriteRaw(text ? text : "");
  WriteRaw("\n");
  Flush();
}

bool QTV_Logger::SetPendingError(const char* text) {
  QTV_LoggerLock lock(this);
  if (pendingError_.load(std::memory_order_relaxed)) return false;
  // Set before the logging ends, so that the gate stays shut from here on. No method clears the
  // mark, so later errors get false and the first text is kept.
  pendingError_.store(true, std::memory_order_relaxed);
  UpdateTraceGate();
  QTV_EndLogging();
  pendingErrorText_ = text ? text : "";
  return true;
}

QTV_String QTV_Logger::GetPendingErrorText() {
  QTV_LoggerLock lock(this);
  return QTV_String(pendingErrorText_.c_str());
}

// ---- Through the single instance ----

void QTV_RegisterThreadName(const char* name, uint32_t threadId) {
  if (QTV_Logger* logger = QTV_Logger::GetInstance()) logger->RegisterThreadName(name, threadId);
}

QTV_String QTV_GetThreadName(uint32_t threadId) {
  QTV_Logger* logger = QTV_Logger::GetInstance();
  return logger ? logger->GetThreadName(threadId) : QTV_String("Logger not created");
}

void QTV_EndLogging() {
  QTV_Logger* logger = QTV_Logger::GetInstance();
  if (!logger) return;
  // Holding the lock across both calls keeps other threads from adding a record after the closing
  // line.
  QTV_LoggerLock lock(logger);
  logger->WriteAndFlush("Program ending normally");
  logger->CloseLogFile();
}

void QTV_CheckLogSize() {
  if (QTV_Logger* logger = QTV_Logger::GetInstance()) logger->RestartWhenFull();
}

void QTV_LockLogger() {
  if (QTV_Logger* logger = QTV_Logger::GetInstance()) logger->Lock();
}

void QTV_UnlockLogger() {
  if (QTV_Logger* logger = QTV_Logger::GetInstance()) logger->Unlock();
}

void QTV_AppendLogTail(FILE* out) {
  QTV_Logger* logger = QTV_Logger::GetInstance();
  if (!logger || !out) return;
  QTV_LoggerLock lock(logger);
  // Pushes out buffered records, which at level 1 may not have reached the file that is reopened
  // below for reading.
  logger->Flush();
  QTV_String path = logger->GetLogFilePath();
  FILE* log = QTV_fopen(path.GetData(), "r");
  if (!log) return;
  // Seeking back fails when the log is shorter than 10000 bytes, and then it is copied from the
  // start. A longer log may begin in the middle of a record.
  if (fseek(log, -static_cast<long>(QTV_Logger::kLogTailBytes), SEEK_END) != 0) fseek(log, 0, SEEK_SET);
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), log)) > 0) (void)!fwrite(buffer, 1, n, out);
  fputs("\n", out);
  fputs("END_LOG\n", out);
  QTV_fclose(log);
}

void QTV_ApplyLoadedLoggingLevel() {
  QTV_Logger* logger = QTV_Logger::GetInstance();
  if (!logger) return;
  logger->SetLoggingLevelToLoaded();
  // Read back after the loaded level is applied, so the warning names the level now in force;
  // levels 0 and 1 give none.
  int level = logger->GetLoggingLevel();
  if (level > 1) {
    QTV_String name;
    QTV_Logger::GetLoggingLevelName(name, level);
    QTV_OS::PrintWarning(QTV_UITextTable::GetText(1923), name);
  }
}
