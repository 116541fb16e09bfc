// Image layers in the built program's window: Spot's project with its
// texture under a blue layer over half of the map opens composited, with
// every layer row as saved; a change of the layer's strength or blend type in
// its row changes the picture in every viewport; and the project saved again
// by the program and opened again comes back the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "layers/QTV_LayerManager.h"
#include "managers/QTV_MapManagerInterface.h"
#include "maps/QTV_LayerGroup.h"
#include "maps/QTV_MapLayer.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
// Last: it includes Xlib, whose macros would clash with the engine's names.
#include "project_scene_program.h"

namespace {

using namespace ternvale_program;

constexpr uint8_t kBlue[3] = {40, 60, 210};

// The rows the layer page shows for the saved project, top to bottom.
const std::vector<std::string> kSavedRows = {
    "Shade|state noVis|current 0|blend Normal|strength -",
    "Paint|state Vis|current 1|blend Normal|strength 100",
    "Background|state Lock_icon|current 0|blend Normal|strength -",
};

// Spot with its texture on the Color channel and every viewport textured;
// over the texture "Paint", blue on the left half of the map and current,
// and on top "Shade", green and hidden; the background locked.
class AssembledLayeredSave : public AssembledSave {
 public:
  void Save(const std::string& path, const std::vector<ViewportReport>& rectangles) {
    QTV_LayerManager* layers = QTV_LayerManager::GetActive();
    ASSERT_NE(layers, nullptr);
    QTV_MaterialMapSource* texture = nullptr;
    ImportTexturedSpot(rectangles, texture);
    ASSERT_FALSE(HasFatalFailure());

    layers->CreateNewImageLayer();  // "Background" (the texture) and "New Layer"
    layers->CreateNewImageLayer();
    QTV_LayerGroup* group = QTV_MapManagerInterface::Get().GetImageLayerGroup();
    std::vector<QTV_LayerDefinition*> all;
    QTV_LayerGroup::CollectLayers(group, all);
    ASSERT_EQ(all.size(), 3u);
    all[1]->SetName("%s", "Paint");
    all[2]->SetName("%s", "Shade");
    const int32_t width = texture->GetWidth(), height = texture->GetHeight();
    QTV_MaterialMapSource* paint = texture->GetLayerData(all[1], true);
    QTV_MaterialMapSource* shade = texture->GetLayerData(all[2], true);
    ASSERT_TRUE(paint && shade && paint != texture);
    paint->ClearToColorBytes(kBlue[0], kBlue[1], kBlue[2], 255);
    shade->ClearToColorBytes(30, 220, 30, 255);
    shade->GetMask().Fill(255);
    paint->GetMask().Fill(0);
    uint8_t* mask = paint->GetMask().GetPixels();
    ASSERT_NE(mask, nullptr);
    for (int32_t y = 0; y < height; ++y) std::fill(mask + static_cast<size_t>(y) * width, mask + static_cast<size_t>(y) * width + width / 2, uint8_t{255});
    QTV_GetMapManager()->OnMapChanged(texture);
    layers->SetLayerState(all[2], eLayerState_Hidden);
    layers->SetLayerState(all[0], eLayerState_Locked);
    QTV_LayerGroup::SetCurrentLayer(group, all[1]);
    QTV_MapManagerInterface::Get().OnImageLayersChanged();
    SaveProject(path);
  }
};

// What the viewports show inside Spot's outline (clear of it by three
// pixels), summed over the four.
struct Inside {
  size_t pixels = 0, blue = 0, dark = 0;
  std::vector<std::array<unsigned char, 3>> colours;  // in a fixed order, for comparing two shots
};

Inside LookInside(const Screenshot& shot, const CanvasReport& report, const ObjMesh& spot) {
  Inside inside;
  for (const ViewportReport& view : report.viewports)
    ForEachPixelDeepInside(shot, report, view, spot, [&](const std::array<unsigned char, 3>& p) {
      ++inside.pixels;
      inside.blue += p[2] > p[0] + 60 && p[2] > p[1] + 40;
      inside.dark += std::max({p[0], p[1], p[2]}) < 100;
      inside.colours.push_back(p);
    });
  return inside;
}

// The part of the pixels that differ by more than 30 in some channel.
double ChangedShare(const Inside& a, const Inside& b) {
  if (a.colours.size() != b.colours.size() || a.colours.empty()) return 0.0;
  size_t changed = 0;
  for (size_t i = 0; i < a.colours.size(); ++i)
    for (int c = 0; c < 3; ++c)
      if (std::abs(a.colours[i][c] - b.colours[i][c]) > 30) {
        ++changed;
        break;
      }
  return static_cast<double>(changed) / static_cast<double>(a.colours.size());
}

// The rows the "layerrows" step reported, top to bottom.
std::vector<std::string> LayerRows(const std::string& out) {
  std::vector<std::string> rows;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (const size_t at = line.find("Layer row "); at != std::string::npos) {
      const size_t name = line.find(' ', at + std::strlen("Layer row "));
      rows.push_back(line.substr(name + 1));
    }
  return rows;
}

class LayersViewProgramTest : public SavedProjectWindowTest {
 protected:
  // The layered project saved to `project` by the assembled engine.
  void SaveLayeredProject(const std::string& project) { SaveProjectInFourViewports<AssembledLayeredSave>(project); }

