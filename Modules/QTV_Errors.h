// Error reporting: internal errors, the first-error report, fatal ends and
// exception guards.
#pragma once

#include "QTV_String.h"

// Reports an internal error and throws: in throw mode a std::runtime_error
// (nothing reported), otherwise the error is reported and a std::logic_error thrown.
[[noreturn]] void QTV_ThrowError(const char* format, QTV_PRINTF_PARAMS);
// Ends the program at once with a non-zero exit code; nothing is shown or logged.
[[noreturn]] void QTV_FatalError(const char* format, QTV_PRINTF_PARAMS);

// Switches the throw mode (used around readers of untrusted files); returns the previous mode.
bool QTV_SetErrorThrowMode(bool mode);
