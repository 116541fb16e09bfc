// The geometry name a figure file refers to, and the trimming of the input
// pages' paths.
#include <gtest/gtest.h>

#include <string>

#include "packs/QTV_VarnockFigureFiles.h"
#include "qtv_test_deflate.h"
#include "varnock/varnock_fixture.h"

namespace {

using varnock_fixture::VarnockTest;

class FigureFilesTest : public VarnockTest {
 protected:
  // A figure file whose "figureResFile" line comes after `before` other lines.
  static std::string Figure(int before, const std::string& line) {
    std::string text = "{\nversion\n";
    for (int i = 2; i < before; ++i) text += "\tprop x\n";
    return text + line + "\n}\n";
  }
};

TEST_F(FigureFilesTest, TheReferenceGivesTheBareGeometryName) {
  struct Case {
    std::string text;
    bool found;
    std::string name;
  } const cases[] = {
      {Figure(5, "figureResFile :Runtime:Geometries:X:fig.obj"), true, "fig"},
      {Figure(5, "\tFIGURERESFILE \"a\\b\\fig.obj\"  "), true, "fig"},
      {Figure(5, "figureResFile a/b/fig.obj"), true, "fig"},
      {Figure(5, "figureResFile plain"), true, "plain"},
      {Figure(99, "figureResFile line100.obj"), true, "line100"},
      {Figure(100, "figureResFile line101.obj"), false, ""},
      {Figure(5, "figureResFileX a.obj"), false, ""},
      {Figure(5, "figureResFile \"\""), false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    const std::string path = root_ + "figure.cr2";
    WriteFile(path, c.text);
    // Starts with old text so that a failed read must clear the name and not just return false.
    std::string name = "stale";
    EXPECT_EQ(QTV_GetFigureResFileName(path.c_str(), name), c.found) << c.text.substr(c.text.size() - 40);
    EXPECT_EQ(name, c.name);
  }
  std::string name = "stale";
  EXPECT_FALSE(QTV_GetFigureResFileName((root_ + "missing.cr2").c_str(), name));
  EXPECT_EQ(name, "");
}

TEST_F(FigureFilesTest, ACompressedFileIsInflatedFirstAndItsCopyRemoved) {
  // As zlib window bits, 31 writes a gzip wrapper and 15 a zlib one; both must be recognised.
  for (int windowBits : {31, 15}) {
    const std::string path = root_ + "figure.crz";
    WriteFile(path, QTV_TestDeflate(Figure(3, "figureResFile :Runtime:Geometries:Y:packed.obj"), windowBits));
    std::string name;
    EXPECT_TRUE(QTV_GetFigureResFileName(path.c_str(), name)) << windowBits;
    EXPECT_EQ(name, "packed");
    // The packed file lies in root_ and not in the temporary folder below it, so only a leftover
    // copy could raise the count.
    EXPECT_EQ(TempFileCount(), 0u) << "the inflated copy is deleted";
  }
  // The 101st line stays out of reach in a compressed file too.
  const std::string late = root_ + "late.crz";
  WriteFile(late, QTV_TestDeflate(Figure(100, "figureResFile late.obj"), 31));
  std::string name;
  EXPECT_FALSE(QTV_GetFigureResFileName(late.c_str(), name));
  // A name ending in 'z' that is not compressed is read as it is.
  const std::string plain = root_ + "plain.pz";
  WriteFile(plain, Figure(3, "figureResFile a/b/unpacked.obj"));
  EXPECT_TRUE(QTV_GetFigureResFileName(plain.c_str(), name));
  EXPECT_EQ(name, "unpacked");
}

TEST(TrimStdString, BlanksTabsAndLineEndsGoFromBothEnds) {
  struct Case {
    // Blanks inside the text and backslashes stay, and a text of nothing but white space becomes
    // empty.
    const char* in;
    const char* out;
  } const cases[] = {{"  a b \t\r\n", "a b"}, {"\n\t", ""}, {"", ""}, {"x", "x"}, {" \\path\\ ", "\\path\\"}};
  for (const Case& c : cases) {
    std::string text = c.in;
    TrimStdString(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

}  // namespace
