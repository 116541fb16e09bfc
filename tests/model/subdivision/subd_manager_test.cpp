// The subdivision manager in a running engine: the levels it builds on a
// mesh and the object it makes from the top level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "managers/QTV_SubDManagerInterface.h"
#include "model/objects/object_fixture.h"
#include "objects/QTV_ObjectManager.h"
#include "subdivision/QTV_SubDManager.h"
#include "subdivision/QTV_SubDMesh.h"

namespace {

// A unit cube of 6 quads with a texture vertex per corner of each face.
MeshData Cube() {
  MeshData data;
  // Corners 0 to 3 lie at z = 0 and 4 to 7 above them at z = 1; each face below lists its corners
  // counter-clockwise seen from outside.
  data.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  data.polygons = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  data.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // All six faces use the same four texture vertices, so each of them lies under several mesh
  // vertices.
  for (size_t p = 0; p < data.polygons.size(); ++p) data.polygonUVs.push_back({0, 1, 2, 3});
  return data;
}

// Adds the subdivision manager to the object scene and keeps a pointer to the concrete class,
// since the tests call it directly.
class SubDManagerTest : public ObjectSceneTest {
 protected:
  void RegisterManagers() override {
    ObjectSceneTest::RegisterManagers();
    QTV_RegisterSubDManager();
  }
  void SetUp() override {
    ObjectSceneTest::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so it has to be checked
    // here before the manager is used.
    if (HasFatalFailure()) return;
    // The cast gives null if the registered manager is of another class, which the next line turns
    // into a failure.
    subD_ = dynamic_cast<QTV_SubDManager*>(&QTV_SubDManagerInterface::Get());
    ASSERT_NE(subD_, nullptr);
  }
  // Sets the budget and builds the levels.
  void Start(QTV_Object* object, int32_t budget, bool smooth = false) {
    // The budget travels as a property of the mesh, not as an argument, so it must be set before
    // the start.
    object->GetMesh()->SetCustomPropertyInt("TargetMaxSubDPolygonCount", budget);
    subD_->StartSubdivision(object->GetMesh(), smooth);
  }
  std::vector<std::string> ObjectNames() {
    std::vector<std::string> names;
    // The queue converts to the object at its front, so popping it walks the names in queue order.
    for (auto queue = manager_->GetObjectQueue(0); !queue.empty(); queue.pop_front())
      names.push_back(static_cast<QTV_Object*>(queue)->GetName().c_str());
    return names;
  }
  QTV_SubDManager* subD_ = nullptr;
};

TEST_F(SubDManagerTest, LevelsStopAtTheBudget) {
  // Each step turns a quad into four, so the cube goes 6, 24, 96, 384. A budget of 100 stops at
  // 96, and a budget of 24 is met exactly and still allows level 1.
  const struct {
    int32_t budget;
    int32_t top;
    std::vector<int32_t> polygons;  // per level
  } cases[] = {
      {100, 2, {6, 24, 96}},
      {24, 1, {6, 24}},
      {3, 0, {6}},  // below the mesh's own count: level 0 alone
  };
  for (const auto& c : cases) {
    QTV_Object* object = AddObject("cube", Cube());
    QTV_Mesh* mesh = object->GetMesh();
    Start(object, c.budget);
    EXPECT_EQ(mesh->GetCustomPropertyInt("ActualMaxSubD"), c.top) << c.budget;
    for (size_t k = 0; k < c.polygons.size(); ++k) {
      QTV_SubDMesh* level = QTV_SubDManager::GetLevel(mesh, static_cast<int32_t>(k));
      ASSERT_NE(level, nullptr);
      EXPECT_EQ(level->GetPolygonCount(), c.polygons[k]);
      // Just the top level has arrays of its own; the levels below it borrow theirs.
      EXPECT_EQ(level->BorrowsArrays(), static_cast<int32_t>(k) < c.top);
    }
    EXPECT_EQ(QTV_SubDManager::GetLevel(mesh, c.top + 1), nullptr);
    QTV_SubDMesh* top = QTV_SubDManager::GetLevel(mesh, c.top);
    ASSERT_NE(top->GetInterpolatedBasePositions(), nullptr);
    // A second start builds nothing: the same levels stay.
    Start(object, 100000);
    // The larger budget would admit further levels, so an unchanged pointer shows that existing
    // levels block a new build.
    EXPECT_EQ(QTV_SubDManager::GetLevel(mesh, c.top), top);
    QTV_SubDManager::ReleaseLevels(mesh);
    EXPECT_EQ(QTV_SubDManager::GetLevel(mesh, 0), nullptr);
    EXPECT_EQ(mesh->GetCustomPropertyInt("ActualMaxSubD"), 0);
  }
}

TEST_F(SubDManagerTest, WithoutTextureVerticesOrPolygonsNoObjectIsMade) {
  QTV_Object* object = AddObject("grid", QuadGrid(3));
  Start(object, 100);
  // The grid has no texture vertices: the start logs one warning and stores no level, not even
  // level 0.
  ASSERT_EQ(log_.warnings.size(), 1u);
  EXPECT_EQ(log_.warnings[0], "UV mapping is necessary for this feature to function.");
  EXPECT_EQ(QTV_SubDManager::GetLevel(object->GetMesh(), 0), nullptr);
  EXPECT_EQ(subD_->SubdivideIntoNewObject(object, false), nullptr);
  EXPECT_EQ(ObjectNames(), (std::vector<std::string>{"grid"}));

  // Texture vertices but no polygon: a level 0 without polygons makes no object.
  MeshData points;
  points.positions = {{0, 0, 0}, {1, 0, 0}};
  points.uvs = {{0, 0}, {1, 0}};
  QTV_Object* loose = AddObject("points", points);
  Start(loose, 100);
  ASSERT_NE(QTV_SubDManager::GetLevel(loose->GetMesh(), 0), nullptr);
  EXPECT_EQ(subD_->SubdivideIntoNewObject(loose, false), nullptr);
  EXPECT_EQ(ObjectNames(), (std::vector<std::string>{"grid", "points"}));
}

TEST_F(SubDManagerTest, ANewObjectStandsBesideTheSource) {
  QTV_Object* object = AddObject("cube", Cube());
  object->GetMesh()->SetPolygonGroup(3, 0);
  Start(object, 100);
  // Passing false keeps the source object in the scene.
  QTV_Object* made = subD_->SubdivideIntoNewObject(object, false);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetName(), "subD");
  EXPECT_EQ(manager_->GetCurrentObject().Raw(), made);
  QTV_Mesh* mesh = made->GetMesh();
  EXPECT_EQ(mesh->GetPolygonCount(), 96);
  // On a closed quad surface like the cube there are two edges per face, so Euler's formula gives
  // V = F + 2, here 96 + 2.
  EXPECT_EQ(mesh->GetVertexCount(), 98);
  EXPECT_EQ(mesh->GetMaterialListCount(), object->GetMesh()->GetMaterialListCount());
  EXPECT_EQ(mesh->GetGroupCount(), object->GetMesh()->GetGroupCount());
  EXPECT_EQ(ObjectNames(), (std::vector<std::string>{"cube", "subD"}));
  // The source was baked: its levels are gone, the baked level is recorded.
  EXPECT_EQ(QTV_SubDManager::GetLevel(object->GetMesh(), 0), nullptr);
  EXPECT_EQ(object->GetMesh()->GetCustomPropertyInt("ActualMaxSubD"), 2);
  EXPECT_EQ(QTV_SubDManager::GetLevel(mesh, 0), nullptr);

