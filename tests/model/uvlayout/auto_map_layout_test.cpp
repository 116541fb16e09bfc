/*
 * Grows charts over small meshes and checks which polygons end up together, where each chart
 * starts and what splits it. Most tests leave the setup to BuildChartsOver; two drive Reset,
 * SetMesh, the polygon flags and Build by hand, in that order, to choose the marked polygons
 * themselves. The flatness threshold is static and so shared by all layouts, and Reset puts it
 * back to its default. Results are read in two ways, from a chart's polygon list and from the
 * chart index of a polygon, and these differ for a polygon that joined without being marked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/uvlayout/uv_layout_fixture.h"

namespace {

// Copies the list into a vector so that it can be compared whole. The chart index is not checked,
// so callers first make sure that the chart exists.
std::vector<int> ChartPolygons(const QTV_AutoMapLayout& layout, int chart) {
  return std::vector<int>(layout.GetNodes()[chart]->polygons->begin(), layout.GetNodes()[chart]->polygons->end());
}

TEST(AutoMapLayout, QualitySetsTheFlatnessThreshold) {
  struct Case {
    float quality, threshold;
  } cases[] = {{0.0f, 0.2f}, {0.8f, 0.68f}, {1.0f, 0.8f}, {0.5f, 0.5f}};
  for (const Case& c : cases) {
    QTV_AutoMapLayout::SetQuality(c.quality);
    EXPECT_NEAR(QTV_AutoMapLayout::GetFlatnessThreshold(), c.threshold, 1e-6f) << c.quality;
  }
  QTV_AutoMapLayout layout;
  // Moves the shared threshold to 0.2 first, so that the 0.68 found afterwards can only come from
  // Reset, which restores the value for quality 0.8.
  QTV_AutoMapLayout::SetQuality(0.0f);
  layout.Reset();
  EXPECT_NEAR(QTV_AutoMapLayout::GetFlatnessThreshold(), 0.68f, 1e-6f);
  EXPECT_FLOAT_EQ(layout.GetSelectionMagnifier(), 1.0f);
}

TEST(AutoMapLayout, FlatPlaneIsOneChartAtAnyQuality) {
  // The argument counts vertices per side: 6 x 6 vertices make 5 x 5 = 25 quads.
  MeshPtr mesh = NewMesh(QuadGrid(6));
  for (float quality : {0.0f, 0.8f, 1.0f}) {
    QTV_AutoMapLayout layout;
    BuildChartsOver(layout, mesh.get(), quality);
    ASSERT_EQ(layout.GetNodes().size(), 1u) << quality;
    const std::vector<int> polygons = ChartPolygons(layout, 0);
    ASSERT_EQ(polygons.size(), 25u);
    for (int p = 0; p < 25; ++p) {
      EXPECT_EQ(polygons[p], p);
      EXPECT_EQ(layout.GetPolygonNode(p), 0);
    }
    EXPECT_EQ(layout.GetNodes()[0]->seedPolygon, 0);
    // The absolute value accepts a normal to either side of the plane.
    EXPECT_NEAR(std::fabs(layout.GetNodes()[0]->averageNormal[2]), 1.0f, 1e-3f);
  }
}

TEST(AutoMapLayout, CubeFacesAreSixChartsSeededInIndexOrder) {
  MeshPtr mesh = NewMesh(Cube());
  // Right angles must split the charts even at quality 0, where the threshold is at its lowest.
  for (float quality : {0.0f, 1.0f}) {
    QTV_AutoMapLayout layout;
    BuildChartsOver(layout, mesh.get(), quality);
    ASSERT_EQ(layout.GetNodes().size(), 6u);
    for (int i = 0; i < 6; ++i) {
      const QTV_AutoMapNode* node = layout.GetNodes()[i];
      EXPECT_EQ(node->index, i);
      // Seeds are taken in index order and no face joins another's chart, so chart i starts from
      // face i and holds nothing else.
      EXPECT_EQ(node->seedPolygon, i);
      EXPECT_EQ(ChartPolygons(layout, i), std::vector<int>{i});
      const float* n = mesh->GetPolygonNormals()[i];
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(node->seedNormal[k], n[k], 1e-3f);
      // The seed point is the displayed position of the seed polygon's first corner, not its
      // centre.
      const float* first = mesh->GetDisplayedPositions()[mesh->GetPolygonCornerVertex(i, 0)];
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(node->seedPoint[k], first[k]);
    }
    // An index just outside 0 to 5 answers -1, the same value as for a polygon in no chart.
    EXPECT_EQ(layout.GetPolygonNode(-1), -1);
    EXPECT_EQ(layout.GetPolygonNode(6), -1);
  }
}

TEST(AutoMapLayout, SphereHasFewerChartsAtLowQuality) {
  MeshPtr mesh = NewMesh(Sphere(24, 48));
  QTV_AutoMapLayout low, high;
  BuildChartsOver(low, mesh.get(), 0.0f);
  BuildChartsOver(high, mesh.get(), 1.0f);
  // Even the loosest threshold cannot take the whole sphere into one chart.
  EXPECT_GT(low.GetNodes().size(), 1u);
  EXPECT_LT(low.GetNodes().size(), high.GetNodes().size());
  // Every polygon belongs to exactly one chart.
  size_t listed = 0;
  for (const QTV_AutoMapNode* node : high.GetNodes()) listed += node->polygons->size();
  EXPECT_EQ(listed, static_cast<size_t>(mesh->GetPolygonCount()));
}

TEST(AutoMapLayout, HiddenPolygonsNeverJoinAndUnmarkedOnesEndTheGrowth) {
  // 3 x 3 quads: the centre is hidden, the right middle quad is visible but
  // not marked for the layout.
  MeshPtr mesh = NewMesh(QuadGrid(4));
  mesh->SetPolygonFlag(4, kAutoMapPolygonHidden);
  QTV_AutoMapLayout layout;
  layout.Reset();
  layout.SetMesh(mesh.get());
  for (int p = 0; p < 9; ++p) {
    // Build sets the in-chart flag on polygons it places, so it is cleared first; otherwise the
    // checks below could see an old mark.
    mesh->ClearPolygonFlag(p, kAutoMapPolygonInChart | kAutoMapPolygonToLayOut);
    if (p != 4 && p != 5) mesh->SetPolygonFlag(p, kAutoMapPolygonToLayOut);
  }
  layout.Build();
  // Growth stops at quads 4 and 5, yet the chart stays whole: from 0 it reaches 2 through 1, and 8
  // through 3, 6 and 7.
  ASSERT_EQ(layout.GetNodes().size(), 1u);
  EXPECT_EQ(layout.GetPolygonNode(4), -1);
  EXPECT_FALSE(mesh->IsPolygonFlagSet(4, kAutoMapPolygonInChart));
  EXPECT_EQ(layout.GetPolygonNode(5), 0);  // joined, but not listed
  EXPECT_TRUE(mesh->IsPolygonFlagSet(5, kAutoMapPolygonInChart));
  EXPECT_EQ(ChartPolygons(layout, 0), (std::vector<int>{0, 1, 2, 3, 6, 7, 8}));
  layout.DeleteNodes();
  EXPECT_TRUE(layout.GetNodes().empty());
}

TEST(AutoMapLayout, NothingMarkedBuildsNoChart) {
  MeshPtr mesh = NewMesh(QuadGrid(3));
  QTV_AutoMapLayout layout;
  layout.Reset();
  layout.SetMesh(mesh.get());
  // The quads stay visible; being visible is not enough to start a chart without the mark.
  for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->ClearPolygonFlag(p, kAutoMapPolygonToLayOut);
  layout.Build();
  EXPECT_TRUE(layout.GetNodes().empty());
}

TEST(AutoMapLayout, SelectionMagnifierSplitsChartsBySelection) {
  // A row of four quads; the last one selected at 0.5, the others at 0.
  MeshData data;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 5; ++x) data.positions.push_back({static_cast<float>(x), static_cast<float>(y), 0});
  // The upper row starts at vertex 5, so quad 3 is {3, 4, 9, 8}.
  for (int x = 0; x < 4; ++x) data.polygons.push_back({x, x + 1, x + 6, x + 5});
  MeshPtr mesh = NewMesh(data);
  // The row is flat, so only the step in selection from 0 to 0.5 between quads 2 and 3 can split
  // it. Magnifier 1 ignores that step, while 2 makes it count.
  mesh->SetPolygonSelection(3, 0.5f);
  struct Case {
    float magnifier;
    size_t charts;
  } cases[] = {{1.0f, 1u}, {2.0f, 2u}};
  for (const Case& c : cases) {
    QTV_AutoMapLayout layout;
    BuildChartsOver(layout, mesh.get(), 0.8f, c.magnifier);
    EXPECT_EQ(layout.GetNodes().size(), c.charts) << c.magnifier;
  }
}

}  // namespace
