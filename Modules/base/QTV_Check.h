// Debug checks of the preconditions of hot code: the indices and counts a
// per-vertex or per-polygon function relies on without testing them itself.
//
//   QTV_DCHECK(condition)               the condition holds
//   QTV_DCHECK_INDEX(index, count)      0 <= index < count
//   QTV_DCHECK_RANGE(begin, end, count) 0 <= begin <= end <= count (a half-open range)
//
// With NDEBUG defined (RelWithDebInfo, Release) a check compiles to nothing
// and its operands are not evaluated, so they must not have effects the code
// depends on. Otherwise each operand is evaluated once, and a failed check is
// an internal error: the text names the check, the file and line and, for the
// index and range forms, the values; it goes to standard error and then to
// QTV_ThrowError, which reports it and throws.
//
// Bad input that the code handles (a reader's file, a caller's argument that
// is documented to be tolerated) is never a check: checks state what the
// callers already guarantee.
#pragma once

#include <cstdint>

[[noreturn]] void QTV_CheckFailed(const char* condition, const char* file, int line);
[[noreturn]] void QTV_CheckIndexFailed(const char* index, const char* count, int64_t indexValue, int64_t countValue,
                                       const char* file, int line);
[[noreturn]] void QTV_CheckRangeFailed(const char* begin, const char* end, const char* count, int64_t beginValue,
                                       int64_t endValue, int64_t countValue, const char* file, int line);

inline void QTV_CheckIndex(int64_t index, int64_t count, const char* indexText, const char* countText,
                           const char* file, int line) {
  if (index < 0 || index >= count) QTV_CheckIndexFailed(indexText, countText, index, count, file, line);
}

inline void QTV_CheckRange(int64_t begin, int64_t end, int64_t count, const char* beginText, const char* endText,
                           const char* countText, const char* file, int line) {
  if (begin < 0 || begin > end || end > count)
    QTV_CheckRangeFailed(beginText, endText, countText, begin, end, count, file, line);
}

#ifdef NDEBUG
// sizeof keeps the operands compiled (and their names used) without evaluating them.
#define QTV_DCHECK(condition) static_cast<void>(sizeof(!(condition)))
#define QTV_DCHECK_INDEX(index, count) static_cast<void>(sizeof(index) + sizeof(count))
#define QTV_DCHECK_RANGE(begin, end, count) static_cast<void>(sizeof(begin) + sizeof(end) + sizeof(count))
#else
#define QTV_DCHECK(condition) \
  ((condition) ? static_cast<void>(0) : QTV_CheckFailed(#condition, __FILE__, __LINE__))
#define QTV_DCHECK_INDEX(index, count) QTV_CheckIndex((index), (count), #index, #count, __FILE__, __LINE__)
#define QTV_DCHECK_RANGE(begin, end, count) \
  QTV_CheckRange((begin), (end), (count), #begin, #end, #count, __FILE__, __LINE__)
#endif
