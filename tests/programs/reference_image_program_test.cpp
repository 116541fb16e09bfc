// A picture file imported as a reference object with every library
// registered as the program does: the input/output manager loads the picture
// as a map source of the "Image Maps" tree, the object takes the picture's
// proportions and shows the map in its material's Color channel; importing
// the same picture again asks whether to use its map; a picture that cannot
// be read leaves an untextured square and a warning naming the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "assembled_program.h"
#include "graphics/QTV_ImageSaver.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_MaterialMapSource.h"
#include "mesh/containers/QTV_MeshMaterialContainer.h"
#include "texts/QTV_UITextTable.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"

namespace {

class ReferenceImageProgram : public AssembledProgram {
 protected:
  void SetUp() override {
    AssembledProgram::SetUp();
    if (HasFatalFailure()) return;
    maps_ = QTV_GetMapManager();
    QTV_ViewportManager* viewports = QTV_GetViewportManager();
    ASSERT_NE(maps_, nullptr);
    ASSERT_NE(viewports, nullptr);
    viewports->SetCanvasSize(200, 200);
    viewports->MaximizeViewport(0, false);
    viewport_ = viewports->GetViewport(0);
    ASSERT_NE(viewport_, nullptr);
    viewports->SetCurrentViewport(viewport_);
  }
  void TearDown() override {
    if (objects_) objects_->RemoveAllObjects();
    if (maps_) maps_->DeleteAllMapSources();
    AssembledProgram::TearDown();
  }

  // A width x height PNG in the test's folder, every pixel different from
  // its neighbours; `rgb` gets its pixels, rows bottom-up.
  std::string WritePicture(const std::string& name, int width, int height, std::vector<uint8_t>& rgb) {
    rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = static_cast<uint8_t>(x / 256 * 64 + y / 256 * 16);
      }
    const std::string path = root_ + "/" + name;
    EXPECT_TRUE(QTV_WriteImageFile(path.c_str(), rgb.data(), nullptr, width, height)) << path;
    return path;
  }
  // Imports the file as a reference object at the middle of viewport 0: the
  // object it added to the scene (null when none or more than one).
  QTV_Object* Import(const std::string& path) {
    std::set<QTV_Object*> before;
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) before.insert(queue);
    objects_->ImportImageAsReferenceObject(viewport_, path.c_str(), 100, 100);
    QTV_Object* added = nullptr;
    int count = 0;
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front())
      if (!before.count(queue)) {
        added = queue;
        ++count;
      }
    return count == 1 ? added : nullptr;
  }
  size_t MapCount() { return maps_->GetMapTree()->GetMembers().size(); }
  static QTV_MaterialMapSource* ColourMapOf(QTV_Mesh* mesh) {
    QTV_Material* material = mesh->GetMaterialAt(0);
    QTV_MaterialChannel* colour = material ? material->FindChannelByName("Color") : nullptr;
    return colour ? colour->GetBoundMapSource() : nullptr;
  }
  // The rectangle's corners, in order, are (-half width, -half height) to
  // (half width, half height) on the plane z = 0, as is its local box.
  static void ExpectRectangle(QTV_Mesh* mesh, float halfWidth, float halfHeight) {
    ASSERT_EQ(mesh->GetVertexCount(), 4);
    ASSERT_EQ(mesh->GetPolygonCount(), 1);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int v = 0; v < 4; ++v) {
      SCOPED_TRACE(v);
      EXPECT_FLOAT_EQ(mesh->GetBasePositions()[v][0], corners[v][0] * halfWidth);
      EXPECT_FLOAT_EQ(mesh->GetBasePositions()[v][1], corners[v][1] * halfHeight);
      EXPECT_FLOAT_EQ(mesh->GetBasePositions()[v][2], 0.0f);
    }
    EXPECT_FLOAT_EQ(mesh->GetBounds().minimum[1], -halfHeight);
    EXPECT_FLOAT_EQ(mesh->GetBounds().maximum[1], halfHeight);
  }

  QTV_MapManager* maps_ = nullptr;
  QTV_Viewport* viewport_ = nullptr;
};

TEST_F(ReferenceImageProgram, ATwoByOnePictureGivesAHalfHighRectangleShowingItsMap) {
  std::vector<uint8_t> rgb;
  const std::string path = WritePicture("plan.png", 1024, 512, rgb);
  const size_t mapsBefore = MapCount();

  QTV_Object* object = Import(path);
  ASSERT_NE(object, nullptr);
  QTV_Mesh* mesh = object->GetMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(object->GetName(), "plan");
  EXPECT_EQ(mesh->GetName(), "plan");
  EXPECT_TRUE(mesh->ReferenceObject);
  EXPECT_TRUE(object->RenderDoubleSided);
  EXPECT_FALSE(object->SymmetryEnabled);
  ExpectRectangle(mesh, 0.5f, 0.25f);

  ASSERT_EQ(mesh->GetMaterialListCount(), 1);
  EXPECT_EQ(mesh->GetMaterialAt(0)->GetName(), "Material");
  QTV_MaterialMapSource* shown = ColourMapOf(mesh);
  ASSERT_NE(shown, nullptr) << "the Color channel shows the imported map";
  EXPECT_EQ(shown->GetName(), "plan.png");
  EXPECT_EQ(MapCount(), mapsBefore + 1) << "the map joins the Image Maps tree";
  EXPECT_EQ(mesh->GetMaterialContainer().GetPolygonColorMapSource(0), shown);
  ASSERT_EQ(shown->GetWidth(), 1024);
  ASSERT_EQ(shown->GetHeight(), 512);
  {
    ThreadLockerGuard guard(&shown->GetLock());
    const uint8_t* pixels = shown->GetPixels();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::memcmp(pixels, rgb.data(), rgb.size()), 0) << "the map holds the picture";
  }
  EXPECT_TRUE(script_.Boxes().empty());
  EXPECT_TRUE(log_.warnings.empty()) << ::testing::PrintToString(log_.warnings);
}

