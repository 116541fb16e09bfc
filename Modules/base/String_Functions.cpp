// Free functions on texts, file paths and numbers.
#include "base/String_Functions.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/QTV_Math.h"
#include "base/QTV_Memory.h"
#include "base/QTV_Trace.h"

namespace {

// The C library's tolower/toupper in the "C" locale, on the character taken
// as a signed 8-bit value.
inline int LowerSigned(char c) {
  // The cast fixes the sign whatever the platform's char is: bytes from 0x80 up are negative, sort
  // before ASCII and keep their value (0xE9 stays -23).
  const int v = static_cast<signed char>(c);
  return (v >= 'A' && v <= 'Z') ? v + ('a' - 'A') : v;
}

// Narrower than IsCSpace: trimming keeps carriage returns, vertical tabs and form feeds, while
// SplitFirstWord ends a word at them.
inline bool IsTrimmedBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
inline bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The terminating zero gives -1 as well, which DecodePercentEscapes relies on at the end of its
// text.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Created once at the first call and then shared, so that numbers use '.' as decimal point under
// any process locale.
locale_t NumberLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// Index of the last dot of the file name (after the last native separator),
// or -1.
int LastDotOfName(const char* path) {
  // A dot in a folder name does not count: "a.b/c" gives -1. A dot that begins the file name does:
  // ".config" gives 0, unlike in RemoveFileExtension.
  const char* name = strrchr(path, QTV_PATH_SEPARATOR);
  name = name ? name + 1 : path;
  const char* dot = strrchr(name, '.');
  return dot ? static_cast<int>(dot - path) : -1;
}

void ToNativeSeparators(char* text) {
  for (; *text; ++text)
    if (*text == QTV_FOREIGN_PATH_SEPARATOR) *text = QTV_PATH_SEPARATOR;
}

}  // namespace

// ---------------------------------------------------------------------------
// Comparison and classification

int StrCmpNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    // The ends are tested before the letters, so a text that is a prefix of the other gives -1 or
    // 1 and not a letter difference: "ab" against "ABC" gives -1.
    if (!*a || !*b) {
      if (*a) return 1;
      if (*b) return -1;
      return 0;
    }
    const int d = LowerSigned(*a) - LowerSigned(*b);
    if (d) return d;
  }
}

// Compares at most n characters; an n of 0 or less gives 0.
int StrNCmpNoCase(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (!a[i] || !b[i]) {
      if (a[i]) return 1;
      if (b[i]) return -1;
      return 0;
    }
    const int d = LowerSigned(a[i]) - LowerSigned(b[i]);
    if (d) return d;
  }
  return 0;
}

// The argument is narrowed to 8 signed bits, so values from 128 to 255 come back negative: 200
// gives -56.
int ToLowerChar(int c) { return LowerSigned(static_cast<char>(c)); }

int ToUpperChar(int c) {
  const int v = static_cast<signed char>(c);
  return (v >= 'a' && v <= 'z') ? v - ('a' - 'A') : v;
}

bool IsSpaceOrTab(int c) { return c == ' ' || c == '\t'; }

bool ContainsSpaceOrTab(const char* text) { return strchr(text, ' ') || strchr(text, '\t'); }

bool ContainsNoCase(const char* text, const char* part) { return StrStrNoCase(text, part) != nullptr; }

// Walks both texts from "%" to "%" and compares the one character that follows. "%d of %s"
// verifies against "%d: %s", but "%5d" does not against "%d", since '5' differs from 'd'.
bool VerifyPrintfString(const char* text, const char* format) {
  QTV_TRACE("VerifyPrintfString", 1);
  if (!text || !format || !*text) return false;
  const char* t = text;
  const char* f = format;
  // Without a further "%" this answers the terminating zero, so a text with fewer "%" than the
  // other ends in a mismatch, and the search does not run past either end.
  auto afterNextPercent = [](const char* p) {
    const char* percent = strchr(p, '%');
    return percent ? percent + 1 : p + strlen(p);
  };
  for (;;) {
    t = afterNextPercent(t);
    f = afterNextPercent(f);
    if (*t != *f) return false;
    if (!*t) return true;
  }
}

