// Every display mode of the viewport on Spot as the canvas in the main window
// shows it: the mesh is shaded in each of the fifteen modes (its area holds
// more than one shade), and the modes of one plain colour come out near the
// colour they ask for. TERNVALE_TEST_SHOT_DIR names a folder that gets each
// mode's canvas as a PNG picture.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "actions/QTV_WX_EventDispatch.h"
#include "base/QTV_Utilities.h"
#include "gui/frame/main_window_scene.h"
#include "managers/QTV_IOManagerInterface.h"
#include "maps/QTV_Material.h"
#include "qtv_test_data.h"
#include "renderer/QTV_Renderer4.h"
#include "renderer/QTV_RendererNodes.h"

namespace {

// One display mode: the named action that chooses it (with the channel's
// number for a channel view) and what the viewport then holds.
struct DisplayModeCase {
  std::string name;
  std::string action;
  std::string channel;  // channel views only
  int32_t special;      // the effective special display mode
  int32_t mode;         // the viewport's display mode (without a special one)
  std::array<float, 3> asked;  // the plain colour the mode asks for; negative: none
};

std::vector<DisplayModeCase> AllDisplayModes() {
  const std::array<float, 3> none = {-1, -1, -1};
  const float* heat = QTV_HeatColor(0);  // nothing selected: the coldest colour all over
  std::vector<DisplayModeCase> cases = {
      {"Hot Selection View", "SetViewportHotSelection", "", 1, -1, {heat[0], heat[1], heat[2]}},
      {"Brush Tile View", "SetViewportBrushTile", "", 2, -1, none},
      {"Resolution Visualizer", "SetViewportResolutionVisualizer", "", 4, -1, none},
      {"Quick Render", "SetViewportQuickRender", "", 3, -1, none},
  };
  for (const char* channel : QTV_Material::kChannelNames)
    cases.push_back({std::string(channel) + " Maps", "SetViewportDisplayTextureChannel", channel, 0, 3, none});
  cases.push_back({"Display Group Colors", "SetViewportDisplayMode_LayerColors", "", 0, 1, none});
  cases.push_back({"Material Colors", "SetViewportDisplayMode_MaterialColors", "", 0, 2, none});
  cases.push_back({"Shiny Grey", "SetViewportDisplayMode_SimpleGrey", "", 0, 4, {0.7f, 0.7f, 0.8f}});
  cases.push_back({"Concave Shading", "SetViewportDisplayMode_ConcaveShading", "", 0, 5, none});
  return cases;
}

// The pixels of the mesh in a viewport: those that are neither checker colour.
struct MeshArea {
  int pixels = 0;
  int viewPixels = 0;
  double mean[3] = {0, 0, 0};
  int spread = 0;  // brightness of the 90th percentile less that of the 10th (0..255)
};

MeshArea MeasureMesh(const wxImage& image, const QTV_Viewport& v, float brightness) {
  const uint8_t* checker = QTV_Renderer4::GetBackgroundChecker();
  std::array<std::array<int, 3>, 2> background;
  for (int t = 0; t < 2; ++t)
    for (int c = 0; c < 3; ++c) background[t][c] = static_cast<int>(std::lround(checker[t * 3 + c] * brightness));
  MeshArea area;
  std::vector<int> levels;
  for (int y = v.ScreenY + 2; y < v.ScreenY + v.ScreenHeight - 2; ++y)
    for (int x = v.ScreenX + 2; x < v.ScreenX + v.ScreenWidth - 2; ++x) {
      ++area.viewPixels;
      const int rgb[3] = {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
      bool isBackground = false;
      for (const auto& b : background) isBackground |= rgb[0] == b[0] && rgb[1] == b[1] && rgb[2] == b[2];
      if (isBackground) continue;
      ++area.pixels;
      for (int c = 0; c < 3; ++c) area.mean[c] += rgb[c];
      levels.push_back((rgb[0] * 299 + rgb[1] * 587 + rgb[2] * 114) / 1000);
    }
  if (levels.empty()) return area;
  for (double& m : area.mean) m /= area.pixels;
  std::sort(levels.begin(), levels.end());
  area.spread = levels[levels.size() * 9 / 10] - levels[levels.size() / 10];
  return area;
}

class DisplayModesTest : public MainWindowScene {
 protected:
  void SetUp() override {
    MainWindowScene::SetUp();
    if (HasFatalFailure()) return;
    HideOverlays();
    showOrigin_ = ShowOrigin;
    ShowOrigin = false;  // the axes' colours would count as shades of the mesh
  }
  void TearDown() override {
    ShowOrigin = showOrigin_;
    if (viewports_) viewports_->SetSpecialDisplayMode(0);
    RestoreOverlays();
    MainWindowScene::TearDown();
  }

  void Run(const DisplayModeCase& c) {
    viewports_->SetSpecialDisplayMode(0);
    const int32_t number = c.channel.empty() ? -1 : QTV_GetIdForName(c.channel.c_str());
    ASSERT_TRUE(actions_.RunActionByName(c.action.c_str(), number));
  }

  static void Save(const wxImage& image, const std::string& name) {
    const char* folder = getenv("TERNVALE_TEST_SHOT_DIR");
    if (!folder) return;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    std::string file = name;
    std::replace(file.begin(), file.end(), ' ', '_');
    image.SaveFile(std::string(folder) + "/" + file + ".png", wxBITMAP_TYPE_PNG);
  }

  QTV::GUI::EventDispatch actions_;
  bool showOrigin_ = false;
};

TEST_F(DisplayModesTest, SpotIsShadedInEveryDisplayModeAndThePlainColoursComeOutNearTheirOwn) {
  ShowFourViewports();
  script_.QueueFileAnswer(QTV_TestDataFile("/models/spot/spot_triangulated.obj"));
  ASSERT_TRUE(actions_.RunActionByName("Import", -1));
  ASSERT_EQ(CountObjects(), 1);
  ASSERT_TRUE(actions_.RunActionByName("FrameViewport_Object_All", -1));
  // The brush tile view needs a brush image; Spot's texture serves.
  ASSERT_TRUE(QTV_IOManagerInterface::Get().SetBrushImageFromFile(
      QTV_TestDataFile("/models/spot/spot_texture.png").c_str()));
  QTV_Viewport* current = viewports_->GetCurrentViewport();
  ASSERT_EQ(current, viewports_->GetViewport(0));
  ASSERT_TRUE(current->HasShadingFlag(QTV_Viewport::kUseLighting));
  // The views a special mode leaves to their own mode (all but the first
  // under the quick render) follow the first one's: Shiny Grey to begin with.
  ASSERT_TRUE(actions_.RunActionByName("SetViewportDisplayMode_SimpleGrey", -1));

  const std::vector<DisplayModeCase> cases = AllDisplayModes();
  ASSERT_EQ(cases.size(), 15u);
  const DisplayModeCase& shinyGrey = cases[13];
  ASSERT_EQ(shinyGrey.name, "Shiny Grey");
  for (const DisplayModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c);
    ASSERT_EQ(viewports_->GetEffectiveSpecialDisplayMode(), c.special);
    if (c.special == 0) {
      ASSERT_EQ(current->DisplayMode, c.mode);
    }
    viewports_->OnAllViewportsChanged();
    const wxImage image = CanvasScreenshot();
    Save(image, c.name);
    // The first viewport shows the mode, the others too, except under the
    // quick render, which draws in the first one only.
    for (int n = 0; n < 4; ++n) {
      SCOPED_TRACE("viewport " + std::to_string(n));
      const QTV_Viewport* v = viewports_->GetViewport(n);
      ASSERT_TRUE(v->Shown);
      const MeshArea mesh = MeasureMesh(image, *v, n == 0 ? 1.0f : 0.9f);
      ASSERT_GT(mesh.pixels, mesh.viewPixels / 50) << "Spot covers a good part of the view";
      ASSERT_LT(mesh.pixels, mesh.viewPixels * 3 / 4) << "the checker shows around Spot";
      EXPECT_GE(mesh.spread, 24) << "the mesh holds more than one shade; mean (" << mesh.mean[0] << ", "
                                 << mesh.mean[1] << ", " << mesh.mean[2] << ")";
      const DisplayModeCase& shown = c.special == 3 && n != 0 ? shinyGrey : c;
      if (shown.asked[0] < 0.0f) continue;
      // Lit by the one light along the view over an ambient fifth: the mean
      // over Spot stays near the asked colour.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(mesh.mean[k], shown.asked[k] * 255.0f, 40.0) << "channel " << k;
    }
  }
}

}  // namespace
