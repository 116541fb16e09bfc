// The driver slot and the report lines it receives.
#include "app/QTV_AppDriver.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "app/QTV_AppInternal.h"

namespace QTV::GUI {

namespace {
// Not owned: setting another driver deletes nothing.
AppDriver* g_driver = nullptr;
}  // namespace

void SetAppDriver(AppDriver* driver) { g_driver = driver; }

AppDriver* GetAppDriver() { return g_driver; }

void QTV_TestReport(const char* format, ...) {
  if (!g_driver) return;
  va_list args, again;
  va_start(args, format);
  // Measuring uses up args, so the second pass reads its own copy.
  va_copy(again, args);
  const int length = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // A negative length, vsnprintf's failure, becomes an empty line.
  std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  // The extra byte holds the terminator: "Title abc" measures 9, so the limit is 10.
  vsnprintf(line.data(), line.size() + 1, format, again);
  va_end(again);
  g_driver->Report(line.c_str());
}

}  // namespace QTV::GUI