// ---------------------------------------------------------------------------
// Trimming and character replacement

void TrimWhitespace(char* text) {
  char* start = text;
  while (IsTrimmedBlank(*start)) ++start;
  size_t length = strlen(start);
  while (length > 0 && IsTrimmedBlank(start[length - 1])) --length;
  // Source and target overlap when leading blanks were skipped, hence memmove; the zero is not
  // part of the move and is set afterwards.
  memmove(text, start, length);
  text[length] = 0;
}

void TrimCharacters(char* text, const char* set) {
  if (!set || !*set) return;
  // strchr also finds the zero that ends set, so the loop below must test *start itself; otherwise
  // a text made up wholly of set characters would be read past its end.
  char* start = text;
  while (*start && strchr(set, *start)) ++start;
  size_t length = strlen(start);
  while (length > 0 && strchr(set, start[length - 1])) --length;
  memmove(text, start, length);
  text[length] = 0;
}

// Quotes turn into blanks, so those inside the text leave a gap: a"b becomes a b. The trim then
// removes the ones at the ends.
void RemoveQuotes(char* text) {
  for (char* p = text; *p; ++p)
    if (*p == '"') *p = ' ';
  TrimWhitespace(text);
}

// Tabs become blanks here too.
void BracketsToBraces(char* text) {
  for (char* p = text; *p; ++p) {
    if (*p == '[') *p = '{';
    else if (*p == ']') *p = '}';
    else if (*p == '\t') *p = ' ';
  }
}

void ReplaceCharacters(char* text, const char* set, char replacement) {
  if (!set || !*set) return;
  for (char* p = text; *p; ++p)
    if (strchr(set, *p)) *p = replacement;
}

void RemoveCharacters(char* text, const char* set) {
  if (!set || !*set) return;
  QTV_String source(text);
  const int length = source.Length();
  char* work = static_cast<char*>(QTV_Malloc(static_cast<uint64_t>(length) + 1));
  // Without memory the text stays as it was.
  if (!work) return;
  int n = 0;
  for (const char* p = source.GetData(); *p; ++p)
    if (!strchr(set, *p)) work[n++] = *p;
  work[n] = 0;
  memcpy(text, work, static_cast<size_t>(n) + 1);
  QTV_Free(work);
}

void DecodePercentEscapes(char* text) {
  QTV_String source(text);
  const int length = source.Length();
  char* work = static_cast<char*>(QTV_Malloc(static_cast<uint64_t>(length) + 1));
  if (!work) return;
  const char* s = source.GetData();
  int n = 0;
  for (int i = 0; i < length; ++i) {
    // The order of the tests keeps the reads inside the text: s[i + 2] is looked at only once s[i
    // + 1] is a hex digit and so not the terminating zero. An incomplete escape such as "%4" is
    // copied as it stands.
    if (s[i] == '%' && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      // "%41" gives 4 * 16 + 1 = 65, "A". The result is not decoded again: "%2541" becomes "%41".
      work[n++] = static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      work[n++] = s[i];
    }
  }
  work[n] = 0;
  memcpy(text, work, static_cast<size_t>(n) + 1);
  QTV_Free(work);
}

std::string OneLineText(const char* text) {
  std::string out = text ? text : "";
  // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed and would
  // be blanked as well, which would destroy UTF-8 letters.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return out;
}

