/*
 * Checks the interface texts by number: the limits of the table, its empty and free rows, the
 * lifetime of the returned pointers and the exact wording of chosen rows. Small helpers turn a row
 * into a string, cut it at the first line break or count a piece of text in it; where the address
 * or single bytes matter, the tests use the raw pointer instead. Nothing is loaded beforehand,
 * since the texts are built in.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "QTV_UITextTable.h"

namespace {

std::string Text(int n) { return QTV_UITextTable::GetText(n); }

// Without a line break find gives npos, which substr takes as "up to the end".
std::string FirstLine(int n) {
  const std::string text = Text(n);
  return text.substr(0, text.find('\n'));
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  // A start position at the end of the text makes find answer npos, so a hit on the last character
  // ends the loop without a special case.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(UITextTable, NumbersOutsideTheTableAnswerError) {
  EXPECT_EQ(QTV_UITextTable::GetCount(), 2015);
  // With 2015 rows the last valid number is 2014. The values lie beyond both ends and include the
  // extremes of int32_t.
  for (int n : {2015, -1, -2015, 100000, INT32_MIN, INT32_MAX}) {
    EXPECT_STREQ(QTV_UITextTable::GetText(n), "Error") << "number " << n;
  }
  EXPECT_STREQ(QTV_UITextTable::GetText(0), "Error");
}

TEST(UITextTable, EndsAndEmptyRows) {
  // 887, 958, 959 and 2014 are empty; so are the numbers that no operation shows.
  for (int n : {887, 958, 959, 2014, 188, 263, 691, 1653, 1897, 1996}) {
    // Empty is a regular answer for a number inside the table and has to stay distinct from
    // "Error".
    EXPECT_STREQ(QTV_UITextTable::GetText(n), "") << "number " << n;
  }
  EXPECT_EQ(Text(2011), "Texture Files");
}

TEST(UITextTable, TextsStayAtTheirAddressForTheWholeRun) {
  const char* first = QTV_UITextTable::GetText(259);
  // Clear must not release the built-in texts, since first was fetched before the call and is
  // compared and read after it.
  QTV_UITextTable::Clear();  // nothing loaded: the built-in texts stay
  EXPECT_EQ(QTV_UITextTable::GetText(259), first);
  EXPECT_STREQ(first, "Please choose (or import) an object before proceeding.");
}

TEST(UITextTable, FormatTextsKeepTheirPlaceholders) {
  const std::string logging = Text(1923);
  EXPECT_EQ(Count(logging, "%s"), 1);
  // Together with the count above, this leaves no room for any percent sign but the one in "%s".
  EXPECT_EQ(Count(logging, "%"), 1);
  EXPECT_EQ(logging.rfind("The logging level is set to '%s'.", 0), 0u);
  EXPECT_EQ(Count(Text(953), "%c"), 1);
  EXPECT_EQ(Text(683), "Name: %s\n\nSize: %d x %d");
}

// Single-line rows compare whole; rows that go on after their first line
// compare that first line.
TEST(UITextTable, RowsReadAsListed) {
  // The row number is the key, so each row can be listed once; std::map silently drops a second
  // entry with the same number.
  const std::map<int, std::string> single = {
      {1, "File"},
      {7, "Converting to \"Vertex\" selection"},
      {158, "Merged %d vertices in %d object(s)"},
      {169, "Launching the 'Help' page at %s"},
      {284, "Warning... combining 'Mirror' and 'Symmetry' may yield unexpected results."},
      {409, "This file contains %d replacement body part(s) that are not supported by Ternvale. As a "
            "result, morph targets created for those parts will not work properly. Proceed at your own "
            "risk."},
      {432, "In the object %s, %d (of %d) vertices are not very symmetrical. They may not behave as "
            "expected while editing symmetrically."},
      {1000, "Flood Fill"},
      {1113, "Setting the viewport to \"perspective\""},
      {1160, "    AVAIL"},
      {1500, "Rotate"},
      {2012, "Enhanced Filtering"},
  };
  for (const auto& [n, text] : single) EXPECT_EQ(Text(n), text) << "number " << n;

  const std::map<int, std::string> first = {
      {2, "File Menu"},
      {67, "Saturation Down"},
      {257, "Are you sure that you would like to replace the preset selection \"%s\""},
      {1458, "Orientation - %s"},
      {1609, "This operation will subdivide the object '%s' as much as possible until the  limit of "
             "%s polygons has been reached."},
      {1771, "\"%s\" is armed for hotkey assignment. After pressing 'OK', press the key that you wish "
             "to assign to this action."},
      {2013, "Enhanced Filtering"},
  };
  for (const auto& [n, text] : first) EXPECT_EQ(FirstLine(n), text) << "number " << n;
}

TEST(UITextTable, FullTextsReadAsGiven) {
  // The placeholders are compared as plain characters and never filled in: row 1102 must keep its
  // two "%s" and row 1474 its two "%.1f".
  const std::map<int, std::string> full = {
      {140, "%s\n- Enabling this option will result in the %s being displayed in the viewport."},
      {186, "Are you sure that you want to exit the program?\n\n(all unsaved changes will be lost)"},
      {289, "For the object \"%s\", there are already %d of %d vertices on the opposite side. Would you "
            "like to delete all of the vertices/polygons on the opposite side before proceeding?\n"
            "(Clicking 'Yes' is recommended in most cases. Duplicate polygons  may occur if not)."},
      {1102, "The files\n\n%s\n\nand\n\n%s\n\nhave been saved."},
      {1474, "Cylinder Diameter: %.1f\nCylinder Height: %.1f\n\n(Please note that the diameter is used "
             "for visualization only and has no effect on the final result)"},
      {1919, "Save the following project?\n\n%s\n"},
      {1925, "No supported geometry data was found in the file\n\n%s\n\nso it cannot be opened."},
  };
  for (const auto& [n, text] : full) EXPECT_EQ(Text(n), text) << "number " << n;
}

TEST(UITextTable, EveryTextIsPlainAscii) {
  for (int n = 0; n < QTV_UITextTable::GetCount(); ++n) {
    for (const char* c = QTV_UITextTable::GetText(n); *c; ++c) {
      const unsigned char u = static_cast<unsigned char>(*c);
      // Allows 32 to 126 plus newline and tab. int(u) prints the offending byte as a number,
      // because streaming the character itself could be unreadable.
      ASSERT_TRUE((u >= 32 && u < 127) || u == '\n' || u == '\t')
          << "number " << n << " holds byte " << int(u);
    }
  }
}

TEST(UITextTable, AvailRowsAreTheListedFreeNumbers) {
  int avail = 0;
  for (int n = 0; n < QTV_UITextTable::GetCount(); ++n) {
    const std::string text = Text(n);
    if (text == "AVAIL" || text == "    AVAIL") ++avail;
  }
  // Includes row 1160, whose four leading blanks are the reason for testing two spellings.
  EXPECT_EQ(avail, 35);
}

}  // namespace
