// The conversion wizard in the built program: opened through the Varnock
// tool, led page by page by script with a destination character file, the
// run leaves the destination in the scene with its converted map.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "program_runner.h"
#include "qtv_test_data.h"
#include "varnock_spot_pack.h"

namespace {

using namespace ternvale_program;

class WizardProgramTest : public ProgramTest {
 protected:
  // The parent directories are made first because an ofstream does not create them, and binary
  // mode keeps each \n a single byte on any platform. The temporary stream closes at the end of
  // its statement, so the file is written out before the program is run.
  static void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
};

TEST_F(WizardProgramTest, TheDestinationStaysInTheSceneWithItsConvertedMap) {
  REQUIRE_DISPLAY();
  const std::string program = InstallCopy("Data", true, true);
  Write(root_ / "program" / "Data" / "VarnockData" / "Spot.VKPack", varnock_pack::SpotPack(64, varnock_pack::SpotWithSkin()));
  // The source: a material pose binding Spot's texture to Skin.
  const fs::path content = root_ / "content";
  fs::create_directories(content / "Runtime" / "Textures");
  // copy_file creates no directories, so Textures has to exist by now. The place under content
  // mirrors the pose's :Runtime:Textures:spot_texture.png, with colons as separators.
  fs::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), content / "Runtime" / "Textures" / "spot_texture.png");
  const fs::path pose = content / "Runtime" / "Libraries" / "Pose" / "spot.pz2";
  Write(pose, "{\nversion\n{\nnumber 4\n}\nfigure\n{\nmaterial Skin\n{\nKdColor 1 1 1 1\n"
              "textureMap \":Runtime:Textures:spot_texture.png\"\n}\n}\n}\n");
  // The destination: a character file of Spot.
  const fs::path figure = root_ / "dest" / "figure.cr2";
  Write(root_ / "dest" / "spot.obj", "g spot\n" + varnock_pack::SpotWithSkin());
  Write(figure, "{\nversion\n{\nnumber 4.01\n}\nfigureResFile spot.obj\nactor spot:1\n{\n}\n"
                "figure\n{\nname Spot Figure\nroot spot:1\nmaterial Skin\n{\nKdColor 1 1 1 1\n}\n}\n}\n");
  const fs::path out = root_ / "out";
  // Runtime is all that is prepared here; the Textures/MyConversion folder checked at the end has
  // to come from the run itself.
  fs::create_directories(out / "Runtime");

  // One command stands on each line, so the two paths pasted in must not hold a line break. The
  // eight wizard commands match the eight titles expected below; a page added or dropped needs
  // both changed.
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
  // Both searches give a first position, so they agree when the exit question is the first box.
  // With no box at all both are npos and agree too.
  EXPECT_EQ(r.err.find("Box ["), r.err.find("Box [Confirm...]: Are you sure that you want to exit"))
      << "no box before the exit's question: " << r.err;
  EXPECT_TRUE(fs::exists(out / "Runtime" / "Textures" / "MyConversion" / "VK-spot-Body-Color.png")) << r.out;
  // The newline belongs to the match: Objects 12 would not pass for Objects 1.
  EXPECT_NE(r.out.find("Objects 1\n"), std::string::npos) << "the source figure is gone\n" << r.out;
  EXPECT_NE(r.out.find("Object Spot Figure material Skin Color "), std::string::npos) << r.out;
  // A colour of none would satisfy the previous check too, so it is ruled out here.
  EXPECT_EQ(r.out.find("Object Spot Figure material Skin Color none"), std::string::npos) << r.out;
}

}  // namespace
