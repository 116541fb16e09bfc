// A drag of the Rotate View tool over a textured mesh in the program's real
// window, in the textured view and in a shaded one: every motion step of the
// drag turns the camera and puts a new picture of the view on the screen,
// drawn on the path the GL driver calls for (the software path behind a
// software rasteriser). Likewise every motion of a stroke of a chisel and
// of the paint brush.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "program_runner.h"
#include "qtv_test_data.h"

namespace {

using namespace ternvale_program;

using DragViewProgramTest = ProgramTest;

struct DragStep {
  std::string picture;
  int path = -1;
  bool softwareGL = false;
};

std::vector<DragStep> DragSteps(const std::string& out) {
  static const std::regex line(R"(Drag step picture ([0-9a-f]+), path (-?\d+), software GL (\d))");
  std::vector<DragStep> steps;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    steps.push_back({(*it)[1].str(), std::stoi((*it)[2].str()), (*it)[3].str() == "1"});
  return steps;
}

// Spot with a material library that names its texture, in a folder of its
// own below `root`; answers the OBJ's path.
std::string TexturedSpot(const std::filesystem::path& root) {
  std::ifstream in(QTV_TestDataFile("/models/spot/spot_triangulated.obj"), std::ios::binary);
  const std::string spot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(spot.empty());
  const std::filesystem::path folder = root / "spot";
  std::filesystem::create_directories(folder);
  const std::string obj = (folder / "spot.obj").string();
  std::ofstream(obj, std::ios::binary) << "mtllib spot.mtl\nusemtl spot\n" << spot;
  std::ofstream(folder / "spot.mtl", std::ios::binary) << "newmtl spot\nmap_Kd spot_texture.png\n";
  std::filesystem::copy_file(QTV_TestDataFile("/models/spot/spot_texture.png"), folder / "spot_texture.png");
  return obj;
}

// The drag over the textured view and over the shiny grey: both draw on
// the software path behind a software rasteriser, else through GL.
TEST_F(DragViewProgramTest, EveryStepOfARotateDragOverATexturedMeshShowsANewPicture) {
  REQUIRE_DISPLAY();
  const std::string obj = TexturedSpot(root_);

  struct Case {
    const char* label;
    const char* modeAction;  // null: the textured view the figure opens in
  } cases[] = {{"textured view", nullptr}, {"shiny grey", "SetViewportDisplayMode_SimpleGrey"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    constexpr int kSteps = 8;
    std::string script = "waitfor dialog\npress OK\n";
    if (c.modeAction) script += std::string("action ") + c.modeAction + "\n";
    script += "dragready\ntool Rotate View\npointer\nmousedown\n";
    for (int i = 0; i < kSteps; ++i) script += i % 2 ? "dragstep 7 3\n" : "dragstep 9 -2\n";
    script += "mouseup\n";
    // Spot's UVs reach past 0..1: the wrap question is answered Yes, as by default.
    const Result r = RunScript(script, {{"TERNVALE_TEST_ANSWERS", "Yes"}}, {obj});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (c.modeAction) { EXPECT_NE(r.out.find(std::string("Action ") + c.modeAction + " ran"), std::string::npos) << r.out; }
    EXPECT_NE(r.out.find("Tool Rotate View chosen"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
    const std::vector<DragStep> steps = DragSteps(r.out);
    ASSERT_EQ(steps.size(), static_cast<size_t>(kSteps)) << r.out;
    std::set<std::string> pictures;
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE(i);
      pictures.insert(steps[i].picture);
      if (i > 0) { EXPECT_NE(steps[i].picture, steps[i - 1].picture) << "the step showed the previous picture"; }
      // The software path behind a software rasteriser, else GL.
      EXPECT_EQ(steps[i].path, steps[i].softwareGL ? 0 : 1);
    }
    EXPECT_EQ(pictures.size(), steps.size()) << r.out;
  }
}

std::vector<std::string> StrokePictures(const std::string& out) {
  static const std::regex line(R"(Stroke step picture ([0-9a-f]+))");
  std::vector<std::string> pictures;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
    pictures.push_back((*it)[1].str());
  return pictures;
}

// A stroke of a sculpting chisel and of the paint brush over the textured
// figure: every motion of the held stroke puts a new picture on the screen.
TEST_F(DragViewProgramTest, EveryMotionOfAStrokeOverATexturedMeshShowsANewPicture) {
  REQUIRE_DISPLAY();
  const std::string obj = TexturedSpot(root_);
  struct Case {
    const char* tool;
    const char* before;  // what the tool needs first
  } cases[] = {{"Bulge Chisel", "action CreateNewMorph\n"}, {"Paint Brush", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    constexpr int kMotions = 8;
    std::string script = std::string("waitfor dialog\npress OK\ndragready\n") + c.before + "tool " + c.tool +
                         "\npointer centre\nmousedown\n";
    for (int i = 0; i < kMotions; ++i) script += i % 2 ? "strokestep 5 2\n" : "strokestep 6 -1\n";
    script += "strokeup\n";
    const Result r = RunScript(script, {{"TERNVALE_TEST_ANSWERS", "Yes"}}, {obj});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find("Waited for"), std::string::npos) << r.out;
    const std::vector<std::string> pictures = StrokePictures(r.out);
    ASSERT_EQ(pictures.size(), static_cast<size_t>(kMotions)) << r.out;
    for (size_t i = 1; i < pictures.size(); ++i)
      EXPECT_NE(pictures[i], pictures[i - 1]) << "motion " << i << " showed the previous picture";
  }
}

}  // namespace
