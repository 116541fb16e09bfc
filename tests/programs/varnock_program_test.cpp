// The texture conversion in the program as assembled: a hand-made pack that
// maps spot onto itself texel for texel converts its texture unchanged.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/files/zip_fixture.h"
#include "engine/QTV_VarnockTransferEngine.h"
#include "graphics/QTV_ImageLoader.h"
#include "manager/QTV_IOManager.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "packs/QTV_VarnockConfiguration.h"
#include "programs/assembled_program.h"
#include "programs/program_runner.h"
#include "qtv_test_data.h"
#include "varnock_spot_pack.h"

namespace {

class VarnockProgram : public AssembledProgram {
 protected:
  QTV_Mesh* ImportSpot() {
    auto* io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
    if (!io) return nullptr;
    QTV_Object* object = io->ImportObjFile(QTV_TestDataFile("/models/spot/spot_triangulated.obj").c_str());
    return object ? object->GetMesh() : nullptr;
  }
};

TEST_F(VarnockProgram, AnIdentityPackConvertsSpotOntoSpotUnchanged) {
  QTV_Mesh* source = ImportSpot();
  QTV_Mesh* dest = ImportSpot();
  ASSERT_NE(source, nullptr);
  ASSERT_NE(dest, nullptr);
  QTV_MapManager* maps = QTV_GetMapManager();
  ASSERT_NE(maps, nullptr);
  const std::string texturePath = QTV_TestDataFile("/models/spot/spot_texture.png");
  QTV_MaterialMapSource* texture = maps->CreateMapSource();
  ASSERT_TRUE(texture->LoadFromImageFile(texturePath.c_str()));
  maps->AssignMapToMaterialChannel(source, texture, source->GetMaterialAt(0), "Color");
  source->RefreshMapBindings();

  // The pack: every texel of the 1024 x 1024 group reads its own texel of the source.
  const int side = 1024;
  const std::string lookup = varnock_pack::IdentityLookup(side);
  const std::string material = dest->GetMaterialAt(0)->GetName();
  const std::string data = root_ + "/VarnockData/";
  std::filesystem::create_directories(data);
  std::ofstream(data + "Spot.VKPack", std::ios::binary) << zip_fixture::Build({
      {"settings.ini", "description Spot to spot\nsourceObj spot*.obj\ndestObj spot*.obj\n"},
      {"DestMapGroups.txt", "group Body 1024 1024\nmat " + material + "\nDISABLE_MANUAL_BLEED\n"},
      {"SourceBleedIndices.txt", material + " 1\n"},
      {"DestBleedIndices.txt", material + " 1\n"},
      {"_S2D_Body.raw", lookup, 0},
  });

  VarnockConversionJob job;
  QTV_LoadVarnockConfigurationsFrom(job, false, data.c_str());
  ASSERT_NE(job.currentConfiguration, nullptr);
  EXPECT_EQ(job.currentConfiguration->description, "Spot to spot");

  QTV_VarnockTransferEngine engine;
  engine.SetUp(job.currentConfiguration, source, dest, (root_ + "/Content").c_str(), "", "png", 2);
  ASSERT_TRUE(engine.hasMapGroups);
  engine.clientMode = true;
  engine.enhancedFilterStrength = 0.0f;
  engine.sourceName = "spot";
  engine.textureFilesPath = "/MyConversion/VK-%SOURCE%-%GROUP%-%CHANNEL%";
  engine.materialFilePath = "/MyConversion/VK-%SOURCE%";
  engine.Run();
  EXPECT_EQ(engine.GetError(), 0);
  EXPECT_FALSE(engine.cancelled);

  const std::string written = root_ + "/Content/Runtime/Textures/MyConversion/VK-spot-Body-Color.png";
  ASSERT_TRUE(std::filesystem::exists(written));
  QTV_ImageFileData expected, actual;
  ASSERT_TRUE(QTV_ReadImageFile(texturePath.c_str(), expected, false));
  ASSERT_TRUE(QTV_ReadImageFile(written.c_str(), actual, false));
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  EXPECT_EQ(memcmp(actual.rgb, expected.rgb, static_cast<size_t>(side) * side * 3), 0);
  // The channels no source map feeds make no file.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/Content/Runtime/Textures/MyConversion/VK-spot-Body-Bump.png"));
}

}  // namespace

