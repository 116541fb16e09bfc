// Importing into the running program: a character file chosen through
// File > Import comes in framed in all four viewports; a figure whose morph
// section is damaged still comes in whole, without its morphs, with a warning,
// next to what the scene held; three pictures dropped on the canvas become
// three maps with one question about their transparency.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "program_runner.h"
#include "programs/hand_made_figure.h"
#include "qtv_test_data.h"
#include "qtv_test_deflate.h"
// Last: Xlib's macros would clash with the engine's names.
#include "program_window.h"

namespace {

using namespace ternvale_program;

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST_F(ProgramWindowTest, AFigureChosenThroughFileImportIsFramedInFourViewports) {
  REQUIRE_DISPLAY();
  const std::string figure = WriteHandMadeFigure(root_ / "figure");
  Result result;
  const Screenshot shot = RunAndShoot({},
                                      "action ChangeViewportSetup_FourViewports\nwaitsettled\n"
                                      "menu File Import\nwaitfor dialog\nwaitsettled\n"
                                      "dialogshows Import... Compressed CR2 File\n"
                                      "press OK\nwaitfor nodialog\nwaitsettled\nobjectbounds\n",
                                      {{"TERNVALE_TEST_FILE_ANSWERS", figure}}, result);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("Menu File > Import chosen"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Dialog shows Import... Compressed CR2 File: yes"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Object Spot Figure size"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Warning: "), std::string::npos) << result.out;
  ASSERT_GT(shot.width, 0) << "the display could not be read\n" << result.out;
  ExpectMeshFramedInFourViewports(shot, result.out, ReadObj(QTV_TestDataFile("/models/spot/spot_quadrangulated.obj")));
}

using FigureImportWindowTest = ProgramTest;

// Spot imported at start-up, then the hand-made figure through File > Import
// with "Import Morphs" ticked. Whatever the state of its morph section, the
// figure comes in whole (Spot's 2930 vertices, its texture on Color) and
// becomes the current object beside the Spot already there; a damaged
// section loses "Lift" only, with the warnings that say why.
TEST_F(FigureImportWindowTest, AFigureWhoseMorphsCannotBeReadComesInWholeWithoutThemAndAWarning) {
  REQUIRE_DISPLAY();
  struct Case {
    const char* name;
    HandMadeMorphDamage damage;
    std::vector<std::string> warnings;  // parts of the warnings shown, in order
  };
  const Case cases[] = {
      {"intact", HandMadeMorphDamage::kNone, {}},
      {"count", HandMadeMorphDamage::kWrongCount,
       {"The morph 'Lift' in 'spot:1' is out of sync. It may not work properly as a result.",
        "Not all CR2 files are supported."}},
      {"closes", HandMadeMorphDamage::kExtraCloses, {"Error reading the CR2 file ( '}' found without a matching '{' ) "}},
  };
  const std::string spot = QTV_TestDataFile("/models/spot/spot_triangulated.obj");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string figure = WriteHandMadeFigure(root_ / c.name, true, c.damage);
    const Result r = RunScript(std::string(kPressImportOK) +
                                   "menu File Import\nwaitfor dialog\nwaitsettled\n"
                                   "dialogshows Import... Compressed CR2 File\n"
                                   "tick Import Morphs\nwaitsettled\n"
                                   "press OK\nwaitfor nodialog\nwaitsettled\nobjectmaps\nobjectmorphs\n",
                               {{"TERNVALE_TEST_FILE_ANSWERS", figure}}, {spot});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Ticked Import Morphs done"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Objects 2\n"), std::string::npos) << "the Spot imported first is still there\n" << r.out;
    EXPECT_NE(r.out.find("Object Spot Figure material spot Color spot_texture"), std::string::npos) << r.out;
    const std::string morphs = c.damage == HandMadeMorphDamage::kNone ? " Lift" : "";
    EXPECT_NE(r.out.find("Object Spot Figure vertices 2930 morphs Default Morph" + morphs + "\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(Count(r.out, "Warning: "), c.warnings.size()) << r.out;
    size_t at = 0;
    for (const std::string& warning : c.warnings) {
      at = r.out.find("Warning: " + warning, at);
      EXPECT_NE(at, std::string::npos) << warning << "\n" << r.out;
    }
    if (c.damage == HandMadeMorphDamage::kExtraCloses) {
      EXPECT_NE(r.out.find(figure + "\n"), std::string::npos) << "the warning names the user's file\n" << r.out;
    }
  }
}

// A width × height RGBA picture as a PNG file, every texel of alpha `alpha`.
void WritePng(const fs::path& path, uint32_t width, uint32_t height, uint8_t alpha) {
  std::string rows;
  for (uint32_t y = 0; y < height; ++y) {
    rows.push_back('\0');  // no filter
    for (uint32_t x = 0; x < width; ++x) rows += std::string{char(40 * x), char(30 * y), char(200), char(alpha)};
  }
  const auto bigEndian = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  const auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return bigEndian(static_cast<uint32_t>(data.size())) + body + bigEndian(static_cast<uint32_t>(crc));
  };
  const std::string header = bigEndian(width) + bigEndian(height) + std::string{8, 6, 0, 0, 0};
  std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) << chunk("IHDR", header)
                                        << chunk("IDAT", QTV_TestDeflate(rows, 15)) << chunk("IEND", "");
}

using CanvasDropProgramTest = ProgramTest;

// Three pictures dropped together on the canvas of an empty project, the
// second and third with see-through texels: three maps named after their
// files at their sizes, the transparency question asked once for the drop,
// and answered No, no map keeps a mask.
TEST_F(CanvasDropProgramTest, ThreePicturesDroppedOnTheCanvasBecomeThreeMaps) {
  REQUIRE_DISPLAY();
  const fs::path a = root_ / "red.png", b = root_ / "green.png", c = root_ / "blue.png";
  WritePng(a, 8, 4, 255);
  WritePng(b, 16, 8, 0);
  WritePng(c, 4, 4, 100);
  const Result r = RunScript("waitsettled\nmaps\ndrop " + a.string() + "," + b.string() + "," + c.string() +
                                 "\nwaitsettled\nmaps\n",
                             {{"TERNVALE_TEST_ANSWERS", "No"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Maps 0\n"), std::string::npos) << "an empty project before the drop\n" << r.out;
  EXPECT_NE(r.out.find("Dropped 3 files: accepted"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Map red.png 8x4 mask 0x0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Map green.png 16x8 mask 0x0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Map blue.png 4x4 mask 0x0\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Maps 3\n"), std::string::npos) << r.out;
  EXPECT_EQ(Count(r.err, "At least one layer is required for using alpha channels"), 1u) << r.err;
  EXPECT_EQ(r.out.find("Warning: "), std::string::npos) << r.out;
}

}  // namespace
