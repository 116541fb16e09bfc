// Placeholder implementation; replaced by the logger.
#include "QTV_Trace.h"
// Writes no log output: the trace scope merely keeps its function name and level, and the other
// calls ignore their arguments.
QTV_TraceScope::QTV_TraceScope(const char*, int, const char* f, int l) : functionName_(f), level_(l) {}
QTV_TraceScope::~QTV_TraceScope() {}
QTV_LogLevelScope::QTV_LogLevelScope(int) {}
QTV_LogLevelScope::QTV_LogLevelScope() {}
QTV_LogLevelScope::~QTV_LogLevelScope() {}
void QTV_LogLocation(const char*, int, int) {}
