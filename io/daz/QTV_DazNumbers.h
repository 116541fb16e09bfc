// Numbers of DAZ array lines, read in the "C" locale whatever the interface's
// locale: "a, b, c" as the C library's "%f, %f, %f" (or "%d, ...") would read
// it, each number after optional white space, a comma right after each but
// the last.
#pragma once

#include <charconv>
#include <cstring>
#include <system_error>

namespace qtv_daz {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Converts up to `max` numbers of the text [text, end); answers how many
// converted.
template <class T>
int ParseNumbers(const char* text, const char* end, T* out, int max) {
  const char* p = text;
  int n = 0;
  while (n < max) {
    while (p < end && IsBlank(*p)) ++p;
    if (p < end && *p == '+') ++p;
    T value{};
    const auto result = std::from_chars(p, end, value);
    if (result.ec != std::errc() || result.ptr == p) break;
    out[n++] = value;
    p = result.ptr;
    if (n == max) break;
    if (p >= end || *p != ',') break;
    ++p;
  }
  return n;
}

template <class T>
int ParseNumbers(const char* text, T* out, int max) {
  return ParseNumbers(text, text + std::strlen(text), out, max);
}

}  // namespace qtv_daz
