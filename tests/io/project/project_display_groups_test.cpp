// Display groups through a whole project: Spot with the user groups "Arm"
// and "Leg" saved, the scene emptied by a new project, the file loaded again
// gives back the groups with their numbers, colours and memberships.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/QTV_LayerManager.h"
#include "manager/QTV_IOManager.h"
#include "mesh/QTV_Mesh.h"
#include "objects/QTV_Object.h"
#include "objects/QTV_ObjectManager.h"
#include "io/project/project_scene.h"
#include "model/layers/display_group_rows.h"
#include "qtv_test_data.h"

namespace {

// Both tests read the mesh through the current object, so an import or a load must have left one
// current before they go on.
class ProjectDisplayGroupsTest : public ProjectScene {
 protected:
  ProjectDisplayGroupsTest() : ProjectScene("project_display_groups") {}

  // Null when no object is current; callers assert on it. Ask again after a load rather than keep
  // the old pointer.
  QTV_Mesh* CurrentMesh() {
    QTV_Object* object = objects_->GetCurrentObject().Raw();
    return object ? object->GetMesh() : nullptr;
  }
};

TEST_F(ProjectDisplayGroupsTest, SpotsGroupsComeBackWithTheirNumbersColoursAndBits) {
  QTV_LayerManager* layers = QTV_LayerManager::GetActive();
  ASSERT_NE(layers, nullptr);
  io_->ImportFileByKind(QTV_TestDataFile("/models/spot/spot_triangulated.obj").c_str());
  QTV_Mesh* mesh = CurrentMesh();
  ASSERT_NE(mesh, nullptr);
  const float colours[2][3] = {{0.12345678f, 0.5f, 0.25f}, {0.9f, 0.1f, 0.33333334f}};
  const char* names[2] = {"Arm", "Leg"};
  for (int g = 0; g < 2; ++g) {
    QTV_DisplayGroup* group = layers->AddNewDisplayGroup();
    group->SetName("%s", names[g]);
    for (int c = 0; c < 3; ++c) group->Color[c] = colours[g][c];
  }
  // Runs once both groups exist and before the flags of groups 3 and 4 are set below.
  layers->RebuildLayerLists();
  layers->ResizeDisplayGroupFlags();
  const int polygons = mesh->GetPolygonCount();
  ASSERT_GT(polygons, 100);
  QTV_DisplayGroupFlagContainer& flags = mesh->GetDisplayGroupFlags();
  // The three patterns overlap on purpose: polygon 15 lies in groups 3 and 4, polygon 21 in 3 and
  // 1, polygon 0 in all three, so swapped or merged bits show up in the rows.
  for (int p = 0; p < polygons; ++p) {
    if (p % 3 == 0) flags.SetFlag(p, 3, true);
    if (p % 5 == 0) flags.SetFlag(p, 4, true);
    if (p % 7 == 0) flags.SetFlag(p, 1, true);
  }
  const std::vector<std::vector<int>> before = DisplayGroupRows(mesh);

  const std::string path = root_ + "/groups.ternvale";
  ASSERT_TRUE(io_->SaveProjectToFile(path.c_str()));
  const std::string text = ReadFile(path);
  // Eight decimals bring these floats back exactly, which the == comparison after the load relies
  // on.
  EXPECT_NE(text.find("Color\t0.12345678 0.50000000 0.25000000"), std::string::npos);
  QTV_OSScript script;
  script.QueueBoxAnswers({QTV_Box::Yes});
  io_->NewProject();
  // Only the three groups numbered 0 to 2 are left, so "Arm" and "Leg" found later can only come
  // from the file, as 3 and 4.
  ASSERT_EQ(layers->GetDisplayGroupCount(), 3);
  ASSERT_TRUE(io_->LoadProjectFromFile(path.c_str()));

  ASSERT_EQ(layers->GetDisplayGroupCount(), 5);
  for (int g = 0; g < 2; ++g) {
    QTV_DisplayGroup* group = layers->FindDisplayGroupByName(names[g]);
    ASSERT_NE(group, nullptr) << names[g];
    EXPECT_EQ(group->Number, 3 + g);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(group->Color[c], colours[g][c]) << names[g];
  }
  // The earlier pointer belongs to the scene that was emptied; `before` holds its own rows and
  // stays valid.
  mesh = CurrentMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(DisplayGroupRows(mesh), before);
  EXPECT_EQ(layers->GetCurrentDisplayGroup(), layers->GetAllPolygonsGroup());
}

}  // namespace

namespace {

TEST_F(ProjectDisplayGroupsTest, GroupsMadeFromPolygonGroupsHoldExactlyTheirPolygons) {
  QTV_LayerManager* layers = QTV_LayerManager::GetActive();
  ASSERT_NE(layers, nullptr);
  // Three quads in a strip: neighbours share two vertices (2 and 6, then 3 and 7), so membership
  // taken by vertex would spill over.
  const std::string path = WriteFile("three.obj",
                                     "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nv 0 1 0\nv 1 1 0\nv 2 1 0\nv 3 1 0\n"
                                     "g Head\nf 1 2 6 5\ng Body\nf 2 3 7 6\ng Tail\nf 3 4 8 7\n");
  ASSERT_NE(io_->ImportObjFile(path.c_str()), nullptr);
  QTV_Mesh* mesh = CurrentMesh();
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->GetPolygonCount(), 3);
  layers->CreateDisplayGroupsFromGroups();
  for (int p = 0; p < 3; ++p) {
    const std::string name = mesh->GetGroup(mesh->GetPolygonGroup(p))->GetName();
    QTV_DisplayGroup* group = layers->FindDisplayGroupByName(name.c_str());
    ASSERT_NE(group, nullptr) << name;
    // For "Body", the group of polygon 1, the flags must read false, true, false.
    for (int q = 0; q < 3; ++q)
      EXPECT_EQ(mesh->GetDisplayGroupFlags().GetFlag(q, group->Number), q == p) << name << " polygon " << q;
  }
}

}  // namespace