bool ReplaceAll(std::string& text, const std::string& replacement, const std::string& search) {
  // An empty search is found at every position, so the loop below could not work through the text.
  if (search.empty()) return false;
  // Cascading replacements start over from the beginning. They stop
  // cascading (and move on past each inserted replacement) when the
  // replacement holds the search text itself, or when the text keeps growing.
  constexpr size_t kMaxCascadeSteps = 100000;
  // Measured on the text before the first replacement: 100 characters and a replacement of 10
  // allow 4 * 110 + 4096 = 4536.
  const size_t maxCascadeLength = 4 * (text.size() + replacement.size()) + 4096;
  bool cascade = replacement.find(search) == std::string::npos;
  bool replaced = false;
  size_t steps = 0;
  size_t pos = text.find(search);
  while (pos != std::string::npos) {
    text.replace(pos, search.size(), replacement);
    replaced = true;
    // Replacing "aa" by "a" in "aaaa" goes through "aaa" and "aa" to "a", since each search starts
    // from the beginning.
    if (cascade && ++steps < kMaxCascadeSteps && text.size() < maxCascadeLength) {
      pos = text.find(search);
    } else {
      // Cascading is not turned on again. From here pos moves to the right past each insertion, so
      // the loop ends: "x" by "xx" turns "axb" into "axxb".
      cascade = false;
      pos = text.find(search, pos + replacement.size());
    }
  }
  return replaced;
}

// ---------------------------------------------------------------------------
// Words and numbers

void SplitFirstWord(const char* line, char* word, char* rest) {
  // Reading from the copy lets word or rest be the same buffer as line. "  set  a b " gives "set"
  // and "a b"; a blank line gives two empty texts.
  QTV_String source(line);
  const char* s = source.GetData();
  while (*s && IsCSpace(*s)) ++s;
  const char* end = s;
  while (*end && !IsCSpace(*end)) ++end;
  memcpy(word, s, static_cast<size_t>(end - s));
  word[end - s] = 0;
  strcpy(rest, end);
  TrimWhitespace(word);
  TrimWhitespace(rest);
}

bool ParseFloatText(float* value, const char* text) {
  // Text after the first 255 characters is ignored, which bounds the three local buffers.
  constexpr int kLookedAt = 255;
  char copy[kLookedAt + 1];
  const int length = static_cast<int>(strnlen(text, kLookedAt));
  memcpy(copy, text, static_cast<size_t>(length));
  copy[length] = 0;

  int i = 0;
  while (copy[i] == ' ' || copy[i] == '\t') ++i;
  // An empty or blank text passes this test and reads as 0.
  if (copy[i] && !IsDigit(copy[i]) && !strchr("+-.,", copy[i])) return false;

  char number[kLookedAt + 1];
  int n = 0;
  // Commas are skipped wherever they stand, without a check of the grouping; the first other
  // character that is no digit, sign or point begins the suffix.
  for (; copy[i]; ++i) {
    const char c = copy[i];
    if (IsDigit(c) || c == '+' || c == '-' || c == '.') number[n++] = c;
    else if (c != ',') break;
  }
  number[n] = 0;
  // strtod_l stops where the number ends, so a collected "1-2" gives 1.
  float result = static_cast<float>(strtod_l(number, nullptr, NumberLocale()));

  char suffix[kLookedAt + 1];
  strcpy(suffix, copy + i);
  TrimWhitespace(suffix);
  // The whole remainder must be the letter: "2.5 M" gives 2500000, while "5 km" stays 5.
  if (StrCmpNoCase(suffix, "M") == 0) result *= 1000000.0f;
  else if (StrCmpNoCase(suffix, "K") == 0) result *= 1000.0f;
  *value = result;
  return true;
}

