// A project saved by the engine as the program assembles it (every library
// registered, no stand-ins): Spot with its texture on the Color channel,
// shown textured. The built program, started with that project, asks before
// it opens it and shows Spot framed in all four viewports with the texture's
// colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "graphics/QTV_ImageLoader.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "programs/assembled_program.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
// Last: Xlib's macros would clash with the engine's names.
#include "program_window.h"

namespace {

using namespace ternvale_program;

// The engine assembled in this process, for the one save.
class AssembledSave : public AssembledEngine {
 public:
  void TestBody() override {}
  using AssembledEngine::SetUp;
  using AssembledEngine::TearDown;

  // Spot, the texture bound to its Color channel, every viewport textured;
  // saved to `path`.
  void Save(const std::string& path) {
    QTV_IOManager* io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
    ASSERT_NE(io, nullptr) << "the program registers the input/output manager";
    script_.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::Yes, QTV_Box::Yes});
    QTV_Object* spot = io->ImportObjFile(SpotMesh().c_str());
    ASSERT_NE(spot, nullptr);
    QTV_MaterialMapSource* texture =
        io->ImportImageMap(QTV_TestDataFile("/models/spot/spot_texture.png").c_str());
    ASSERT_NE(texture, nullptr);
    QTV_Mesh* mesh = spot->GetMesh();
    ASSERT_NE(mesh->GetMaterialAt(0), nullptr);
    QTV_GetMapManager()->AssignMapToMaterialChannel(mesh, texture, mesh->GetMaterialAt(0), "Color");
    mesh->RefreshMapBindings();
    for (int32_t i = 0; i < 4; ++i)
      if (QTV_Viewport* v = QTV_GetViewportManager()->GetViewport(i)) v->SetDisplayMode(3);  // Textured
    ASSERT_TRUE(io->SaveProjectToFile(path.c_str())) << io->GetLastSaveError();
  }
};

// The hues of a picture: a colour's shares of red and green in its sum, in
// 32 steps, which the light on a surface leaves alone; hues of at least one
// texel in 2000 count, dark colours are one hue of their own.
class Hues {
 public:
  static Hues Of(const unsigned char* rgb, size_t count) {
    Hues set;
    std::map<int, size_t> texels;
    for (size_t i = 0; i < count; ++i) ++texels[Hue(rgb + 3 * i)];
    for (const auto& [hue, n] : texels)
      if (n * 2000 >= count) set.hues_.insert(hue);
    return set;
  }
  bool Holds(const unsigned char* rgb) const { return hues_.count(Hue(rgb)) > 0; }
  static bool Dark(const unsigned char* rgb) { return Hue(rgb) == kDark; }

 private:
  static constexpr int kSteps = 32;
  static constexpr int kDark = -1;
  static int Hue(const unsigned char* rgb) {
    const int sum = rgb[0] + rgb[1] + rgb[2];
    if (sum < 60) return kDark;
    const auto step = [sum](int part) { return (part * kSteps + sum / 2) / sum; };
    return step(rgb[0]) * (kSteps + 1) + step(rgb[1]);
  }
  std::set<int> hues_;
};

using ProjectProgramTest = ProgramWindowTest;

TEST_F(ProjectProgramTest, SavedProjectOpensWithSpotTexturedInFourViewports) {
  REQUIRE_DISPLAY();
  const std::string project = (root_ / "saved.ternvale").string();
  {
    AssembledSave engine;
    engine.SetUp();
    ASSERT_FALSE(HasFatalFailure());
    engine.Save(project);
    engine.TearDown();
    ASSERT_FALSE(HasFatalFailure());
  }
  ASSERT_TRUE(fs::is_regular_file(project));

  Result result;
  const Screenshot shot =
      RunAndShoot({project}, "action ChangeViewportSetup_FourViewports\n", {{"TERNVALE_TEST_ANSWERS", "Yes"}}, result);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("Are you sure that you would like to open a new project?"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.out.find("Warning: "), std::string::npos) << result.out;
  ASSERT_GT(shot.width, 0) << "the display could not be read\n" << result.out;
  const ObjMesh spot = ternvale_program::ReadObj(SpotMesh());
  ExpectMeshFramedInFourViewports(shot, result.out, spot);

  // Inside the outline the texture's colours, its dark patches among them.
  QTV_ImageFileData texture;
  ASSERT_TRUE(QTV_ReadImageFile(QTV_TestDataFile("/models/spot/spot_texture.png").c_str(), texture, false));
  const Hues textureHues = Hues::Of(texture.rgb, static_cast<size_t>(texture.width) * texture.height);
  const CanvasReport report = ParseCanvasReport(result.out);
  ASSERT_EQ(report.viewports.size(), 4u);
  for (size_t i = 0; i < report.viewports.size(); ++i) {
    const ViewportReport& view = report.viewports[i];
    const std::vector<unsigned char> mask = Silhouette(spot, view);
    size_t inside = 0, matching = 0, dark = 0;
    for (int y = 3; y < view.height - 3; ++y)
      for (int x = 3; x < view.width - 3; ++x) {
        bool deep = true;  // clear of the outline by three pixels
        for (int d = -3; d <= 3 && deep; d += 3)
          deep = mask[static_cast<size_t>(y + d) * view.width + x] && mask[static_cast<size_t>(y) * view.width + x + d];
        if (!deep) continue;
        const auto& p = shot.At(view.x + x, view.y + y);
        ++inside;
        matching += textureHues.Holds(p.data());
        dark += Hues::Dark(p.data());
      }
    ASSERT_GT(inside, 1000u) << "viewport " << i;
    EXPECT_GT(matching, inside * 8 / 10) << "viewport " << i << ": pixels of the texture's hues, of " << inside;
    EXPECT_GT(dark, inside / 20) << "viewport " << i << ": the texture's dark patches, of " << inside;
  }
}

}  // namespace
