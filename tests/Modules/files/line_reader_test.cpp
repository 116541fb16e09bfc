/*
 * Writes each text to a temporary file, reads it back through QTV_ReadLine and compares the pieces
 * with the expected list, for mixed line ends, short buffers and bad arguments.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/QTV_LineReader.h"

namespace {

// Every line QTV_ReadLine gives for `text` with a buffer of `size`, until end of file.
std::vector<std::string> Lines(const std::string& text, int size = 100) {
  FILE* f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  rewind(f);
  std::vector<std::string> lines;
  // Filled with 'x' rather than zeros, so a zero that ends the text was put there by the reader.
  std::vector<char> buffer(static_cast<size_t>(size) + 1, 'x');
  while (!feof(f)) {
    char* line = QTV_ReadLine(buffer.data(), size, f);
    EXPECT_EQ(line, buffer.data());
    // An empty text at end of file means no line was left, while an empty one before it is a real
    // blank line, as in "a\n\nb".
    if (feof(f) && !*line) break;
    lines.push_back(line);
    EXPECT_LE(lines.back().size(), static_cast<size_t>(size - 1));
  }
  fclose(f);
  return lines;
}

using Case = std::pair<std::string, std::vector<std::string>>;

TEST(ReadLine, AcceptsEveryLineEnd) {
  const std::vector<Case> cases = {
      {"a\nb\nc", {"a", "b", "c"}},
      {"a\r\nb\r\nc\r\n", {"a", "b", "c"}},
      {"a\rb\rc\r", {"a", "b", "c"}},
      {"a\n\rb\n\rc", {"a", "b", "c"}},
      {"a\r\nb\n\rc", {"a", "b", "c"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\nx", {"", "x"}},
      {"", {}},
      {"tab\there  ", {"tab\there  "}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(Lines(text), expected);
  }
}

TEST(ReadLine, LongLinesComeInPieces) {
  EXPECT_EQ(Lines("abcdef", 4), (std::vector<std::string>{"abc", "def"}));
  // Size 4 holds three characters and the zero, so seven letters come as 3 + 3 + 1 and the line
  // end closes "g".
  EXPECT_EQ(Lines("abcdefg\nh", 4), (std::vector<std::string>{"abc", "def", "g", "h"}));
  // Room for the zero only: nothing is read, nothing consumed.
  FILE* f = tmpfile();
  fputs("ab", f);
  rewind(f);
  char one[1] = {'x'};
  EXPECT_STREQ(QTV_ReadLine(one, 1, f), "");
  EXPECT_EQ(fgetc(f), 'a');
  fclose(f);
}

TEST(ReadLine, BadArgumentsLeaveAnEmptyText) {
  char buffer[8] = "junk";
  EXPECT_STREQ(QTV_ReadLine(buffer, 8, nullptr), "");
  EXPECT_EQ(QTV_ReadLine(nullptr, 8, nullptr), nullptr);
  char untouched[2] = "z";
  // With size 0 there is no room even for the zero, so the buffer must keep its "z".
  EXPECT_STREQ(QTV_ReadLine(untouched, 0, nullptr), "z");
}

}  // namespace