void FloatToText(char* buffer, float value, int decimals) {
  if (decimals < 0) decimals = 0;
  // About six significant digits: fewer decimals for larger magnitudes. The
  // magnitude is 0 below 2^-23 and for values that are not finite.
  int magnitude = 0;
  const double absolute = std::fabs(static_cast<double>(value));
  // trunc rounds towards zero: 1234.5 gives 3 and 0.05 gives -1, so small values are allowed more
  // decimals.
  if (std::isfinite(absolute) && absolute > 1.1920929e-7) magnitude = static_cast<int>(std::trunc(std::log10(absolute)));
  // 1234.5 with 4 decimals: 4 + 3 exceeds 5, which leaves 2 and prints "1234.50"; the steps below
  // make it "1,234.5".
  if (decimals + magnitude > 5) {
    decimals = 5 - magnitude;
    if (decimals < 0) decimals = 0;
  }
  // The largest float has 39 digits before the point; with a sign, 12 commas and the zero it takes
  // 53 of the caller's 64 characters.
  char text[80];
  // uselocale acts on the calling thread alone, so other threads keep their locale; this thread's
  // own is put back right after the print.
  const locale_t previous = uselocale(NumberLocale());
  snprintf(text, sizeof(text), "%.*f", decimals, static_cast<double>(value));
  if (previous) uselocale(previous);

  // Trailing zeros of the decimals, then a trailing point.
  if (decimals > 0 && strchr(text, '.')) {
    // Runs only when there is a point, so "100" keeps its zeros, while "2.50" becomes "2.5" and
    // "3.00" becomes "3".
    size_t length = strlen(text);
    while (length > 1 && text[length - 1] == '0') --length;
    if (length > 1 && text[length - 1] == '.') --length;
    text[length] = 0;
  }

  // Thousands separators in the whole-number part, never after a sign.
  const char* point = strchr(text, '.');
  const int wholeEnd = point ? static_cast<int>(point - text) : static_cast<int>(strlen(text));
  int out = 0;
  for (int i = 0; text[i]; ++i) {
    const int fromPoint = wholeEnd - i;
    // In "1234567" commas go before the characters at 1 and 4, which stand 6 and 3 from the point.
    // The digit tests keep "-123" and "-inf" free of them.
    if (i > 0 && i < wholeEnd && fromPoint % 3 == 0 && IsDigit(text[i - 1]) && IsDigit(text[i])) buffer[out++] = ',';
    buffer[out++] = text[i];
  }
  buffer[out] = 0;
}

void DuplicateString(char** out, const char* text) {
  QTV_String source(text);
  const int length = source.Length();
  *out = static_cast<char*>(QTV_Malloc(static_cast<uint64_t>(length) + 1));
  // *out is null when there was no memory. Its earlier value is overwritten without being freed.
  if (*out) memcpy(*out, source.GetData(), static_cast<size_t>(length) + 1);
}

// Clearing the pointer makes a second call on it do nothing.
void QTV_FreeAndNull(char** p) {
  if (*p) {
    QTV_Free(*p);
    *p = nullptr;
  }
}

void HSLToRGB(float hue, float lightness, float saturation, float* red, float* green, float* blue) {
  // m1 and m2 lie equally far below and above lightness: lightness 0.25 with saturation 0.5 gives
  // 0.125 and 0.375. Mind the parameter order, with lightness before saturation.
  const float m2 = lightness <= 0.5f ? lightness * (1.0f + saturation) : lightness + saturation - lightness * saturation;
  const float m1 = 2.0f * lightness - m2;
  if (saturation == 0.0f) {
    *red = *green = *blue = lightness;
    return;
  }
  *red = HueToRGBComponent(m1, m2, hue + 120.0f);
  *green = HueToRGBComponent(m1, m2, hue);
  *blue = HueToRGBComponent(m1, m2, hue - 120.0f);
}

// ---------------------------------------------------------------------------
// Paths

void AddTrailingBackslash(char* path) {
  const size_t length = strlen(path);
  // An empty path stays empty, as a lone separator would name the root. The buffer needs room for
  // one more character.
  if (length > 0 && path[length - 1] != QTV_PATH_SEPARATOR) {
    path[length] = QTV_PATH_SEPARATOR;
    path[length + 1] = 0;
  }
}

void AddTrailingBackslashStd(std::string& path) {
  if (!path.empty() && path.back() != QTV_PATH_SEPARATOR) path += QTV_PATH_SEPARATOR;
}

void SlashesToBackslashes(std::string& path) {
  for (char& c : path)
    if (c == QTV_FOREIGN_PATH_SEPARATOR) c = QTV_PATH_SEPARATOR;
}

