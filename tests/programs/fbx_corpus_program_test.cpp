// The built program given FBX files from elsewhere: an ASCII box of the
// real-file corpus whose material's picture is embedded in the file (and
// named at a place that does not exist) comes in shown with that picture, a
// colourful grid, where without it the box is plain grey; a file of 1 MB
// whose arrays inflate to a GiB is refused with a warning naming it, and the
// program goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/fbx/fbx_bomb_file.h"
#include "program_runner.h"
#include "qtv_test_data.h"
// Last: Xlib's macros would clash with the engine's names.
#include "program_window.h"

namespace {

using namespace ternvale_program;

const char kEmbeddedBox[] = "/usr/share/assimp/models/FBX/embedded_ascii/box.FBX";

// The pixels of the viewports whose colour is far from grey.
int ColourfulPixels(const Screenshot& shot, const std::string& out) {
  int colourful = 0;
  for (const ViewportReport& view : ParseCanvasReport(out).viewports)
    for (int y = view.y; y < view.y + view.height && y < shot.height; ++y)
      for (int x = view.x; x < view.x + view.width && x < shot.width; ++x) {
        const auto& p = shot.At(x, y);
        const int high = std::max({p[0], p[1], p[2]}), low = std::min({p[0], p[1], p[2]});
        colourful += high - low > 80 ? 1 : 0;
      }
  return colourful;
}

TEST_F(ProgramWindowTest, AnFbxFileWithItsPictureEmbeddedIsShownWithThePicture) {
  REQUIRE_DISPLAY();
  ASSERT_TRUE(fs::is_regular_file(kEmbeddedBox))
      << kEmbeddedBox << " is missing: the real-file corpus comes with the package assimp-testmodels";
  // The same box without the embedded picture and naming none: shown plain.
  std::ifstream in(kEmbeddedBox, std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  std::string text = whole.str();
  const size_t content = text.find("\t\tContent: ,");
  ASSERT_NE(content, std::string::npos);
  text.erase(content, text.find("\n\t}", content) - content);
  for (size_t at = text.find("\t\tFileName: \""); at != std::string::npos; at = text.find("\t\tFileName: \"", at + 1))
    text.replace(at, text.find('\n', at) - at, "\t\tFileName: \"\"");
  const fs::path plain = root_ / "plain_box.fbx";
  std::ofstream(plain, std::ios::binary) << text;

  Result withPicture, withoutPicture;
  const Screenshot grey = RunAndShoot({plain.string()}, kPressImportOK, {}, withoutPicture);
  const Screenshot shown = RunAndShoot({kEmbeddedBox}, kPressImportOK, {}, withPicture);
  EXPECT_EQ(withPicture.exitCode, 0) << withPicture.err;
  EXPECT_EQ(withoutPicture.exitCode, 0) << withoutPicture.err;
  ASSERT_GT(shown.width, 0) << "the display could not be read\n" << withPicture.out;
  ASSERT_GT(grey.width, 0) << "the display could not be read\n" << withoutPicture.out;
  EXPECT_NE(withPicture.out.find("Importing the file"), std::string::npos) << withPicture.out;
  EXPECT_EQ(withPicture.out.find("Warning: "), std::string::npos) << withPicture.out;
  EXPECT_EQ(withoutPicture.out.find("Warning: "), std::string::npos) << withoutPicture.out;
  const int colourful = ColourfulPixels(shown, withPicture.out);
  const int plainColourful = ColourfulPixels(grey, withoutPicture.out);
  EXPECT_GT(colourful, 2000) << "the embedded picture is not shown";
  EXPECT_GT(colourful, 10 * (plainColourful + 100)) << colourful << " against " << plainColourful;
}

using FbxCorpusProgramTest = ProgramTest;

TEST_F(FbxCorpusProgramTest, AFileWhoseArraysInflateToAGibibyteIsRefusedAndTheProgramGoesOn) {
  REQUIRE_DISPLAY();
  std::ifstream in(QTV_TestDataFile("/models/fbx/box.fbx"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const fs::path bomb = root_ / "bomb.fbx";
  std::ofstream(bomb, std::ios::binary) << FbxBoxWithCompressedBomb(text.str());
  // The script goes on after the refusal: the program is still up.
  const std::string script = std::string(kPressImportOK) + "report refused\n";
  const Result r = RunScript(script, {}, {bomb.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Ternvale ready"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Warning: Error importing the file " + bomb.string()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("its compressed arrays claim 1024 MiB"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("refused"), std::string::npos) << r.out;
}

}  // namespace
