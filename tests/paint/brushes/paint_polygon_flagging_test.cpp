// The polygons a stroke paints: the leaves under the stroke, the bindings it
// touches, and the restriction to selected meshes.
#include <gtest/gtest.h>

#include <vector>

#include "brushes/QTV_PaintBrush_Base.h"
#include "mesh/containers/QTV_MeshFlagsContainer.h"
#include "model/maps/map_manager_scene.h"
#include "spatial/QTV_OctreeMeshContainer.h"
#include "strokes/QTV_AffectedList.h"

namespace {

// Answers every leaf of the mesh's octree as lying under the stroke.
class AllLeavesViewportManager : public TestViewportManager {
 public:
  // Ignores the region and appends every leaf, so whatever a test finds left out was rejected by
  // the polygon, channel or selection checks and not by position.
  void CollectPolygonsInScreenRegion(QTV_Viewport*, QTV_Mesh* mesh, QTV_OctreeNode<int>*, const float*, const float*,
                                     bool, std::vector<QTV_OctreeNode<int>*>& leaves) override {
    for (QTV_OctreeNode<int>* leaf : mesh->GetOctreeContainer().GetLeaves()) leaves.push_back(leaf);
  }
};

class PaintPolygonFlaggingTest : public MapManagerScene {
 protected:
  void SetUp() override {
    MapManagerScene::SetUp();
    if (HasFatalFailure()) return;
    // Matches the channel the maps are bound to below; the stroke paints the channel being shown.
    viewports_.shownChannel = "Color";
    viewports_.current = TestViewport(0);
    for (const char* name : {"A", "B"}) {
      QTV_Object* object = AddObject(name, Quad());
      QTV_Material* material = AddMaterial(object, "Skin");
      // Objects and bindings are pushed in step, so the same index in both vectors refers to the
      // same mesh.
      bindings_.push_back(Bind(object, material, NewMap(name, 64), "Color"));
      objects_.push_back(object);
    }
  }
  void TearDown() override {
    // The affected list is static and refers to a scene mesh, so it is released before the scene
    // is torn down.
    QTV_AffectedList::Release();
    MapManagerScene::TearDown();
  }

  // Begin starts a new list for the mesh, so repeated calls within one test do not add up. The
  // result holds the indices of the polygons taken.
  std::vector<int32_t> Flag(QTV_Object* object) {
    QTV_Mesh* mesh = object->GetMesh();
    QTV_AffectedList::Begin(mesh);
    FlagPolygonsThatAreInAffectedUVRangeViaOctree(&brush(), mesh, TestViewport(0));
    std::vector<int32_t> out;
    for (int32_t i = 0; i < QTV_AffectedList::Polygons().Count(); ++i)
      out.push_back(QTV_AffectedList::Polygons().Data()[i].index);
    return out;
  }
  // Built on first use, when SetUp has already brought up the engine that the brush's constructor
  // requires.
  QTV_PaintBrush_Base& brush() {
    if (!brush_) brush_ = std::make_unique<QTV_PaintBrush_Base>();
    return *brush_;
  }

  AllLeavesViewportManager viewports_;
  EngineManager<QTV_ViewportManagerInterface, &QTV_Managers::viewportManager> viewportSlot_{QTV_Managers::eViewport,
                                                                                  &viewports_};
  std::unique_ptr<QTV_PaintBrush_Base> brush_;
  std::vector<QTV_Object*> objects_;
  std::vector<QTV_MaterialMapBinding*> bindings_;
};

TEST_F(PaintPolygonFlaggingTest, PolygonsWithAPaintableMapAreTaken) {
  ASSERT_EQ(bindings_.size(), 2u);
  ASSERT_NE(bindings_[0], nullptr);
  // The quad is a single polygon with index 0.
  EXPECT_EQ(Flag(objects_[0]), std::vector<int32_t>{0});
  EXPECT_TRUE(bindings_[0]->inStrokeArea);
  EXPECT_FALSE(bindings_[1]->inStrokeArea);

  // A hidden or locked polygon is left out; so is a channel the stroke does not paint.
  QTV_MeshFlagsContainer& flags = objects_[0]->GetMesh()->GetFlagsContainer();
  flags.SetPolygonFlag(0, ePolygonFlag_Locked);
  EXPECT_TRUE(Flag(objects_[0]).empty());
  // Unlocked again so that the channel alone explains the next empty result.
  flags.ClearPolygonFlag(0, ePolygonFlag_Locked);
  viewports_.shownChannel = "Bump";
  EXPECT_TRUE(Flag(objects_[0]).empty());
  // The first pass had set this mark, so a later pass that takes nothing must also clear it.
  EXPECT_FALSE(bindings_[0]->inStrokeArea);
}

TEST_F(PaintPolygonFlaggingTest, PartialSelectionKeepsPaintOffUnselectedMeshes) {
  QTV_Mesh* a = objects_[0]->GetMesh();
  a->GetHotSelectionContainer().SetVertexSelection(0, 1.0f);
  // Selection arrays derived from the vertex weights are marked stale after the change, so the
  // brush does not work from old ones.
  a->GetHotSelectionContainer().InvalidateSelectionArrays();
  // One selected vertex is enough for the polygon to be painted. The restriction spans meshes: B
  // has no selection of its own, yet A's keeps paint off it.
  EXPECT_EQ(Flag(objects_[0]).size(), 1u);
  EXPECT_TRUE(Flag(objects_[1]).empty());
  EXPECT_FALSE(bindings_[1]->inStrokeArea);

  // Every visible vertex selected: no restriction.
  for (QTV_Object* object : objects_) {
    for (int32_t v = 0; v < object->GetMesh()->GetVertexCount(); ++v)
      object->GetMesh()->GetHotSelectionContainer().SetVertexSelection(v, 1.0f);
    object->GetMesh()->GetHotSelectionContainer().InvalidateSelectionArrays();
  }
  // B is painted again although a selection exists, because it now covers both meshes completely.
  EXPECT_EQ(Flag(objects_[1]).size(), 1u);
}

}  // namespace
