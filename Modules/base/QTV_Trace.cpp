// Trace scopes, checkpoints and level scopes.
//
// The hot path is the scope that writes nothing: it compares its level with
// QTV_TraceGate (one relaxed load, inline) and only takes the logger's lock
// when a record may be written, where the full test is made again.
#include "base/QTV_Trace.h"

#include "base/QTV_Errors.h"
#include "base/QTV_Logger.h"
#include "platform/QTV_OS.h"

void QTV_TraceScope::Open(const char* sourceFile, int line) {
  QTV_Logger* logger = QTV_Logger::GetInstance();
  if (!logger) return;
  QTV_LoggerLock lock(logger);
  if (!logger->IsLogOpen() || logger->HasPendingError() ||
      logger->GetLoggingLevel() < logger->GetRequiredLevel(level_)) {
    return;
  }
  QTV_LogLocation(sourceFile, line, level_);
  logger->Write(functionName_);
  logger->Write("\n");
  if (logger->IsOwnerThread()) logger->Write("{\n");
  entryWritten_ = true;
}

void QTV_TraceScope::Close() {
  QTV_Logger* logger = QTV_Logger::GetInstance();
  if (!logger) return;
  QTV_LoggerLock lock(logger);
  if (logger->IsOwnerThread()) {
    logger->Write("}\n");
  } else {
    logger->Write("^");
    logger->Write(functionName_);
    logger->Write("\n");
  }
}

void QTV_LogLocation(const char* text, int line, int level) {
  QTV_Logger* logger = QTV_Logger::GetInstance();
  if (!logger) return;
  // Without a pending error to report, nothing is written unless the gate lets the level through.
  if (QTV_TraceGate.load(std::memory_order_relaxed) < level && !logger->HasPendingError()) return;
  if (logger->GetLoggingLevel() < logger->GetRequiredLevel(level)) return;
  QTV_LoggerLock lock(logger);
  if (logger->GetLoggingLevel() < logger->GetRequiredLevel(level)) return;
  if (logger->HasPendingError() && !QTV_OS::IsOffInterfaceThread()) {
    QTV_ReportError(logger->GetPendingErrorText().GetData());
  }
  if (!logger->HasPendingError()) logger->WriteLocation(text, line);
}

QTV_LogLevelScope::QTV_LogLevelScope(int level) {
  QTV_Logger* logger = QTV_Logger::GetInstance();
  if (!logger || !logger->IsOwnerThread()) return;
  savedFloor_ = logger->GetLevelFloor();
  logger->SetLevelFloor(level);
  active_ = true;
}

QTV_LogLevelScope::QTV_LogLevelScope() : QTV_LogLevelScope(0) {}

QTV_LogLevelScope::~QTV_LogLevelScope() {
  if (!active_) return;
  if (QTV_Logger* logger = QTV_Logger::GetInstance()) logger->SetLevelFloor(savedFloor_);
}
