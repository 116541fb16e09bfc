// The set-up of the program tests that start the built program with a
// project saved beforehand: the engine as the program assembles it, made in
// the test's own process for that one save, Spot textured in it, and the
// program window's four viewports the project is saved for.
// Include it last: it includes program_window.h, whose Xlib macros would
// clash with the engine's names.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "manager/QTV_IOManager.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "programs/assembled_program.h"
#include "qtv_test_data.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
// Last: Xlib's macros would clash with the engine's names.
#include "program_window.h"

namespace ternvale_program {

// The layout of four viewports, chosen once the program is up.
constexpr const char* kFourViewports = "action ChangeViewportSetup_FourViewports\n";

// The engine assembled in this process, for the one save a test makes before
// it starts the program. A save's own class adds a Save(...) that builds its
// scene and saves it; SaveInAssembledEngine runs it.
class AssembledSave : public AssembledEngine {
 public:
  void TestBody() override {}
  using AssembledEngine::SetUp;
  using AssembledEngine::TearDown;

 protected:
  // The input/output manager the program registers; null (a failure) when none.
  static QTV_IOManager* IO() {
    auto* io = dynamic_cast<QTV_IOManager*>(&QTV_IOManagerInterface::Get());
    EXPECT_NE(io, nullptr) << "the program registers the input/output manager";
    return io;
  }
  // The OBJ file imported as a new object, the import's questions answered
  // Yes; null (a failure) when it could not be.
  QTV_Object* Import(const std::string& obj) {
    QTV_IOManager* io = IO();
    if (!io) return nullptr;
    script_.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::Yes, QTV_Box::Yes});
    QTV_Object* object = io->ImportObjFile(obj.c_str());
    EXPECT_NE(object, nullptr) << obj;
    return object;
  }
  // Spot with its texture (answered in `texture`) bound to its Color channel
  // and every viewport textured, in viewports of the program window's
  // rectangles: a camera's zoom is fitted to its viewport's proportions.
  void ImportTexturedSpot(const std::vector<ViewportReport>& rectangles, QTV_MaterialMapSource*& texture) {
    texture = nullptr;
    for (size_t i = 0; i < rectangles.size(); ++i)
      if (QTV_Viewport* v = QTV_GetViewportManager()->GetViewport(static_cast<int32_t>(i)))
        v->SetScreenRect(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
    QTV_Object* spot = Import(SpotMesh());
    ASSERT_NE(spot, nullptr);
    texture = IO()->ImportImageMap(QTV_TestDataFile("/models/spot/spot_texture.png").c_str());
    ASSERT_NE(texture, nullptr);
    QTV_Mesh* mesh = spot->GetMesh();
    ASSERT_NE(mesh->GetMaterialAt(0), nullptr);
    QTV_GetMapManager()->AssignMapToMaterialChannel(mesh, texture, mesh->GetMaterialAt(0), "Color");
    mesh->RefreshMapBindings();
    for (int32_t i = 0; i < 4; ++i)
      if (QTV_Viewport* v = QTV_GetViewportManager()->GetViewport(i)) v->SetDisplayMode(3);  // Textured
  }
  // The scene saved as the project `path`.
  static void SaveProject(const std::string& path) {
    QTV_IOManager* io = IO();
    ASSERT_NE(io, nullptr);
    ASSERT_TRUE(io->SaveProjectToFile(path.c_str())) << io->GetLastSaveError();
  }
};

// Sets the engine `Engine` (an AssembledSave) up, has it save (its Save
// given `args`) and tears it down; a failure of its set-up saves nothing.
template <class Engine, class... Args>
void SaveInAssembledEngine(Args&&... args) {
  Engine engine;
  engine.SetUp();
  if (::testing::Test::HasFatalFailure()) return;
  engine.Save(std::forward<Args>(args)...);
  engine.TearDown();
}

// Calls `visit` with the colour of every pixel of the viewport that lies
// inside the mesh's outline, clear of it by three pixels, and under no
// window over the viewport.
template <class Visit>
void ForEachPixelDeepInside(const Screenshot& shot, const CanvasReport& report, const ViewportReport& view,
                            const ObjMesh& mesh, Visit&& visit) {
  const std::vector<unsigned char> mask = Silhouette(mesh, view);
  for (int y = 3; y < view.height - 3; ++y)
    for (int x = 3; x < view.width - 3; ++x) {
      bool deep = true;
      for (int d = -3; d <= 3 && deep; d += 3)
        deep = mask[static_cast<size_t>(y + d) * view.width + x] && mask[static_cast<size_t>(y) * view.width + x + d];
      if (!deep || !std::none_of(report.windowsOver.begin(), report.windowsOver.end(),
                                 [&](const Rect& r) { return r.Near(view.x + x, view.y + y, 3); }))
        continue;
      visit(shot.At(view.x + x, view.y + y));
    }
}

// A program test whose project the assembled engine saves first, for the
// program window's four viewports.
class SavedProjectWindowTest : public ProgramWindowTest {
 protected:
  // The program's four viewport rectangles, read from a run of the empty
  // program; then the project saved to `project` by `Engine`, whose Save
  // takes the path and the rectangles.
  template <class Engine>
  void SaveProjectInFourViewports(const std::string& project) {
    Result probe;
    RunAndShoot({}, kFourViewports, {}, probe);
    const std::vector<ViewportReport> rectangles = ParseCanvasReport(probe.out).viewports;
    ASSERT_EQ(rectangles.size(), 4u) << probe.out;
    SaveInAssembledEngine<Engine>(project, rectangles);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(fs::is_regular_file(project));
  }
};

}  // namespace ternvale_program