// ---------------------------------------------------------------------------
// The built varnock program, started as a user starts it: a copy beside its
// Data folder with a hand-made pack, in a sandbox of folders.

namespace {

namespace fs = std::filesystem;
using ternvale_program::ReadFile;
using ternvale_program::Result;

class VarnockRun : public ternvale_program::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // Varnock's instance guard lives in the runtime folder: the sandbox's temporary folder stands in.
    unset_ = {"XDG_RUNTIME_DIR"};
    program_ = InstallVarnock();
  }

  std::string InstallVarnock() {
    const fs::path folder = root_ / "program";
    fs::create_directories(folder);
    fs::copy_file(ternvale_program::kBinDir + "/varnock", folder / "varnock", fs::copy_options::overwrite_existing);
    fs::copy(ternvale_program::kBinDir + "/Data", folder / "Data", fs::copy_options::recursive);
    fs::create_directories(folder / "Data" / "VarnockData");
    std::ofstream(folder / "Data" / "VarnockData" / "Spot.VKPack", std::ios::binary) << zip_fixture::Build({
        {"settings.ini", "description Spot to spot\nsourceObj spot*.obj\ndestObj spot*.obj\n"},
        {"DestMapGroups.txt", "group Body 4 4\nmat Skin\nDISABLE_MANUAL_BLEED\n"},
        {"SourceBleedIndices.txt", "Skin 1\n"},
        {"DestBleedIndices.txt", "Skin 1\n"},
        {"a01.dat", "usemtl Skin\n"},
        {"_S2D_Body.raw", std::string(16 * sizeof(QTV_LookupEntry), '\0')},
    });
    return (folder / "varnock").string();
  }

  // The pack: one 1024 x 1024 group over Skin whose every texel reads its own
  // texel of the source, which is a copy of Spot's topology; and the source,
  // a hand-made material pose binding Spot's texture to Skin (its path).
  fs::path InstallSpotPackAndPose() {
    // The destination's stand-in as the pack writer makes it: one triangle per material.
    std::ofstream(root_ / "program" / "Data" / "VarnockData" / "Spot.VKPack", std::ios::binary) << varnock_pack::SpotPack(
        1024, "v 0.100000 0.200000 0.300000\nv 0.400000 0.500000 0.600000\nv 0.700000 0.800000 0.900000\n"
              "vt 0.100000 0.200000\nvt 0.300000 0.400000\nvt 0.500000 0.600000\n"
              "usemtl Skin\nf 1/1, 2/2, 3/3\n");
    const fs::path content = root_ / "content";
    fs::create_directories(content / "Runtime" / "Textures");
    fs::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), content / "Runtime" / "Textures" / "spot_texture.png",
                  fs::copy_options::overwrite_existing);
    const fs::path pose = content / "Runtime" / "Libraries" / "Pose" / "spot.pz2";
    fs::create_directories(pose.parent_path());
    std::ofstream(pose) << "{\nversion\n{\nnumber 4\n}\nfigure\n{\nmaterial Skin\n{\nKdColor 1 1 1 1\n"
                           "textureMap \":Runtime:Textures:spot_texture.png\"\n}\n}\n}\n";
    return pose;
  }
  // The wizard led from its first page to the Final page's Transform with
  // the output folder `out` and the filter at 0, then the steps `after`.
  Result ConvertThroughTheWizard(const fs::path& pose, const fs::path& out, const std::string& after) {
    return RunVarnock("wizardpress Next\nwizard\nwizardpress Next\nwizard\nwizardpress Add\nwizardpress Next\nwizard\n"
                      "wizardenter " + out.string() + "\nwizardpress Next\nwizard\nvarnock filter 0\nwizardpress Next\n"
                      "wizard\nwizardpress Transform\n" + after,
                      {{"TERNVALE_TEST_FILE_ANSWERS", pose.string()}});
  }
  // The titles of the wizard pages the run reported, in order.
  static std::vector<std::string> Pages(const Result& r) {
    const std::string caption = "Wizard page Varnock-v8.0.0.0 - ";
    std::vector<std::string> pages;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
      if (const size_t at = line.find(caption); at != std::string::npos) pages.push_back(line.substr(at + caption.size()));
    return pages;
  }

  fs::path VarnockSettingsFolder() const { return root_ / "config" / "Varnock"; }
  fs::path VarnockSettings() const { return VarnockSettingsFolder() / "Varnock_v8.ini"; }

  Result RunVarnock(const std::string& script, std::map<std::string, std::string> env = {}) {
    static int serial = 0;
    const fs::path file = root_ / ("varnock-script" + std::to_string(serial++) + ".txt");
    std::ofstream(file) << script;
    env["TERNVALE_TEST_SCRIPT"] = file.string();
    return Run(program_, {}, env, unset_);
  }

  // The keys of the settings file, in order.
  std::vector<std::string> SettingsKeys() const {
    std::vector<std::string> keys;
    std::istringstream in(ReadFile(VarnockSettings()));
    for (std::string line; std::getline(in, line);) keys.push_back(line.substr(0, line.find('\t')));
    return keys;
  }
  std::string SettingsValue(const std::string& key) const {
    std::istringstream in(ReadFile(VarnockSettings()));
    for (std::string line; std::getline(in, line);)
      if (line.substr(0, line.find('\t')) == key) return line.substr(line.find('\t') + 1);
    return "<absent>";
  }

  std::string program_;
  std::vector<std::string> unset_;
};