  // The next run bakes the mesh as it is now, at the new budget.
  Start(object, 24);
  QTV_Object* second = subD_->SubdivideIntoNewObject(object, false);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetMesh()->GetPolygonCount(), 24);
  // The first result still holds the name "subD", so the second gets a number.
  EXPECT_EQ(second->GetName(), "subD (1)");
}

TEST_F(SubDManagerTest, ReplacingKeepsTheNameAndDeletesTheSource) {
  QTV_Object* object = AddObject("cube", Cube());
  object->RenderDoubleSided = true;
  object->SymmetryEnabled = false;
  object->GetMesh()->GetSymmetryContainer().symmetryAxis = 2;
  Start(object, 100);
  // With true the source is deleted, so `object` must not be used after this call; the checks
  // below read `made` alone.
  QTV_Object* made = subD_->SubdivideIntoNewObject(object, true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(ObjectNames(), (std::vector<std::string>{"cube"}));
  EXPECT_EQ(made->GetName(), "cube");
  EXPECT_TRUE(made->RenderDoubleSided);
  EXPECT_FALSE(made->SymmetryEnabled);
  EXPECT_EQ(made->GetMesh()->GetSymmetryContainer().symmetryAxis, 2);
  EXPECT_EQ(made->GetMesh()->GetPolygonCount(), 96);
}

TEST_F(SubDManagerTest, OnlySelectedPolygonsAreSubdivided) {
  QTV_Object* object = AddObject("cube", Cube());
  QTV_Mesh* source = object->GetMesh();
  // Vertex 4 is a corner of three of the six faces. The polygon selection is read only after the
  // rebuild on the next line.
  source->GetHotSelectionContainer().SetVertexSelection(4, 1.0f);
  source->GetHotSelectionContainer().RebuildSelectionArrays(false);
  const int32_t selected = source->GetHotSelectionContainer().GetSelectedPolygonCount();
  // The selection must be partial, or the test could not tell a selected subset from the whole
  // mesh.
  ASSERT_GT(selected, 0);
  ASSERT_LT(selected, 6);
  // Room for exactly one step: a second would need 16 polygons per selected one.
  Start(object, 4 * selected);
  QTV_Object* made = subD_->SubdivideIntoNewObject(object, false);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetMesh()->GetPolygonCount(), 4 * selected);
  EXPECT_GE(made->GetMesh()->GetVertexCount(), 8);  // every vertex of the source stays
  // Without smoothing the source vertices keep their indices and exact positions, so the
  // comparison needs no tolerance.
  for (int v = 0; v < 8; ++v)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(made->GetMesh()->GetBasePositions()[v][k], source->GetBasePositions()[v][k]);
}

TEST_F(SubDManagerTest, ADeletedMeshReleasesItsLevels) {
  QTV_Object* object = AddObject("cube", Cube());
  Start(object, 100);
  // Levels are present at this point and are not released by hand, so removing the object has to
  // free them with its mesh.
  ASSERT_NE(QTV_SubDManager::GetLevel(object->GetMesh(), 2), nullptr);
  manager_->RemoveAllObjects();  // a leak here shows under the sanitizers
  EXPECT_EQ(manager_->GetObjectCount(), 0);
}

TEST_F(SubDManagerTest, SpotsQuadsStopBelowTwelveThousand) {
  MeshData spot = ReadObj(TestDataPath("models/spot/spot_quadrangulated.obj"));
  ASSERT_EQ(spot.polygons.size(), 2928u);
  QTV_Object* object = AddObject("spot", spot);
  Start(object, 12000);
  QTV_Object* made = subD_->SubdivideIntoNewObject(object, false);
  ASSERT_NE(made, nullptr);
  // One step gives 2928 * 4 = 11712; another would give 46848, over the budget. The vertex count
  // is again F + 2.
  EXPECT_EQ(made->GetMesh()->GetPolygonCount(), 11712);
  EXPECT_EQ(made->GetMesh()->GetVertexCount(), 11714);
}

}  // namespace
