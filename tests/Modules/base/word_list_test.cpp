/*
 * Runs the two word splitters, one filling an array of C strings and one a list object, through
 * the same table, so a change to the rules has to be made in both. The list is then tested
 * further: finding a word by its prefix, reading a number after a key, setting a key and joining
 * the words again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/QTV_WordList.h"

namespace {

std::vector<std::string> Split(const char* text) {
  QTV_SplitWordArray array;
  QTV_SplitWords(array, text);
  return {array.words.begin(), array.words.end()};
}

using Case = std::pair<const char*, std::vector<std::string>>;

// Both word lists split alike.
TEST(WordSplitting, Rules) {
  // A quote opens a quoted word only at the word's start, so name="Left Arm" breaks at the space.
  // It closes one only before white space or the end of the text, so the quote inside "a"b c"
  // stays in the word. A carriage return does not separate words.
  const std::vector<Case> cases = {
      {"name=\"Left Arm\" QTV_ID=12", {"name=\"Left", "Arm\"", "QTV_ID=12"}},
      {"\"Left Arm\" x", {"Left Arm", "x"}},
      {"  a\t\tb\nc  ", {"a", "b", "c"}},
      {"a\r b", {"a\r", "b"}},
      {"\"a\"b c\" d", {"a\"b c", "d"}},
      {"\"unclosed word", {"unclosed word"}},
      {"\"\" x", {"", "x"}},
      {"x \"end\"", {"x", "end"}},
      {"", {}},
      {" \t\n", {}},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Split(text), expected);
    EXPECT_EQ(QTV_WordList(text).Words(), expected);
  }
}

TEST(WordSplitting, NullAndOverlongTexts) {
  QTV_SplitWordArray array;
  QTV_SplitWords(array, nullptr);
  EXPECT_TRUE(array.words.empty());
  EXPECT_EQ(array.copy, nullptr);
  EXPECT_TRUE(QTV_WordList(nullptr).Words().empty());

  // A text over the length limit becomes the single word ERROR; it is not cut short.
  std::string longText(1200, 'a');
  EXPECT_EQ(Split(longText.c_str()), std::vector<std::string>{"ERROR"});
  EXPECT_EQ(QTV_WordList(longText.c_str()).Join(), "ERROR");
}

TEST(WordSplitting, ArrayCanBeRefilledAndFreed) {
  QTV_SplitWordArray array;
  QTV_SplitWords(array, "one two");
  // A second split replaces the earlier words and does not add to them.
  QTV_SplitWords(array, "three");
  ASSERT_EQ(array.words.size(), 1u);
  EXPECT_STREQ(array.words[0], "three");
  QTV_FreeSplitWords(array);
  EXPECT_TRUE(array.words.empty());
  QTV_FreeSplitWords(array);  // twice is harmless
}

TEST(WordList, FindMatchesPrefixWithoutCase) {
  QTV_WordList list("a sizeX=3 QTV_ID=4");
  EXPECT_EQ(list.Find("size"), 1);
  EXPECT_EQ(list.Find("qtv_id"), 2);
  EXPECT_EQ(list.Find("sizeXY"), -1);
  EXPECT_EQ(list.Find(nullptr), -1);
}

TEST(WordList, GetInt) {
  int v = -1;
  EXPECT_TRUE(QTV_WordList("a qtv_id=12").GetInt(&v, "QTV_ID"));
  EXPECT_EQ(v, 12);
  EXPECT_FALSE(QTV_WordList("QTV_ID").GetInt(&v, "QTV_ID"));
  EXPECT_FALSE(QTV_WordList("a b").GetInt(&v, "QTV_ID"));
  // The number ends at the first character that does not belong to it.
  EXPECT_TRUE(QTV_WordList("n=-7x").GetInt(&v, "n"));
  EXPECT_EQ(v, -7);
  // A value too large for int is held at the largest int.
  EXPECT_TRUE(QTV_WordList("n=99999999999999").GetInt(&v, "n"));
  EXPECT_EQ(v, 2147483647);
}

TEST(WordList, SetIntReplacesOrAppends) {
  QTV_WordList replaced("a QTV_ID=12");
  // The whole word found by its key is replaced in place; without such a word, key=value goes to
  // the end.
  replaced.SetInt(5, "QTV_ID");
  EXPECT_EQ(replaced.Join(), "a QTV_ID=5");
  QTV_WordList appended("a");
  appended.SetInt(5, "QTV_ID");
  EXPECT_EQ(appended.Join(), "a QTV_ID=5");
  QTV_WordList empty("");
  // The value is stored as one word, space included. Joined text has no quotes, so splitting it
  // again would give two words.
  empty.SetWord("x y", "name");
  EXPECT_EQ(empty.Join(), "name=x y");
}

TEST(WordList, JoinDropsQuotes) { EXPECT_EQ(QTV_WordList("\"Left Arm\"  x").Join(), "Left Arm x"); }

}  // namespace