TEST_F(VarnockRun, StartsWithTheWizardItsToolSetAndItsOwnSettings) {
  // A level file that would raise Ternvale's logging: Varnock reads none.
  fs::create_directories(VarnockSettingsFolder());
  std::ofstream(VarnockSettingsFolder() / "loggingLevel.ini") << "3\n";
  const fs::path noRuntime = root_ / "folders" / "plain";
  const fs::path content = root_ / "folders" / "content";
  fs::create_directories(noRuntime);
  fs::create_directories(content / "Runtime");
  const Result r = RunVarnock("varnock tools\nvarnock prefs\nthemeinfo\nvarnock addsearchpath " + noRuntime.string() +
                              "/\nvarnock addsearchpath " + content.string() + "/\nwizardclose\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Ternvale ready: Varnock-v8.0.0.0 - Getting Started..."), std::string::npos) << r.out;
  // Move-view current; only the view tools and the hair tools are filed.
  EXPECT_NE(r.out.find("Tools current Pan View (move-view) recent 0 lists Selection=0 Deformation=0 Utility=0 Hair=16 "
                       "Paint=0 NavigateAndTransform=4 Transformation=0 Navigation=3 ObjectTransform=0"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Preferences hidden tabs Content Folders\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Theme chosen 0 current 0"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Box [Error...]: Please choose a content folder that has a 'Runtime' subfolder in it."),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("Search paths: " + content.string() + "/\n"), std::string::npos) << r.out;

  // The settings file: the general keys, then the four conversion keys last; no interface keys.
  const std::vector<std::string> keys = SettingsKeys();
  EXPECT_EQ(keys, (std::vector<std::string>{"ImportPath", "ExportPath", "ImagesPath", "ProjectsPath", "SearchPath",
                                            "RunCount", "vkSourcePath", "vkContentFolder", "vkPresetFiles",
                                            "vkOutputTextures"}))
      << ReadFile(VarnockSettings());
  EXPECT_EQ(SettingsValue("RunCount"), "1");
  EXPECT_EQ(SettingsValue("SearchPath"), content.string() + "/");
  // No log file anywhere in the documents folder, and Ternvale's settings untouched.
  EXPECT_TRUE(fs::is_empty(DocumentsFolder())) << fs::directory_iterator(DocumentsFolder())->path();
  EXPECT_FALSE(fs::exists(root_ / "config" / "Ternvale" / "Ternvale_v8.ini"));

  // A file that names a colour theme still gives the system-colour theme; the key is not written back.
  std::ofstream(VarnockSettings(), std::ios::app) << "colorTheme\t2\n";
  const Result second = RunVarnock("themeinfo\nwizardclose\n");
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_NE(second.out.find("Theme chosen 0 current 0"), std::string::npos) << second.out;
  EXPECT_EQ(SettingsValue("colorTheme"), "<absent>");
  EXPECT_EQ(SettingsValue("RunCount"), "2");
}

