// Placeholder implementation; replaced by the error-reporting module.
#include "QTV_Errors.h"
#include <cstdlib>
#include <stdexcept>
// Formats an error text and throws it; the flag picks the exception type, runtime_error when set
// and logic_error otherwise, and its setter returns the previous value so that a caller can
// restore it.
static bool g_throwMode = false;
bool QTV_SetErrorThrowMode(bool m) { bool o = g_throwMode; g_throwMode = m; return o; }
void QTV_ThrowError(const char* format, QTV_PRINTF_PARAMS_NODEFAULT) {
  QTV_String text = QTV_String::Format(format, QTV_PRINTF_ARGS);
  if (g_throwMode) throw std::runtime_error(text.GetData());
  throw std::logic_error(text.GetData());
}
void QTV_FatalError(const char*, QTV_PRINTF_PARAMS_NODEFAULT) { std::_Exit(1); }
