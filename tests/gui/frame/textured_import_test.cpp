// An OBJ whose material library names a texture, opened as the program opens
// its start-up argument, in the textured display mode on the test display:
// the canvas shows the texture's colours on the object.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "graphics/QTV_ImageLoader.h"
#include "gui/frame/main_window_scene.h"
#include "managers/QTV_IOManagerInterface.h"
#include "qtv_test_data.h"

namespace {

// The hues of a picture: a colour's shares of red and of green in its sum,
// in 64 steps, which the strength of the light on a surface leaves alone.
// Only the hues of at least one texel in 2000 count, and dark colours
// (whose hue is mostly noise) count as one hue of their own.
class HueSet {
 public:
  static HueSet Of(const uint8_t* rgb, size_t count) {
    HueSet set;
    std::map<int, size_t> texels;
    for (size_t i = 0; i < count; ++i) ++texels[Hue(rgb + 3 * i)];
    for (const auto& [hue, n] : texels)
      if (n * 2000 >= count) set.hues_.insert(hue);
    return set;
  }
  bool Holds(const uint8_t* rgb) const { return hues_.count(Hue(rgb)) > 0; }

 private:
  static constexpr int kSteps = 64;
  static constexpr int kDark = -1;
  static int Hue(const uint8_t* rgb) {
    const int sum = rgb[0] + rgb[1] + rgb[2];
    if (sum < 60) return kDark;
    const auto step = [sum](int part) { return (part * kSteps + sum / 2) / sum; };
    return step(rgb[0]) * (kSteps + 1) + step(rgb[1]);
  }
  std::set<int> hues_;
};

// The pixels of the viewport that show the object: neither they nor the
// pixels two steps around them have a colour of the background, which the
// viewport's top rows show.
struct ObjectPixels {
  std::vector<uint8_t> rgb;

  static ObjectPixels In(const wxImage& image, const QTV_Viewport* v) {
    const auto at = [&](int x, int y) { return image.GetData() + 3 * ((v->ScreenY + y) * image.GetWidth() + v->ScreenX + x); };
    std::vector<std::array<uint8_t, 3>> background;
    for (int y = 2; y < 6; ++y)
      for (int x = 2; x < v->ScreenWidth - 2; ++x) {
        const uint8_t* p = at(x, y);
        const std::array<uint8_t, 3> c = {p[0], p[1], p[2]};
        if (std::find(background.begin(), background.end(), c) == background.end()) background.push_back(c);
      }
    const auto isBackground = [&](const uint8_t* p) {
      for (const auto& c : background)
        if (std::abs(p[0] - c[0]) <= 8 && std::abs(p[1] - c[1]) <= 8 && std::abs(p[2] - c[2]) <= 8) return true;
      return false;
    };
    ObjectPixels out;
    for (int y = 4; y < v->ScreenHeight - 4; ++y)
      for (int x = 4; x < v->ScreenWidth - 4; ++x) {
        bool inside = true;
        for (int dy = -2; dy <= 2 && inside; dy += 2)
          for (int dx = -2; dx <= 2 && inside; dx += 2) inside = !isBackground(at(x + dx, y + dy));
        if (inside) out.rgb.insert(out.rgb.end(), at(x, y), at(x, y) + 3);
      }
    return out;
  }
};

class TexturedImportTest : public MainWindowScene {
 protected:
  void SetUp() override {
    MainWindowScene::SetUp();
    if (HasFatalFailure()) return;
    ShowFirstViewportAlone();
  }
  void TearDown() override {
    RestoreOverlays();
    viewports_->RestoreViewportLayout(false);
    MainWindowScene::TearDown();
  }
};

TEST_F(TexturedImportTest, SpotShowsItsTextureInTheTexturedView) {
  QTV_IOManagerInterface::Get().OpenFile(WriteTexturedSpot().c_str());
  ASSERT_EQ(CountObjects(), 1);
  EXPECT_TRUE(log_.warnings.empty()) << log_.warnings.front();
  QTV_Viewport* v = viewports_->GetViewport(0);
  v->SetDisplayMode(3);  // Textured
  viewports_->OnAllViewportsChanged();
  const wxImage image = CanvasScreenshot();

  QTV_ImageFileData texture;
  ASSERT_TRUE(QTV_ReadImageFile(QTV_TestDataFile("/models/spot/spot_texture.png").c_str(), texture, false));
  const HueSet textureHues = HueSet::Of(texture.rgb, static_cast<size_t>(texture.width) * texture.height);

  // The object's pixels away from its outline (where the background's
  // colours mix in), in the main viewport.
  const ObjectPixels object = ObjectPixels::In(image, v);
  ASSERT_GT(object.rgb.size() / 3, 20000u) << "Spot fills much of the view";
  size_t matching = 0, dark = 0;
  for (size_t i = 0; i < object.rgb.size(); i += 3) {
    const uint8_t* p = &object.rgb[i];
    if (std::max({p[0], p[1], p[2]}) < 100) ++dark;
    if (textureHues.Holds(p)) ++matching;
  }
  const size_t count = object.rgb.size() / 3;
  EXPECT_GT(matching, count * 9 / 10) << "pixels of the texture's hues: " << matching << " of " << count;
  EXPECT_GT(dark, count / 10) << "the texture's dark patches: " << dark << " of " << count;
}

}  // namespace
