// The failure ends of the debug checks: one line on standard error, so that a
// check that fails where its error is caught and handled still shows, then the
// internal error.
#include "base/QTV_Check.h"

#include <cstdio>
#include <cstring>

#include "base/QTV_Errors.h"
#include "base/QTV_String.h"

namespace {

// The file name without its folders (the names of the sources are unique).
const char* FileName(const char* path) {
  if (!path) return "";
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

[[noreturn]] void Fail(const QTV_String& text) {
  fprintf(stderr, "%s\n", text.GetData());
  fflush(stderr);
  QTV_ThrowError("%s", text);
}

}  // namespace

void QTV_CheckFailed(const char* condition, const char* file, int line) {
  Fail(QTV_String::Format("Check failed: %s (%s:%d)", condition, FileName(file), line));
}

void QTV_CheckIndexFailed(const char* index, const char* count, int64_t indexValue, int64_t countValue,
                          const char* file, int line) {
  Fail(QTV_String::Format("Check failed: 0 <= %s < %s with %s = %lld, %s = %lld (%s:%d)", index, count, index,
                          indexValue, count, countValue, FileName(file), line));
}

void QTV_CheckRangeFailed(const char* begin, const char* end, const char* count, int64_t beginValue,
                          int64_t endValue, int64_t countValue, const char* file, int line) {
  Fail(QTV_String::Format("Check failed: 0 <= %s <= %s <= %s with %s = %lld, %s = %lld, %s = %lld (%s:%d)", begin,
                          end, count, begin, beginValue, end, endValue, count, countValue, FileName(file), line));
}
