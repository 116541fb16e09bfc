/*
 * Pins the built-in texts of the user interface, which are fetched by number from a table of 2015
 * rows. Some tests compare chosen rows by content, in full or by first line; others walk through
 * every number and check a rule, such as the allowed characters or the known percent conversions.
 * The tests only read, apart from one that calls Clear and expects the texts to stay, so they need
 * no particular order. Whoever edits, adds or frees a text has to keep the numbers, counts and
 * wording listed here in step with the table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "texts/QTV_UITextTable.h"

namespace {

// Copies the row into a std::string so that == compares characters; on the raw pointers it would
// compare addresses.
std::string Text(int n) { return QTV_UITextTable::GetText(n); }

// In a text without a line break find answers npos, and substr then returns the whole text, so a
// single-line row comes back unchanged.
std::string FirstLine(int n) {
  const std::string text = Text(n);
  return text.substr(0, text.find('\n'));
}

// The search resumes one character after each hit, so overlapping hits count as well: "aaa" holds
// "aa" twice.
int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST(UITextTable, NumbersOutsideTheTableAnswerError) {
  EXPECT_EQ(QTV_UITextTable::GetCount(), 2015);
  // Valid numbers run from 0 to 2014, so 2015 is the first one past the end. The negative values
  // would expose an index that is negated or wrapped instead of checked; INT32_MIN is special
  // because its negation does not fit in 32 bits.
  for (int n : {2015, -1, -2015, 100000, INT32_MIN, INT32_MAX}) {
    EXPECT_STREQ(QTV_UITextTable::GetText(n), "Error") << "number " << n;
  }
  // Row 0 lies inside the table and reads the same word, so a caller who gets "Error" cannot
  // conclude that the number was out of range.
  EXPECT_STREQ(QTV_UITextTable::GetText(0), "Error");
}

TEST(UITextTable, EndsAndEmptyRows) {
  // 887, 958, 959 and 2014 are empty; so are the numbers that no operation shows.
  for (int n : {887, 958, 959, 2014, 188, 263, 691, 1653, 1897, 1996}) {
    // An empty row answers an empty string and not "Error", because its number is still inside the
    // table.
    EXPECT_STREQ(QTV_UITextTable::GetText(n), "") << "number " << n;
  }
  // Stands three rows before the last number, so a row lost or inserted anywhere earlier would
  // move this text to another number and fail here.
  EXPECT_EQ(Text(2011), "Texture Files");
}

TEST(UITextTable, TextsStayAtTheirAddressForTheWholeRun) {
  // The raw pointer is kept across Clear, as a window might keep a text without copying it.
  const char* first = QTV_UITextTable::GetText(259);
  QTV_UITextTable::Clear();  // nothing loaded: the built-in texts stay
  // On two const char pointers this compares addresses, not characters. The next check then reads
  // through the old pointer and shows that its memory still holds the text.
  EXPECT_EQ(QTV_UITextTable::GetText(259), first);
  EXPECT_STREQ(first, "Please choose (or import) an object before proceeding.");
}

TEST(UITextTable, FormatTextsKeepTheirPlaceholders) {
  const std::string logging = Text(1923);
  EXPECT_EQ(Count(logging, "%s"), 1);
  // One "%s" and one "%" in all mean that the placeholder is the only percent sign. A second
  // conversion would make a printf-style call fetch an argument that nobody passed.
  EXPECT_EQ(Count(logging, "%"), 1);
  // rfind with start position 0 can match only at the very beginning, which makes this a test for
  // the prefix.
  EXPECT_EQ(logging.rfind("The logging level is set to '%s'.", 0), 0u);
  EXPECT_EQ(Count(Text(953), "%c"), 1);
  // The order of the placeholders matters as much as their number: this row takes one string and
  // then two integers.
  EXPECT_EQ(Text(683), "Name: %s\n\nSize: %d x %d");
}

// Single-line rows compare whole; rows that go on after their first line
// compare that first line.
TEST(UITextTable, RowsReadAsListed) {
  // Comparing the whole row also catches an added line break or a lost blank, such as one of the
  // four in front of "AVAIL" in row 1160.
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

  // Later lines of these rows can change without failing here; rows 67 and 2013 are compared in
  // full further down. The doubled blank before "limit" in row 1609 is part of the text.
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
  // Neighbouring literals are joined without a break, so only the written escapes are line breaks.
  // Row 1919 ends with one, and row 289 has two blanks after "polygons"; both must stay for the
  // comparison to hold.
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

// Help texts and questions whose whole wording the tools and windows that show
// them depend on: blank lines, inner quotes, missing blanks after "-" and the
// odd spelling all stay as the windows show them.
TEST(UITextTable, WholeHelpTextsAndQuestionsReadAsShown) {
  // Row 1137 keeps its second "-" in the middle of a line with no break before it, and the points
  // of row 1981 end without full stops. Tidying a literal here without the same change in the
  // table makes the test fail.
  const std::map<int, std::string> full = {
      {67, "Saturation Down\n- Decreases the saturation of the destination pixels."},
      {100, "Depth\n- Depth direction is relative to the viewport space (in and out)."},
      {115, "Soften\n\n- Softens the existing selection on the surface of the object(s)."},
      {149, "Tilt\n- Rotate around the depth axis.\n- Depth direction is relative to the "
            "viewport space (in and out)."},
      {196, "Export groups as separate files\n- If the file name MyModel.OBJ is entered, the "
            "resulting object file names will be "
            "like...\nMyModel_Head.OBJ\nMyModel_Chest.OBJ\netc."},
      {304, "Are you sure that you would like to delete this item?\n\n(Please note that this "
            "cannot be undone)"},
      {636, "This map is being used in one or more transparency channels.\n\nWould you like "
            "to reset the transparency strengths back to 0.0?\n\n(This action is recommended "
            "unless you want the materials to appear uniformly transparent.)"},
      {804, "Quality\n\n- The quality setting determines how \"flat\" each patch of the UV "
            "mapping has to be.\n- When the quality setting is 100, then the patches are "
            "flattest, yet more UV seams result.\n- When it is set to 0, there will be less "
            "UV seams, but more texture stretching will result."},
      {864, "Zoom View\n- Zooms the view in by clicking on the viewport, or by clicking and "
            "dragging a box around the area you would like to frame.\n- To zoom out, hold the "
            "ALT key while clicking.\n- Use the \"Continuous Zoom\" option for a more "
            "traditional 3D zoom."},
      {1137, "Continuous Zoom\n- By default, the zoom tool behaves like that found in most 2D "
             "paint applications. - When this option is enabled, the zoom tool behaves like "
             "that in many other 3D applications, where dragging the mouse up and down "
             "adjusts the zoom level in a continuous manner."},
      {1592, "SYMMETRIC SIDE\nEdit the other side of the object and the results will be "
             "reflected here, or check the 'Left To Right Symmetry' option to reverse the "
             "direction of symmetry."},
      {1760, "REFERENCE OBJECT\nYou cannot perform this action on a reference object.\nSee... "
             "Manager->Objects->{object name}->Reference Object"},
      {1911, "Reduce Open Edge Shrinking\n\n- When this option is enabled, vertices on open "
             "edges will shrink less as result of smoothing. Otherwise, the smoothed vertices "
             "will tend to 'drift' towards the side of the edge which contains polygons and "
             "away from the side that does not."},
      {1931, "Exportable To Template\n-Allows this item to be exportable to a "
             "template.\n-Uncheck it to exclude the item from any template export."},
      {1981, "Post Smooth\n- \"Post Unwarp\" is preferred over \"Post Smooth\" in most "
             "cases\n- Smooths the affected surface after the deformation\n- Helps to prevent "
             "unsightly artifacts"},
      {2013, "Enhanced Filtering\n- Reduces visual artifacts due to resolution and/or "
             "geometric issues beteen the input and output objects."},
  };
  for (const auto& [n, text] : full) EXPECT_EQ(Text(n), text) << "number " << n;
}

// Every '%' starts one of the conversions that the callers fill. The one
// exception is text 1993, a plain message that spells "100%" and is shown
// as it is, never used as a format text.
TEST(UITextTable, PercentSignsAreKnownConversions) {
  // This is the complete set of allowed conversions. A text with another one, such as "%5d", fails
  // until it is added here, and its caller must then pass an argument of the matching type,
  // because printf does not convert it.
  const char* const conversions[] = {"%s", "%d", "%c", "%.0f", "%.1f", "%.2f", "%.8f"};
  // Takes the number once for every unknown percent sign, so the expected list with a single 1993
  // also means that this text contains exactly one.
  std::vector<int> others;
  for (int n = 0; n < QTV_UITextTable::GetCount(); ++n) {
    const std::string text = Text(n);
    // The scan moves on by one character, so an escaped "%%" would be reported too: its first sign
    // matches none of the conversions.
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
      bool known = false;
      // compare looks at no more characters than the conversion has, so the text may go on behind
      // it. At the end of a text the remaining piece is shorter and simply does not match.
      for (const char* c : conversions) known = known || text.compare(at, std::strlen(c), c) == 0;
      if (!known) others.push_back(n);
    }
  }
  EXPECT_EQ(others, std::vector<int>{1993});
}

TEST(UITextTable, EveryTextIsPlainAscii) {
  for (int n = 0; n < QTV_UITextTable::GetCount(); ++n) {
    for (const char* c = QTV_UITextTable::GetText(n); *c; ++c) {
      // Gives bytes from 128 up their positive value, so the failure message shows 200 and not -56
      // where plain char is signed.
      const unsigned char u = static_cast<unsigned char>(*c);
      // The printable characters are 32 to 126. A carriage return (13) fails, so texts must break
      // their lines with the newline alone. The assertion ends the test at the first bad byte
      // instead of reporting every further one.
      ASSERT_TRUE((u >= 32 && u < 127) || u == '\n' || u == '\t')
          << "number " << n << " holds byte " << int(u);
    }
  }
}

// The free numbers read "AVAIL"; one of them (1160) is indented by four blanks.
TEST(UITextTable, AvailRowsAreTheListedFreeNumbers) {
  int avail = 0;
  for (int n = 0; n < QTV_UITextTable::GetCount(); ++n) {
    const std::string text = Text(n);
    // Both spellings are compared as whole texts, so a longer text that merely contains the word
    // is not counted.
    if (text == "AVAIL" || text == "    AVAIL") ++avail;
  }
  // Giving a free number a real text lowers this to 34, and the expected value has to change with
  // it.
  EXPECT_EQ(avail, 35);
}

// The rows that go on after their first line: help texts and longer messages.
const int kMultiLineRows[] = {
    2, 4, 6, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34,
    36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64, 66,
    67, 68, 70, 72, 74, 75, 76, 78, 80, 82, 84, 86, 87, 88, 89, 90,
    92, 94, 96, 98, 100, 103, 105, 109, 111, 113, 115, 117, 123, 125, 133, 135,
    139, 140, 141, 142, 143, 145, 147, 149, 152, 164, 166, 168, 186, 192, 194, 196,
    198, 200, 202, 207, 209, 211, 212, 221, 223, 225, 229, 234, 236, 238, 241, 244,
    250, 253, 255, 257, 261, 265, 267, 269, 271, 273, 275, 277, 279, 282, 285, 289,
    291, 293, 301, 303, 304, 307, 309, 311, 313, 315, 317, 319, 322, 328, 332, 335,
    337, 343, 345, 347, 349, 355, 357, 358, 359, 364, 366, 368, 370, 372, 374, 376,
    378, 381, 383, 385, 387, 388, 390, 392, 407, 408, 412, 415, 417, 420, 422, 424,
    426, 428, 430, 435, 437, 439, 441, 443, 445, 450, 452, 454, 457, 459, 462, 467,
    469, 471, 473, 475, 482, 484, 486, 487, 493, 495, 497, 505, 507, 508, 509, 511,
    513, 515, 517, 519, 521, 525, 528, 531, 533, 535, 537, 539, 541, 543, 547, 551,
    557, 558, 559, 560, 561, 564, 569, 570, 582, 584, 586, 588, 590, 592, 594, 596,
    599, 602, 604, 606, 613, 616, 619, 624, 626, 630, 634, 635, 636, 641, 643, 645,
    647, 649, 651, 653, 655, 657, 659, 660, 663, 666, 668, 670, 674, 676, 678, 680,
    681, 682, 683, 685, 687, 689, 698, 699, 700, 702, 704, 706, 708, 710, 712, 714,
    715, 717, 719, 721, 723, 725, 727, 729, 731, 733, 735, 737, 739, 741, 743, 745,
    747, 749, 752, 754, 757, 760, 764, 766, 770, 772, 775, 777, 779, 781, 783, 785,
    786, 787, 791, 795, 798, 800, 802, 804, 806, 808, 810, 828, 830, 832, 834, 836,
    838, 840, 842, 844, 846, 848, 850, 852, 854, 856, 858, 860, 862, 864, 866, 868,
    870, 872, 884, 886, 888, 889, 890, 891, 893, 895, 896, 897, 899, 901, 903, 907,
    909, 911, 912, 914, 916, 919, 921, 923, 925, 927, 929, 932, 934, 936, 941, 943,
    945, 949, 950, 952, 953, 962, 964, 966, 968, 970, 972, 982, 985, 988, 990, 999,
    1001, 1045, 1047, 1074, 1102, 1125, 1137, 1139, 1141, 1143, 1145, 1148, 1150, 1152, 1154, 1163,
    1164, 1166, 1167, 1168, 1170, 1171, 1175, 1177, 1195, 1197, 1202, 1204, 1206, 1208, 1210, 1212,
    1214, 1217, 1219, 1226, 1229, 1232, 1234, 1236, 1249, 1293, 1295, 1297, 1299, 1301, 1303, 1305,
    1307, 1309, 1311, 1313, 1315, 1317, 1319, 1321, 1324, 1333, 1335, 1344, 1358, 1360, 1362, 1364,
    1368, 1370, 1372, 1374, 1376, 1378, 1380, 1382, 1384, 1386, 1388, 1390, 1392, 1394, 1396, 1398,
    1400, 1402, 1404, 1406, 1408, 1409, 1410, 1413, 1415, 1417, 1419, 1421, 1423, 1425, 1427, 1429,
    1431, 1433, 1435, 1437, 1439, 1441, 1443, 1445, 1447, 1448, 1449, 1451, 1453, 1456, 1458, 1460,
    1467, 1469, 1470, 1472, 1474, 1475, 1476, 1482, 1486, 1489, 1491, 1493, 1496, 1499, 1501, 1502,
    1504, 1505, 1507, 1510, 1512, 1514, 1517, 1519, 1521, 1522, 1524, 1525, 1529, 1531, 1533, 1536,
    1537, 1546, 1550, 1553, 1556, 1559, 1561, 1563, 1565, 1569, 1571, 1573, 1575, 1577, 1579, 1584,
    1589, 1591, 1592, 1594, 1596, 1599, 1601, 1603, 1605, 1609, 1613, 1615, 1621, 1623, 1625, 1627,
    1629, 1631, 1635, 1637, 1639, 1641, 1658, 1663, 1664, 1667, 1669, 1675, 1676, 1697, 1699, 1701,
    1711, 1713, 1716, 1718, 1721, 1725, 1728, 1729, 1732, 1734, 1736, 1740, 1743, 1745, 1747, 1750,
    1751, 1752, 1755, 1757, 1759, 1760, 1764, 1765, 1768, 1769, 1771, 1773, 1780, 1782, 1784, 1787,
    1789, 1791, 1792, 1803, 1805, 1809, 1811, 1813, 1817, 1830, 1832, 1834, 1836, 1838, 1840, 1842,
    1844, 1846, 1848, 1850, 1852, 1854, 1856, 1858, 1860, 1862, 1890, 1891, 1893, 1895, 1896, 1899,
    1901, 1903, 1904, 1908, 1909, 1911, 1916, 1918, 1919, 1922, 1925, 1927, 1929, 1931, 1933, 1935,
    1937, 1939, 1941, 1946, 1947, 1951, 1954, 1956, 1965, 1967, 1971, 1973, 1975, 1977, 1979, 1981,
    1983, 1985, 1987, 1989, 1998, 2000, 2002, 2004, 2006, 2009, 2013,
};

TEST(UITextTable, RowsThatGoOnHaveMoreThanOneLine) {
  // Guards the list itself: a number dropped by accident shows up here, and adding one means
  // raising 683 as well.
  EXPECT_EQ(std::size(kMultiLineRows), 683u);
  for (int n : kMultiLineRows) {
    const std::string text = Text(n);
    const size_t br = text.find('\n');
    // An assertion, because the next search starts at br and needs a real position. The message
    // prints the text, so the row can be recognised without looking it up.
    ASSERT_NE(br, std::string::npos) << "number " << n << ": " << text;
    // Something other than a line break must follow the first one. "Title" followed by two breaks
    // and nothing else fails, while row 1919 passes because its "%s" comes after the breaks.
    EXPECT_NE(text.find_first_not_of("\n", br), std::string::npos) << "number " << n;
  }
}

}  // namespace
