// A conversion pack made as its author makes one and used as a user uses it:
// in the built ternvale, two meshes of one surface with different UV layouts
// go through the rows of the "Varnock Development Tools" page; the built
// varnock then converts a texture with the pack it wrote. Each surface point
// of the converted texture shows the source texture's colour at that point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/QTV_ImageLoader.h"
#include "graphics/QTV_ImageSaver.h"
#include "program_runner.h"

namespace {

using namespace ternvale_program;

// The surface: a gently curved sheet over 0..1 x 0..1, kGrid x kGrid quads.
constexpr int kGrid = 8;
constexpr int kTextureSide = 256;
constexpr int kGroupSide = 128;
constexpr double kPi = 3.14159265358979323846;

struct UV {
  double u, v;
};
// Where a surface point (x, y) lies in each layout: the source's a plain
// inset, the destination's turned a quarter, mirrored and shifted.
UV SourceUV(double x, double y) { return {0.05 + 0.9 * x, 0.05 + 0.9 * y}; }
UV DestUV(double x, double y) { return {0.15 + 0.8 * y, 0.1 + 0.8 * x}; }
double Height(double x, double y) { return 0.1 * std::sin(kPi * x) * std::sin(kPi * y); }

// The source texture's colour: a function of the surface position alone.
void SurfaceColour(double x, double y, unsigned char rgb[3]) {
  const auto clamp = [](double c) { return static_cast<unsigned char>(std::lround(std::fmin(255.0, std::fmax(0.0, c)))); };
  rgb[0] = clamp(255.0 * x);
  rgb[1] = clamp(255.0 * y);
  rgb[2] = clamp(60.0 + 160.0 * x * y);
}

std::string GridObj(const std::string& mtl, UV (*layout)(double, double)) {
  std::string text = "mtllib " + mtl + "\n";
  char line[96];
  for (int j = 0; j <= kGrid; ++j)
    for (int i = 0; i <= kGrid; ++i) {
      const double x = static_cast<double>(i) / kGrid, y = static_cast<double>(j) / kGrid;
      std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x, y, Height(x, y));
      text += line;
    }
  for (int j = 0; j <= kGrid; ++j)
    for (int i = 0; i <= kGrid; ++i) {
      const UV uv = layout(static_cast<double>(i) / kGrid, static_cast<double>(j) / kGrid);
      std::snprintf(line, sizeof line, "vt %.6f %.6f\n", uv.u, uv.v);
      text += line;
    }
  text += "usemtl Grid\n";
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      const int a = j * (kGrid + 1) + i + 1, b = a + 1, c = a + kGrid + 2, d = a + kGrid + 1;
      std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d %d/%d\n", a, a, b, b, c, c, d, d);
      text += line;
    }
  return text;
}