void JoinPaths(QTV_String& path, const QTV_String& addition, bool noTrailingBackslash) {
  // Work is done on copies and path is assigned last, so addition may be the same object as path.
  QTV_String head(path);
  QTV_String tail(addition);
  ToNativeSeparators(head.GetData());
  ToNativeSeparators(tail.GetData());
  const int headLength = head.Length();
  int tailLength = tail.Length();
  // "a/" and "\b" become "a" and "/b", and with the trailing separator the result is "a/b/". An
  // empty addition leaves the separator of path in place.
  if (headLength > 0 && head.GetData()[headLength - 1] == QTV_PATH_SEPARATOR && tail.GetData()[0] == QTV_PATH_SEPARATOR)
    head.GetData()[headLength - 1] = 0;
  if (!noTrailingBackslash && tailLength > 0 && tail.GetData()[tailLength - 1] != QTV_PATH_SEPARATOR &&
      tailLength < QTV_String::kMaxLength) {
    tail.GetData()[tailLength++] = QTV_PATH_SEPARATOR;
    tail.GetData()[tailLength] = 0;
  }
  head.Append(tail);
  path = head;
}

char* FindFileExtension(char* path) {
  // The result points into path and is not null, so it can be used as a text directly.
  const int dot = LastDotOfName(path);
  return dot >= 0 ? path + dot + 1 : path + strlen(path);
}

void GetFileExtension(char* extension, const char* path) {
  QTV_String source(path);
  strcpy(extension, FindFileExtension(source.GetData()));
}

void SplitFileExtension(const char* path, char* base, char* extension) {
  QTV_String source(path);
  char* s = source.GetData();
  const int dot = LastDotOfName(s);
  // base may be null, extension may not. The folder stays in base: "x/a.b.txt" gives "x/a.b" and
  // "txt".
  strcpy(extension, dot >= 0 ? s + dot + 1 : "");
  if (base) {
    if (dot >= 0) s[dot] = 0;
    strcpy(base, s);
  }
}

int RemoveFileExtension(char* path) {
  // Only the file name is looked at, and a dot that begins it (".config")
  // is no extension.
  const char* name = strrchr(path, QTV_PATH_SEPARATOR);
  const int nameStart = name ? static_cast<int>(name - path) + 1 : 0;
  // Stopping above nameStart spares a leading dot and makes 0 a clear answer for "nothing cut",
  // since a cut is at index 1 or later.
  for (int i = static_cast<int>(strlen(path)) - 1; i > nameStart; --i) {
    if (path[i] == '.') {
      path[i] = 0;
      return i;
    }
  }
  return 0;
}

void SplitPathAtLastChar(const char* path, char* head, char* tail, char separator) {
  QTV_String source(path);
  const char* s = source.GetData();
  const char* last = strrchr(s, separator);
  // For a separator of 0, strrchr finds the terminating zero, and last + 1 would lie past the
  // text; such a call puts everything into tail.
  if (!*s || !last || separator == 0) {
    head[0] = 0;
    strcpy(tail, s);
    return;
  }
  // The separator stays with the head: "x/y/a.txt" gives "x/y/" and "a.txt".
  const size_t headLength = static_cast<size_t>(last - s) + 1;
  memcpy(head, s, headLength);
  head[headLength] = 0;
  strcpy(tail, last + 1);
}

void GetFolderFromPath(char* folder, const char* path, char separator) {
  char tail[QTV_String::kCapacity];
  SplitPathAtLastChar(path, folder, tail, separator);
}

void GetFileNameFromPath(char* name, const char* path, bool withoutExtension, char separator) {
  char head[QTV_String::kCapacity];
  SplitPathAtLastChar(path, head, name, separator);
  // Comes after the split, so dots in folder names are already gone, and a name such as ".config"
  // stays whole.
  if (withoutExtension) RemoveFileExtension(name);
}

void SplitOffSuffix(char* text, char* suffix, char mark, bool numbersOnly) {
  // Emptied first, so that the returns without a split leave an empty suffix. This also happens
  // before text is copied, so the two must be different buffers.
  if (suffix) suffix[0] = 0;
  QTV_String source(text);
  char* s = source.GetData();
  char* last = strrchr(s, mark);
  if (!last || mark == 0) return;
  // atol reads leading digits, so "Morph_2b" is still split, while "Morph_x" and "Morph_0" read as
  // 0 and stay whole.
  if (numbersOnly && atol(last + 1) == 0) return;
  if (suffix) strcpy(suffix, last + 1);
  *last = 0;
  strcpy(text, s);
}
