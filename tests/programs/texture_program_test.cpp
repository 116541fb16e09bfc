// An OBJ named on the program's command line whose material library names a
// texture: the texture is loaded without a word; a missing one is asked for
// and, when the user declines, a warning naming it, while the mesh still
// loads and the program runs on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "program_runner.h"
#include "qtv_test_data.h"

namespace {

using namespace ternvale_program;

using TextureProgramTest = ProgramTest;

TEST_F(TextureProgramTest, TexturesNamedByTheMaterialLibraryLoadOrAreReportedMissing) {
  REQUIRE_DISPLAY();
  std::ifstream in(QTV_TestDataFile("/models/spot/spot_triangulated.obj"), std::ios::binary);
  const std::string spot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Case {
    const char* label;
    bool copyTexture;
  };
  for (const Case& c : {Case{"beside the OBJ", true}, Case{"missing", false}}) {
    SCOPED_TRACE(c.label);
    const std::filesystem::path folder = root_ / (c.copyTexture ? "textured" : "untextured");
    std::filesystem::create_directories(folder);
    const std::string obj = (folder / "spot.obj").string();
    std::ofstream(obj, std::ios::binary) << "mtllib spot.mtl\nusemtl spot\n" << spot;
    std::ofstream(folder / "spot.mtl", std::ios::binary) << "newmtl spot\nmap_Kd spot_texture.png\n";
    if (c.copyTexture)
      std::filesystem::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), folder / "spot_texture.png");

    // Spot's UVs reach past 0..1: the wrap question is answered Yes, as by
    // default; asked to find the missing texture, the user declines.
    const std::map<std::string, std::string> answers = {{"TERNVALE_TEST_ANSWERS", c.copyTexture ? "Yes" : "Yes,No"}};
    const Result r = RunScript(kPressImportOK, answers, {obj});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Message: Importing the file " + obj + "\n"), std::string::npos) << r.out;
    const std::string missing = "Warning: The texture " + (folder / "spot_texture.png").string() + " cannot be found.";
    if (c.copyTexture) {
      EXPECT_EQ(r.out.find("Warning: "), std::string::npos) << r.out;
    } else {
      EXPECT_NE(r.err.find("The file 'spot_texture.png' cannot be found. Do you want to find it now?"), std::string::npos)
          << r.err;
      EXPECT_NE(r.out.find(missing), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("Error importing the file"), std::string::npos) << r.out;
    }
  }
}

}  // namespace