TEST_F(VarnockRun, ASecondStartIsRefusedWithoutAWizard) {
  // The first copy closes once the trigger file exists.
  const fs::path trigger = root_ / "close-now";
  const ternvale_program::Process first = Start(program_, {}, {{"TERNVALE_TEST_AUTOCLOSE", trigger.string()}}, unset_);
  ASSERT_TRUE(WaitUntilReady(first)) << ReadFile(first.err);

  const Result second = Run(program_, {}, {}, unset_);
  // As Ternvale's refused copy: the start answers false and the toolkit ends
  // without entering its loop, with its code for a refused start (no signal, no hang).
  EXPECT_EQ(second.exitCode, 255) << second.err;
  EXPECT_NE(second.err.find("Box [Message...]: Only one instance of \"Varnock\" can run at a time\n"),
            std::string::npos)
      << second.err;
  EXPECT_EQ(second.out.find("ready"), std::string::npos) << second.out;
  // It ended before its engine existed: the run count is still the first copy's.
  EXPECT_EQ(SettingsValue("RunCount"), "1") << ReadFile(VarnockSettings());

  std::ofstream(trigger) << "close";
  const Result closed = Wait(first);
  EXPECT_EQ(closed.exitCode, 0) << closed.err;
  EXPECT_TRUE(fs::exists(VarnockSettings()));
  // The next start finds neither guard held.
  const Result third = RunVarnock("wizardclose\n");
  EXPECT_EQ(third.exitCode, 0);
  EXPECT_NE(third.out.find("Ternvale ready: Varnock-v8.0.0.0"), std::string::npos) << third.err;
}

TEST_F(VarnockRun, LocateSourceLeadsStraightToTheOutputFolderPage) {
  const fs::path source = root_ / "figure.duf";
  std::ofstream(source) << "{}";
  const Result r = RunVarnock(
      "wizardpress Next\nwizard\nwizardpress Next\nwizard\nwizardpress Add\nwizardpress Next\nwizard\n"
      "wizardpress Back\nwizard\nwizardclose\n",
      {{"TERNVALE_TEST_FILE_ANSWERS", source.string()}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string prefix = "Wizard page Varnock-v8.0.0.0 - ";
  std::vector<std::string> pages;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);)
    if (const size_t at = line.find(prefix); at != std::string::npos) pages.push_back(line.substr(at + prefix.size()));
  EXPECT_EQ(pages, (std::vector<std::string>{"Set Conversion...", "Locate Source...", "Locate Output Folder...",
                                             "Locate Source..."}))
      << r.out << r.err;
  EXPECT_TRUE(fs::exists(VarnockSettings()));
}

