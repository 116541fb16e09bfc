// The whole project round trip: a scene saved, the scene emptied by a new
// project, the file loaded again gives back the same geometry, morph, map
// pixels and mask, tool preset, current object and cameras; also when the
// process's number locale writes a decimal comma.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "QTV_ToolsLibrary.h"
#include "maps/QTV_MapManager.h"
#include "maps/QTV_Material.h"
#include "maps/QTV_MaterialMapSource.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "morphs/QTV_Morph.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "object/QTV_BinaryDataBlock.h"
#include "objects/QTV_TreeGroup.h"
#include "presets/QTV_PresetManager.h"
#include "presets/QTV_ToolPreset.h"
#include "viewports/QTV_Viewport.h"
#include "viewports/QTV_ViewportManager.h"
#include "io/project/project_scene.h"

namespace {

// A unit cube: 8 vertices, 6 quads, each face with the four corners of the
// texture square.
constexpr const char* kCube =
    "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "f 1/1 4/2 3/3 2/4\nf 5/1 6/2 7/3 8/4\nf 1/1 2/2 6/3 5/4\n"
    "f 2/1 3/2 7/3 6/4\nf 3/1 4/2 8/3 7/4\nf 4/1 1/2 5/3 8/4\n";

// What the test compares before the save and after the load.
struct Snapshot {
  std::vector<std::string> objects;
  std::string current;
  std::vector<float> positions, uvs, lift;
  std::vector<uint8_t> pixels, mask;
  std::string mapName, boundMap, presetTool;
  std::vector<float> cameras;  // per viewport: zoom, look-at, rotation
};

// A budget for the open's kept blocks, and the fewest blocks it keeps.
struct KeptCase {
  const char* what;
  int64_t budget;
  int32_t fewest;
};

class ProjectRoundTripTest : public ProjectScene {
 protected:
  ProjectRoundTripTest() : ProjectScene("project_round_trip") {}
  void RegisterManagers() override {
    ProjectScene::RegisterManagers();
    QTV_RegisterToolsLibrary();
  }

