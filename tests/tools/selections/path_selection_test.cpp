/*
 * Runs the box and lasso path brushes, the default brush and the vertex and polygon weight
 * functions over small square grids and reads the weights back. A stroke goes in as press, motion
 * and release in normalised viewport coordinates, and the tests then check weights, undo steps and
 * logged warnings. Modifier keys, mirrors, polygon mode and the culling method are held outside
 * the brushes, so a test sets them before the call that should see them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selections/QTV_SelectionVertexFunctions.h"
#include "tools/selections/selection_tools_scene.h"

namespace {

// Counts the applies and notes the path's first point at each.
class CountingBox : public QTV_BoxSelectionBrush {
 public:
  // Notes the path start and the box before handing on to the base, so the entries show what each
  // pass was given. The path must already hold a point, as path[0] and path[1] are read without a
  // check.
  bool ApplyNormalised(QTV_Viewport* viewport, float x, float y) override {
    firstPoints.push_back({path[0], path[1]});
    boxes.push_back({BoxMinX, BoxMinY, BoxMaxX, BoxMaxY});
    return QTV_BoxSelectionBrush::ApplyNormalised(viewport, x, y);
  }
  std::vector<std::pair<float, float>> firstPoints;
  std::vector<std::vector<float>> boxes;
};

class PathSelectionTest : public SelectionToolsTest {
 protected:
  // 11 × 11 vertices, 0.2 apart over -1..1.
  static constexpr int kSide = 11;
  // Row-major index: At(5, 5) is 60, the vertex at the origin, and At(4, 5) its neighbour at x =
  // -0.2.
  static int32_t At(int column, int row) { return row * kSide + column; }
  // A refused press ends the drag with no motion or release sent; otherwise the result is that of
  // the release.
  static bool Drag(QTV_Tool& tool, float x0, float y0, float x1, float y1) {
    if (!tool.OnMouse(TestViewport(0), 0, 0, x0, y0)) return false;
    tool.OnMotion(TestViewport(0), x1, y1);
    return tool.OnMouse(TestViewport(0), 0, 1, x1, y1);
  }
};

TEST_F(PathSelectionTest, BoxDragSelectsInsideWithStrength) {
  QTV_Object* grid = Grid("Grid", kSide);
  SetWeights(grid, 0.3f);
  QTV_BoxSelectionBrush box;
  box.SetStrength(0.6f);
  // The flat 0.6 expected across the whole box needs full hardness, which is static state of the
  // path brushes.
  ASSERT_EQ(box.GetHardness(), 1.0f);
  // Takes in columns 4 to 6 (x = -0.2..0.2) and rows 4 to 7 (y = -0.2..0.4), 12 vertices. The
  // edges fall between grid lines, so rounding cannot carry a vertex across them.
  ASSERT_TRUE(Drag(box, -0.35f, -0.25f, 0.35f, 0.45f));
  EXPECT_EQ(UndoMessages(), std::vector<std::string>{"Box Select"});
  const std::vector<float> w = Weights(grid);
  for (int row = 0; row < kSide; ++row)
    for (int column = 0; column < kSide; ++column) {
      const float x = -1.0f + 0.2f * column, y = -1.0f + 0.2f * row;
      const bool inside = x > -0.35f && x < 0.35f && y > -0.25f && y < 0.45f;
      EXPECT_FLOAT_EQ(w[At(column, row)], inside ? 0.6f : 0.0f) << column << "," << row;
    }
}

TEST_F(PathSelectionTest, ModifiersAddSubtractOrReplace) {
  QTV_Object* grid = Grid("Grid", kSide);
  QTV_BoxSelectionBrush box;
  box.SetStrength(0.5f);
  struct Case {
    bool shift, alt;
    float inside, outside;
  };
  const Case cases[] = {
      {false, false, 0.5f, 0.0f},  // replace: everything cleared first
      {true, false, 0.8f, 0.3f},   // add, capped by nothing here
      {false, true, 0.0f, 0.3f},   // subtract, floored at 0
      {true, true, 0.8f, 0.3f},    // Shift wins
  };
  for (const Case& c : cases) {
    // Set again for each case because the previous drag changed the weights: 0.3 + 0.5 gives 0.8,
    // and 0.3 - 0.5 stops at 0.
    SetWeights(grid, 0.3f);
    Keys(c.shift, c.alt);
    ASSERT_TRUE(Drag(box, -0.1f, -0.1f, 0.1f, 0.1f));
    EXPECT_FLOAT_EQ(Hot(grid).GetVertexSelection(At(5, 5)), c.inside) << c.shift << c.alt;
    EXPECT_FLOAT_EQ(Hot(grid).GetVertexSelection(At(0, 0)), c.outside) << c.shift << c.alt;
  }
}

TEST_F(PathSelectionTest, PressAndReleaseAtOnePointOnlyClears) {
  QTV_Object* grid = Grid("Grid", kSide);
  SetWeights(grid, 0.7f);
  QTV_BoxSelectionBrush box;
  // The point coincides with vertex (5, 5), yet a path without area selects nothing there. The
  // clearing done by the press remains.
  ASSERT_TRUE(Drag(box, 0.0f, 0.0f, 0.0f, 0.0f));
  for (float w : Weights(grid)) ASSERT_EQ(w, 0.0f);
  EXPECT_EQ(Undo().steps.size(), 1u);
  // The step holds the weights from before the press's clearing.
  EXPECT_EQ(NotingUndo().firstWeights, std::vector<float>{0.7f});
  // The right button is declined, other buttons accepted without effect.
  EXPECT_FALSE(box.OnMouse(TestViewport(0), 2, 0, 0.0f, 0.0f));
  EXPECT_TRUE(box.OnMouse(TestViewport(0), 1, 0, 0.0f, 0.0f));
  EXPECT_EQ(Undo().steps.size(), 1u);
}

TEST_F(PathSelectionTest, SoftHardnessPeaksAtStrength) {
  QTV_Object* grid = Grid("Grid", kSide);
  QTV_BoxSelectionBrush box;
  box.SetStrength(0.8f);
  box.SetHardness(0.0f);
  // The outermost ring at ±1 stays outside this box, while column 1 at x = -0.8 is inside, 0.15
  // from the edge, where the soft weight is already lower.
  ASSERT_TRUE(Drag(box, -0.95f, -0.95f, 0.95f, 0.95f));
  const std::vector<float> w = Weights(grid);
  float peak = 0.0f;
  for (float v : w) peak = std::max(peak, v);
  EXPECT_FLOAT_EQ(peak, 0.8f);
  EXPECT_LT(w[At(1, 5)], w[At(5, 5)]);  // nearer the edge, less
  EXPECT_EQ(w[At(0, 0)], 0.0f);
  // The path brushes' Hardness is their own.
  EXPECT_EQ(QTV_PathSelectionBrush::pathHardness, 0.0f);
}

TEST_F(PathSelectionTest, MirroringOnBothAxesAppliesFourTimes) {
  QTV_Object* grid = Grid("Grid", kSide);
  Mirrors().mirrorX = Mirrors().mirrorY = true;
  CountingBox box;
  ASSERT_TRUE(Drag(box, 0.3f, 0.3f, 0.7f, 0.7f));
  // The passes come as the drawn path, mirrored in x, mirrored in y, then mirrored in both; the
  // indices below depend on this order.
  ASSERT_EQ(box.firstPoints.size(), 4u);
  EXPECT_EQ(box.firstPoints[0], std::make_pair(0.3f, 0.3f));
  EXPECT_EQ(box.firstPoints[1], std::make_pair(-0.3f, 0.3f));
  EXPECT_EQ(box.firstPoints[2], std::make_pair(0.3f, -0.3f));
  EXPECT_EQ(box.firstPoints[3], std::make_pair(-0.3f, -0.3f));
  // Before the mirrored passes the box is symmetric about the centre lines.
  EXPECT_EQ(box.boxes[1], (std::vector<float>{-0.7f, -0.7f, 0.7f, 0.7f}));
  for (int column : {2, 8})
    for (int row : {2, 8}) EXPECT_FLOAT_EQ(Hot(grid).GetVertexSelection(At(column, row)), 1.0f);
  // The centre is inside the widened box but inside none of the four paths, so being in the box is
  // not enough to be selected.
  EXPECT_EQ(Hot(grid).GetVertexSelection(At(5, 5)), 0.0f);
  EXPECT_EQ(Undo().steps.size(), 1u);
}

TEST_F(PathSelectionTest, FreehandLassoSelectsInsideThePath) {
  QTV_Object* grid = Grid("Grid", kSide);
  QTV_LassoSelectionBrush lasso;
  // Draws a triangle with corners (-0.5, -0.5), (0.5, -0.5) and (0, 0.5). The side back to the
  // start is never drawn, so the release has to close the path.
  ASSERT_TRUE(lasso.OnMouse(TestViewport(0), 0, 0, -0.5f, -0.5f));
  lasso.OnMotion(TestViewport(0), 0.5f, -0.5f);
  lasso.OnMotion(TestViewport(0), 0.0f, 0.5f);
  ASSERT_TRUE(lasso.OnMouse(TestViewport(0), 0, 1, 0.0f, 0.5f));
  EXPECT_EQ(Hot(grid).GetVertexSelection(At(5, 4)), 1.0f);  // (0, -0.2)
  EXPECT_EQ(Hot(grid).GetVertexSelection(At(2, 7)), 0.0f);  // (-0.6, 0.4)
  EXPECT_TRUE(lasso.GetStrokePoints().empty());
  lasso.AddToolParameters();
  EXPECT_NE(lasso.FindParameterByValue(&lasso.Freehand), nullptr);
  EXPECT_EQ(lasso.FindParameterByValue(lasso.SizeValue()), nullptr);
}

TEST_F(PathSelectionTest, ClickLassoAddsPointsUntilEnter) {
  QTV_Object* grid = Grid("Grid", kSide);
  // OnKeyPressed takes no viewport, so the current one is set here for the path that ENTER
  // applies.
  Viewports().current = TestViewport(0);
  QTV_LassoSelectionBrush lasso;
  lasso.Freehand = false;
  const float points[][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.0f, 0.5f}};
  for (const auto& p : points) {
    ASSERT_TRUE(lasso.OnMouse(TestViewport(0), 0, 0, p[0], p[1]));
    ASSERT_TRUE(lasso.OnMouse(TestViewport(0), 0, 1, p[0], p[1]));
  }
  EXPECT_EQ(lasso.GetStrokePoints().size(), 6u);  // press and release each
  ASSERT_FALSE(log_.warnings.empty());
  EXPECT_EQ(log_.warnings.back(), "Single click to add a point to the path. Press ENTER when finished");
  EXPECT_EQ(Hot(grid).GetVertexSelection(At(5, 4)), 0.0f);
  lasso.OnKeyPressed(13);
  EXPECT_EQ(Hot(grid).GetVertexSelection(At(5, 4)), 1.0f);
  EXPECT_TRUE(lasso.GetStrokePoints().empty());
  EXPECT_EQ(Undo().steps.size(), 1u);

  // One point: ENTER does nothing and keeps it; Escape discards it.
  ASSERT_TRUE(lasso.OnMouse(TestViewport(0), 0, 0, 0.2f, 0.2f));
  lasso.OnKeyPressed(13);
  EXPECT_EQ(lasso.GetStrokePoints().size(), 1u);
  lasso.OnKeyPressed(27);
  EXPECT_TRUE(lasso.GetStrokePoints().empty());
  // Switching tools discards an unfinished path too.
  ASSERT_TRUE(lasso.OnMouse(TestViewport(0), 0, 0, 0.2f, 0.2f));
  lasso.OnDeactivate();
  EXPECT_TRUE(lasso.GetStrokePoints().empty());
}

TEST_F(PathSelectionTest, PolygonModePropagatesAndLocksAreKept) {
  QTV_Object* grid = Grid("Grid", 3);
  QTV_Mesh* mesh = grid->GetMesh();
  PolygonMode(true);
  // Raising: every unflagged polygon around the vertex rises to it.
  QTV_SetVertexSelectionAndPolygons(mesh, 4, 0.6f, false);
  for (int32_t p = 0; p < 4; ++p) EXPECT_FLOAT_EQ(Hot(grid).GetPolygonSelection(p), 0.6f);
  Hot(grid).SetPolygonSelection(0, 1.0f);
  // Vertex 0 is a corner of polygon 0 alone. With false as the last argument its 0.2 cannot pull
  // the polygon down from 1.0; with true it does.
  QTV_SetVertexSelectionAndPolygons(mesh, 0, 0.2f, false);
  EXPECT_EQ(Hot(grid).GetPolygonSelection(0), 1.0f);  // never lowered when raising
  QTV_SetVertexSelectionAndPolygons(mesh, 0, 0.2f, true);
  EXPECT_FLOAT_EQ(Hot(grid).GetPolygonSelection(0), 0.2f);
  // Vertex mode: polygons untouched.
  PolygonMode(false);
  QTV_SetVertexSelectionAndPolygons(mesh, 8, 0.9f, false);
  EXPECT_FLOAT_EQ(Hot(grid).GetPolygonSelection(3), 0.6f);

  // A vertex locked by the display groups keeps its weight under a box.
  QTV_Object* big = Grid("Big", kSide);
  big->GetMesh()->GetFlagsContainer().SetVertexFlag(At(5, 5), eVertexFlag_Locked);
  QTV_BoxSelectionBrush box;
  Keys(true, false);
  ASSERT_TRUE(Drag(box, -0.3f, -0.3f, 0.3f, 0.3f));
  EXPECT_EQ(Hot(big).GetVertexSelection(At(5, 5)), 0.0f);
  // This vertex is inside the same box and takes the full weight, so it is the lock that kept the
  // centre at 0.
  EXPECT_EQ(Hot(big).GetVertexSelection(At(4, 5)), 1.0f);
}

// Counts its applies.
class CountingDefault : public QTV_DefaultBrush {
 public:
  bool ApplyToObjects(QTV_Viewport* viewport, float x, float y, bool prepare) override {
    ++applies;
    return QTV_DefaultBrush::ApplyToObjects(viewport, x, y, prepare);
  }
  int applies = 0;
};

TEST_F(PathSelectionTest, DefaultBrushAppliesAtThePressAndOnReleaseByFlag) {
  Grid("Grid", 3);
  CountingDefault brush;
  ASSERT_TRUE(brush.OnMouse(TestViewport(0), 0, 0, 0.0f, 0.0f));
  EXPECT_TRUE(brush.OnMotion(TestViewport(0), 0.1f, 0.0f));
  ASSERT_TRUE(brush.OnMouse(TestViewport(0), 0, 1, 0.1f, 0.0f));
  // Press, motion and release give two applies while the flag is unset. The next stroke has no
  // motion, so its two applies are the press and the release.
  EXPECT_EQ(brush.applies, 2);
  brush.SetFlag(QTV_SelectionBrush::kApplyOnRelease, true);
  ASSERT_TRUE(brush.OnMouse(TestViewport(0), 0, 0, 0.0f, 0.0f));
  ASSERT_TRUE(brush.OnMouse(TestViewport(0), 0, 1, 0.0f, 0.0f));
  EXPECT_EQ(brush.applies, 4);
  // The selection box is the square of the brush size (y by the aspect 0.5).
  brush.SetSize(0.2f);
  // Half extents around the origin: 0.2 in x and 0.2 / 0.5 = 0.4 in y. IsInsideBrush keeps to the
  // same limit, taking 0.39 and refusing 0.41.
  brush.UpdateSelectionBox(TestViewport(0), 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(brush.BoxMaxX, 0.2f);
  EXPECT_FLOAT_EQ(brush.BoxMaxY, 0.4f);
  EXPECT_TRUE(brush.IsInsideBrush(TestViewport(0), 0.0f, 0.0f, 0.0f, 0.39f));
  EXPECT_FALSE(brush.IsInsideBrush(TestViewport(0), 0.0f, 0.0f, 0.0f, 0.41f));
}

TEST_F(PathSelectionTest, NeighbourAverages) {
  QTV_Object* grid = Grid("Grid", 3);
  QTV_Mesh* mesh = grid->GetMesh();
  Hot(grid).SetVertexSelection(4, 1.0f);
  // Vertex 0 has one quad: corners 0, 1, 4, 3.
  EXPECT_FLOAT_EQ(QTV_AverageNeighbourVertexSelection(mesh, 0, 0), 0.25f);
  // The centre counts itself once in each of its four quads: 4 / 16.
  EXPECT_FLOAT_EQ(QTV_AverageNeighbourVertexSelection(mesh, 4, 0), 0.25f);
  EXPECT_FLOAT_EQ(QTV_AverageNeighbourVertexSelection(mesh, 4, 1), 1.0f);
  EXPECT_FLOAT_EQ(QTV_AverageNeighbourVertexSelection(mesh, 4, 2), 0.25f);
  Hot(grid).SetPolygonSelection(0, 1.0f);
  // Polygon 3 reaches polygon 0 only through the centre: 1 of 9 entries.
  EXPECT_FLOAT_EQ(QTV_BlendPolygonSelectionWithNeighbours(mesh, 3, 1.0f, 0), 1.0f / 9.0f);
  // The corners of polygon 0 touch 1, 2, 4 and 2 polygons, 9 entries in all, and polygon 0 is 4 of
  // them, so the average is 4 / 9. Going half way there from its own 1.0 gives about 0.722.
  EXPECT_FLOAT_EQ(QTV_BlendPolygonSelectionWithNeighbours(mesh, 0, 0.5f, 2), 1.0f - 0.5f * (1.0f - 4.0f / 9.0f));
}

TEST_F(PathSelectionTest, HiddenSurfaceRemovalMapsSmartAndPerPixelToPerVertex) {
  QTV_BoxSelectionBrush box;
  // Indexed by the manager's method: 2 and 5 become 3, the others pass through unchanged.
  const int32_t expected[] = {0, 1, 3, 3, 4, 3};
  for (int32_t method = 0; method <= 5; ++method) {
    // One brush serves the whole loop, so it has to follow the manager's current method and not
    // the one it was created under.
    QTV_CullingManager::Get().SetMethod(method);
    EXPECT_EQ(box.GetHiddenSurfaceRemovalMethod(), expected[method]) << method;
  }
  EXPECT_TRUE(box.HasFlag(QTV_Tool::kHiddenSurfaceRemoval));
  EXPECT_TRUE(box.HasFlag(QTV_Tool::kMirrorsOwnShapes));
  EXPECT_FALSE(box.HasFlag(0x20));
  EXPECT_EQ(box.GetName(), "Box Select");
}

}  // namespace
