// Error reporting: internal errors, the first-error report, fatal ends, the
// exception texts caught at the guarded places and the fault-signal guards.
//
// The first reported error ends the log and stays pending; on the interface
// thread it goes once to the first-error handler (at start-up the report box,
// which ends the program). Every end after an error uses QTV_kErrorExitCode.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/QTV_String.h"

constexpr int QTV_kErrorExitCode = 1;

// Set by every QTV_ReportError made while a logger exists; waiting loops stop once it is set.
extern std::atomic<bool> QTV_ErrorReported;

// Creates the logger, opens the log and installs the fault-signal handlers and the
// first-error handler; from then on SIGXFSZ is ignored, so that a write beyond the
// file-size limit fails (EFBIG) rather than ending the process. A second call shows
// an error box and ends the program.
// Without `withLogFile` the logger starts at level 0, reads no level file and
// writes no log (the conversion program's logger).
void QTV_InitializeExceptionHandling(bool withLogFile = true);

// A fault as a Windows-style exception record: the signal is mapped to the matching
// exception code (SIGSEGV to 0xC0000005, SIGBUS to 0xC0000006, SIGFPE and SIGILL to
// the arithmetic and instruction codes).
struct QTV_ExceptionRecord {
  uint32_t code = 0;
  uintptr_t address = 0;  // the faulting instruction
  uint32_t numberParameters = 0;
  uintptr_t parameters[3] = {0, 0, 0};
};

// Logs a fault (error block and description, the log is then closed) and reports it. Always 1.
int QTV_HandleStructuredException(uint32_t code, const QTV_ExceptionRecord* record);
// "Unhandled exception at 0x...:\r\nCode 0x...: ..." then "\n" and "Exception Code : %u\n".
QTV_String QTV_DescribeStructuredException(uint32_t code, const QTV_ExceptionRecord* record);

// Runs `function(data)`; when it faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) the fault is
// logged and reported and the call answers false. C++ exceptions pass through unchanged.
// Objects of the faulting code between the guard and the fault are not destroyed.
bool QTV_RunWithFaultGuard(void (*function)(void* data), void* data);
template <class F>
bool QTV_RunWithFaultGuard(F&& function) {
  return QTV_RunWithFaultGuard([](void* p) { (*static_cast<decltype(&function)>(p))(); }, &function);
}
// Gives the calling thread an alternate signal stack, so that a stack overflow is
// reported too; every thread start routine calls it (done for the initialising thread).
void QTV_PrepareThreadForFaults();
// Puts back the fault handlers that were installed before ours (at the end of logging).
void QTV_RestorePreviousFaultHandlers();

// Logs and reports the text of a caught exception.
void QTV_LogException(const char* text);
bool QTV_ExceptionWasLogged();

// Reports an error: the first one ends the log and stays pending; on the interface
// thread the first-error handler runs once with it.
void QTV_ReportError(const char* text);
// On the interface thread, reports a pending error (hands it to the first-error handler).
void QTV_ReportPendingError();
using QTV_ErrorTextHandler = void (*)(const char* text);
void QTV_SetFirstErrorHandler(QTV_ErrorTextHandler handler);
// The first-error handler of the start-up: the error report box, then the end of the program.
[[noreturn]] void QTV_ShowErrorReportAndExit(const char* text);

// Reports an internal error and throws: in throw mode a std::runtime_error
// (nothing reported), otherwise the error is reported and a std::logic_error thrown.
[[noreturn]] void QTV_ThrowError(const char* format, QTV_PRINTF_PARAMS);
// Ends the program at once with QTV_kErrorExitCode; nothing is shown or logged.
[[noreturn]] void QTV_FatalError(const char* format, QTV_PRINTF_PARAMS);
// Switches the throw mode (used around readers of untrusted files); returns the previous mode.
bool QTV_SetErrorThrowMode(bool mode);
// Called by QTV_ThrowError after reporting (null for none).
void QTV_SetErrorHandler(QTV_ErrorTextHandler handler);

// For tests: ends the logging, deletes the logger, restores the fault handlers and
// clears every flag, so that QTV_InitializeExceptionHandling may run again.
void QTV_ResetExceptionHandling();