  // Two cubes ("cube" current is the second), the morph "Lift" on the first,
  // a mapSide x mapSide map with a mask on its Color channel, the tool preset
  // "Fine" and a camera of its own in every viewport.
  void BuildScene(int32_t mapSide = 4) {
    const std::string path = WriteFile("cube.obj", kCube);
    QTV_Object* cube = io_->ImportObjFile(path.c_str());
    ASSERT_NE(cube, nullptr);
    const std::string second = WriteFile("cube2.obj", kCube);
    QTV_Object* other = io_->ImportObjFile(second.c_str());
    ASSERT_NE(other, nullptr);

    QTV_Mesh* mesh = cube->GetMesh();
    QTV_MeshMorphContainer& morphs = mesh->GetMorphContainer();
    QTV_Morph* lift = morphs.CreateMorph(morphs.GetMorphGroup());
    ASSERT_NE(lift, nullptr);
    lift->SetName("%s", "Lift");
    for (int32_t v = 4; v < 8; ++v) lift->GetVertex(v)[2] = 0.25f * static_cast<float>(v) + 0.125f;
    lift->GetVertex(0)[0] = -0.0078125f;

    QTV_MaterialMapSource* skin = AddMap("skin.png", mapSide, mapSide);
    ASSERT_NE(skin, nullptr);
    uint8_t* pixels = skin->GetPixels();
    ASSERT_NE(pixels, nullptr);
    for (int i = 0; i < mapSide * mapSide * 3; ++i) pixels[i] = static_cast<uint8_t>(i * 5 + 3 + i / 4096);
    skin->GetMask().SetDimensions(mapSide, mapSide, 1);
    uint8_t* mask = skin->GetMaskPixels();
    ASSERT_NE(mask, nullptr);
    for (int i = 0; i < mapSide * mapSide; ++i) mask[i] = static_cast<uint8_t>(255 - i * 13 + i / 1024);
    QTV_Material* material = mesh->GetMaterialAt(0);
    ASSERT_NE(material, nullptr);
    QTV_GetMapManager()->AssignMapToMaterialChannel(mesh, skin, material, "Color");

    QTV_PresetManager* presets = QTV_PresetManager::GetActive();
    ASSERT_NE(presets, nullptr);
    auto* fine = dynamic_cast<QTV_ToolPreset*>(presets->FindOrAddPresetForLoading(QTV_PresetManager::eTool, "Fine"));
    ASSERT_NE(fine, nullptr);
    fine->toolName = "Smooth";

    for (int32_t i = 0; i < 4; ++i) {
      QTV_Viewport* v = viewports_->GetViewport(i);
      ASSERT_NE(v, nullptr);
      v->ReleaseCamera();
      v->ForceZoom(1.5f + 0.25f * static_cast<float>(i));
      const float point[3] = {0.5f * i, -0.25f, 1.0f + i};
      v->MoveLookAt(point);
      const float c = 0.6f, s = 0.8f;  // a turn about the vertical axis
      const float turn[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
      v->SetRotationMatrix(turn);
    }
    objects_->SetCurrentObject(other);
  }

  void CheckKeptBlocks(const std::vector<KeptCase>& cases);

  Snapshot Take() {
    Snapshot s;
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front())
      s.objects.push_back(static_cast<QTV_Object*>(queue)->GetName());
    if (QTV_Object* current = objects_->GetCurrentObject()) s.current = current->GetName();
    QTV_Object* cube = nullptr;
    for (auto queue = objects_->GetObjectQueue(0); !queue.empty() && !cube; queue.pop_front())
      cube = queue;
    if (!cube || !cube->GetMesh()) return s;
    QTV_Mesh* mesh = cube->GetMesh();
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
      for (int k = 0; k < 3; ++k) s.positions.push_back(mesh->GetBasePositions()[v][k]);
    for (int32_t t = 0; t < mesh->GetTextureVertexCount(); ++t)
      for (int k = 0; k < 2; ++k) s.uvs.push_back(mesh->GetTextureVertices()[t][k]);
    for (auto morphs = mesh->GetMorphQueue(); !morphs.empty(); morphs.pop_front()) {
      QTV_Morph* morph = morphs;
      if (morph->GetName() != "Lift") continue;
      for (int32_t v = 0; v < morph->GetVertexCount(); ++v)
        for (int k = 0; k < 3; ++k) s.lift.push_back(morph->GetVertex(v)[k]);
    }
    if (QTV_Material* material = mesh->GetMaterialAt(0))
      if (QTV_MaterialChannel* color = material->FindChannelByName("Color"))
        if (QTV_MaterialMapSource* bound = color->GetBoundMapSource()) {
          s.boundMap = bound->GetName();
          const uint8_t* pixels = bound->GetPixels();
          if (pixels) s.pixels.assign(pixels, pixels + bound->GetWidth() * bound->GetHeight() * 3);
          const uint8_t* mask = bound->GetMaskPixels();
          if (mask) s.mask.assign(mask, mask + bound->GetMask().GetWidth() * bound->GetMask().GetHeight());
        }
    if (QTV_PresetManager* presets = QTV_PresetManager::GetActive()) {
      auto* fine = dynamic_cast<QTV_ToolPreset*>(QTV_TreeGroup::FindMemberByName(presets->GetToolPresets(), "Fine"));
      if (fine) s.presetTool = fine->toolName;
    }
    for (int32_t i = 0; i < 4; ++i) {
      QTV_Viewport* v = viewports_->GetViewport(i);
      if (!v) continue;
      s.cameras.push_back(v->GetZoom());
      for (float f : v->LookAt) s.cameras.push_back(f);
      for (float f : v->RotationMatrix) s.cameras.push_back(f);
    }
    return s;
  }

  void RoundTrip(const char* what) {
    BuildScene();
    if (HasFatalFailure()) return;
    const Snapshot before = Take();
    ASSERT_EQ(before.lift.size(), 24u);
    ASSERT_EQ(before.pixels.size(), 48u);
    ASSERT_EQ(before.mask.size(), 16u);
    ASSERT_EQ(before.presetTool, "Smooth");

    const std::string path = root_ + "/round_trip.ternvale";
    ASSERT_TRUE(io_->SaveProjectToFile(path.c_str())) << what << "\n" << Warnings();
    QTV_OSScript script;
    // The new project discards the scene; the loaded map's mask asks for an
    // image layer, which keeps it.
    script.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::Yes});
    io_->NewProject();
    ASSERT_EQ(CountObjects(), 0) << what;
    ASSERT_TRUE(io_->LoadProjectFromFile(path.c_str())) << what << "\n" << Warnings();
    const Snapshot after = Take();

