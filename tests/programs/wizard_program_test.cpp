// The conversion wizard in the built program: opened through the Varnock
// tool, led page by page by script with a destination character file, the
// run leaves the destination in the scene with its converted map.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Modules/files/zip_fixture.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "program_runner.h"
#include "qtv_test_data.h"

namespace {

using namespace ternvale_program;

class WizardProgramTest : public ProgramTest {
 protected:
  static std::string Spot() {
    std::ifstream in(QTV_TestDataFile("/models/spot/spot_triangulated.obj"), std::ios::binary);
    return "usemtl Skin\n" + std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The pack: one 64 x 64 group over Skin whose every texel reads its own texel of the source.
  static std::string Pack() {
    const int side = 64;
    std::string lookup(static_cast<size_t>(side) * side * sizeof(QTV_LookupEntry), '\0');
    auto* entries = reinterpret_cast<QTV_LookupEntry*>(lookup.data());
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) entries[y * side + x] = {(x + 0.5f) / side, (y + 0.5f) / side, 0};
    return zip_fixture::Build({
        {"settings.ini", "description Spot to spot\nsourceObj spot*\ndestObj spot*\n"},
        {"DestMapGroups.txt", "group Body 64 64\nmat Skin\nDISABLE_MANUAL_BLEED\n"},
        {"SourceBleedIndices.txt", "Skin 1\n"},
        {"DestBleedIndices.txt", "Skin 1\n"},
        {"_S2D_Body.raw", lookup, 0},
        {"source.obj", Spot()},
        {"a01.dat", Spot()},
    });
  }
};

TEST_F(WizardProgramTest, TheDestinationStaysInTheSceneWithItsConvertedMap) {
  REQUIRE_DISPLAY();
  const std::string program = InstallCopy("Data", true, true);
  Write(root_ / "program" / "Data" / "VarnockData" / "Spot.VKPack", Pack());
  // The source: a material pose binding Spot's texture to Skin.
  const fs::path content = root_ / "content";
  fs::create_directories(content / "Runtime" / "Textures");
  fs::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), content / "Runtime" / "Textures" / "spot_texture.png");
  const fs::path pose = content / "Runtime" / "Libraries" / "Pose" / "spot.pz2";
  Write(pose, "{\nversion\n{\nnumber 4\n}\nfigure\n{\nmaterial Skin\n{\nKdColor 1 1 1 1\n"
              "textureMap \":Runtime:Textures:spot_texture.png\"\n}\n}\n}\n");
  // The destination: a character file of Spot.
  const fs::path figure = root_ / "dest" / "figure.cr2";
  Write(root_ / "dest" / "spot.obj", "g spot\n" + Spot());
  Write(figure, "{\nversion\n{\nnumber 4.01\n}\nfigureResFile spot.obj\nactor spot:1\n{\n}\n"
                "figure\n{\nname Spot Figure\nroot spot:1\nmaterial Skin\n{\nKdColor 1 1 1 1\n}\n}\n}\n");
  const fs::path out = root_ / "out";
  fs::create_directories(out / "Runtime");

  const std::string script = "waitsettled\ntool Varnock\nwaitpage Getting Started...\nwizard\nwizardpress Next\n"
                             "waitpage Set Conversion...\nwizard\n"
                             "wizardpress Next\nwizard\nwizardpress Add\nwizardpress Next\nwizard\n"
                             "wizardenter " + figure.string() + "\nwizardpress Next\nwizard\n"
                             "wizardenter " + out.string() + "\nwizardpress Next\nwizard\nwizardpress Next\nwizard\n"
                             "wizardpress Transform\nwaitpage Success!\nwizard\nobjectmaps\nwizardclose\nwaitsettled\n";
  const fs::path file = root_ / "wizard_script.txt";
  std::ofstream(file) << script;
  const Result r = Run(program, {}, {{"TERNVALE_TEST_SCRIPT", file.string()}, {"TERNVALE_TEST_FILE_ANSWERS", pose.string()}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string caption = "Wizard page Ternvale-v8.0.0.0 - ";
  for (const char* title : {"Getting Started...", "Set Conversion...", "Locate Source...", "Locate Destination...",
                            "Locate Output Folder...", "Output Options...", "Final Step...", "Success!"})
    EXPECT_NE(r.out.find(caption + title), std::string::npos) << title << "\n" << r.out;
  EXPECT_EQ(r.err.find("Box ["), r.err.find("Box [Confirm...]: Are you sure that you want to exit"))
      << "no box before the exit's question: " << r.err;
  EXPECT_TRUE(fs::exists(out / "Runtime" / "Textures" / "MyConversion" / "VK-spot-Body-Color.png")) << r.out;
  EXPECT_NE(r.out.find("Objects 1\n"), std::string::npos) << "the source figure is gone\n" << r.out;
  EXPECT_NE(r.out.find("Object Spot Figure material Skin Color "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Object Spot Figure material Skin Color none"), std::string::npos) << r.out;
}

}  // namespace
