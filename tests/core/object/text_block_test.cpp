/*
 * Writes and reads indented key/value blocks and Base64 data blocks through temporary files and
 * compares the results byte for byte. Write tests look at the whole content of the file; read
 * tests start from hand-made texts and get a raised error back as its message. The nesting depth
 * is one global counter, so the fixture sets it to zero before a test and expects zero after it.
 * The bulk reader of encoded blocks is also held against a plain line-by-line model: both read the
 * same texts, and data, error and the following lines must agree. The locale test stands outside
 * the fixture and has to put the process locale back itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/QTV_Memory.h"
#include "base/QTV_Utilities.h"
#include "object/QTV_TextBlock.h"
#include "core/object/text_file_test_support.h"

namespace {

// The same count and seed give the same bytes on every run. With seed 1, byte 0 is 17, byte 1 is
// 148 and byte 8 is (1048 + 17 + 1) & 0xFF = 42. The i >> 3 term keeps the pattern from repeating
// after 256 bytes. Zero bytes and bytes above 127 occur, so results must be compared by length and
// not as C strings.
std::string Bytes(int count, int seed) {
  std::string data;
  for (int i = 0; i < count; ++i) data += static_cast<char>((i * 131 + seed * 17 + (i >> 3)) & 0xFF);
  return data;
}

// The lines of a text (split at '\n', the last empty piece dropped).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without '\n' runs to the end of the text; start then becomes size + 1 and ends
    // the loop. Empty lines in the middle are kept: "a\n\nb" gives three entries.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The block is written at the current QTV_TextBlockDepth, so the text is free of outer tabs only
// while the depth is 0.
std::string EncodedBlockText(const std::string& data, const char* name = "vertices") {
  TempFile file;
  QTV_WriteBinaryTextBlock(file.get(), data.data(), static_cast<int32_t>(data.size()), name);
  return file.Content();
}

// Reads the first encoded block of `text`; `error` gets the raised message.
std::string ReadEncoded(const std::string& text, bool* gotBuffer = nullptr, std::string* error = nullptr) {
  TempFile file(text);
  std::string result;
  bool got = false;
  // If the read raises, the lambda is left before got and result are set, so they stay false and
  // empty. A buffer of length 0 still counts as got, which tells an empty block from no block. The
  // caller owns the buffer and frees it with QTV_Free.
  const std::string raised = RaisedError([&] {
    int32_t length = -1;
    char* buffer = QTV_ReadBinaryTextBlock(file.get(), &length);
    got = buffer != nullptr;
    if (buffer) result.assign(buffer, static_cast<size_t>(length));
    QTV_Free(buffer);
  });
  if (gotBuffer) *gotBuffer = got;
  if (error) *error = raised;
  return result;
}

class TextBlockTest : public testing::Test {
 protected:
  // The depth outlives a test, so one left over would indent every line of the next.
  void SetUp() override { QTV_TextBlockDepth = 0; }
  // Catches a block that was opened and not closed. A test that sets the depth by hand has to put
  // it back before it ends.
  void TearDown() override { EXPECT_EQ(QTV_TextBlockDepth, 0); }
};

// ---------------------------------------------------------------------------
// Writing

TEST_F(TextBlockTest, TopLevelBlockHasNoIndentation) {
  TempFile file;
  {
    // The closing brace is written when the block object goes out of scope, so the inner braces
    // must end before Content() is read.
    TStartTextFileBlock block("property", "Sphere", file.get(), true);
    QTV_WriteKeyInt(file.get(), "ReadOnly", 1);
  }
  EXPECT_EQ(file.Content(), "property\tSphere\n{\n\tReadOnly\t1\n}\n");
}

TEST_F(TextBlockTest, NestedBlockIsIndentedOneLevel) {
  TempFile file;
  {
    TStartTextFileBlock outer("outer", "", file.get(), true);
    // Locals are destroyed in reverse order, so inner closes before outer and the braces nest. The
    // empty name of outer still leaves the tab after its key.
    TStartTextFileBlock inner("inner", "B", file.get(), true);
    QTV_WriteKeyText(file.get(), "k", "v");
  }
  EXPECT_EQ(file.Content(), "outer\t\n{\n\tinner\tB\n\t{\n\t\tk\tv\n\t}\n}\n");
}

// TearDown adds a second check here: an inactive block must leave the depth as it was, at its end
// as well as at its start.
TEST_F(TextBlockTest, InactiveBlockWritesNothing) {
  TempFile file;
  { TStartTextFileBlock block("property", "x", file.get(), false); }
  EXPECT_EQ(file.Content(), "");
}

TEST_F(TextBlockTest, ClosingBelowZeroIndentsNothing) {
  TempFile file;
  {
    TStartTextFileBlock block("a", "b", file.get(), true);
    QTV_TextBlockDepth = 0;  // a writer that reset the depth inside the block
  }
  EXPECT_EQ(file.Content(), "a\tb\n{\n}\n");
  // The block's end may have moved the depth away from zero again; it is put back for TearDown's
  // check.
  QTV_TextBlockDepth = 0;
}

TEST_F(TextBlockTest, KeyLineFormats) {
  TempFile file;
  // These values are exact in binary, so their eight decimals are exact too; 0.1 below is not, and
  // is rounded to six.
  const float v[3] = {1.0f, -0.25f, 3.5f};
  // At depth 1 each of the five writers must put one tab in front of its line.
  QTV_TextBlockDepth = 1;
  QTV_WriteKeyText(file.get(), "Name", "Left Arm");
  QTV_WriteKeyInt(file.get(), "Count", -12);
  QTV_WriteKeyFloat6(file.get(), "Six", 0.1);
  QTV_WriteKeyFloat8(file.get(), "Eight", 0.5f);
  QTV_WriteKeyVector3(file.get(), "Position", v);
  QTV_TextBlockDepth = 0;
  EXPECT_EQ(file.Content(),
            "\tName\tLeft Arm\n\tCount\t-12\n\tSix\t0.100000\n\tEight\t0.50000000\n"
            "\tPosition\t1.00000000 -0.25000000 3.50000000\n");
}

// A line break, a tab or another control character in a text becomes a blank.
TEST_F(TextBlockTest, ControlCharactersInTextsDoNotSplitTheLine) {
  TempFile file;
  // Unreplaced, the line break would make "ReadOnly 1" a line of its own that reads back as a
  // property. The literal is split after \x01 because a hex escape takes all hex digits that
  // follow, and 'c' is one. The blank at the end of the expected text comes from \x7f.
  QTV_WriteKeyText(file.get(), "Name", "a\nReadOnly\t1\rb\x01" "c\x7f");
  { TStartTextFileBlock block("object", "x\ny\tz", file.get(), true); }
  EXPECT_EQ(file.Content(), "Name\ta ReadOnly 1 b c \nobject\tx y z\n{\n}\n");
}

TEST_F(TextBlockTest, MemberNameFromExpression) {
  // What follows the last "->" is the name; a text without an arrow comes back whole.
  EXPECT_STREQ(QTV_MemberNameFromExpression("app()->showHoverHints"), "showHoverHints");
  EXPECT_STREQ(QTV_MemberNameFromExpression("Name"), "Name");
  EXPECT_STREQ(QTV_MemberNameFromExpression("a->b->c"), "c");
  EXPECT_STREQ(QTV_MemberNameFromExpression(""), "");
}

// ---------------------------------------------------------------------------
// Reading lines and key lines

TEST_F(TextBlockTest, LinesAreTrimmedAndSplit) {
  TempFile file("  readonly   1 \n");
  char line[1000], key[1000], value[1000];
  ASSERT_TRUE(QTV_ReadTextBlockLine(file.get(), line));
  QTV_SplitTextBlockLine(line, key, value);
  EXPECT_STREQ(key, "readonly");
  EXPECT_STREQ(value, "1");
  QTV_TextBlockLine keyLine(key, value);
  EXPECT_FALSE(keyLine.IsKey("Current"));
  // The key in the file is "readonly", so the comparison ignores case. The failed match before it
  // left the line unhandled, which lets a chain of IsKey calls try one name after the other.
  EXPECT_TRUE(keyLine.IsKey("ReadOnly"));
  EXPECT_TRUE(keyLine.WasHandled());
  EXPECT_FALSE(keyLine.IsKey("ReadOnly"));  // consumed by the first match
}

TEST_F(TextBlockTest, LongLineIsReadAsTwo) {
  TempFile file(std::string(1500, 'x') + "\n");
  char line[1000];
  ASSERT_TRUE(QTV_ReadTextBlockLine(file.get(), line));
  // One read gives at most 998 characters of a line into a buffer of 1000, and the rest comes back
  // as the next line: 998 + 502 = 1500.
  EXPECT_EQ(strlen(line), 998u);
  ASSERT_TRUE(QTV_ReadTextBlockLine(file.get(), line));
  EXPECT_EQ(strlen(line), 502u);
}

TEST_F(TextBlockTest, SetHandled) {
  QTV_TextBlockLine line("a", "b");
  // SetHandled(false) changes nothing. SetHandled(true) reports true just the first time, and from
  // then on IsKey refuses even the line's own key.
  EXPECT_FALSE(line.SetHandled(false));
  EXPECT_FALSE(line.WasHandled());
  EXPECT_TRUE(line.SetHandled(true));
  EXPECT_FALSE(line.SetHandled(true));
  EXPECT_FALSE(line.IsKey("a"));
}

TEST_F(TextBlockTest, ValueConversions) {
  struct Case {
    const char* value;
    int32_t asInt;
    int32_t asNonNegative;
    float asFloat;
    bool asBool;
  };
  // A number is read from the front of the value as far as it goes: "12abc" gives 12, and "2.75"
  // as an integer gives 2. A value with no number in front gives 0, and the non-negative getter
  // raises -5 to 0.
  const Case cases[] = {
      {"-5", -5, 0, -5.0f, true},     {"0", 0, 0, 0.0f, false},       {"12abc", 12, 12, 12.0f, true},
      {"abc", 0, 0, 0.0f, false},     {"2.75", 2, 2, 2.75f, true},    {"", 0, 0, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    QTV_TextBlockLine line("k", c.value);
    // The starting values differ from every expected result, so a getter that leaves its argument
    // alone fails the comparison.
    int32_t i = 99, n = 99;
    float f = 99.0f;
    bool b = !c.asBool;
    line.GetInt(i);
    line.GetNonNegativeInt(n);
    line.GetFloat(f);
    line.GetBool(b);
    EXPECT_EQ(i, c.asInt);
    EXPECT_EQ(n, c.asNonNegative);
    EXPECT_EQ(f, c.asFloat);
    EXPECT_EQ(b, c.asBool);
  }
  QTV_TextBlockLine text("k", "Left Arm");
  std::string s;
  QTV_String q;
  text.GetString(s);
  text.GetText(q);
  EXPECT_EQ(s, "Left Arm");
  EXPECT_STREQ(q.c_str(), "Left Arm");
}

TEST_F(TextBlockTest, VectorsAndMatrices) {
  QTV_TextBlockLine two("k", "1.5 2.5");
  float vector[3] = {7, 8, 9};
  float floats[3] = {7, 8, 9};
  // With too few numbers the two getters differ: GetVector3 returns 2 and leaves the vector at 7
  // 8, while GetFloat3 also returns 2 but stores what it found and keeps just the third value, 9.
  EXPECT_EQ(two.GetVector3(vector), 2);
  EXPECT_EQ(vector[0], 7.0f);
  EXPECT_EQ(vector[1], 8.0f);
  EXPECT_EQ(two.GetFloat3(floats), 2);
  EXPECT_EQ(floats[0], 1.5f);
  EXPECT_EQ(floats[1], 2.5f);
  EXPECT_EQ(floats[2], 9.0f);

  QTV_TextBlockLine three("k", "1 -2 3.25");
  EXPECT_EQ(three.GetVector3(vector), 3);
  EXPECT_EQ(vector[1], -2.0f);
  EXPECT_EQ(vector[2], 3.25f);

  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += std::to_string(i) + " ";
  float matrix[16] = {};
  EXPECT_EQ(QTV_TextBlockLine("m", sixteen.c_str()).GetMatrix4x4(matrix), 16);
  EXPECT_EQ(matrix[15], 15.0f);
  float untouched[16] = {};
  untouched[0] = 42.0f;
  // Like GetVector3, a matrix with too few numbers reports the count and leaves the target
  // untouched, so callers have to compare the result with 16.
  EXPECT_EQ(QTV_TextBlockLine("m", "1 2 3").GetMatrix4x4(untouched), 3);
  EXPECT_EQ(untouched[0], 42.0f);
}

TEST_F(TextBlockTest, FilePositionRestores) {
  TempFile file("first\nsecond\n");
  char line[1000];
  // With true the object remembers the place in the file, and Restore goes back there, so "first"
  // is read twice. With false, as below, Restore does nothing and reading goes on at "second".
  QTV_FilePosition position(file.get(), true);
  QTV_ReadTextBlockLine(file.get(), line);
  position.Restore();
  QTV_ReadTextBlockLine(file.get(), line);
  EXPECT_STREQ(line, "first");
  QTV_FilePosition nothing(file.get(), false);
  nothing.Restore();
  QTV_ReadTextBlockLine(file.get(), line);
  EXPECT_STREQ(line, "second");
}

TEST_F(TextBlockTest, SkipTextBlockStopsAtTheMatchingEnd) {
  TempFile file("a 1\n{\nb 2\n}\n}\nafter\n");
  char line[1000];
  // Skipping starts inside a block whose "{" was already read. The "{" in the text opens a second
  // level, the first "}" closes that one, and the second "}" ends the skipped block.
  QTV_SkipTextBlock(file.get());
  QTV_ReadTextBlockLine(file.get(), line);
  EXPECT_STREQ(line, "after");
}

// ---------------------------------------------------------------------------
// Encoded data blocks

TEST_F(TextBlockTest, FourBytesGiveEightCharacters) {
  // Size counts the Base64 characters and not the bytes: four bytes fill two groups of three, with
  // padding, and so give 8 characters.
  EXPECT_EQ(EncodedBlockText("abcd", "data"), "data\t\n{\n\tSize\t8\nYWJjZA==\n}\n");
}

// 200 bytes make 67 groups of three, the last one padded, so 67 x 4 = 268 characters: three lines
// of 80 and one of 28. With three lines before the data and the closing brace after it that is
// eight lines.
TEST_F(TextBlockTest, TwoHundredBytesGiveLinesOf80And28) {
  const std::string data = Bytes(200, 1);
  const std::string text = EncodedBlockText(data);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "vertices\t");
  EXPECT_EQ(lines[1], "{");
  EXPECT_EQ(lines[2], "\tSize\t268");
  EXPECT_EQ(lines[3].size(), 80u);
  EXPECT_EQ(lines[4].size(), 80u);
  EXPECT_EQ(lines[5].size(), 80u);
  EXPECT_EQ(lines[6].size(), 28u);
  EXPECT_EQ(lines[7], "}");
  EXPECT_EQ(ReadEncoded(text), data);
}

TEST_F(TextBlockTest, EncodedBlocksRoundTrip) {
  // 0 to 3 go through the padding cases. 60 bytes fill exactly one line of 80 characters, so 59,
  // 60 and 61 lie around the line break, and 240 bytes fill four lines. Size 0 must still give a
  // buffer.
  for (int size : {0, 1, 2, 3, 59, 60, 61, 240, 1000, 100000}) {
    SCOPED_TRACE(size);
    const std::string data = Bytes(size, size);
    bool got = false;
    std::string error;
    EXPECT_EQ(ReadEncoded(EncodedBlockText(data), &got, &error), data);
    EXPECT_TRUE(got);
    EXPECT_EQ(error, "");
  }
}

TEST_F(TextBlockTest, EncodedBlockAtDepthIsIndented) {
  TempFile file;
  QTV_TextBlockDepth = 2;
  QTV_WriteBinaryTextBlock(file.get(), "abc", 3, "mask");
  QTV_TextBlockDepth = 0;
  // Header, braces and Size follow the depth, but the data line starts at column 0 at any depth.
  EXPECT_EQ(file.Content(), "\t\tmask\t\n\t\t{\n\t\t\tSize\t4\nYWJj\n\t\t}\n");
}

TEST_F(TextBlockTest, CrLfAndCrFilesReadLikeLfFiles) {
  const std::string data = Bytes(500, 3);
  const std::string text = EncodedBlockText(data);
  std::string crOnly = text;
  for (char& c : crOnly)
    if (c == '\n') c = '\r';
  EXPECT_EQ(ReadEncoded(ToCrLf(text)), data);
  EXPECT_EQ(ReadEncoded(crOnly), data);
}

TEST_F(TextBlockTest, DamagedEncodedBlocksAreInvalidData) {
  const std::string good = EncodedBlockText(Bytes(200, 4));
  // The place after the line break that ends the Size line, which is the first data character.
  const size_t firstData = good.find("\n", good.find("Size")) + 1;
  struct Case {
    const char* what;
    std::string text;
  };
  std::string blankInside = good;
  // Overwriting keeps the line at 80 characters. A blank in the middle is not removed by trimming,
  // so it has to be refused as a character.
  blankInside[firstData + 10] = ' ';
  std::string surplus = good;
  // The four added characters are valid Base64, so the count alone gives the damage away: 272
  // against a Size of 268.
  surplus.insert(firstData, "AAAA\n");
  // Each text breaks one rule and keeps the others where it can. 2000000000 is a multiple of 4 and
  // fits 32 bits, so it is wrong only for this file. In "block ends before Size" a good block
  // follows, and the reader must not run past the "}" and return that one.
  const std::vector<Case> cases = {
      {"blank inside a data line", blankInside},
      {"more characters than Size", surplus},
      {"fewer characters than Size", "d\t\n{\n\tSize\t12\nYWJj\n}\n"},
      {"negative Size", "d\t\n{\n\tSize\t-8\nYWJjZA==\n}\n"},
      {"Size not a multiple of 4", "d\t\n{\n\tSize\t6\nYWJjZA\n}\n"},
      {"Size beyond the file", "d\t\n{\n\tSize\t2000000000\nYWJj\n}\n"},
      {"Size that is no number", "d\t\n{\n\tSize\tlots\nYWJj\n}\n"},
      {"block ends before Size", "d\t\n{\n}\nother\t\n{\n\tSize\t4\nYWJj\n}\n"},
      {"padding inside the text", "d\t\n{\n\tSize\t8\nYW==YWJj\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    bool got = true;
    ReadEncoded(c.text, &got, &error);
    EXPECT_EQ(error, "Invalid data in file");
    EXPECT_FALSE(got);
  }
}

TEST_F(TextBlockTest, MissingBlockReadsNothing) {
  bool got = true;
  // A text without a block is no error: the read gives no buffer and raises nothing. The "x" shows
  // that error is really overwritten.
  std::string error = "x";
  EXPECT_EQ(ReadEncoded("no block here\n", &got, &error), "");
  EXPECT_FALSE(got);
  EXPECT_EQ(error, "");
}

// Every prefix of a valid file either gives the complete data (only the closing
// lines were missing), nothing, or the error; never other data, never a crash.
TEST_F(TextBlockTest, TruncationSweep) {
  const std::string data = Bytes(300, 5);
  // The data block lies inside an object, so cuts also fall before it. 300 bytes make 400
  // characters. A cut in the Size line can leave "Size 40", a valid number by itself, which must
  // not pass as a shorter block.
  const std::string text = "object\tA\n{\n\tName\tA\n" + EncodedBlockText(data) + "}\n";
  for (size_t n = 0; n < text.size(); ++n) {
    SCOPED_TRACE(n);
    bool got = false;
    std::string error;
    const std::string read = ReadEncoded(text.substr(0, n), &got, &error);
    if (got) {
      EXPECT_EQ(read, data);
    } else {
      EXPECT_TRUE(error.empty() || error == "Invalid data in file") << error;
    }
  }
}

// A "Size" whose decoded size overflows 32-bit arithmetic (3 x 1431655768
// wraps to 8) in a file whose length the reader cannot see: the missing
// characters are reported, and memory is only taken as characters come.
std::atomic<size_t> g_largestAllocation{0};
void* RecordingAllocator(size_t size) {
  size_t seen = g_largestAllocation.load();
  // A failed exchange loads the current maximum into seen, so the loop ends when this size is
  // stored or a larger one already is.
  while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
  }
  // Requests above 64 MiB are refused, so a reader that trusts Size fails here without taking the
  // memory.
  return size > (size_t(64) << 20) ? nullptr : malloc(size);
}

TEST_F(TextBlockTest, HugeSizeFailsWithoutAHugeAllocation) {
  const std::string text = "d\t\n{\n\tSize\t1431655768\n" + Repeat(std::string(80, 'A') + "\n", 20) + "}\nafter\n";
  // The previous setting is kept and put back at the end, so later tests run with it.
  const double retry = QTV_SetMemoryRetrySeconds(0);
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "memory stream" : "stream without positions");
    FILE* memory = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    StreamFile stream(text);
    FILE* file = kind == 0 ? memory : stream.get();
    g_largestAllocation = 0;
    // RaisedError returns even when the read raises, so the previous allocator is always put back
    // below, before the results are checked.
    QTV_RawAllocator previous = QTV_SetRawAllocator(RecordingAllocator);
    bool got = false;
    const std::string error = RaisedError([&] {
      int32_t length = -1;
      char* buffer = QTV_ReadBinaryTextBlock(file, &length);
      got = buffer != nullptr;
      QTV_Free(buffer);
    });
    QTV_SetRawAllocator(previous);
    fclose(memory);
    EXPECT_EQ(error, "Invalid data in file");
    EXPECT_FALSE(got);
    // Decoded, the declared size would be 1431655768 / 4 x 3 = 1073741826 bytes, about 1 GiB. The
    // 20 lines present hold 1600 characters, so staying within 4 MiB shows that memory follows the
    // characters read.
    EXPECT_LE(g_largestAllocation.load(), size_t(4) << 20);
  }
  QTV_SetMemoryRetrySeconds(retry);
}

// The plain reading of an encoded block, line by line in the format's own
// terms: trimmed lines, each all Base64 characters, up to a line "}", the
// whole decoded at the end. The reader decodes in bulk and must agree with it
// on every text: the data, the error, and where reading goes on.
std::string ReadLineByLine(FILE* file, bool* got) {
  *got = false;
  char line[1000], key[1000], value[1000];
  if (!QTV_SkipToBlockStart(file, line)) return "";
  long long size = -1;
  while (size < 0 && QTV_ReadTextBlockLine(file, line)) {
    // A block that closes before its Size is damaged. A file that merely ends before it gives
    // nothing and no error, through the size < 0 return below.
    if (strcmp(line, "}") == 0) QTV_ThrowError("Invalid data in file");
    QTV_SplitTextBlockLine(line, key, value);
    if (strcmp(key, "Size") == 0) {
      char* end = nullptr;
      size = strtoll(value, &end, 10);
      // strtoll stops at the first character that is no digit, so "8abc" counts as 8, and end ==
      // value means there was no number. Reading into a long long lets values above INT_MAX be
      // seen before they are narrowed.
      if (end == value || size < 0 || size > INT_MAX || size % 4 != 0) QTV_ThrowError("Invalid data in file");
    }
  }
  if (size < 0) return "";
  std::string text;
  // The end of the file ends the loop just as "}" does, so a block whose closing line is missing
  // is accepted if all its characters are there.
  while (QTV_ReadTextBlockLine(file, line)) {
    if (strcmp(line, "}") == 0) break;
    const int n = static_cast<int>(strlen(line));
    // The sum is checked before the append, so text never grows beyond Size.
    if (!IsBase64Text(line, n) || static_cast<long long>(text.size()) + n > size)
      QTV_ThrowError("Invalid data in file");
    text.append(line, static_cast<size_t>(n));
  }
  if (static_cast<long long>(text.size()) != size) QTV_ThrowError("Invalid data in file");
  const size_t pad = text.find('=');
  // '=' may fill only the last one or two places. In "YW==YWJj" the first one is at index 2, 6
  // characters from the end, so the block is refused although its count of 8 is right.
  if (pad != std::string::npos && (text.size() - pad > 2 || text.find_first_not_of('=', pad) != std::string::npos))
    QTV_ThrowError("Invalid data in file");
  int decoded = 0;
  char* bytes = Base64Decode(text.data(), static_cast<int>(text.size()), &decoded);
  std::string out(bytes, static_cast<size_t>(decoded));
  QTV_Free(bytes);
  *got = true;
  return out;
}

struct Outcome {
  bool got = false;
  std::string data;
  std::string error;
  std::string next;  // the next two lines and whether each was read
  // Since next is compared too, two readers that return the same data but stop at different places
  // in the file do not count as equal.
  bool operator==(const Outcome& o) const {
    return got == o.got && data == o.data && error == o.error && next == o.next;
  }
};

// Used by the test framework to print a failed comparison. The data is given as a byte count, as
// it is binary and can be long.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "got " << o.got << ", " << o.data.size() << " bytes, error '" << o.error << "', next '" << o.next
             << "'";
}

// Runs one reader and then reads two more lines to record where it stopped; a block followed by
// "after" and "more" gives "+after|+more|". After an error next stays empty, so the place where a
// failed read stopped is not compared.
template <class Read>
Outcome ReadWith(FILE* file, Read read) {
  Outcome o;
  o.error = RaisedError([&] { o.data = read(file, &o.got); });
  if (o.error.empty()) {
    char line[1000];
    for (int i = 0; i < 2; ++i) {
      const bool more = QTV_ReadTextBlockLine(file, line);
      o.next += std::string(more ? "+" : "-") + line + "|";
    }
  }
  return o;
}

// Gives the reader under test the same signature as the model, so ReadWith can run either.
std::string ReadInBulk(FILE* file, bool* got) {
  int32_t length = -1;
  char* buffer = QTV_ReadBinaryTextBlock(file, &length);
  *got = buffer != nullptr;
  std::string out = buffer ? std::string(buffer, static_cast<size_t>(length)) : std::string();
  QTV_Free(buffer);
  return out;
}

// Each reader gets its own copy of the text, since reading moves the position. The bulk reader
// runs twice, on a file and on a stream without positions, and both runs must match the model.
void ExpectReadersAgree(const std::string& text) {
  TempFile model(text), file(text);
  StreamFile stream(text);
  const Outcome expected = ReadWith(model.get(), ReadLineByLine);
  EXPECT_EQ(ReadWith(file.get(), ReadInBulk), expected);
  EXPECT_EQ(ReadWith(stream.get(), ReadInBulk), expected);
}

// An encoded block from its data lines, each followed by `end`.
std::string BlockOf(const std::vector<std::string>& lines, const std::string& end = "\n",
                    const std::string& close = "}", long long size = -1) {
  // Without a given size, the declared one is the sum of the lines as passed, with any blanks and
  // stray bytes in them. A case that needs another count passes it.
  if (size < 0) {
    size = 0;
    for (const std::string& line : lines) size += static_cast<long long>(line.size());
  }
  std::string text = "vertices\t" + end + "{" + end + "\tSize\t" + std::to_string(size) + end;
  for (const std::string& line : lines) text += line + end;
  return text + close + end;
}

// The last piece holds the remainder: 936 characters at width 80 give eleven full lines and one of
// 56.
std::vector<std::string> Split(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < text.size(); i += width) lines.push_back(text.substr(i, width));
  return lines;
}

std::string Encoded(const std::string& data) {
  int length = 0;
  char* text = Base64Encode(data.data(), static_cast<int>(data.size()), &length);
  std::string out(text, static_cast<size_t>(length));
  QTV_Free(text);
  return out;
}

TEST_F(TextBlockTest, BulkReadingAgreesWithLineByLineReading) {
  const std::string chars = Encoded(Bytes(700, 9));  // 936 characters ending in "=="
  const std::vector<std::string> lines = Split(chars, 80);
  const std::string after = "after\nmore\n";
  struct Case {
    std::string what;
    std::string text;
  };
  std::vector<Case> cases;
  for (const char* end : {"\n", "\r\n", "\r", "\n\r"}) {
    cases.push_back({std::string("line ends ") + (end[0] == '\n' ? "LF" : "CR") + (end[1] ? "+" : ""),
                     BlockOf(lines, end) + after});
    // BlockOf adds end after the closing as well, so "}\r" with "\n" forms one CR LF pair, while
    // "}\n" with "\n" leaves an empty line. Each of the 24 pairs checks where reading goes on.
    for (const char* close : {"}\r", "}\n", "}\r\n", "}\n\r", "}\r\r", "}\n\n"})
      cases.push_back({std::string("closing ") + close, BlockOf(lines, end, close) + after});
  }
  // Passes each line with its index through edit and returns the changed copies; lines itself
  // stays as it is for the other cases.
  auto edited = [&](const std::function<std::string(const std::string&, size_t)>& edit) {
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size(); ++i) out.push_back(edit(lines[i], i));
    return out;
  };
  cases.push_back({"indented lines", BlockOf(edited([](const std::string& l, size_t) { return "\t\t" + l + " \t"; }))});
  cases.push_back({"blank lines between",
                   BlockOf(edited([](const std::string& l, size_t i) { return i % 2 ? l + "\n\n \t" : l; }))});
  cases.push_back({"one line", BlockOf({chars}) + after});
  // 77 is no multiple of 4, so groups of four characters are split across line ends.
  cases.push_back({"lines of 77", BlockOf(Split(chars, 77)) + after});
  // 936 % 5 is 1, so the width is 2 and every group of four is spread over two lines.
  cases.push_back({"lines of 1 to 5", BlockOf(Split(chars, 1 + chars.size() % 5)) + after});
  // The line reader returns these 2000 characters in pieces of 998, 998 and 4.
  const std::string wide = Encoded(Bytes(1500, 2));  // 2000 characters
  cases.push_back({"line longer than the line reader's", BlockOf({wide}) + after});
  // The first piece covers indexes 0 to 997. A blank at 997 ends it and one at 998 starts the
  // next, where trimming drops it; at 500, 996 or 999 it stays inside a piece. Size is passed as
  // 2000 because the blank is no data.
  for (size_t at : {size_t(500), size_t(996), size_t(997), size_t(998), size_t(999)})
    cases.push_back({"long line with a blank at " + std::to_string(at),
                     BlockOf({wide.substr(0, at) + " " + wide.substr(at)}, "\n", "}", 2000) + after});
  cases.push_back({"line of exactly 998", BlockOf({wide.substr(0, 996), wide.substr(996)}) + after});
  cases.push_back({"zero byte ends what counts of a line",
                   BlockOf(edited([](const std::string& l, size_t) { return l + std::string(1, '\0') + "not {} Base64"; })) +
                       after});
  cases.push_back({"zero byte before a line", BlockOf(edited([](const std::string& l, size_t i) {
                                                 return i == 3 ? std::string(1, '\0') + l : l;
                                               })) + after});
  cases.push_back({"closing with blanks", BlockOf(lines, "\n", " \t}  ") + after});
  cases.push_back({"closing with more", BlockOf(lines, "\n", "} x") + after});
  // The length 6 is given because the literal would otherwise end at its zero byte.
  cases.push_back({"closing cut by a zero byte", BlockOf(lines, "\n", std::string("}\0junk", 6)) + after});
  // "}" and 997 blanks make 998 characters, exactly one read. The 1501 characters of the next case
  // leave 503 blanks for a second read.
  cases.push_back({"closing filled to the line reader's length", BlockOf(lines, "\n", "}" + std::string(997, ' ')) + after});
  cases.push_back({"closing twice the line reader's length", BlockOf(lines, "\n", "}" + std::string(1500, ' ')) + after});
  cases.push_back({"no closing", BlockOf(lines, "\n", "")});
  std::string noEnd = BlockOf(lines);
  // Taking off 3 characters removes "\n}\n", so the file ends with the last data character; taking
  // off 1 removes just the final line break.
  cases.push_back({"no closing, no last line end", noEnd.substr(0, noEnd.size() - 3)});
  cases.push_back({"closing without line end", noEnd.substr(0, noEnd.size() - 1)});
  // Two lines hold 160 of the declared 936 characters; the next case has 940 for the same Size.
  cases.push_back({"closing too early", BlockOf({lines[0], lines[1]}, "\n", "}", 936) + after});
  cases.push_back({"one line more", BlockOf(edited([](const std::string& l, size_t i) {
                                      return i == 0 ? l + "\nAAAA" : l;
                                    }), "\n", "}", 936) + after});
  cases.push_back({"blank lines after the data", BlockOf(lines, "\n", "\n\n  \n}") + after});
  std::string earlyPad = chars;
  // The text now ends in three '=', one more than Base64 allows. The variant below ends in "=A=",
  // where data follows a padding character.
  earlyPad[chars.size() - 3] = '=';
  cases.push_back({"padding three from the end", BlockOf(Split(earlyPad, 80)) + after});
  std::string padThenData = chars;
  padThenData[chars.size() - 2] = 'A';
  padThenData[chars.size() - 3] = '=';
  cases.push_back({"padding inside the last group", BlockOf(Split(padThenData, 80)) + after});
  // 701 bytes leave two in the last group, so the text ends in a single '='.
  cases.push_back({"one padding character", BlockOf(Split(Encoded(Bytes(701, 9)), 80)) + after});
  cases.push_back({"vertical tab", BlockOf(edited([](const std::string& l, size_t i) {
                                     return i == 5 ? l.substr(0, 40) + "\v" + l.substr(40) : l;
                                   })) + after});
  cases.push_back({"empty block", "d\t\n{\n\tSize\t0\n}\n" + after});
  cases.push_back({"size with trailing text", "d\t\n{\n\tSize\t8abc\nYWJjZA==\n}\n" + after});
  cases.push_back({"large block", BlockOf(Split(Encoded(Bytes(200000, 3)), 80), "\r\n") + after});
  // The closing line at every place around the end of the first bulk read.
  for (int pad = 230; pad < 290; ++pad) {
    // A fresh copy each round keeps the blanks from adding up; the last line grows from 286 to 345
    // characters, one per round.
    std::vector<std::string> padded = lines;
    padded.back() += std::string(static_cast<size_t>(pad), ' ');
    cases.push_back({"closing after " + std::to_string(pad) + " blanks", BlockOf(padded, "\r\n") + after});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectReadersAgree(c.text);
  }
}

// Damage anywhere in a block: the readers still agree.
TEST_F(TextBlockTest, BulkReadingAgreesOnDamagedBlocks) {
  const std::string base = BlockOf(Split(Encoded(Bytes(400, 6)), 80), "\r\n") + "after\r\nmore\r\n";
  const std::string dataStart = "Size\t536\r\n";
  // Edits start at the first data character, so the header and Size stay whole and the damage
  // falls on the data, the closing line or the lines after it.
  const size_t first = base.find(dataStart) + dataStart.size();
  const char kBytes[] = {'=', ' ', '\t', '\r', '\n', '}', '\0', 'A', '%', '\v'};
  uint32_t state = 2024;
  auto next = [&state](uint32_t range) {
    // The fixed start value makes a failing round come back on every run. The low bits of such a
    // generator repeat after short periods, so the lowest eight are shifted out.
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % range;
  };
  for (int round = 0; round < 400; ++round) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(next(3));
    for (int e = 0; e < edits; ++e) {
      // The size is taken anew for each edit, because an insert or erase before it changed the
      // length; at therefore stays inside the text.
      const size_t at = first + next(static_cast<uint32_t>(text.size() - first));
      const char byte = kBytes[next(sizeof(kBytes))];
      switch (next(3)) {
        case 0: text[at] = byte; break;
        case 1: text.insert(at, 1, byte); break;
        default: text.erase(at, 1); break;
      }
    }
    SCOPED_TRACE(round);
    ExpectReadersAgree(text);
  }
}

// ---------------------------------------------------------------------------
// Numbers keep the "C" locale whatever the process locale says.

TEST(TextBlockLocale, NumbersIgnoreTheProcessLocale) {
  const char* tmp = getenv("TMPDIR");
  const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/ternvale_locale_test";
  const std::string command = "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder +
                              "/de_DE.UTF-8' >/dev/null 2>&1";
  if (system(command.c_str()) != 0) GTEST_SKIP() << "no locale compiler";
  // The C library looks up locales in LOCPATH, so it has to be set before setlocale is called.
  setenv("LOCPATH", folder.c_str(), 1);
  // Copied into a string, because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string previous = setlocale(LC_ALL, nullptr);
  if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale not available";
  char probe[32];
  snprintf(probe, sizeof(probe), "%.1f", 0.5);
  EXPECT_STREQ(probe, "0,5");  // the process locale really uses a decimal comma

  // No fixture resets the depth here; the expected lines have no tabs because the depth is 0.
  TempFile file;
  const float v[3] = {0.5f, 1.25f, -2.0f};
  QTV_WriteKeyFloat8(file.get(), "value", 0.5f);
  QTV_WriteKeyFloat6(file.get(), "six", 1234.5);
  QTV_WriteKeyVector3(file.get(), "v", v);
  const std::string written = file.Content();
  QTV_TextBlockLine line("value", "0.5");
  // Under the German locale a plain strtod stops at the point and gives 0 for "0.5", so the 0.5
  // expected below shows that reading does not depend on the locale.
  float f = 0;
  line.GetFloat(f);
  float vector[3] = {};
  const int parsed = QTV_TextBlockLine("v", "0.5 1.25 -2").GetVector3(vector);
  const double d = QTV_TextToDouble("2.75");

  // The results are collected first and compared only after the old locale is back, so a failed
  // check cannot leave the German one on for other tests.
  setlocale(LC_ALL, previous.c_str());
  unsetenv("LOCPATH");
  EXPECT_EQ(written, "value\t0.50000000\nsix\t1234.500000\nv\t0.50000000 1.25000000 -2.00000000\n");
  EXPECT_EQ(f, 0.5f);
  EXPECT_EQ(parsed, 3);
  EXPECT_EQ(vector[1], 1.25f);
  EXPECT_EQ(d, 2.75);
}

}  // namespace
