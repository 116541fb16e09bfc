// Splitting a content file's line into its first word and the rest, as the
// node-tree readers of character files and DAZ Studio files do it.
#pragma once

#include <cstring>

// The line's first blank-separated word and the rest, both trimmed; the line
// is neither of the two buffers, each of which must hold the line. Each part
// is copied once, already trimmed (the word holds no blank; the rest loses
// ' ', '\t' and '\n' at both ends).
inline void QTV_SplitContentLine(const char* line, char* word, char* rest) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  const auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  const char* s = line;
  while (*s && blank(*s)) ++s;
  const char* end = s;
  while (*end && !blank(*end)) ++end;
  std::memcpy(word, s, static_cast<size_t>(end - s));
  word[end - s] = 0;
  const char* r = end;
  while (*r && trimmed(*r)) ++r;
  const char* last = r + std::strlen(r);
  while (last > r && trimmed(last[-1])) --last;
  std::memcpy(rest, r, static_cast<size_t>(last - r));
  rest[last - r] = 0;
}