TEST_F(VarnockRun, ConvertsSpotsTextureEndToEnd) {
  const fs::path pose = InstallSpotPackAndPose();
  const std::string texture = QTV_TestDataFile("/models/spot/spot_texture.png");
  const fs::path out = root_ / "out";
  fs::create_directories(out / "Runtime");

  // PNG and High are the options' defaults; the filter goes to 0.
  const Result r = ConvertThroughTheWizard(pose, out, "waitpage Success!\nwizard\nwizardclose\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Pages(r), (std::vector<std::string>{"Set Conversion...", "Locate Source...", "Locate Output Folder...",
                                                "Output Options...", "Final Step...", "Success!"}))
      << r.out << r.err;
  EXPECT_NE(r.out.find("Filter 0\n"), std::string::npos) << r.out;
  // No box at all: neither after the run nor at the close, which ends the program unasked.
  EXPECT_EQ(r.err.find("Box ["), std::string::npos) << r.err;
  // The run leaves its folders in the engine; only the close's shut-down writes them.
  EXPECT_EQ(SettingsValue("vkContentFolder"), out.string()) << ReadFile(VarnockSettings());
  EXPECT_EQ(SettingsValue("vkSourcePath"), pose.parent_path().string() + "/") << ReadFile(VarnockSettings());

  const fs::path written = out / "Runtime" / "Textures" / "MyConversion" / "VK-spot-Body-Color.png";
  ASSERT_TRUE(fs::exists(written)) << r.out << r.err;
  QTV_ImageFileData expected, actual;
  ASSERT_TRUE(QTV_ReadImageFile(texture.c_str(), expected, false));
  ASSERT_TRUE(QTV_ReadImageFile(written.c_str(), actual, false));
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  EXPECT_EQ(memcmp(actual.rgb, expected.rgb, static_cast<size_t>(actual.width) * actual.height * 3), 0);
  // The DAZ Studio material preset of the destination: Skin's colour map is the converted file.
  const fs::path preset = out / "People" / "MyConversion" / "VK-spot.DUF";
  ASSERT_TRUE(fs::exists(preset)) << r.out << r.err;
  const std::string presetText = ReadFile(preset);
  EXPECT_NE(presetText.find("\"preset_material\""), std::string::npos) << presetText;
  EXPECT_NE(presetText.find("Skin"), std::string::npos) << presetText;
  EXPECT_NE(presetText.find("VK-spot-Body-Color.png"), std::string::npos) << presetText;
}

// A map or the preset that cannot be written (a folder stands where the file
// should go, as a folder the user may not write to keeps it out): the run
// ends on the Final page with boxes naming the file, never on "Success!",
// and no preset names a map that is not there.
TEST_F(VarnockRun, AFileThatCannotBeWrittenEndsTheRunOnTheFinalPageNamingIt) {
  const fs::path pose = InstallSpotPackAndPose();
  const fs::path out = root_ / "out";
  const fs::path map = out / "Runtime" / "Textures" / "MyConversion" / "VK-spot-Body-Color.png";
  const fs::path preset = out / "People" / "MyConversion" / "VK-spot.DUF";
  for (const fs::path& blocked : {map, preset}) {
    SCOPED_TRACE(blocked.filename().string());
    fs::remove_all(out);
    fs::create_directories(out / "Runtime");
    fs::create_directories(blocked);
    const Result r = ConvertThroughTheWizard(pose, out, "waitpage Final Step...\nwizard\nwizardclose\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Pages(r), (std::vector<std::string>{"Set Conversion...", "Locate Source...", "Locate Output Folder...",
                                                  "Output Options...", "Final Step...", "Final Step..."}))
        << r.out << r.err;
    const std::string boxes =
        blocked == map ? "Box [Error...]: Error exporting the file...\n\n" + map.string() +
                             "\nBox [Error...]: The material file " + preset.string() +
                             " was not written: it would name maps that could not be written:\n" + map.string() +
                             "\n\nError 8\nBox [Error...]: Texture Transformation cancelled\n"
                       : "Box [Error...]: Error exporting the file...\n\n" + preset.string() +
                             "\n\nError 8\nBox [Error...]: Texture Transformation cancelled\n";
    EXPECT_NE(r.err.find(boxes), std::string::npos) << r.err;
    EXPECT_FALSE(fs::is_regular_file(preset));
    EXPECT_EQ(fs::is_regular_file(map), blocked == preset) << "a written map stays";
  }
}

}  // namespace
