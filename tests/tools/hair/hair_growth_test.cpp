// Growth surfaces: the pick under the cursor and the locator of their vertices.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "hair/QTV_HairGrowth.h"
#include "spatial/QTV_PointKdTree.h"
#include "tools/hair/hair_tools_scene.h"

TEST_F(HairToolsTest, LocatorHoldsEachGrowthVertexOnce) {
  HairMeshData data;
  data.AddScalp(-1, 0, -1, 1);
  data.AddScalp(0, 0, -1, 1);
  // The second quad shares its left edge with the first one's right edge.
  for (int& v : data.data.polygons[1]) {
    // The second quad now uses vertices 3, 2, 6 and 7, so the two quads touch 0, 1, 2, 3, 6 and 7.
    // Vertices 4 and 5 remain in the mesh without a polygon, and the locator must leave them out.
    if (v == 4) v = 3;
    if (v == 5) v = 2;
  }
  // Strand polygons are hair, not growth surface, so these nine vertices must add no points.
  data.AddStrand(0, 0, 0, 3, 3);
  data.AddPolygon({0, 1, 2}, {0, 1, 2}, 7);  // a material outside the list: no growth
  QTV_Object* object = AddHair("Scalp", data);
  QTV_Mesh* mesh = object->GetMesh();
  // The caller owns the returned tree, hence the unique_ptr.
  std::unique_ptr<QTV_PointKdTree> locator(BuildGrowthSurfaceLocator(*mesh));
  ASSERT_NE(locator, nullptr);
  ASSERT_EQ(locator->GetPointCount(), 6);
  EXPECT_FLOAT_EQ(locator->GetMargin(), 0.5f * mesh->GetBounds().diagonal);
  // Collects the positions in a set: six different entries out of six points prove that the shared
  // edge was not stored twice.
  std::set<std::vector<float>> points;
  for (int i = 0; i < 6; ++i) {
    const QTV_KdPoint* point = locator->GetPoint(i);
    points.insert({point->position[0], point->position[1], point->position[2]});
    // The points carry no vertex index; a user of the locator gets the position and the normal,
    // kept in the words.
    EXPECT_EQ(point->index, -1);
    EXPECT_NEAR(point->words[1], 1.0f, 1e-3f) << i;  // the scalp faces +y
  }
  EXPECT_EQ(points.size(), 6u);
  // The nearest growth point to a strand root.
  QTV_KdResultList nearest(1);
  const float root[3] = {0.1f, 0.0f, 0.1f};
  // From (0.1, 0, 0.1) the corner at the origin is about 0.14 away, the next one, (1, 0, 0), about
  // 0.91.
  locator->FindNearest(nearest, root, 100.0f, 0, 1, false);
  ASSERT_EQ(nearest.Filled(), 1);
  EXPECT_FLOAT_EQ(nearest.Point(0)->position[0], 0.0f);
  EXPECT_FLOAT_EQ(nearest.Point(0)->position[2], 0.0f);
}

TEST_F(HairToolsTest, LocatorOfACollapsedSurfaceWarns) {
  HairMeshData data;
  // A quad of size 0 puts all four vertices on one spot, so the bounds have no extent. The builder
  // then warns and returns null, which callers have to check.
  data.AddScalp(0, 0, 0, 0);
  QTV_Object* object = AddHair("Point", data);
  EXPECT_EQ(BuildGrowthSurfaceLocator(*object->GetMesh()), nullptr);
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(Warnings()[0], "The current growth surface is too small");
}

TEST_F(HairToolsTest, GrowthPickAnswersTheHitOrTheNothingHitValues) {
  QTV_Object* object = AddHair("Scalp", [] {
    HairMeshData data;
    data.AddScalp(-1, 0, -1, 2);
    return data;
  }());
  QTV_Mesh* mesh = nullptr;
  // The outputs start with values that neither outcome gives, so an output left unwritten by a
  // miss would show.
  float point[3] = {5, 5, 5}, normal[3] = {5, 5, 5};
  uint32_t polygon = 7;
  Viewports().pickedMesh = nullptr;
  EXPECT_FALSE(PickGrowthSurface(TestViewport(0), 0.0f, 0.0f, mesh, point, normal, polygon));
  EXPECT_EQ(mesh, nullptr);
  // A miss overwrites every output: null mesh, all bits set for the polygon, the origin as point
  // and +y as normal.
  EXPECT_EQ(polygon, 0xFFFFFFFFu);
  EXPECT_EQ(std::vector<float>(point, point + 3), std::vector<float>({0, 0, 0}));
  EXPECT_EQ(std::vector<float>(normal, normal + 3), std::vector<float>({0, 1, 0}));
  Viewports().pickedMesh = object->GetMesh();
  Viewports().pickedPolygon = 0;
  EXPECT_TRUE(PickGrowthSurface(TestViewport(0), 0.0f, 0.0f, mesh, point, normal, polygon));
  EXPECT_EQ(mesh, object->GetMesh());
  // Polygon 0 is a valid hit, so callers must test the return value and not whether the index is
  // nonzero.
  EXPECT_EQ(polygon, 0u);
}
