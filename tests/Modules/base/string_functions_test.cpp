// Text, path and number helpers.
#include <gtest/gtest.h>
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>

#include "base/QTV_Memory.h"
#include "base/String_Functions.h"

namespace {

// Reduces a comparison result to -1, 0 or 1, since most cases here fix only its sign.
int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

TEST(StringFunctions, CaseInsensitiveComparison) {
  struct Case {
    const char* a;
    const char* b;
    // With a limit, only the first n characters count: "abcd" and "ABxy" are equal for n = 2. A
    // limit past the shorter string still stops at its end, and n = 0 makes any two strings equal.
    int n;  // -1: StrCmpNoCase
    int expectedSign;
  } cases[] = {
      {"abc", "ABC", -1, 0},  {"ab", "abc", -1, -1},  {"abc", "ab", -1, 1},  {"abd", "ABC", -1, 1},
      {"", "", -1, 0},        {"abcd", "ABxy", 2, 0}, {"ab", "abc", 5, -1},  {"ab", "abc", 2, 0},
      {"abc", "ab", 5, 1},    {"abc", "abd", 3, -1},  {"x", "y", 0, 0},
  };
  for (const Case& c : cases) {
    const int result = c.n < 0 ? StrCmpNoCase(c.a, c.b) : StrNCmpNoCase(c.a, c.b, c.n);
    EXPECT_EQ(Sign(result), c.expectedSign) << "'" << c.a << "' vs '" << c.b << "' n=" << c.n;
  }
  // Pins the exact value too: the difference of the lowercased characters, here -2.
  EXPECT_EQ(StrCmpNoCase("a", "C"), 'a' - 'c');
  EXPECT_EQ(ToLowerChar('Q'), 'q');
  EXPECT_EQ(ToUpperChar('q'), 'Q');
  EXPECT_EQ(ToUpperChar('7'), '7');
  // Bytes outside ASCII pass through unchanged and come back as negative values, here -55.
  EXPECT_EQ(ToLowerChar(static_cast<char>(0xC9)), static_cast<signed char>(0xC9));
  EXPECT_TRUE(IsSpaceOrTab('\t'));
  EXPECT_FALSE(IsSpaceOrTab('\n'));
  EXPECT_TRUE(ContainsSpaceOrTab("a\tb"));
  EXPECT_FALSE(ContainsSpaceOrTab("a\nb"));
  EXPECT_TRUE(ContainsNoCase("Head Morph", "MORPH"));
  // An empty search text is never found, unlike with strstr.
  EXPECT_FALSE(ContainsNoCase("Head Morph", ""));
}

// The conversion codes of the two strings must agree in number, kind and order, while the words
// around them are ignored. A width makes a code different, so "%5d" does not match "%d". Two
// strings without codes match, but a pair of empty strings is refused.
TEST(StringFunctions, VerifyPrintfString) {
  struct Case {
    const char* text;
    const char* format;
    bool expected;
  } cases[] = {
      {"Open %s now", "%s", true}, {"Open %d", "%s", false},  {"%s and %s", "%s", false},
      {"", "", false},             {"no codes", "none", true}, {"%d of %s", "%d/%s", true},
      {"%5d", "%d", false},        {"%s", "%s and %s", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VerifyPrintfString(c.text, c.format), c.expected) << "'" << c.text << "' against '" << c.format << "'";
}

TEST(StringFunctions, TrimmingAndReplacing) {
  struct Case {
    // The helpers in this table edit their argument in place, so one function pointer type can
    // drive them all.
    void (*apply)(char*);
    const char* input;
    const char* expected;
  } cases[] = {
      {TrimWhitespace, " \t word \n", "word"},
      {TrimWhitespace, "line\r", "line\r"},
      {TrimWhitespace, " \t\n ", ""},
      {RemoveQuotes, "\"quoted name\"", "quoted name"},
      {BracketsToBraces, "[a]\t[b]", "{a} {b}"},
      {DecodePercentEscapes, "My%20Figure", "My Figure"},
      {DecodePercentEscapes, "100%", "100%"},
      {DecodePercentEscapes, "%2", "%2"},
      {DecodePercentEscapes, "%2g%41%4a", "%2gAJ"},
  };
  for (const Case& c : cases) {
    char buffer[1000];
    // The input is a literal and must be copied to writable storage before the helper edits it.
    strcpy(buffer, c.input);
    c.apply(buffer);
    EXPECT_STREQ(buffer, c.expected) << "input '" << c.input << "'";
  }

  char text[1000];
  strcpy(text, "--a-b--");
  // Only the ends are trimmed; the dash between the letters stays. An empty set of characters
  // changes nothing, and a text made up wholly of listed characters ends empty.
  TrimCharacters(text, "-");
  EXPECT_STREQ(text, "a-b");
  TrimCharacters(text, "");
  EXPECT_STREQ(text, "a-b");
  strcpy(text, "xyx");
  TrimCharacters(text, "xy");
  EXPECT_STREQ(text, "");
  strcpy(text, "a,b;c");
  ReplaceCharacters(text, ",;", '_');
  EXPECT_STREQ(text, "a_b_c");
  strcpy(text, "a,b;c");
  RemoveCharacters(text, ",;");
  EXPECT_STREQ(text, "abc");
  RemoveCharacters(text, "");
  EXPECT_STREQ(text, "abc");
}

TEST(StringFunctions, ReplaceAllCascadesAndAlwaysEnds) {
  struct Case {
    // The replacement comes before the search text, both here and in the call.
    std::string text, replacement, search, expected;
    bool replaced;
  } cases[] = {
      {"a.b.c", "/", ".", "a/b/c", true},
      {"aabb", "", "ab", "", true},         // removing "ab" forms a new "ab"
      {"none", "x", "q", "none", false},
      {"abc", "x", "", "abc", false},       // empty search
      {"a.b", "..", ".", "a..b", true},     // replacement holds the search text
      {"xx", "xxx", "x", "xxxxxx", true},
  };
  for (Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(ReplaceAll(text, c.replacement, c.search), c.replaced) << c.text;
    EXPECT_EQ(text, c.expected) << c.text;
  }
  // The replacement does not hold "ab" itself, but its letters form new matches with their
  // neighbours: "aab" becomes "abbaa", then "bbaabaa", which contains "aab" again. Without a limit
  // this would never end, so only the return value and a bound on the size are checked.
  std::string growing = "aab";
  EXPECT_TRUE(ReplaceAll(growing, "bbaa", "ab"));  // cascades that keep growing stop
  EXPECT_LT(growing.size(), 1000000u);
}

// Blanks around the word and at the end of the line are dropped, the newline included, while those
// inside the rest are kept. A blank line yields two empty strings.
TEST(StringFunctions, SplitFirstWord) {
  struct Case {
    const char* line;
    const char* word;
    const char* rest;
  } cases[] = {
      {"  key   some value \n", "key", "some value"},
      {"single", "single", ""},
      {"   ", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    char word[1000], rest[1000];
    SplitFirstWord(c.line, word, rest);
    EXPECT_STREQ(word, c.word) << "'" << c.line << "'";
    EXPECT_STREQ(rest, c.rest) << "'" << c.line << "'";
  }
}

// Commas are skipped and a lone k or M scales the value, so " 1,234.5 k" is 1234.5 times 1000. In
// "12 kg" the k begins a longer word and does not scale. Blank text succeeds with 0, but text that
// starts with no number fails.
TEST(StringFunctions, ParseFloatText) {
  struct Case {
    const char* text;
    bool ok;
    float expected;
  } cases[] = {
      {" 1,234.5 k", true, 1234500.0f}, {"", true, 0.0f},     {"abc", false, -99.0f}, {"2.5M", true, 2500000.0f},
      {"\t-3.25", true, -3.25f},         {"12 kg", true, 12.0f}, {".5", true, 0.5f},     {"1.5 x", true, 1.5f},
      {"   ", true, 0.0f},               {"7K", true, 7000.0f},
  };
  for (const Case& c : cases) {
    // On failure the output must stay as it was, which the "abc" case checks through this starting
    // value.
    float value = -99.0f;
    EXPECT_EQ(ParseFloatText(&value, c.text), c.ok) << "'" << c.text << "'";
    EXPECT_FLOAT_EQ(value, c.expected) << "'" << c.text << "'";
  }
}

// Trailing zeros and a bare point are dropped and thousands are grouped with commas. The decimals
// asked for are an upper limit: 12.345678 with 6 gives 12.3457, yet whole digits are not cut, as
// 1,234,567 shows. A negative count acts as 0.
TEST(StringFunctions, FloatToText) {
  struct Case {
    float value;
    int decimals;
    const char* expected;
  } cases[] = {
      {1234567.0f, 2, "1,234,567"}, {3.5f, 3, "3.5"},      {0.000123f, 8, "0.000123"}, {-1234.5f, 1, "-1,234.5"},
      {0.0f, 3, "0"},               {-123456.0f, 0, "-123,456"}, {999.0f, 2, "999"},    {1000.0f, 0, "1,000"},
      {2.0f, 0, "2"},               {1e-9f, 8, "0"},       {12.345678f, 6, "12.3457"}, {100.25f, -3, "100"},
      // A negative value that rounds to zero keeps its sign: the zeros and the
      // point are dropped from "-0.00", as from any other text.
      {-0.0001f, 2, "-0"},          {0.0001f, 2, "0"},     {-0.004f, 2, "-0"},         {-0.006f, 2, "-0.01"},
      {-0.0f, 2, "-0"},             {-0.4f, 0, "-0"},      {-0.6f, 0, "-1"},           {-1e-9f, 8, "-0"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    FloatToText(buffer, c.value, c.decimals);
    EXPECT_STREQ(buffer, c.expected) << c.value << " with " << c.decimals << " decimals";
  }
  char buffer[64];
  FloatToText(buffer, INFINITY, 2);
  EXPECT_STREQ(buffer, "inf");
}

// Builds a locale with a decimal comma into a private folder (the system
// may have none installed); null when the locale tools are missing.
locale_t MakeDecimalCommaLocale(std::string& folder) {
  // An installed locale is preferred. The folder then stays empty, which tells the caller that
  // there is nothing to delete.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    if (locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))) return l;
  }
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/locale_XXXXXX";
  // mkdtemp writes the unique name over the X characters, so it needs a writable buffer. The
  // folder is reported only once it exists, and before localedef runs, so the caller can remove it
  // even if that step fails.
  if (!mkdtemp(pattern.data())) return static_cast<locale_t>(0);
  folder = pattern;
  const std::string command = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (system(command.c_str()) != 0) return static_cast<locale_t>(0);
  // LOCPATH points newlocale at the private folder. It is needed only for this one lookup and is
  // unset straight after, so that later lookups do not search there.
  setenv("LOCPATH", folder.c_str(), 1);
  locale_t l = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  unsetenv("LOCPATH");
  return l;
}

TEST(StringFunctions, NumbersIgnoreTheProcessLocale) {
  std::string folder;
  const locale_t comma = MakeDecimalCommaLocale(folder);
  if (!comma) {
    // The folder may have been created although no locale came of it, so it is removed before
    // skipping.
    if (!folder.empty()) std::filesystem::remove_all(folder);
    GTEST_SKIP() << "no locale with a decimal comma could be had";
  }
  // uselocale changes the calling thread only. Everything that depends on the comma runs before
  // the old locale is restored, and the results are checked afterwards, so a failed check cannot
  // leave the locale switched.
  const locale_t previous = uselocale(comma);
  char check[16];
  // A control: plain snprintf must show the comma, or the other results would prove nothing.
  snprintf(check, sizeof(check), "%.1f", 1.5);
  char buffer[64];
  FloatToText(buffer, 1234.5f, 2);
  float value = 0;
  const bool parsed = ParseFloatText(&value, "2.25");
  QTV_String formatted;
  formatted.Printf(QTV_String("%.2f|%f|%d"), 1.5, 0.25f, 7);
  // The old locale goes back before freelocale, since a locale still in use must not be freed.
  uselocale(previous);
  freelocale(comma);
  if (!folder.empty()) std::filesystem::remove_all(folder);

  EXPECT_STREQ(check, "1,5") << "the locale should write a decimal comma";
  // The comma here groups thousands; the decimal mark is still a point.
  EXPECT_STREQ(buffer, "1,234.5");
  EXPECT_TRUE(parsed);
  EXPECT_FLOAT_EQ(value, 2.25f);
  EXPECT_STREQ(formatted.GetData(), "1.50|0.250000|7");
}

TEST(StringFunctions, DuplicateAndFree) {
  char* copy = nullptr;
  DuplicateString(&copy, "twin");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "twin");
  QTV_FreeAndNull(&copy);
  EXPECT_EQ(copy, nullptr);
  QTV_FreeAndNull(&copy);  // null stays null
  // A text of 1200 characters is over the helper's limit, so the copy holds the word ERROR in its
  // place. It is still an allocation that the caller has to free.
  DuplicateString(&copy, std::string(1200, 'd').c_str());
  EXPECT_STREQ(copy, "ERROR");
  QTV_FreeAndNull(&copy);
}

TEST(StringFunctions, HSLToRGB) {
  float r, g, b;
  // Hue is in degrees, then comes lightness, then saturation. Half lightness with full saturation
  // gives pure red; with the last two swapped it would be white.
  HSLToRGB(0.0f, 0.5f, 1.0f, &r, &g, &b);
  EXPECT_FLOAT_EQ(r, 1.0f);
  EXPECT_FLOAT_EQ(g, 0.0f);
  EXPECT_FLOAT_EQ(b, 0.0f);
  HSLToRGB(120.0f, 0.5f, 1.0f, &r, &g, &b);
  EXPECT_FLOAT_EQ(r, 0.0f);
  EXPECT_FLOAT_EQ(g, 1.0f);
  EXPECT_FLOAT_EQ(b, 0.0f);
  for (float hue : {0.0f, 77.0f, 300.0f}) {
    // Without saturation the hue has no effect and all three channels equal the lightness exactly.
    HSLToRGB(hue, 0.3f, 0.0f, &r, &g, &b);
    EXPECT_EQ(r, 0.3f);
    EXPECT_EQ(g, 0.3f);
    EXPECT_EQ(b, 0.3f);
  }
}

// Joining turns backslashes into slashes, puts a single slash between the parts and ends with one
// unless noTrailing is set. An empty base gives a relative path instead of one starting at the
// root, and an empty addition leaves the base as it is.
TEST(StringFunctions, PathSeparatorsAndJoining) {
  struct Case {
    const char* path;
    const char* addition;
    bool noTrailing;
    const char* expected;
  } cases[] = {
      {"/data/", "/maps", false, "/data/maps/"},
      {"\\data\\", "maps", true, "/data/maps"},
      {"/data/", "maps/", false, "/data/maps/"},
      {"", "maps", false, "maps/"},
      {"/data/", "", false, "/data/"},
  };
  for (const Case& c : cases) {
    QTV_String path(c.path);
    JoinPaths(path, QTV_String(c.addition), c.noTrailing);
    EXPECT_STREQ(path.GetData(), c.expected) << "'" << c.path << "' + '" << c.addition << "'";
  }
  char folder[1000] = "/home/user";
  // The character added is a forward slash, and only if none is there, so a second call changes
  // nothing. An empty path stays empty, as a slash would turn it into the root.
  AddTrailingBackslash(folder);
  EXPECT_STREQ(folder, "/home/user/");
  AddTrailingBackslash(folder);
  EXPECT_STREQ(folder, "/home/user/");
  char empty[4] = "";
  AddTrailingBackslash(empty);
  EXPECT_STREQ(empty, "");
  std::string s = "a\\b\\c";
  // The conversion runs from backslash to forward slash.
  SlashesToBackslashes(s);
  EXPECT_EQ(s, "a/b/c");
  AddTrailingBackslashStd(s);
  EXPECT_EQ(s, "a/b/c/");
}

TEST(StringFunctions, FileExtensions) {
  struct Case {
    const char* path;
    const char* extension;
    const char* base;
    const char* removed;  // after RemoveFileExtension
    // The length left after the cut, which is also the index of the dot: 10 for "/maps/skin.tga".
    // Zero means nothing was removed, as for ".config", which splits into an empty base and
    // "config" but is kept whole by RemoveFileExtension. A dot in a folder name does not count.
    int removedAt;
  } cases[] = {
      {"/maps/skin.tga", "tga", "/maps/skin", "/maps/skin", 10},
      {"dir.old/file", "", "dir.old/file", "dir.old/file", 0},
      {"archive.tar.gz", "gz", "archive.tar", "archive.tar", 11},
      {"file.", "", "file", "file", 4},
      {".config", "config", "", ".config", 0},
      {"plain", "", "plain", "plain", 0},
  };
  for (const Case& c : cases) {
    char buffer[1000];
    strcpy(buffer, c.path);
    EXPECT_STREQ(FindFileExtension(buffer), c.extension) << c.path;
    char extension[1000], base[1000];
    GetFileExtension(extension, c.path);
    EXPECT_STREQ(extension, c.extension) << c.path;
    SplitFileExtension(c.path, base, extension);
    EXPECT_STREQ(base, c.base) << c.path;
    EXPECT_STREQ(extension, c.extension) << c.path;
    // Shortens the buffer in place, so it has to come after the lookup that needs the full path.
    EXPECT_EQ(RemoveFileExtension(buffer), c.removedAt) << c.path;
    EXPECT_STREQ(buffer, c.removed) << c.path;
  }
  char extension[16];
  // The base output may be null when only the extension is wanted.
  SplitFileExtension("a.b", nullptr, extension);
  EXPECT_STREQ(extension, "b");
}

// The separator stays with the head, so head and tail joined give the path again. Without a
// separator the head is empty and the whole text is the tail.
TEST(StringFunctions, SplittingPaths) {
  struct Case {
    const char* path;
    char separator;
    const char* head;
    const char* tail;
  } cases[] = {
      {"/a/b/c.obj", '/', "/a/b/", "c.obj"},
      {"c.obj", '/', "", "c.obj"},
      {"", '/', "", ""},
      {"C:\\x\\y", '\\', "C:\\x\\", "y"},
      {"folder/", '/', "folder/", ""},
  };
  for (const Case& c : cases) {
    char head[1000], tail[1000];
    SplitPathAtLastChar(c.path, head, tail, c.separator);
    EXPECT_STREQ(head, c.head) << c.path;
    EXPECT_STREQ(tail, c.tail) << c.path;
  }
  char out[1000];
  GetFolderFromPath(out, "/a/b/c.obj");
  EXPECT_STREQ(out, "/a/b/");
  GetFileNameFromPath(out, "/a/b/c.obj", false);
  EXPECT_STREQ(out, "c.obj");
  GetFileNameFromPath(out, "/a/b/c.obj", true);
  EXPECT_STREQ(out, "c");
  char inPlace[1000] = "/x/y/z.png";
  // Source and destination may be the same buffer.
  GetFolderFromPath(inPlace, inPlace);
  EXPECT_STREQ(inPlace, "/x/y/");
}

// The split is made at the last mark, so "a_b_3" gives "a_b" and "3". With numbersOnly the suffix
// must be a number other than zero: "Morph_0" and "Morph_x" stay whole.
TEST(StringFunctions, SplitOffSuffix) {
  struct Case {
    const char* text;
    char mark;
    bool numbersOnly;
    const char* rest;
    const char* suffix;
  } cases[] = {
      {"Morph_2", '_', true, "Morph", "2"},   {"Morph_x", '_', true, "Morph_x", ""},
      {"Morph_x", '_', false, "Morph", "x"},  {"a_b_3", '_', true, "a_b", "3"},
      {"NoMark", '_', false, "NoMark", ""},   {"Morph_0", '_', true, "Morph_0", ""},
  };
  for (const Case& c : cases) {
    // The old content must be replaced by an empty string when no split happens.
    char text[1000], suffix[1000] = "stale";
    strcpy(text, c.text);
    SplitOffSuffix(text, suffix, c.mark, c.numbersOnly);
    EXPECT_STREQ(text, c.rest) << c.text;
    EXPECT_STREQ(suffix, c.suffix) << c.text;
  }
  char text[16] = "Name_5";
  // A null suffix is accepted; the text is still cut.
  SplitOffSuffix(text, nullptr, '_', true);
  EXPECT_STREQ(text, "Name");
}