    EXPECT_EQ(after.objects, before.objects) << what;
    EXPECT_EQ(after.current, before.current) << what;
    EXPECT_EQ(after.positions, before.positions) << what;
    EXPECT_EQ(after.uvs, before.uvs) << what;
    EXPECT_EQ(after.lift, before.lift) << what;
    EXPECT_EQ(after.boundMap, before.boundMap) << what;
    EXPECT_EQ(after.pixels, before.pixels) << what;
    EXPECT_EQ(after.mask, before.mask) << what;
    EXPECT_EQ(after.presetTool, before.presetTool) << what;
    ASSERT_EQ(after.cameras.size(), before.cameras.size()) << what;
    for (size_t i = 0; i < before.cameras.size(); ++i)
      EXPECT_NEAR(after.cameras[i], before.cameras[i], 1e-6f) << what << ": camera value " << i;
    EXPECT_TRUE(log_.warnings.empty()) << what << "\n" << Warnings();
  }
};

TEST_F(ProjectRoundTripTest, SaveNewProjectLoadGivesTheSceneBack) { RoundTrip("C locale"); }

// The open's check keeps the blocks it inflated for the read: each kept block
// is taken by the read, and the blocks beyond the budget are read from the
// file again, with the same scene either way.
TEST_F(ProjectRoundTripTest, BlocksTheCheckKeptAreTakenAndTheOthersReadAgain) {
  BuildScene();
  if (HasFatalFailure()) return;
  CheckKeptBlocks({{"every block kept", int64_t(1) << 30, 7}, {"some blocks kept", 200, 1}, {"no block kept", 0, 0}});
}

// The same with a map whose pixels and mask are large enough to be inflated
// side by side on the workers: the pixels and the mask kept, the pixels
// alone (the mask then read on the spot and from the file again) or none.
TEST_F(ProjectRoundTripTest, LargeBlocksInflatedSideBySideAreTakenAndTheOthersReadAgain) {
  constexpr int32_t kSide = 512;
  static_assert(kSide * kSide >= QTV_DataBlockBatch::kSmallestBlock);
  BuildScene(kSide);
  if (HasFatalFailure()) return;
  const int64_t pixels = int64_t(kSide) * kSide * 3;
  CheckKeptBlocks({{"every block kept", int64_t(1) << 30, 7},
                   {"the pixels and the small blocks kept", pixels + 4096, 1},
                   {"no block kept", 0, 0}});
}

void ProjectRoundTripTest::CheckKeptBlocks(const std::vector<KeptCase>& cases) {
  const Snapshot before = Take();
  const std::string path = root_ + "/kept_blocks.ternvale";
  ASSERT_TRUE(io_->SaveProjectToFile(path.c_str())) << Warnings();

  int32_t everyBlock = 0;
  for (const KeptCase& c : cases) {
    QTV_OSScript script;
    script.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::Yes});
    io_->NewProject();
    ASSERT_EQ(CountObjects(), 0) << c.what;
    QTV_KeptDataBlocks kept(c.budget);
    ASSERT_TRUE(io_->LoadProjectFromFile(path.c_str())) << c.what << "\n" << Warnings();
    const Snapshot after = Take();
    EXPECT_EQ(after.positions, before.positions) << c.what;
    EXPECT_EQ(after.uvs, before.uvs) << c.what;
    EXPECT_EQ(after.lift, before.lift) << c.what;
    EXPECT_EQ(after.pixels, before.pixels) << c.what;
    EXPECT_EQ(after.mask, before.mask) << c.what;
    EXPECT_TRUE(log_.warnings.empty()) << c.what << "\n" << Warnings();
    EXPECT_EQ(kept.TakenCount(), kept.KeptCount()) << c.what;
    EXPECT_GE(kept.KeptCount(), c.fewest) << c.what;
    if (&c == &cases.front()) {
      everyBlock = kept.KeptCount();
      EXPECT_GE(everyBlock, 7) << "two meshes' three arrays, the deltas, the pixels and the mask";
    } else if (c.budget > 0) {
      EXPECT_GT(kept.KeptCount(), 0) << c.what;
      EXPECT_LT(kept.KeptCount(), everyBlock) << c.what;
    } else {
      EXPECT_EQ(kept.KeptCount(), 0) << c.what;
    }
  }
}