// The second import of a picture asks whether to use the map the first made:
// Yes binds that map, No imports a renamed copy.
TEST_F(ReferenceImageProgram, TheSamePictureAgainAsksWhetherToUseItsMap) {
  struct Case {
    const char* label;
    long answer;
    bool sameMap;
    const char* secondName;
  };
  const Case cases[] = {
      {"Yes", QTV_Box::Yes, true, "wide.png"},
      {"No", QTV_Box::No, false, "wide (1).png"},
  };
  std::vector<uint8_t> rgb;
  const std::string path = WritePicture("wide.png", 64, 32, rgb);
  const std::string question = QTV_String::Format(QTV_UITextTable::GetText(1220), "wide.png").c_str();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const size_t boxesBefore = script_.Boxes().size();
    QTV_Object* first = Import(path);
    ASSERT_NE(first, nullptr);
    QTV_MaterialMapSource* firstMap = ColourMapOf(first->GetMesh());
    ASSERT_NE(firstMap, nullptr);
    EXPECT_EQ(script_.Boxes().size(), boxesBefore) << "no map of that name yet: nothing to ask";
    const size_t mapsBefore = MapCount();

    script_.QueueBoxAnswers({c.answer});
    log_.warnings.clear();
    QTV_Object* second = Import(path);
    ASSERT_NE(second, nullptr);
    const std::vector<QTV_OSScript::Box> boxes = script_.Boxes();
    ASSERT_EQ(boxes.size(), boxesBefore + 1);
    EXPECT_EQ(boxes.back().text, question);
    QTV_MaterialMapSource* secondMap = ColourMapOf(second->GetMesh());
    ASSERT_NE(secondMap, nullptr);
    EXPECT_EQ(secondMap == firstMap, c.sameMap);
    EXPECT_EQ(secondMap->GetName(), c.secondName);
    EXPECT_EQ(MapCount(), mapsBefore + (c.sameMap ? 0 : 1));
    EXPECT_EQ(log_.warnings.size(), c.sameMap ? 0u : 1u) << "a copy under a new name is reported";
    ExpectRectangle(second->GetMesh(), 0.5f, 0.25f);

    objects_->RemoveAllObjects();
    maps_->DeleteAllMapSources();
  }
}

// A picture that cannot be read: the object is still made, an untextured
// square of side 1, no map joins the tree, and one warning names the file.
// An empty path makes nothing.
TEST_F(ReferenceImageProgram, APictureThatCannotBeReadLeavesAnUntexturedSquare) {
  std::filesystem::create_directories(root_ + "/folder.png");
  std::ofstream(root_ + "/broken.png", std::ios::binary) << "no picture here";
  std::ofstream(root_ + "/empty.png", std::ios::binary);
  const struct {
    const char* file;
    const char* name;
  } cases[] = {{"gone.png", "gone"}, {"broken.png", "broken"}, {"empty.png", "empty"}, {"folder.png", "folder"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = root_ + "/" + c.file;
    const size_t mapsBefore = MapCount();
    log_.warnings.clear();
    QTV_Object* object = Import(path);
    ASSERT_NE(object, nullptr);
    QTV_Mesh* mesh = object->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(object->GetName(), c.name);
    ExpectRectangle(mesh, 0.5f, 0.5f);
    ASSERT_EQ(mesh->GetMaterialListCount(), 1);
    EXPECT_EQ(mesh->GetMaterialAt(0)->GetName(), "Material");
    EXPECT_EQ(ColourMapOf(mesh), nullptr);
    EXPECT_EQ(MapCount(), mapsBefore);
    EXPECT_EQ(log_.warnings, std::vector<std::string>{"Error importing the file " + path});
    EXPECT_TRUE(script_.Boxes().empty());
  }

  // No file named: nothing is made and no file is asked for.
  log_.warnings.clear();
  const int objectsBefore = CountObjects();
  objects_->ImportImageAsReferenceObject(viewport_, "", 100, 100);
  EXPECT_EQ(CountObjects(), objectsBefore);
  EXPECT_TRUE(script_.FileDialogs().empty());
  EXPECT_TRUE(log_.warnings.empty()) << ::testing::PrintToString(log_.warnings);
}

}  // namespace