  // Runs the program with `args` and the script, whose "report shot-N"
  // steps (N from 1) each wait for the screen to be read before going on;
  // the shots in order.
  std::vector<Screenshot> RunAndShootEach(const std::vector<std::string>& args, const std::string& script, int shots,
                                          std::map<std::string, std::string> env, Result& result) {
    const fs::path trigger = root_ / "close";
    fs::remove(trigger);
    const fs::path scriptFile = root_ / "layers-script.txt";
    std::ofstream(scriptFile) << script;
    env["TERNVALE_TEST_AUTOCLOSE"] = trigger.string();
    env["TERNVALE_TEST_SCRIPT"] = scriptFile.string();
    const Process program = Start(kBinDir + "/ternvale", args, env);
    std::vector<Screenshot> taken;
    const auto limit = std::chrono::steady_clock::now() + kRunLimit;
    int status = 0;
    for (int n = 1; n <= shots; ++n) {
      const std::string ready = "shot-" + std::to_string(n) + "\n";
      while (ReadFile(program.out).find(ready) == std::string::npos && std::chrono::steady_clock::now() < limit &&
             waitpid(program.pid, &status, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (ReadFile(program.out).find(ready) == std::string::npos) break;
      taken.push_back(TakeScreenshot());
      std::ofstream(ShotTaken(n)) << "";
    }
    std::ofstream(trigger) << "";
    result = Wait(program);
    return taken;
  }
  fs::path ShotTaken(int n) const { return root_ / ("shot-" + std::to_string(n) + "-taken"); }
  // The steps that report shot n and wait until it is taken.
  std::string Shot(int n) const {
    return "report shot-" + std::to_string(n) + "\nwaitfile " + ShotTaken(n).string() + "\n";
  }
};

// Opened, the map shows its composite in every viewport: Spot's texture
// with the blue layer over part of it. The layer's strength, then its blend
// type, chosen in its row, change the picture at once.
TEST_F(LayersViewProgramTest, AChangeOfTheLayersStrengthOrBlendTypeChangesThePicture) {
  REQUIRE_DISPLAY();
  const std::string project = (root_ / "layers.ternvale").string();
  SaveLayeredProject(project);
  ASSERT_FALSE(HasFatalFailure());

  const std::string script = std::string(kFourViewports) + "waitfor nodialog\nwaitsettled\nviewports\nlayerrows\n" +
                             Shot(1) + "layerstrength Paint|40\nwaitsettled\n" + Shot(2) +
                             "layerblend Paint|Difference\nwaitsettled\nlayerrows\n" + Shot(3);
  Result result;
  const std::vector<Screenshot> shots = RunAndShootEach({project}, script, 3, {{"TERNVALE_TEST_ANSWERS", "Yes"}}, result);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out.find("not found"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Waited for"), std::string::npos) << result.out;
  ASSERT_EQ(shots.size(), 3u) << result.out;
  ASSERT_GT(shots[0].width, 0) << "the display could not be read\n" << result.out;
  const ObjMesh spot = ternvale_program::ReadObj(SpotMesh());
  const CanvasReport report = ParseCanvasReport(result.out);
  ASSERT_EQ(report.viewports.size(), 4u) << result.out;

  std::vector<Inside> seen;
  for (const Screenshot& shot : shots) seen.push_back(LookInside(shot, report, spot));
  ASSERT_GT(seen[0].pixels, 4000u);
  // The composite: the blue layer and the texture's own dark patches beside it.
  EXPECT_GT(seen[0].blue, seen[0].pixels / 10) << "the blue layer";
  EXPECT_LT(seen[0].blue, seen[0].pixels * 9 / 10) << "the texture beside it";
  EXPECT_GT(seen[0].dark, seen[0].pixels / 50) << "the texture's dark patches";
  EXPECT_GT(ChangedShare(seen[0], seen[1]), 0.1) << "at 40% strength";
  EXPECT_LT(seen[1].blue, seen[0].blue) << "at 40% strength";
  EXPECT_GT(ChangedShare(seen[1], seen[2]), 0.05) << "as Difference";
  EXPECT_LT(seen[2].blue, seen[1].blue) << "as Difference";

  // The rows before the changes, and after them.
  std::vector<std::string> expected = kSavedRows;
  expected.insert(expected.end(), kSavedRows.begin(), kSavedRows.end());
  expected[4] = "Paint|state Vis|current 1|blend Difference|strength 40";
  EXPECT_EQ(LayerRows(result.out), expected) << result.out;
}

// Saved again by the program and opened again, the project shows the same
// composite on its first picture and every layer row as it was saved.
TEST_F(LayersViewProgramTest, SavedAndOpenedAgainItShowsTheCompositeAndEveryLayerAsSaved) {
  REQUIRE_DISPLAY();
  const std::string project = (root_ / "layers.ternvale").string();
  SaveLayeredProject(project);
  ASSERT_FALSE(HasFatalFailure());
  const std::string copy = (root_ / "copy.ternvale").string();

  // Boxes: opening the project named at start-up, then the new project's
  // question (the scene holds Spot); opening the copy into the empty scene
  // asks nothing.
  const std::string script = std::string(kFourViewports) + "waitfor nodialog\nwaitsettled\nviewports\n" + Shot(1) +
                             "menu File Save Project As\nmenu File New Project\nmenu File Open Project\n"
                             "waitfor nodialog\nwaitsettled\nlayerrows\n" + Shot(2);
  Result result;
  const std::vector<Screenshot> shots = RunAndShootEach(
      {project}, script, 2, {{"TERNVALE_TEST_ANSWERS", "Yes,Yes"}, {"TERNVALE_TEST_FILE_ANSWERS", copy + "," + copy}},
      result);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out.find("not found"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Waited for"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Saved the project"), std::string::npos) << result.out;
  ASSERT_TRUE(fs::is_regular_file(copy));
  ASSERT_EQ(shots.size(), 2u) << result.out;
  const ObjMesh spot = ternvale_program::ReadObj(SpotMesh());
  const CanvasReport report = ParseCanvasReport(result.out);
  ASSERT_EQ(report.viewports.size(), 4u) << result.out;
  const Inside first = LookInside(shots[0], report, spot), again = LookInside(shots[1], report, spot);
  ASSERT_GT(again.pixels, 4000u);
  EXPECT_GT(again.blue, again.pixels / 10) << "the blue layer";
  EXPECT_GT(again.dark, again.pixels / 50) << "the texture's dark patches";
  EXPECT_LT(ChangedShare(first, again), 0.02) << "the same picture as the project first opened";
  EXPECT_EQ(LayerRows(result.out), kSavedRows) << result.out;
}

}  // namespace
