// The logger: one process-wide object that writes the log file.
//
// Records are trace entries and exits, location lines, thread marks, thread
// names and the error texts of the error-reporting module. Every byte passes
// through QTV_Logger_EncodeChar on its way to the file. The log is rewritten
// at every start and restarted (on the pump timer) once it holds more than
// 10000 records. Levels: 0 Disabled, 1 Normal, 2 Elevated, 3 Full; above 1
// every record is flushed.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "base/QTV_Locks.h"
#include "base/QTV_String.h"

class QTV_Logger : public ThreadLocker {
 public:
  static constexpr int kRestartRecordCount = 10000;  // restart once the count passes this
  static constexpr int kLogTailBytes = 10000;

  // The single instance, or null before QTV_InitializeExceptionHandling.
  static QTV_Logger* GetInstance() { return instance_.load(std::memory_order_acquire); }
  // Makes `logger` the single instance (null forgets it); the error module and tests use it.
  static void SetInstance(QTV_Logger* logger);

  // Owner and last writing thread = the calling thread; level 2, loaded level 1, floor 0.
  QTV_Logger();
  ~QTV_Logger() override;

  // Reads the level file, opens the log file (mode "w"), registers the calling thread as "MAIN".
  bool OpenLogFile();
  // The start of a program that keeps no log: level 0, no level file read, no
  // log file, the calling thread registered as "MAIN". The loaded level stays 1.
  bool OpenWithoutLogFile();
  void LoadLoggingLevel();

  // ---- Level ----
  int GetLoggingLevel() const { return level_.load(std::memory_order_relaxed); }
  void SetLoggingLevel(int level);
  int GetLoadedLoggingLevel() const { return loadedLevel_; }
  // "Disabled", "Normal", "Elevated", "Full"; "ERROR" for any other value.
  static void GetLoggingLevelName(QTV_String& out, int level);
  void SaveLoggingLevel();  // "%d\n" into the level file, replacing it
  void SetLoggingLevelToLoaded();
  int GetLevelFloor() const { return floor_.load(std::memory_order_relaxed); }
  void SetLevelFloor(int floor);
  int GetRequiredLevel(int level) const { int f = GetLevelFloor(); return level > f ? level : f; }

  // ---- Writing (each takes the lock; nothing at level 0 or while the log is closed) ----
  void Write(const char* text);          // thread mark as needed, then the record
  void WriteAndFlush(const char* text);  // the record and a flush, no thread mark
  void WriteRaw(const char* text);       // one record; flushed above level 1
  bool MarkThreadChange();               // false at level 0 or with the log closed
  void WriteLocation(const char* text, int line);  // "F:%s\n" / "L:%d\n", each only when changed
  void Flush();
  bool IsOwnerThread() const;
  uint32_t GetOwnerThreadId() const { return ownerThread_; }

  // ---- Threads ----
  void RegisterThreadName(const char* name, uint32_t threadId);
  // The registered name; "UNREGISTERED_THREAD" when none; "LOGGER_DISABLED" at level 0.
  QTV_String GetThreadName(uint32_t threadId);
  // The name the calling thread registered for itself ("UNREGISTERED_THREAD" when none);
  // async-signal-safe, for the crash path.
  static const char* GetCallingThreadName();

  // ---- Lifetime of the file ----
  void CloseLogFile();
  void RestartWhenFull();  // the pump timer's check
  QTV_String GetLogFilePath();
  bool IsLogOpen() const { return logOpen_.load(std::memory_order_relaxed); }
  int GetRecordCount();
  // The log's file descriptor for the crash path (-1 while closed).
  int GetLogDescriptor() const { return logFd_.load(std::memory_order_relaxed); }

  // ---- Error paths ----
  void LockForException();      // takes the lock once more; level 0 becomes 1
  void UnlockAfterException();  // flush, close the log, release the extra lock
  void WriteErrorBlock(uint32_t code);
  void LogExceptionText(const char* text);  // "Exception: ", text, "\n", flushed
  // The first time only: marks the error pending, ends the logging and keeps the text.
  // Answers whether this call set it.
  bool SetPendingError(const char* text);
  bool HasPendingError() const { return pendingError_.load(std::memory_order_relaxed); }
  QTV_String GetPendingErrorText();
  using FirstErrorHandler = void (*)(const char* text);
  void SetFirstErrorHandler(FirstErrorHandler handler) { firstErrorHandler_ = handler; }
  FirstErrorHandler GetFirstErrorHandler() const { return firstErrorHandler_; }

 private:
  void WriteBytes(const char* text, size_t length);
  void ResetLocation() { lastLocationText_.clear(); lastLocationLine_ = -1; }
  // Recomputes QTV_TraceGate from this logger's state when it is the single instance.
  void UpdateTraceGate();

  static std::atomic<QTV_Logger*> instance_;

  std::string logFilePath_;
  FILE* logFile_ = nullptr;
  uint32_t lastWritingThread_;
  uint32_t ownerThread_;
  std::map<uint32_t, std::string> threadNames_;
  std::string lastLocationText_;
  int lastLocationLine_ = -1;
  int recordCount_ = 0;
  std::atomic<int> level_{2};
  std::atomic<int> floor_{0};
  int loadedLevel_ = 1;
  QTV_String levelFilePath_;
  std::atomic<bool> pendingError_{false};
  std::string pendingErrorText_;
  FirstErrorHandler firstErrorHandler_ = nullptr;
  std::atomic<bool> logOpen_{false};
  std::atomic<int> logFd_{-1};
};

// Holds the logger's recursive lock for one scope. The logger is locked
// directly rather than through ThreadLockerGuard: the guard validates through
// the safe-pointer checks, which may themselves trace, and a trace scope
// taking the guard would then recurse into the check.
class QTV_LoggerLock {
 public:
  explicit QTV_LoggerLock(QTV_Logger* logger) : logger_(logger) { logger_->Lock(); }
  ~QTV_LoggerLock() { logger_->Unlock(); }
  QTV_LoggerLock(const QTV_LoggerLock&) = delete;
  QTV_LoggerLock& operator=(const QTV_LoggerLock&) = delete;

 private:
  QTV_Logger* logger_;
};

// The character substitution applied to every byte written into the log.
unsigned char QTV_Logger_EncodeChar(unsigned char c);

// ---- Through the single instance (each does nothing without a logger) ----
void QTV_RegisterThreadName(const char* name, uint32_t threadId);
QTV_String QTV_GetThreadName(uint32_t threadId);  // "Logger not created" without a logger
// Writes "Program ending normally" and closes the log. The fault handlers stay, so that
// the fault guards keep working until the process ends.
void QTV_EndLogging();
void QTV_CheckLogSize();
void QTV_LockLogger();
void QTV_UnlockLogger();
// Copies the last 10000 bytes of the log (as stored) into `out`, then "\n" and "END_LOG\n".
void QTV_AppendLogTail(FILE* out);
// Sets the loaded level; above level 1 warns that logging slows the program down.
void QTV_ApplyLoadedLoggingLevel();