// The texel of an image (rows bottom-up, as read) under a texture coordinate (v up).
const unsigned char* Texel(const QTV_ImageFileData& image, UV uv) {
  const int x = std::min(image.width - 1, std::max(0, static_cast<int>(uv.u * image.width)));
  const int y = std::min(image.height - 1, std::max(0, static_cast<int>(uv.v * image.height)));
  return image.rgb + (static_cast<size_t>(y) * image.width + x) * 3;
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The pages the wizard showed, in order.
std::vector<std::string> WizardPages(const std::string& out, const std::string& caption) {
  std::vector<std::string> pages;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (const size_t at = line.find(caption); at != std::string::npos) pages.push_back(line.substr(at + caption.size()));
  return pages;
}

class PackProgramTest : public ProgramTest {
 protected:
  // The source texture, written as the file the source's material names.
  static void WriteSourceTexture(const fs::path& path) {
    std::vector<unsigned char> rgb(static_cast<size_t>(kTextureSide) * kTextureSide * 3);
    for (int row = 0; row < kTextureSide; ++row)
      for (int x = 0; x < kTextureSide; ++x) {
        // The writer takes rows bottom-up: row 0 is v near 0.
        const double u = (x + 0.5) / kTextureSide, v = (row + 0.5) / kTextureSide;
        SurfaceColour((u - 0.05) / 0.9, (v - 0.05) / 0.9, &rgb[(static_cast<size_t>(row) * kTextureSide + x) * 3]);
      }
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(QTV_WriteImageFile(path.string().c_str(), rgb.data(), nullptr, kTextureSide, kTextureSide)) << path;
  }

  // A copy of varnock beside its whole data folder, with the pack.
  std::string InstallVarnock(const fs::path& pack) {
    const fs::path folder = root_ / "varnock";
    fs::create_directories(folder);
    fs::copy_file(kBinDir + "/varnock", folder / "varnock", fs::copy_options::overwrite_existing);
    fs::copy(kBinDir + "/Data", folder / "Data", fs::copy_options::recursive);
    fs::create_directories(folder / "Data" / "VarnockData");
    fs::copy_file(pack, folder / "Data" / "VarnockData" / pack.filename());
    return (folder / "varnock").string();
  }

  Result RunWithScript(const std::string& program, const std::string& script, const std::vector<std::string>& args,
                       std::map<std::string, std::string> env, const std::vector<std::string>& unset = {}) {
    static int serial = 0;
    const fs::path file = root_ / ("pack-script" + std::to_string(serial++) + ".txt");
    std::ofstream(file) << script;
    env["TERNVALE_TEST_SCRIPT"] = file.string();
    return Run(program, args, env, unset);
  }
};

TEST_F(PackProgramTest, APackMadeOnTheToolPageConvertsATextureOntoTheOtherLayout) {
  REQUIRE_DISPLAY();
  // The author's configuration folder in ternvale's Varnock data folder.
  const std::string ternvale = InstallCopy("Data", true, true);
  const fs::path data = root_ / "program" / "Data" / "VarnockData";
  const fs::path configuration = data / "GridTurned";
  Write(configuration / "settings.ini",
        "description Grid to turned grid\nsourceObj grid_source*\ndestObj grid_dest*\nuseDummySourceObject 1\n");
  Write(configuration / "DestMapGroups.txt", "group Sheet " + std::to_string(kGroupSide) + " " +
                                                 std::to_string(kGroupSide) + "\nmat Grid\n");
  Write(configuration / "SourceBleedIndices.txt", "Grid 1\n");
  Write(configuration / "DestBleedIndices.txt", "Grid 1\n");

  // The two meshes of the surface: the source with its texture, the destination bare.
  const fs::path meshes = root_ / "meshes";
  Write(meshes / "grid_source.obj", GridObj("grid_source.mtl", &SourceUV));
  Write(meshes / "grid_source.mtl", "newmtl Grid\nKd 1 1 1\nmap_Kd grid_source.png\n");
  Write(meshes / "grid_dest.obj", GridObj("grid_dest.mtl", &DestUV));
  Write(meshes / "grid_dest.mtl", "newmtl Grid\nKd 1 1 1\n");
  WriteSourceTexture(meshes / "grid_source.png");
  ASSERT_FALSE(HasFatalFailure());

  // In ternvale: the destination opened, the source dropped on the view,
  // each through its import window; then the tool's rows, top to bottom.
  const std::string make =
      "waitfor dialog\npress OK\nwaitfor nodialog\nwaitsettled\n"
      "drop " + (meshes / "grid_source.obj").string() + "\nwaitfor dialog\npress OK\nwaitfor nodialog\nwaitsettled\n"
      "objectmaps\ntool Varnock Development Tools\nwaitsettled\ntoolrows\n"
      "toolchoose Package|Grid to turned grid\ntoolchoose Source|grid_source.obj\ntoolchoose Dest|grid_dest.obj\n"
      "selection all\ntoolpress Perform Transform\n"
      "waitmessage Transfer Complete|Error in transfer|Nothing was transferred: no map of the source object could be sampled\n"
      "toolpress Create Client Package\nwaitmessage Package export complete\ntoolrows\n";
  const Result made = RunWithScript(ternvale, make, {(meshes / "grid_dest.obj").string()}, {});
  EXPECT_EQ(made.exitCode, 0) << made.err;
  EXPECT_EQ(made.out.find("not found"), std::string::npos) << made.out;
  EXPECT_EQ(made.out.find("not seen"), std::string::npos) << made.out;
  EXPECT_EQ(made.out.find("Waited for"), std::string::npos) << made.out;
  EXPECT_NE(made.out.find("Message: Transfer Complete"), std::string::npos) << made.out << made.err;
  const fs::path pack = data / "GridTurned.VKPack";
  ASSERT_TRUE(fs::is_regular_file(pack)) << made.out << made.err;
  ASSERT_TRUE(fs::is_regular_file(configuration / "_S2D_Sheet.raw")) << made.out;
  // Every row was seen before it was used, and seen again at the end.
  const auto seen = [&](const std::string& row) {
    size_t count = 0;
    for (size_t at = made.out.find("Tool row " + row + "|seen|enabled"); at != std::string::npos;
         at = made.out.find("Tool row " + row + "|seen|enabled", at + 1))
      ++count;
    return count;
  };
  for (const char* row : {"text Package", "text Source", "text Dest", "button Perform Transform",
                          "button Create Client Package"})
    EXPECT_EQ(seen(row), 2u) << row << "\n" << made.out;
  EXPECT_EQ(made.out.find("unseen"), std::string::npos) << made.out;

  // In varnock: the pack installed beside it, the source's material pose
  // naming the texture in a content folder, the output into another.
  const std::string varnock = InstallVarnock(pack);
  const fs::path content = root_ / "content";
  fs::create_directories(content / "Runtime" / "Textures");
  fs::copy_file(meshes / "grid_source.png", content / "Runtime" / "Textures" / "grid_source.png");
  const fs::path pose = content / "Runtime" / "Libraries" / "Pose" / "grid.pz2";
  Write(pose, "{\nversion\n{\nnumber 4\n}\nfigure\n{\nmaterial Grid\n{\nKdColor 1 1 1 1\n"
              "textureMap \":Runtime:Textures:grid_source.png\"\n}\n}\n}\n");
  const fs::path out = root_ / "out";
  fs::create_directories(out / "Runtime");
  const std::string convert =
      "wizardpress Next\nwizard\nwizardpress Next\nwizard\nwizardpress Add\nwizardpress Next\nwizard\n"
      "wizardenter " + out.string() + "\nwizardpress Next\nwizard\nvarnock filter 0\nwizardpress Next\nwizard\n"
      "wizardpress Transform\nwaitwizard Success!\nwizard\nwizardclose\n";
  // Varnock's instance guard lives in the runtime folder: the sandbox's temporary folder stands in.
  const Result converted = RunWithScript(varnock, convert, {}, {{"TERNVALE_TEST_FILE_ANSWERS", pose.string()}},
                                         {"XDG_RUNTIME_DIR"});
  EXPECT_EQ(converted.exitCode, 0) << converted.err;
  EXPECT_EQ(converted.out.find("Waited for"), std::string::npos) << converted.out;
  EXPECT_EQ(WizardPages(converted.out, "Wizard page Varnock-v8.0.0.0 - "),
            (std::vector<std::string>{"Set Conversion...", "Locate Source...", "Locate Output Folder...",
                                      "Output Options...", "Final Step...", "Success!"}))
      << converted.out << converted.err;
  EXPECT_EQ(converted.err.find("Box ["), std::string::npos) << converted.err;

  const fs::path written = out / "Runtime" / "Textures" / "MyConversion" / "VK-grid-Sheet-Color.png";
  ASSERT_TRUE(fs::is_regular_file(written)) << converted.out << converted.err;
  QTV_ImageFileData source, result;
  ASSERT_TRUE(QTV_ReadImageFile((meshes / "grid_source.png").string().c_str(), source, false));
  ASSERT_TRUE(QTV_ReadImageFile(written.string().c_str(), result, false));
  EXPECT_EQ(result.width, kGroupSide);
  EXPECT_EQ(result.height, kGroupSide);

  // Surface points clear of the sheet's border: the converted texel at a
  // point's destination coordinates shows the source at its source coordinates.
  constexpr int kSamples = 12;
  constexpr int kTolerance = 24;
  int matched = 0;
  std::string misses;
  for (int j = 0; j < kSamples; ++j)
    for (int i = 0; i < kSamples; ++i) {
      const double x = 0.08 + 0.84 * i / (kSamples - 1), y = 0.08 + 0.84 * j / (kSamples - 1);
      const unsigned char* want = Texel(source, SourceUV(x, y));
      const unsigned char* got = Texel(result, DestUV(x, y));
      int worst = 0;
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(want[c]) - int(got[c])));
      if (worst <= kTolerance) {
        ++matched;
      } else if (misses.size() < 600) {
        misses += "(" + std::to_string(x).substr(0, 4) + "," + std::to_string(y).substr(0, 4) + ") wants " +
                  std::to_string(want[0]) + "," + std::to_string(want[1]) + "," + std::to_string(want[2]) + " shows " +
                  std::to_string(got[0]) + "," + std::to_string(got[1]) + "," + std::to_string(got[2]) + "\n";
      }
    }
  EXPECT_EQ(matched, kSamples * kSamples) << misses;
}

}  // namespace