TEST_F(ProjectRoundTripTest, SaveNewProjectLoadGivesTheSceneBackUnderACommaLocale) {
  const char* tmp = getenv("TMPDIR");
  const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/ternvale_round_trip_locale";
  const std::string command =
      "mkdir -p '" + folder + "' && localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (system(command.c_str()) != 0) GTEST_SKIP() << "no locale compiler to build de_DE.UTF-8";
  setenv("LOCPATH", folder.c_str(), 1);
  const std::string previous = setlocale(LC_NUMERIC, nullptr);
  if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "the de_DE.UTF-8 locale cannot be set";
  }
  char probe[16];
  snprintf(probe, sizeof(probe), "%.1f", 0.5);
  EXPECT_STREQ(probe, "0,5") << "the process locale writes a decimal comma";
  RoundTrip("comma locale");
  setlocale(LC_NUMERIC, previous.c_str());
  unsetenv("LOCPATH");
}

// Names holding a tab, a line break or another control character read back
// as one name each: the project writes every such character as a blank, as
// the OBJ writer does.
TEST_F(ProjectRoundTripTest, NamesWithControlCharactersReadBackAsOneName) {
  BuildScene();
  if (HasFatalFailure()) return;
  QTV_Object* cube = nullptr;
  for (auto queue = objects_->GetObjectQueue(0); !queue.empty() && !cube; queue.pop_front()) cube = queue;
  ASSERT_NE(cube, nullptr);
  QTV_Mesh* mesh = cube->GetMesh();
  QTV_Material* material = mesh->GetMaterialAt(0);
  ASSERT_NE(material, nullptr);
  QTV_Morph* lift = nullptr;
  for (auto morphs = mesh->GetMorphQueue(); !morphs.empty() && !lift; morphs.pop_front())
    if (static_cast<QTV_Morph*>(morphs)->GetName() == "Lift") lift = morphs;
  ASSERT_NE(lift, nullptr);
  material->SetName("%s", "Skin\tx\x01y");
  lift->SetName("%s", "Lift\x1f\tup\x7fz");
  cube->SetName("Cube\r\nv 9 9 9");

  const std::string path = root_ + "/names.ternvale";
  ASSERT_TRUE(io_->SaveProjectToFile(path.c_str())) << Warnings();
  // Each name stands on its lines with its control characters blanked.
  const std::string text = ReadFile(path);
  for (const char* line : {"\tmaterial\tSkin x y\n", "\tName\tSkin x y\n", "\tmorph\tLift  up z\n",
                           "\tName\tLift  up z\n", "\tName\tCube  v 9 9 9\n"})
    EXPECT_NE(text.find(line), std::string::npos) << testing::PrintToString(std::string(line));
  for (const char* raw : {"Skin\tx", "\x01y", "Lift\x1f", "up\x7f", "Cube\r"})
    EXPECT_EQ(text.find(raw), std::string::npos) << testing::PrintToString(std::string(raw));

  QTV_OSScript script;
  script.QueueBoxAnswers({QTV_Box::Yes, QTV_Box::Yes});
  io_->NewProject();
  ASSERT_TRUE(io_->LoadProjectFromFile(path.c_str())) << Warnings();
  std::vector<std::string> objectNames, materialNames, morphNames;
  for (auto queue = objects_->GetObjectQueue(0); !queue.empty(); queue.pop_front()) {
    QTV_Object* object = queue;
    objectNames.push_back(object->GetName().c_str());
    QTV_Mesh* loaded = object->GetMesh();
    if (!loaded) continue;
    for (int32_t m = 0; m < loaded->GetMaterialContainer().GetMaterialListCount(); ++m)
      if (QTV_Material* entry = loaded->GetMaterialAt(m)) materialNames.push_back(entry->GetName().c_str());
    for (auto morphs = loaded->GetMorphQueue(); !morphs.empty(); morphs.pop_front())
      morphNames.push_back(static_cast<QTV_Morph*>(morphs)->GetName().c_str());
  }
  EXPECT_NE(std::find(objectNames.begin(), objectNames.end(), "Cube  v 9 9 9"), objectNames.end())
      << testing::PrintToString(objectNames);
  EXPECT_NE(std::find(materialNames.begin(), materialNames.end(), "Skin x y"), materialNames.end())
      << testing::PrintToString(materialNames);
  EXPECT_NE(std::find(morphNames.begin(), morphNames.end(), "Lift  up z"), morphNames.end())
      << testing::PrintToString(morphNames);
}

}  // namespace
