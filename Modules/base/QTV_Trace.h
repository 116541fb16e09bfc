// Trace scopes: each traced operation places one on its stack. When the
// logging level asks for it, the scope writes an entry record and a matching
// exit record to the log. A scope that writes nothing takes no lock.
#pragma once

#include <atomic>

// The highest scope level that may write now: the logging level while the log
// is open, no error is pending and the level reaches the floor; 0 otherwise
// (also before the logger exists). Kept by the logger.
extern std::atomic<int> QTV_TraceGate;

class QTV_TraceScope {
 public:
  // Writes nothing, and takes no lock, unless the gate lets a scope of this level through.
  QTV_TraceScope(const char* sourceFile, int line, const char* functionName, int level)
      : functionName_(functionName), level_(level) {
    if (QTV_TraceGate.load(std::memory_order_relaxed) >= level) Open(sourceFile, line);
  }
  // The exit record is written exactly when the entry record was.
  ~QTV_TraceScope() {
    if (entryWritten_) Close();
  }
  QTV_TraceScope(const QTV_TraceScope&) = delete;
  QTV_TraceScope& operator=(const QTV_TraceScope&) = delete;

 private:
  void Open(const char* sourceFile, int line);
  void Close();

  bool entryWritten_ = false;
  const char* functionName_;
  int level_;
};

// Raises (or, without argument, clears) the level floor for its lifetime;
// acts only on the logger's owner thread.
class QTV_LogLevelScope {
 public:
  explicit QTV_LogLevelScope(int level);
  QTV_LogLevelScope();
  ~QTV_LogLevelScope();
  QTV_LogLevelScope(const QTV_LogLevelScope&) = delete;
  QTV_LogLevelScope& operator=(const QTV_LogLevelScope&) = delete;

 private:
  bool active_ = false;
  int savedFloor_ = 0;
};

// Writes a location record pair ("F:%s" / "L:%d", each only when changed).
void QTV_LogLocation(const char* text, int line, int level);

#define QTV_TRACE_CONCAT2(a, b) a##b
#define QTV_TRACE_CONCAT(a, b) QTV_TRACE_CONCAT2(a, b)
// Opens a trace scope for the enclosing operation, e.g. QTV_TRACE("QTV_Logger::Open", 1).
#define QTV_TRACE(name, level) \
  QTV_TraceScope QTV_TRACE_CONCAT(qtvTraceScope_, __LINE__)(__FILE_NAME__, __LINE__, name, level)
// A checkpoint inside a traced operation.
#define QTV_CHECKPOINT() QTV_LogLocation(__FILE_NAME__, __LINE__, 1)
